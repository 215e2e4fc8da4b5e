#pragma once
// The whole of the asset generator's run, for its program, its tests and its
// benchmark.
#include <string>
#include <vector>

// Writes every data file under runDir and the icon's ClientIcon.h and
// ClientIcon.cpp under iconDir; false with a message on the first failure.
bool GenerateAssets(const std::string& sourceDir, const std::string& runDir, const std::string& iconDir,
                    std::string& error);

// Reads a whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out);
