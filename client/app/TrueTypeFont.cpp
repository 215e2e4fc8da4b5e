/*
 * Rasterises texts into atlas pages held in memory and draws them from textures made of those
 * pages. A font is set up by Init, then OpenFont; RenderText packs a text and yields its id.
 * Packing changes only the page's surface, so UploadTextures has to run before DrawText can show
 * the new text. Drawing finds the page by id and cuts the text into quads where it wraps. Each
 * font owns its pages, while the ready flag, the count of open fonts and the id counter are shared
 * by all fonts.
 */
#include "app/TrueTypeFont.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/Renderer.h"
#include "os/Path.h"

bool g_TrueTypeReady = false;
int g_OpenFontCount = 0;
int g_NextTextId = 0;

int InitTrueType() {
    // A repeated call does not initialise the library again, so a single QuitTrueType ends it
    // however many fonts called Init.
    if (g_TrueTypeReady) return 1;
    if (TTF_Init() < 0) {
        std::fprintf(stderr, "Couldn't initialize TTF: %s\n", SDL_GetError());
        return 0;
    }
    g_OpenFontCount = 0;
    g_TrueTypeReady = true;
    return 1;
}

// Fonts have to be closed before this, since TTF_Quit shuts down the library they rely on.
void QuitTrueType() {
    if (!g_TrueTypeReady) return;
    if (g_OpenFontCount != 0) std::fprintf(stderr, "ERROR : all fonts are not released...\n");
    TTF_Quit();
    g_TrueTypeReady = false;
}

CTextPage::CTextPage() = default;

CTextPage::~CTextPage() {
    if (pixels) SDL_FreeSurface(pixels);
}

// Reserves the place first, then copies the pixels. A text that does not fit returns -1 before the
// pen or the entries change, so the caller can try another page.
int CTextPage::AddText(SDL_Surface* picture) {
    // Rendered texts are 32-bit; anything else cannot be read as one.
    if (!picture || picture->format->BytesPerPixel != 4) return -1;
    int w = picture->w, h = picture->h;
    if (penY + h >= kPageSize) return -1;
    if (penX + w > kPageSize - 1) {
        // Counts the rows the text will touch. With penX 200 and w 100 it is (300 - 256 + 255) /
        // 256 + 1 = 2; a text ending exactly at the edge, with penX 156, needs 1.
        int rows = (penX + w - kPageSize + kPageSize - 1) / kPageSize + 1;
        if (penY + rows * h > kPageSize - 1) return -1;
    }
    int id = g_NextTextId++;
    // The entry keeps the starting pen and the full, unwrapped width; DrawPieces works out the
    // wrapped pieces again from these.
    entries.push_back({id, penX, penY, w, h});
    if (!pixels) {
        pixels = SDL_CreateRGBSurface(SDL_SWSURFACE, kPageSize, kPageSize, 32, 0x00FF0000, 0x0000FF00,
                                      0x000000FF, 0xFF000000);
        if (!pixels) return id;
        SDL_FillRect(pixels, nullptr, 0);
    }
    // Where each column of the text goes: the pen walks the row and wraps to
    // the next one at the page's edge.
    std::vector<std::pair<int, int>> columns(static_cast<size_t>(w));
    for (int c = 0; c < w; ++c) {
        // Follows the lowest edge placed so far, so that a wrap starts below the tallest text of
        // the row and not just below this one.
        if (penY + h > rowBottom) rowBottom = penY + h;
        columns[size_t(c)] = {penX, penY};
        ++penX;
        if (penX > kPageSize - 1) {
            penX = 0;
            penY = rowBottom;
        }
    }
    if (SDL_MUSTLOCK(picture)) SDL_LockSurface(picture);
    const uint8_t* source = static_cast<const uint8_t*>(picture->pixels);
    uint8_t* page = static_cast<uint8_t*>(pixels->pixels);
    // The coverage is the rendered pixel's alpha, wherever the format puts it.
    int alphaShift = picture->format->Ashift;
    // Row by row, as both pictures lie in memory; the page starts cleared,
    // so only covered pixels are written.
    for (int r = 0; r < h; ++r) {
        const uint8_t* in = source + r * picture->pitch;
        for (int c = 0; c < w; ++c) {
            uint32_t pixel;
            std::memcpy(&pixel, in + c * 4, 4);
            uint32_t coverage = (pixel >> alphaShift) & 0xFF;
            if (!coverage) continue;
            int y = columns[size_t(c)].second + r;
            // A wrap goes down to rowBottom, which may lie lower than the fit test counted; this
            // keeps every write inside the surface.
            if (y >= kPageSize) continue;
            // White with the coverage as alpha, in the page's own masks: a coverage of 0x80 is
            // stored as 0x80FFFFFF. The text's colour is given only when it is drawn.
            uint32_t out = (coverage << 24) | 0x00FFFFFFu;
            std::memcpy(page + y * pixels->pitch + columns[size_t(c)].first * 4, &out, 4);
        }
    }
    if (SDL_MUSTLOCK(picture)) SDL_UnlockSurface(picture);
    // Leaves a gap before the next text, capped at the last column: a pen at 44 moves to 52, one
    // at 250 stops at 255.
    penX += 8;
    if (penX > kPageSize - 1) penX = kPageSize - 1;
    return id;
}

