#pragma once
// A fresh folder that the test works in, removed afterwards; the test's
// current directory while it lives.
#include <cstdlib>
#include <string>
#include <unistd.h>

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/melvorn-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
        char here[4096];
        previous = getcwd(here, sizeof here) ? here : ".";
        if (!path.empty() && chdir(path.c_str()) != 0) path.clear();
    }
    ~TempDir() {
        if (chdir(previous.c_str()) != 0) return;
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;

  private:
    std::string previous;
};
