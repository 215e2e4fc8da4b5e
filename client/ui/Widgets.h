#pragma once
// The widget kit every menu and dialog is built from: a base widget and six
// kinds (push button, picture button, option selector, static text, list
// box, scrolling table of text rows). Widgets are laid out in the 800 x 600
// design space relative to their dialog and scaled by the video mode's width
// over 800 when drawn and hit-tested. Each keeps its texts rendered in its
// own font's atlas; drawing only places quads. Main thread only.
#include <SDL.h>

#include <string>
#include <vector>

#include "app/TrueTypeFont.h"

class CDialog;

// Live widgets of the process; 0 again after every teardown.
extern int g_NbComponent;

// The shared widget pictures (texture numbers, -1 before they are loaded).
extern int g_TexButton, g_TexButtonPressed, g_TexListboxBack, g_TexListboxUp, g_TexListboxDown,
    g_TexListboxScroll, g_TexListboxSelect;
void InitWidgetTextures();
void FreeWidgetTextures();

// The design-space scale: the current video mode's width over 800.
float DesignScale();
// Whether a pointer in pixels lies strictly inside a rectangle of absolute
// design coordinates.
bool PointInside(int mx, int my, float left, float top, float right, float bottom);
// One picture stretched over a rectangle of absolute design coordinates.
void DrawPicture(int texture, float x, float y, float w, float h);

// The longest texts the widgets keep; longer ones are cut where they land.
constexpr int kLabelTextMax = 1999;
constexpr int kOptionTextMax = 63;
constexpr int kItemTextMax = kMaxTextLength;

class CComponent {
  public:
    CComponent(int id, int x, int y, int w, int h);
    virtual ~CComponent();
    CComponent(const CComponent&) = delete;
    CComponent& operator=(const CComponent&) = delete;

    virtual void Draw() {}
    virtual int HandleEvent(const SDL_Event&) { return 0; }

    int GetId() const { return id; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetW() const { return w; }
    int GetH() const { return h; }
    int GetAbsX() const;
    int GetAbsY() const;
    CDialog* GetParent() const { return parent; }
    void SetParent(CDialog* dialog) { parent = dialog; }
    void SetColor(float r, float g, float b);
    // Opens another font; the widget's texts must be rendered again.
    void SetFont(const char* file, int size);
    void Rescale();
    CTrueTypeFont& Font() { return font; }

  protected:
    // Whether the pointer lies inside this widget's own rectangle.
    bool Inside(int mx, int my) const;

    int id;
    int x, y, w, h;
    CDialog* parent = nullptr;
    CTrueTypeFont font;
};

class CButton : public CComponent {
  public:
    // Style 0 is an inert caption: no picture, no reaction to the mouse.
    CButton(int id, const char* caption, int x, int y, int w, int h, int style);
    void Draw() override;
    int HandleEvent(const SDL_Event& event) override;
    virtual void OnClick() {}
    bool IsHighlighted() const { return highlighted; }
    int CaptionId() const { return captionId; }
    int GetStyle() const { return style; }

  protected:
    int captionId = -1;
    int style;
    bool highlighted = false;
};

class CButtonBitmap : public CComponent {
  public:
    CButtonBitmap(int id, int picture, int highlightPicture, int x, int y, int w, int h, int active);
    void Draw() override;
    int HandleEvent(const SDL_Event& event) override;
    virtual void OnClick() {}
    bool IsHighlighted() const { return highlighted; }

  protected:
    int picture, highlightPicture;
    int active;
    bool highlighted = false;
};

struct OptionItem {
    int value;
    char text[kOptionTextMax + 1];
    int textId;
};

class CButtonOption : public CComponent {
  public:
    CButtonOption(int id, int x, int y, int w, int h);
    void Draw() override;
    int HandleEvent(const SDL_Event& event) override;
    // Selects the next item, wrapping to the first.
    virtual void OnClick();
    void AddOption(int value, const char* text);
    // The last item of that value becomes current; none: current stays.
    void SetValue(int value);
    int GetCurrent() const { return current; }
    // The current item's value; -1 without items.
    int GetValue() const;
    const std::vector<OptionItem>& Items() const { return items; }
    bool IsHighlighted() const { return highlighted; }

  protected:
    std::vector<OptionItem> items;
    int current = 0;
    bool highlighted = false;
};

class CLabel : public CComponent {
  public:
    CLabel(int id, const char* text, int centred, int x, int y, int w, int h);
    void Draw() override;
    // Keeps the text (cut to kLabelTextMax bytes) and renders each of its
    // non-empty lines; the kept text stays whole, so rendering it again
    // after SetFont gives every line back.
    void SetText(const char* newText);
    const char* GetText() const { return text; }
    const std::vector<int>& LineIds() const { return lineIds; }

  protected:
    char text[kLabelTextMax + 1] = {};
    std::vector<int> lineIds;
    int centred;
};

class CListbox : public CComponent {
  public:
    CListbox(int id, int centred, int x, int y, int w, int rows);
    void Draw() override;
    int HandleEvent(const SDL_Event& event) override;
    void AddItem(const char* text);
    int GetSelected() const { return selected; }
    // The selected item's text; "" when none is selected.
    std::string GetSelectedText() const;
    // A click on the already selected item.
    virtual void OnActivate() {}
    int SelectAt(int my);
    int GetFirst() const { return first; }
    int GetRows() const { return rows; }
    int Count() const { return int(items.size()); }
    const std::vector<std::string>& Items() const { return items; }
    const std::vector<int>& ItemIds() const { return itemIds; }
    void SetSelected(int index) { selected = index; }

  protected:
    void ScrollUp();
    void ScrollDown();

    std::vector<int> itemIds;
    std::vector<std::string> items;
    int centred;
    int rows;
    int selected = -1;
    int first = 0;
};

struct ScrollTextCell {
    int textId;
    int x;
    float r, g, b;
    std::string text;
};

class CScrollTextRow {
  public:
    // uploadsHeld: while set, a new cell's text waits in the atlas for its
    // table to upload every text at once.
    CScrollTextRow(CTrueTypeFont* font, const bool* uploadsHeld) : font(font), uploadsHeld(uploadsHeld) {}
    ~CScrollTextRow();
    CScrollTextRow(const CScrollTextRow&) = delete;
    CScrollTextRow& operator=(const CScrollTextRow&) = delete;
    void AddCell(const char* text, int x, float r, float g, float b);
    const std::vector<ScrollTextCell*>& Cells() const { return cells; }

  private:
    friend class DialogScrollText;
    CTrueTypeFont* font;
    const bool* uploadsHeld;
    std::vector<ScrollTextCell*> cells;
};

class DialogScrollText : public CComponent {
  public:
    DialogScrollText(int id, int x, int y, int w, int h);
    ~DialogScrollText() override;
    void Draw() override;
    int HandleEvent(const SDL_Event&) override { return 1; }
    CScrollTextRow* AddRow();
    void ScrollUp();
    void ScrollDown();
    int GetRowCount() const { return rowCount; }
    int GetFirst() const { return first; }
    void SetFirst(int row) { first = row; }
    int GetVisibleRows() const { return visibleRows; }
    // Filling a whole table: the atlas is uploaded once at the release
    // instead of after every cell.
    void HoldUploads();
    void ReleaseUploads();
    const std::vector<CScrollTextRow*>& Rows() const { return rows; }

  private:
    int rowCount = 0;
    int first = 0;
    int visibleRows = 5;
    std::vector<CScrollTextRow*> rows;
    bool uploadsHeld = false;
};
