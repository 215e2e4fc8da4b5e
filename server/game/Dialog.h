#pragma once
// A question or notice defined by the game script: a title, text lines and
// buttons, each button with its shown flag.

#include <string>
#include <vector>

class Dialog {
  public:
    explicit Dialog(int id) : id(id) {}

    int GetId() const { return id; }
    std::string GetTitle() const { return title; }
    std::string GetText(int index) const;
    std::string GetOption(int index) const;
    int GetNbShownOption() const;

    std::string title;
    std::vector<std::string> texts;
    std::vector<std::string> options;
    // One per option: non-zero when the option is offered.
    std::vector<int> shown;

  private:
    int id;
};
