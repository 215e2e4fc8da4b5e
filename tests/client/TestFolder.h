/*
 * Gives a test its own current directory, so that relative names in Write, Read and the tested
 * code meet there. The constructor remembers the previous directory; the destructor returns to it
 * before deleting. The current directory belongs to the whole process, so two such objects must be
 * nested.
 */
#pragma once
// A private working folder for one test: created empty under /tmp, made the
// current folder, and removed with its contents afterwards.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class TestFolder {
  public:
    TestFolder() {
        char pattern[] = "/tmp/melvorn-client-XXXXXX";
        path = mkdtemp(pattern);
        char here[4096];
        old = getcwd(here, sizeof here) ? here : "/";
        if (chdir(path.c_str()) != 0) path.clear();
    }
    ~TestFolder() {
        if (chdir(old.c_str()) != 0) return;
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    void Write(const std::string& name, const std::string& text) const {
        // "data/text_en.txt" gives "data"; a name without a slash needs no folder.
        std::string dir =
            name.substr(0, name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/'));
        if (!dir.empty()) std::system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string Read(const std::string& name) {
        // A missing file reads as an empty string, just like an empty one.
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path;

  private:
    std::string old;
};
