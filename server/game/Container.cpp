/*
 * Keeps an ordered list of owned card pointers and finds, moves and shuffles them. A card passes
 * between containers by RemoveCard and then InsertCard; it must not stay in two at once, because
 * each destructor deletes what its list holds.
 */
#include "server/game/Container.h"

#include "server/game/GameRandom.h"

Container::Container(int type, int player, int x, int y, int z, int rx, int ry, int rz, int visible)
    : type(type), player(player), visible(visible) {
    position = {x, y, z};
    rotation = {rx, ry, rz};
    cards.reserve(128);
}

Container::~Container() {
    for (Card* card : cards)
        delete card;
}

Card* Container::GetCard(int position) const {
    if (position < 0 || position >= GetNbCard()) return nullptr;
    return cards[position];
}

int Container::GetIndexOfId(int id) const {
    for (int i = 0; i < GetNbCard(); i++)
        if (cards[i]->GetId() == id) return i;
    return -1;
}

Card* Container::GetCardById(int id) const {
    // A missing id gives -1, which GetCard turns into null.
    return GetCard(GetIndexOfId(id));
}

int Container::HasCard(const Card* card) const {
    // Compares addresses, so another card with the same id does not match.
    for (const Card* c : cards)
        if (c == card) return 1;
    return 0;
}

int Container::AddCard(const char* name, int id, int visible, int group, int value) {
    cards.push_back(new Card(id, name, visible, group, value));
    return 0;
}

int Container::InsertCard(int position, Card* card) {
    if (!card) return 0;
    // A position past the count goes to the bottom, not the top: 5 in a container of 3 becomes 0.
    if (position < 0 || position > GetNbCard()) position = 0;
    cards.insert(cards.begin() + position, card);
    return 0;
}

int Container::RemoveCard(int position) {
    if (position < 0 || position >= GetNbCard()) return 0;
    cards.erase(cards.begin() + position);
    return 0;
}

int Container::GetSortedPosition(const Card* card) const {
    // Scans from the top for the first strictly greater card. With values 9, 7, 7, 3 from the
    // bottom, a new 7 passes 3 and both 7s, stops at 9 and gets position 1.
    for (int p = GetNbCard() - 1; p >= 0; p--)
        if (CompareCards(cards[p], card) > 0) return p + 1;
    return 0;
}

int Container::Mix(GameRandom& random) {
    int n = GetNbCard();
    // With one card each draw gives 0, and the redraw loop below would never end.
    if (n < 2) return 1;
    // The draw reaches n - 1 only for the generator's top value, so the top card
    // takes part in an exchange far more rarely; the game's feel relies on it.
    auto draw = [&]() {
        return static_cast<int>(static_cast<double>(random.Next()) / GameRandom::kMax * (n - 1));
    };
    for (int k = 0; k < 400; k++) {
        int i = draw();
        int j = draw();
        while (j == i)
            j = draw();
        Card* swap = cards[i];
        cards[i] = cards[j];
        cards[j] = swap;
    }
    return 1;
}
