#pragma once
// Letters and suit signs drawn by SDL_ttf from the DejaVu fonts into canvases.
#include <string>
#include <vector>

#include "tools/assets/Canvas.h"

struct _TTF_Font;

class Letters {
  public:
    // Opens the font file at that pixel size; Ok() says whether it opened.
    Letters(const std::string& file, int size);
    ~Letters();
    Letters(const Letters&) = delete;
    Letters& operator=(const Letters&) = delete;

    bool Ok() const { return font != nullptr; }
    // The text (UTF-16 code units) in the colour: a canvas as big as SDL_ttf's
    // rendering, its alpha the glyph coverage. Empty (0 x 0) on failure.
    Canvas Render(const std::u16string& text, const Rgba& colour) const;
    // The tight box of the inked pixels of a rendering (x0, y0, x1, y1; x1,
    // y1 exclusive); all zero when nothing is inked.
    static void InkBox(const Canvas& c, int box[4]);

  private:
    _TTF_Font* font = nullptr;
};

// Draws the text with its inked box centred on (cx, cy).
void DrawCentred(Canvas& target, const Letters& font, const std::u16string& text, const Rgba& colour,
                 float cx, float cy);

// The DejaVu files of fonts-dejavu-core.
std::string DejaVuFile(const std::string& name);
