/*
 * Stores a card's fields and defines the group-then-value order that Container uses to place
 * cards.
 */
#include "server/game/Card.h"

#include <cstdio>

Card::Card(int id, const char* name, int visible, int group, int value)
    : visible(visible), id(id), group(group), value(value) {
    // The parameter hides the field, so this-> is needed for sizeof to give the array's 64.
    std::snprintf(this->name, sizeof this->name, "%s", name ? name : "");
}

int Card::SetVisible(int v) {
    visible = v;
    return 0;
}

int CompareCards(const Card* a, const Card* b) {
    if (a->GetGroup() != b->GetGroup()) return a->GetGroup() < b->GetGroup() ? -1 : 1;
    if (a->GetValue() != b->GetValue()) return a->GetValue() < b->GetValue() ? -1 : 1;
    return 0;
}
