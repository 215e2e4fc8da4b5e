/*
 * Draws the widgets and turns mouse events into clicks, selections and scrolling. Positions stay
 * in design units: GetAbsX and GetAbsY add the parent's origin, and DrawPicture and PointInside
 * apply the same DesignScale, so what is drawn and what reacts agree. Each widget renders its
 * texts into its own font when they are set and keeps the returned ids, which Draw uses. Replacing
 * the font or clearing its texts makes those ids stale, so the texts have to be rendered again.
 * The pictures are shared globals, filled by InitWidgetTextures and reset by FreeWidgetTextures.
 */
#include "ui/Widgets.h"

#include <cstdio>
#include <cstring>

#include "app/ClientRenderer.h"
#include "ui/Dialog.h"

int g_NbComponent = 0;

int g_TexButton = -1, g_TexButtonPressed = -1, g_TexListboxBack = -1, g_TexListboxUp = -1, g_TexListboxDown = -1,
    g_TexListboxScroll = -1, g_TexListboxSelect = -1;

namespace {
const char kWidgetFont[] = "data/fonts/zadudi.ttf";
constexpr int kWidgetFontSize = 15;
constexpr int kRowHeight = 20;
constexpr int kArrowSide = 15;
// The score sheet places its totals by rows of 32 as well, so a change here has to be made in its
// BuildTable too.
constexpr int kScrollRowHeight = 32;

struct WidgetPicture {
    int* texture;
    const char* file;
};
// Loading and freeing both walk this list, so a new shared picture needs an entry here to be
// handled by either.
const WidgetPicture kWidgetPictures[] = {
    {&g_TexButton, "dialog_button.png"},
    {&g_TexButtonPressed, "dialog_button_pressed.png"},
    {&g_TexListboxBack, "dialog_listbox_back.png"},
    {&g_TexListboxUp, "dialog_listbox_up.png"},
    {&g_TexListboxDown, "dialog_listbox_down.png"},
    {&g_TexListboxScroll, "dialog_listbox_scroll.png"},
    {&g_TexListboxSelect, "dialog_listbox_select.png"},
};

// Sets the font up as every widget's: white with a one-unit shadow, drawn
// by the widget renderer at the design scale.
void SetUpWidgetFont(CTrueTypeFont& font, const char* file, int size) {
    font.OpenFont(file, size);
    font.SetColor(1.0f, 1.0f, 1.0f);
    font.SetSecondColor(1.0f, 1.0f, 1.0f);
    font.Init(g_Render);
    font.SetShadowOffset(1, 1);
    // The font keeps this scale until it is set again, unlike the pictures, which ask for the
    // scale at each draw.
    font.SetScale(DesignScale());
}
} // namespace

float DesignScale() {
    // A width of 1024 gives 1.28. Without a renderer or a usable width the scale is 1, so design
    // units equal pixels.
    return g_Render && g_Render->width > 0 ? float(g_Render->width) / 800.0f : 1.0f;
}

bool PointInside(int mx, int my, float left, float top, float right, float bottom) {
    float s = DesignScale();
    float px = float(mx), py = float(my);
    // The width's scale serves both axes. At a width of 1280 a button from 232 to 432 reacts
    // between 371.2 and 691.2 pixels. With strict comparisons, a point on an edge shared by two
    // widgets belongs to neither.
    return left * s < px && px < right * s && top * s < py && py < bottom * s;
}

