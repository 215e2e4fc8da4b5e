#pragma once
// A place on the table that holds cards: the deck, a hand, the trick, a pile.
// Position 0 is the bottom card, GetNbCard() - 1 the top card. The container
// owns its cards; RemoveCard hands one back to the caller without deleting it.

#include <vector>

#include "server/game/Card.h"
#include "server/game/Vec3i.h"

class GameRandom;

class Container {
  public:
    // type: 0 column, 1 hand, 2 pot, 3 reserve, 4 row, 5 player (the client
    // builds the matching kind; the server does not read it).
    Container(int type, int player, int x, int y, int z, int rx, int ry, int rz, int visible);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    int GetType() const { return type; }
    int GetPlayer() const { return player; }
    int GetVisible() const { return visible; }
    Vec3i& GetPosition() { return position; }
    Vec3i& GetRotation() { return rotation; }

    int GetNbCard() const { return static_cast<int>(cards.size()); }
    // Null outside 0 .. count - 1.
    Card* GetCard(int position) const;
    // -1 / null when no card has that id.
    int GetIndexOfId(int id) const;
    Card* GetCardById(int id) const;
    int HasCard(const Card* card) const;

    int AddCard(const char* name, int id, int visible, int group, int value);
    // Before the card at position; the count appends; anything else inserts at 0.
    int InsertCard(int position, Card* card);
    // Takes the card out without deleting it; outside 0 .. count - 1 nothing.
    int RemoveCard(int position);

    // The place after every greater card and before the equal ones, so that a
    // container kept this way runs from the highest group and value down.
    int GetSortedPosition(const Card* card) const;
    // 400 exchanges of two different positions drawn from the game's generator.
    int Mix(GameRandom& random);

  private:
    int type;
    int player;
    int visible;
    Vec3i position;
    Vec3i rotation;
    std::vector<Card*> cards;
};
