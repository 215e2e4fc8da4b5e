#pragma once
// One card of a game. Its id is its number in the game; group (suit) and value
// (rank) are small integers chosen by the game script.

class Card {
  public:
    // The name field holds at most 63 characters; a longer name is cut.
    Card(int id, const char* name, int visible, int group, int value);

    int GetId() const { return id; }
    int GetGroup() const { return group; }
    int GetValue() const { return value; }
    int GetVisible() const { return visible; }
    const char* GetName() const { return name; }
    int SetVisible(int v);

    // 1 while a player has the card selected; the selection natives read and
    // write it directly.
    int selected = 0;

  private:
    char name[64];
    int visible;
    int id;
    int group;
    int value;
};

// The order of sorted places: by group, then by value; -1, 0 or 1.
int CompareCards(const Card* a, const Card* b);