void DrawPicture(int texture, float x, float y, float w, float h) {
    if (!g_Render) return;
    float s = DesignScale();
    g_Render->SetTexture(texture);
    g_Render->DrawQuad(x * s, y * s, w * s, h * s, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

void InitWidgetTextures() {
    if (!g_Render) return;
    for (const WidgetPicture& picture : kWidgetPictures)
        *picture.texture = g_Render->LoadTexture(picture.file);
}

void FreeWidgetTextures() {
    for (const WidgetPicture& picture : kWidgetPictures) {
        // The number is reset even when there is no renderer, so a second call finds -1 and
        // deletes nothing.
        if (g_Render && *picture.texture >= 0) g_Render->DeleteTexture(*picture.texture);
        *picture.texture = -1;
    }
}

// --- CComponent

CComponent::CComponent(int id, int x, int y, int w, int h) : id(id), x(x), y(y), w(w), h(h) {
    SetUpWidgetFont(font, kWidgetFont, kWidgetFontSize);
    ++g_NbComponent;
}

CComponent::~CComponent() {
    --g_NbComponent;
    font.ReleaseTextures(-1);
    font.ClearTexts();
    font.FreeAll();
}

int CComponent::GetAbsX() const {
    // Without a parent, the widget's own position counts as absolute.
    return (parent ? parent->GetX() : 0) + x;
}

int CComponent::GetAbsY() const {
    return (parent ? parent->GetY() : 0) + y;
}

void CComponent::SetColor(float r, float g, float b) {
    font.SetColor(r, g, b);
    font.SetSecondColor(r, g, b);
}

// The colour goes back to white too, so call SetColor after this, and then render the texts again.
void CComponent::SetFont(const char* file, int size) {
    font.ReleaseTextures(-1);
    font.ClearTexts();
    font.FreeAll();
    SetUpWidgetFont(font, file, size);
}

// Needed after a change of the video mode's width: pictures and hit tests follow by themselves,
// but the font holds its own copy of the scale.
void CComponent::Rescale() {
    font.SetScale(DesignScale());
}

bool CComponent::Inside(int mx, int my) const {
    float left = float(GetAbsX()), top = float(GetAbsY());
    return PointInside(mx, my, left, top, left + float(w), top + float(h));
}

// --- CButton

CButton::CButton(int id, const char* caption, int x, int y, int w, int h, int style)
    : CComponent(id, x, y, w, h), style(style) {
    // Widgets that add a text release the uploaded textures, render into the atlas and upload it
    // again. The id returned by RenderText is the only handle Draw has on the text.
    font.ReleaseTextures(-1);
    captionId = font.RenderText(caption ? caption : "", -1);
    font.UploadTextures(-1);
}

void CButton::Draw() {
    float ax = float(GetAbsX()), ay = float(GetAbsY());
    if (style != 0) DrawPicture(highlighted ? g_TexButtonPressed : g_TexButton, ax, ay, float(w), float(h));
    font.DrawText(captionId, GetAbsX(), GetAbsY(), w, h, true, true);
}

// A result of 1 means that this kind of event is handled, not that the pointer was inside; only
// the click and the highlight depend on the position.
int CButton::HandleEvent(const SDL_Event& event) {
    if (style == 0) return 0;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        return 1;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && Inside(event.button.x, event.button.y)) OnClick();
        return 1;
    case SDL_MOUSEMOTION:
        highlighted = Inside(event.motion.x, event.motion.y);
        return 1;
    default:
        return 0;
    }
}

// --- CButtonBitmap

CButtonBitmap::CButtonBitmap(int id, int picture, int highlightPicture, int x, int y, int w, int h, int active)
    : CComponent(id, x, y, w, h), picture(picture), highlightPicture(highlightPicture), active(active) {}

void CButtonBitmap::Draw() {
    DrawPicture(active && highlighted ? highlightPicture : picture, float(GetAbsX()), float(GetAbsY()), float(w),
                float(h));
}

int CButtonBitmap::HandleEvent(const SDL_Event& event) {
    if (!active) return 0;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        return 1;
    case SDL_MOUSEBUTTONUP:
        // A release of any mouse button counts here, whereas CButton accepts the left one alone.
        if (Inside(event.button.x, event.button.y)) OnClick();
        return 1;
    case SDL_MOUSEMOTION:
        highlighted = Inside(event.motion.x, event.motion.y);
        return 1;
    default:
        return 0;
    }
}

// --- CButtonOption

CButtonOption::CButtonOption(int id, int x, int y, int w, int h) : CComponent(id, x, y, w, h) {}

void CButtonOption::Draw() {
    DrawPicture(highlighted ? g_TexButtonPressed : g_TexButton, float(GetAbsX()), float(GetAbsY()), float(w),
                float(h));
    // A selector without items shows its button alone.
    if (current >= 0 && current < int(items.size()))
        font.DrawText(items[size_t(current)].textId, GetAbsX(), GetAbsY(), w, h, true, true);
}

int CButtonOption::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        return 1;
    case SDL_MOUSEBUTTONUP:
        if (Inside(event.button.x, event.button.y)) OnClick();
        return 1;
    case SDL_MOUSEMOTION:
        highlighted = Inside(event.motion.x, event.motion.y);
        return 1;
    default:
        return 0;
    }
}

void CButtonOption::OnClick() {
    // Without items there is nothing to choose.
    if (items.empty()) return;
    // With three items, 2 is followed by (2 + 1) % 3 = 0. The test above also keeps the modulus
    // from being zero.
    current = (current + 1) % int(items.size());
}

void CButtonOption::AddOption(int value, const char* text) {
    OptionItem item{};
    item.value = value;
    // Longer texts are cut to kOptionTextMax bytes, and a null text becomes an empty option.
    std::snprintf(item.text, sizeof item.text, "%s", text ? text : "");
    font.ReleaseTextures(-1);
    item.textId = font.RenderText(item.text, -1);
    font.UploadTextures(-1);
    items.push_back(item);
}

