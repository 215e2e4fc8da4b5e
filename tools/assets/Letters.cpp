/*
 * Turns text into canvases through SDL_ttf and places them by their visible pixels. Letters
 * objects share one count of users, which decides when the library starts and stops. DrawCentred
 * renders the text, measures its ink and then draws it, so blank margins in the rendering don't
 * shift the result.
 */
#include "tools/assets/Letters.h"

#include <SDL/SDL_ttf.h>

#include <cmath>

namespace {

int g_TtfUsers = 0;

} // namespace

std::string DejaVuFile(const std::string& name) {
    return "/usr/share/fonts/truetype/dejavu/" + name;
}

Letters::Letters(const std::string& file, int size) {
    if (g_TtfUsers == 0 && TTF_Init() < 0) return;
    ++g_TtfUsers;
    font = TTF_OpenFont(file.c_str(), size);
}

Letters::~Letters() {
    if (font) TTF_CloseFont(font);
    if (g_TtfUsers > 0 && --g_TtfUsers == 0) TTF_Quit();
}

Canvas Letters::Render(const std::u16string& text, const Rgba& colour) const {
    if (!font || text.empty()) return Canvas(0, 0);
    std::vector<Uint16> units(text.begin(), text.end());
    // SDL_ttf reads the text up to a zero unit, so the copy needs a terminator.
    units.push_back(0);
    SDL_Color white = {255, 255, 255, 0};
    SDL_Surface* s = TTF_RenderUNICODE_Blended(font, units.data(), white);
    if (!s) return Canvas(0, 0);
    Canvas out(s->w, s->h);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // The pitch counts bytes and may exceed the width times four, so rows are stepped in
        // bytes.
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            Rgba c = colour;
            c.a = colour.a * a / 255.0f;
            out.Set(x, y, c);
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return out;
}

void Letters::InkBox(const Canvas& c, int box[4]) {
    // Starts inside out, so the first inked pixel sets all four edges.
    box[0] = c.Width();
    box[1] = c.Height();
    box[2] = 0;
    box[3] = 0;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.At(x, y).a > 0.02f) {
                if (x < box[0]) box[0] = x;
                if (y < box[1]) box[1] = y;
                if (x + 1 > box[2]) box[2] = x + 1;
                if (y + 1 > box[3]) box[3] = y + 1;
            }
    if (box[2] == 0) box[0] = box[1] = box[2] = box[3] = 0;
}

void DrawCentred(Canvas& target, const Letters& font, const std::u16string& text, const Rgba& colour,
                 float cx, float cy) {
    Canvas glyphs = font.Render(text, colour);
    int box[4];
    Letters::InkBox(glyphs, box);
    if (box[2] == 0) return;
    // With ink from 3 to 13 the middle is 8, so for cx 44 the canvas goes at x = 36.
    int x = static_cast<int>(std::lround(cx - (box[0] + box[2]) / 2.0f));
    int y = static_cast<int>(std::lround(cy - (box[1] + box[3]) / 2.0f));
    target.Draw(glyphs, x, y);
}
