/*
 * Looks up a dialog's text lines and buttons by index, giving an empty string outside the list,
 * and counts the non-zero shown flags.
 */
#include "server/game/Dialog.h"

std::string Dialog::GetText(int index) const {
    if (index < 0 || index >= static_cast<int>(texts.size())) return std::string();
    return texts[index];
}

std::string Dialog::GetOption(int index) const {
    if (index < 0 || index >= static_cast<int>(options.size())) return std::string();
    return options[index];
}

int Dialog::GetNbShownOption() const {
    int n = 0;
    for (int flag : shown)
        if (flag != 0) n++;
    return n;
}
