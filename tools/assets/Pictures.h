#pragma once
// Every picture of the game's data, drawn by the asset generator.
#include <string>
#include <vector>

#include "tools/assets/Canvas.h"
#include "tools/assets/Sources.h"

struct Picture {
    std::string path; // under the runtime folder, as the client names it after path mapping
    Canvas canvas;
    bool alpha; // written as RGBA, else RGB
};

// The widget, dialog, seat, cursor and marker pictures of data/textures/.
std::vector<Picture> TexturePictures();
// The card faces of both languages (one per name of the card table), the
// back and the rim.
std::vector<Picture> CardPictures(const std::vector<CardName>& cards);
// The start-up logo's pictures of data/logo/.
std::vector<Picture> LogoPictures();
// The window icon: 32 x 32, with alpha.
Canvas IconPicture();

// How a card face and a seat label, drawn upright as the player should read
// them, are stored so that the client shows them so from the player's seat.
Canvas StoredCardFace(const Canvas& drawn);
Canvas StoredSeatLabel(const Canvas& drawn);

// The card faces' folder names and the seat labels of each language.
struct Language {
    const char* code;       // "fr", "en"
    const char* cardFolder; // "francais", "anglais"
};
extern const Language kLanguages[2];