void CButtonOption::SetValue(int value) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value) current = int(i);
}

int CButtonOption::GetValue() const {
    return current >= 0 && current < int(items.size()) ? items[size_t(current)].value : -1;
}

// --- CLabel

CLabel::CLabel(int id, const char* text, int centred, int x, int y, int w, int h)
    : CComponent(id, x, y, w, h), centred(centred) {
    SetText(text);
}

void CLabel::SetText(const char* newText) {
    // The text may be this label's own: copied through a buffer first.
    char kept[kLabelTextMax + 1];
    std::snprintf(kept, sizeof kept, "%s", newText ? newText : "");
    std::memcpy(text, kept, sizeof text);
    font.ReleaseTextures(-1);
    font.ClearTexts();
    // The ids went stale when the font's texts were cleared, so they are dropped before new ones
    // are added.
    lineIds.clear();
    // Lines are split from a copy, so that the kept text stays whole.
    char pieces[kLabelTextMax + 1];
    std::memcpy(pieces, text, sizeof pieces);
    char* start = pieces;
    // Each newline is overwritten by a terminator and the piece before it is rendered if not
    // empty. Draw places lines by their index in lineIds, so an empty line takes no height: "A",
    // an empty line and "B" show B directly under A.
    for (;;) {
        char* end = std::strchr(start, '\n');
        if (end) *end = '\0';
        if (*start) lineIds.push_back(font.RenderText(start, -1));
        if (!end) break;
        start = end + 1;
    }
    font.UploadTextures(-1);
}

void CLabel::Draw() {
    for (size_t i = 0; i < lineIds.size(); ++i)
        font.DrawText(lineIds[i], GetAbsX(), GetAbsY() + kRowHeight * int(i), w, h, centred != 0, false);
}

// --- CListbox

CListbox::CListbox(int id, int centred, int x, int y, int w, int rows)
    : CComponent(id, x, y, w, rows * kRowHeight), centred(centred), rows(rows) {
    SetColor(1.0f, 1.0f, 1.0f);
}

void CListbox::AddItem(const char* text) {
    char piece[kItemTextMax + 1];
    std::snprintf(piece, sizeof piece, "%s", text ? text : "");
    // items and itemIds grow together: one index must name the same entry in both, as SelectAt
    // works with the first and Draw with the second.
    items.emplace_back(piece);
    font.ReleaseTextures(-1);
    itemIds.push_back(font.RenderText(piece, -1));
    font.UploadTextures(-1);
}

std::string CListbox::GetSelectedText() const {
    return selected >= 0 && selected < int(items.size()) ? items[size_t(selected)] : std::string();
}

// The right-hand 15 units hold the up arrow, the bar and the down arrow; the rest is the list.
// HandleEvent tests the same rectangles, so the two must be changed together.
void CListbox::Draw() {
    float ax = float(GetAbsX()), ay = float(GetAbsY()), fw = float(w), fh = float(h);
    const float arrow = float(kArrowSide);
    DrawPicture(g_TexListboxBack, ax, ay, fw - arrow, fh);
    DrawPicture(g_TexListboxUp, ax + fw - arrow, ay, arrow, arrow);
    DrawPicture(g_TexListboxDown, ax + fw - arrow, ay + fh - arrow, arrow, arrow);
    DrawPicture(g_TexListboxScroll, ax + fw - arrow, ay + arrow, arrow, fh - 2 * arrow);
    // Row of the selection within the visible part: item 7 with first at 5 is row 2, drawn 40
    // units down. A selection scrolled out of view gets no bar.
    int shown = selected - first;
    if (selected != -1 && shown >= 0 && shown < rows)
        DrawPicture(g_TexListboxSelect, ax, ay + float(kRowHeight * shown), fw - arrow, float(kRowHeight));
    // The texts are inset by 10 units, and w - 25 takes off that inset and the 15 of the arrow
    // column.
    for (int k = 0; k < rows && first + k < int(itemIds.size()); ++k)
        font.DrawText(itemIds[size_t(first + k)], GetAbsX() + 10, GetAbsY() + kRowHeight * k, w - 25, h, centred != 0,
                      false);
}

void CListbox::ScrollUp() {
    if (first > 0) --first;
}

void CListbox::ScrollDown() {
    int count = int(items.size());
    // Stops when the last item reaches the bottom row: with 12 items and 5 rows, first goes no
    // further than 7.
    if (first < count - rows && rows < count) ++first;
}

