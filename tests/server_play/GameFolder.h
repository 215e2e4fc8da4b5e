// A private working folder for in-process games: the game reads
// games\fr\<script>.pl from the working directory, so a test suite copies its
// fixture into a fresh temporary folder and works there.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string EnterGameFolder(const std::string& script) {
    char pattern[] = "/tmp/melvorn-game-XXXXXX";
    if (!mkdtemp(pattern)) return "";
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "games" / "fr");
    std::filesystem::copy_file(std::filesystem::path(MELVORN_FIXTURE_DIR) / (script + ".pl"),
                               folder / "games" / "fr" / (script + ".pl"));
    if (chdir(pattern) != 0) return "";
    return folder.string();
}

inline void LeaveGameFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(MELVORN_RUN_DIR, ignored);
    std::filesystem::remove_all(folder, ignored);
}