// The pointer leads into the entries vector, so it holds only until the next AddText or Clear on
// this page.
const TextEntry* CTextPage::FindEntry(int id) const {
    for (const TextEntry& entry : entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// Replaces the whole page's texture, so the texture number may change with each call. Does nothing
// while the page has no pixels or no renderer.
void CTextPage::UploadTexture() {
    if (!pixels || !renderer) return;
    renderer->SetState(7, 8);
    renderer->SetState(7, 16);
    if (texture != -1) renderer->DeleteTexture(texture);
    texture = renderer->CreateTexture(kPageSize, static_cast<const uint8_t*>(pixels->pixels), kPageSize, 1);
}

// Keeps the surface and the entries, so UploadTexture can build the texture again later.
void CTextPage::ReleaseTexture() {
    if (texture != -1 && renderer) renderer->DeleteTexture(texture);
    texture = -1;
}

void CTextPage::Clear() {
    if (pixels) SDL_FreeSurface(pixels);
    pixels = nullptr;
    if (texture != -1 && renderer) renderer->DeleteTexture(texture);
    texture = -1;
    entries.clear();
    penX = penY = 0;
    renderer = nullptr;
}

CTrueTypeFont::CTrueTypeFont() = default;

CTrueTypeFont::~CTrueTypeFont() {
    FreeAll();
}

int CTrueTypeFont::Init(CRenderer* target) {
    renderer = target;
    return InitTrueType();
}

int CTrueTypeFont::OpenFont(const char* file, int pointSize) {
    // The new font is opened before the old one is closed, so a failure leaves the current font in
    // use. Texts already packed stay in their pages.
    TTF_Font* opened = file ? TTF_OpenFont(PlatformPath(file).c_str(), pointSize) : nullptr;
    if (!opened) {
        std::fprintf(stderr, "Cannot open the font %s\n", file ? PlatformPath(file).c_str() : "");
        return 0;
    }
    if (font) CloseFont();
    font = opened;
    ++g_OpenFontCount;
    size = pointSize;
    style = 0;
    TTF_SetFontStyle(font, 0);
    return 1;
}

void CTrueTypeFont::CloseFont() {
    if (!font) return;
    --g_OpenFontCount;
    TTF_CloseFont(font);
    font = nullptr;
}

void CTrueTypeFont::ClearTexts() {
    for (CTextPage* page : pages) {
        // Clear has to come before the delete: the page's destructor frees the surface but not the
        // texture.
        page->Clear();
        delete page;
    }
    pages.clear();
}

void CTrueTypeFont::FreeAll() {
    ClearTexts();
    CloseFont();
}

// Only an id of -1 places a text; any other id is handed back with nothing packed.
int CTrueTypeFont::RenderText(const char* text, int id) {
    if (!font || !text) return id;
    Uint16 units[kMaxTextLength + 1];
    int n = 0;
    // The cast keeps bytes above 127 positive: 0xE9 becomes 0x00E9, where a signed char would give
    // 0xFFE9.
    for (; n < kMaxTextLength && text[n]; ++n)
        units[n] = static_cast<unsigned char>(text[n]);
    units[n] = 0;
    SDL_Color white = {255, 255, 255, 0};
    SDL_Surface* picture = TTF_RenderUNICODE_Blended(font, units, white);
    if (!picture) return id;
    if (id == -1) id = AddText(picture);
    SDL_FreeSurface(picture);
    return id;
}

// Tries the last page only, then starts a new one; room left on earlier pages is not used again.
int CTrueTypeFont::AddText(SDL_Surface* picture) {
    if (!pages.empty()) {
        int id = pages.back()->AddText(picture);
        if (id != -1) {
            pages.back()->renderer = renderer;
            return id;
        }
    }
    CTextPage* page = new CTextPage;
    page->renderer = renderer;
    int id = page->AddText(picture);
    pages.push_back(page);
    return id;
}

CTextPage* CTrueTypeFont::PageOf(int id) const {
    for (CTextPage* page : pages) {
        if (page->FindEntry(id)) return page;
    }
    return nullptr;
}

const TextEntry* CTrueTypeFont::FindEntry(int id) const {
    CTextPage* page = PageOf(id);
    return page ? page->FindEntry(id) : nullptr;
}

// An id of -1 stands for all pages. Any other id uploads the whole page that holds it, with the
// other texts there.
void CTrueTypeFont::UploadTextures(int id) {
    if (id == -1) {
        for (CTextPage* page : pages)
            page->UploadTexture();
    } else if (CTextPage* page = PageOf(id)) {
        page->UploadTexture();
    }
}

void CTrueTypeFont::ReleaseTextures(int id) {
    if (id == -1) {
        for (CTextPage* page : pages)
            page->ReleaseTexture();
    } else if (CTextPage* page = PageOf(id)) {
        page->ReleaseTexture();
    }
}

// Walks the text one atlas row at a time. An entry at x 200 of width 100 gives two pieces: 56
// columns from 200, then 44 from 0, drawn 56 units further right. A box width of 70 cuts the
// second piece to 14.
void CTrueTypeFont::DrawPieces(const CTextPage*, const TextEntry& entry, int x, int y, int w, float r,
                               float g, float b) {
    int rows = (entry.x + entry.w + kPageSize - 1) / kPageSize;
    int done = 0; // columns of the earlier pieces, and the running screen offset
    for (int k = 0; k < rows; ++k) {
        int sx = k == 0 ? entry.x : 0;
        int sy = entry.y + k * entry.h;
        int pw = std::min(kPageSize - sx, entry.w - done);
        int dw = pw;
        if (w > 0) {
            if (done >= w) break;
            dw = std::min(pw, w - done);
        }
        // Pixel centres lie on whole screen coordinates and texel centres
        // half a texel in: half a pixel back maps each atlas texel onto one
        // pixel, so filtering leaves the text as sharp as it was rendered.
        renderer->DrawQuad(float(x + done) * scale - 0.5f, float(y) * scale - 0.5f, float(dw) * scale,
                           float(entry.h) * scale, float(sx) / kPageSize, float(sy) / kPageSize,
                           float(sx + dw) / kPageSize, float(sy + entry.h) / kPageSize, r, g, b);
        done += pw;
    }
}

void CTrueTypeFont::DrawText(int id, int x, int y, int w, int h, bool centreX, bool centreY) {
    CTextPage* page = PageOf(id);
    if (!page || !renderer) return;
    // PageOf returned this page because it holds the id, so FindEntry cannot give null here.
    const TextEntry& entry = *page->FindEntry(id);
    // A text wider than its box starts left of it: width 120 in a box of 100 begins at x - 10.
    int X = centreX ? x + (w - entry.w) / 2 : x;
    int Y = centreY ? y + (h - entry.h) / 2 : y;
    renderer->SetState(4, 0);
    renderer->SetState(5, 1);
    renderer->SetState(1, 0);
    renderer->SetState(10, 0);
    renderer->SetState(5, 6);
    renderer->SetTexture(page->texture);
    renderer->SetState(6, 1);
    // Drawn first so that the text covers it, and only when both offsets are nonzero.
    if (shadowX != 0 && shadowY != 0)
        DrawPieces(page, entry, X + shadowX, Y + shadowY, w, shadowRed, shadowGreen, shadowBlue);
    DrawPieces(page, entry, X, Y, w, red, green, blue);
    renderer->SetState(4, 1);
    renderer->SetState(1, 1);
    renderer->SetState(10, 1);
    renderer->SetState(6, 0);
}