int CListbox::HandleEvent(const SDL_Event& event) {
    if (event.type != SDL_MOUSEBUTTONDOWN) return 0;
    // The wheel arrives as button presses and is handled before any position test, so it scrolls
    // wherever the pointer is.
    if (event.button.button == SDL_BUTTON_WHEELUP) {
        ScrollUp();
        return 1;
    }
    if (event.button.button == SDL_BUTTON_WHEELDOWN) {
        ScrollDown();
        return 1;
    }
    int mx = event.button.x, my = event.button.y;
    float ax = float(GetAbsX()), ay = float(GetAbsY()), fw = float(w), fh = float(h);
    const float arrow = float(kArrowSide);
    // Passes on the result of SelectAt, which is 1 only when the selection has changed.
    if (PointInside(mx, my, ax, ay, ax + fw - arrow, ay + fh)) return SelectAt(my);
    if (PointInside(mx, my, ax + fw - arrow, ay + fh - arrow, ax + fw, ay + fh)) {
        ScrollDown();
        return 1;
    }
    if (PointInside(mx, my, ax + fw - arrow, ay, ax + fw, ay + arrow)) {
        ScrollUp();
        return 1;
    }
    return 0;
}

int CListbox::SelectAt(int my) {
    float s = DesignScale();
    // The pointer is in pixels and the widget in design units, so its top is scaled before
    // subtracting. At scale 1.6 with the top at 100, a click at 250 gives 250 - 160 = 90; rows are
    // 32 pixels high, so that is row 2, and with first at 5 it selects item 7.
    int offset = int(float(my) - float(GetAbsY()) * s);
    int row = int(float(offset) / (float(kRowHeight) * s));
    int index = first + row;
    // A click on the blank space under the last item leaves the selection as it was.
    if (index < 0 || index >= int(items.size())) return 0;
    if (index != selected) {
        selected = index;
        return 1;
    }
    // Reached by a click on the item already selected, however long after the first one; it
    // returns 0 because the selection did not change.
    OnActivate();
    return 0;
}

// --- DialogScrollText

CScrollTextRow::~CScrollTextRow() {
    // The row owns its cells, which AddCell allocates.
    for (ScrollTextCell* cell : cells)
        delete cell;
}

void CScrollTextRow::AddCell(const char* text, int x, float r, float g, float b) {
    char piece[kMaxTextLength + 1];
    std::snprintf(piece, sizeof piece, "%s", text ? text : "");
    font->ReleaseTextures(-1);
    int id = font->RenderText(piece, -1);
    // The flag belongs to the table and is read through a pointer at each call, so a hold also
    // covers rows created before it.
    if (!uploadsHeld || !*uploadsHeld) font->UploadTextures(-1);
    cells.push_back(new ScrollTextCell{id, x, r, g, b, piece});
}

DialogScrollText::DialogScrollText(int id, int x, int y, int w, int h) : CComponent(id, x, y, w, h) {}

DialogScrollText::~DialogScrollText() {
    // Rows point at the table's font and upload flag, so they must not outlive it. Deleting them
    // here removes them while both still exist.
    for (CScrollTextRow* row : rows)
        delete row;
}

CScrollTextRow* DialogScrollText::AddRow() {
    CScrollTextRow* row = new CScrollTextRow(&font, &uploadsHeld);
    rows.push_back(row);
    // rowCount mirrors the size of rows, and both ScrollDown and Draw use it as their bound, so
    // the two must change together.
    ++rowCount;
    return row;
}

void DialogScrollText::HoldUploads() {
    uploadsHeld = true;
}

// Must follow every HoldUploads once the cells are in: AddCell uploads nothing during the hold, so
// this call brings their texts to the renderer.
void DialogScrollText::ReleaseUploads() {
    uploadsHeld = false;
    font.UploadTextures(-1);
}

void DialogScrollText::ScrollUp() {
    if (first >= 1) --first;
}

void DialogScrollText::ScrollDown() {
    // With nine rows and five visible, first stops at 4. With five rows or fewer the limit is 0 or
    // less and nothing moves.
    if (first < rowCount - visibleRows) ++first;
}

void DialogScrollText::Draw() {
    int last = first + visibleRows < rowCount ? first + visibleRows : rowCount;
    // SetFirst stores any value unchecked, so the loop itself refuses a negative first, and last
    // keeps the index below rowCount. With first at 7 of nine rows, only two are drawn.
    for (int k = 0; first >= 0 && first + k < last; ++k) {
        const CScrollTextRow* row = rows[size_t(first + k)];
        for (const ScrollTextCell* cell : row->cells) {
            // All cells share the table's font, so both colours are set before each text;
            // otherwise a cell would take the colour of the one drawn before it.
            font.SetColor(cell->r, cell->g, cell->b);
            font.SetSecondColor(cell->r, cell->g, cell->b);
            font.DrawText(cell->textId, GetAbsX() + cell->x, GetAbsY() + kScrollRowHeight * k, w, 0, false, false);
        }
    }
}
