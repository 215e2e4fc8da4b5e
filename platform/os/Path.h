#pragma once
// Every file the programs open is named the way the game's data and settings
// name it (".\game.ini", "data\textures\"): one place maps those names for
// this system, and every file open goes through it.
#include <cstdio>
#include <string>

// Backslashes become slashes; a name stays relative when it was (".\x" is "./x").
std::string PlatformPath(const char* path);

// fopen of the mapped name; null when the name is null or the file cannot be opened.
FILE* PlatformOpen(const char* path, const char* mode);

// Creates one directory of the mapped name (default rights): 1 when it was
// created, 0 when it could not be (it exists already, or its parent is missing).
int PlatformCreateDirectory(const char* path);
