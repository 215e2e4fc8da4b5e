/*
 * Compile counts its calls, keeps the last flags and allocates a zeroed name record; GetText
 * returns a new copy of gStubText.
 */
#include <cstring>

#include "shader/ShaderScript.h"

const char* gStubText = "";
int gStubCompiles = 0;
int gStubFlags = 0;

bool CShaderScript::Compile(const char*, int flags) {
    ++gStubCompiles;
    gStubFlags = flags;
    nameRecord = new char[32]();
    return true;
}

char* CShaderScript::GetText(int) {
    char* copy = new char[std::strlen(gStubText) + 1];
    std::strcpy(copy, gStubText);
    return copy;
}
