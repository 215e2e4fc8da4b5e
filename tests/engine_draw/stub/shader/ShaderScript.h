#pragma once
// A stand-in for the shader-script compiler with the five calls draw objects
// make: its generated text is whatever the test put in `gStubText`.
class CShaderScript {
  public:
    void Reset() {}
    bool Compile(const char* text, int flags);
    char* GetText(int pass);
    void Clear() {}
    char* nameRecord = nullptr;
};
extern const char* gStubText;
extern int gStubCompiles;
extern int gStubFlags;
