#pragma once
// Texts drawn with SDL_ttf: each text is rasterised once, when it is set,
// into a white anti-aliased picture packed into 256 x 256 atlas pages of its
// font, and drawn every frame by its id as one 2D quad per atlas row it spans.
// Texts are ISO 8859-1: each byte is the character of the same value.
#include <vector>

class CRenderer;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

extern bool g_TrueTypeReady;
extern int g_OpenFontCount;
// One counter for every text of every font: ids are never reused.
extern int g_NextTextId;

// The most characters of one text; longer texts (a server's, say) are cut.
constexpr int kMaxTextLength = 255;
constexpr int kPageSize = 256;

int InitTrueType();
void QuitTrueType();

struct TextEntry {
    int id, x, y, w, h;
};

// One atlas page: a stream of pixel columns filled row after row.
class CTextPage {
  public:
    CTextPage();
    ~CTextPage();
    CTextPage(const CTextPage&) = delete;
    CTextPage& operator=(const CTextPage&) = delete;

    // Packs a rendered text: its id, or -1 when it does not fit.
    int AddText(SDL_Surface* picture);
    const TextEntry* FindEntry(int id) const;
    void UploadTexture();
    void ReleaseTexture();
    void Clear();

    CRenderer* renderer = nullptr;
    SDL_Surface* pixels = nullptr;
    int penX = 0;
    int penY = 0;
    int rowBottom = 0;
    int texture = -1;
    std::vector<TextEntry> entries;
};

class CTrueTypeFont {
  public:
    CTrueTypeFont();
    ~CTrueTypeFont();
    CTrueTypeFont(const CTrueTypeFont&) = delete;
    CTrueTypeFont& operator=(const CTrueTypeFont&) = delete;

    int Init(CRenderer* renderer);
    // 1 when the font opened; a font that cannot be opened says so on standard error.
    int OpenFont(const char* file, int size);
    void CloseFont();
    void FreeAll();
    void ClearTexts();
    // The new text's id (id is -1), or -1 when nothing was placed.
    int RenderText(const char* text, int id);
    // Draws a text in the box (x, y, w, h) of unscaled screen units; a box
    // width of 0 or less does not cut it.
    void DrawText(int id, int x, int y, int w, int h, bool centreX, bool centreY);
    void UploadTextures(int id);
    void ReleaseTextures(int id);
    int AddText(SDL_Surface* picture);
    // The placed text of that id in this font's pages, or null.
    const TextEntry* FindEntry(int id) const;

    void SetColor(float r, float g, float b) { red = r, green = g, blue = b; }
    void SetSecondColor(float r, float g, float b) { red2 = r, green2 = g, blue2 = b; }
    void SetShadowColor(float r, float g, float b) { shadowRed = r, shadowGreen = g, shadowBlue = b; }
    void SetShadowOffset(int x, int y) { shadowX = x, shadowY = y; }
    void SetScale(float s) { scale = s; }
    bool IsOpen() const { return font != nullptr; }
    TTF_Font* Font() const { return font; }
    const std::vector<CTextPage*>& Pages() const { return pages; }

  private:
    CTextPage* PageOf(int id) const;
    void DrawPieces(const CTextPage* page, const TextEntry& entry, int x, int y, int w, float r, float g,
                    float b);

    CRenderer* renderer = nullptr;
    TTF_Font* font = nullptr;
    std::vector<CTextPage*> pages;
    int style = 0;
    int size = 0;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    float red2 = 1.0f, green2 = 1.0f, blue2 = 1.0f;
    float shadowRed = 0.0f, shadowGreen = 0.0f, shadowBlue = 0.0f;
    int shadowX = 0, shadowY = 0;
    float scale = 1.0f;
};
