#include "tools/assets/Pictures.h"

#include <cmath>

#include "tools/assets/Letters.h"

const Language kLanguages[2] = {{"fr", "francais"}, {"en", "anglais"}};

namespace {

Paint Solid(const Rgba& c) {
    return [c](float, float) { return c; };
}

// A paint that runs from top to bottom colour between the rows y0 and y1.
Paint Vertical(const Rgba& top, const Rgba& bottom, float y0, float y1) {
    return [=](float, float y) {
        float t = (y - y0) / (y1 - y0);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return MixColour(top, bottom, t);
    };
}

void FillAll(Canvas& c, const Distance& shape, const Paint& paint) {
    c.Fill(shape, paint, 0, 0, c.Width(), c.Height());
}

// A bevelled panel: the face in a vertical gradient, a light upper-left and a
// dark lower-right rim, a thin dark outline. Drawn at the proportions the
// widget is shown at, then squeezed into a square texture.
Canvas Panel(int w, int h, const Rgba& top, const Rgba& bottom, float rim, uint64_t seed, float noise) {
    Canvas c(w, h, Rgba{0, 0, 0, 1});
    c.VerticalGradient(top, bottom);
    if (noise > 0) c.AddNoise(seed, noise, 6);
    Rgba light = MixColour(top, Rgba{1, 1, 1, 1}, 0.45f);
    Rgba dark = MixColour(bottom, Rgba{0, 0, 0, 1}, 0.55f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float edge = std::fmin(std::fmin(x + 0.5f, w - x - 0.5f), std::fmin(y + 0.5f, h - y - 0.5f));
            if (edge < 1.5f) {
                c.Set(x, y, MixColour(bottom, Rgba{0, 0, 0, 1}, 0.75f));
            } else if (edge < rim) {
                // Light from the upper left: the top and left rims lit.
                bool lit = y + 0.5f < rim || (x + 0.5f < rim && y + 0.5f < h - rim);
                c.Blend(x, y, lit ? light : dark, 0.6f);
            }
        }
    return c;
}

Picture Square(const std::string& name, const Canvas& drawn, int side, bool alpha) {
    return Picture{"data/textures/" + name, drawn.Resampled(side, side), alpha};
}

// The mouse pointer: an arrow with its tip at the top-left pixel.
Canvas Pointer() {
    const float s = 8; // drawn at 8 times the 32-pixel picture
    Canvas c(256, 256);
    std::vector<Point> arrow = {{1.5f * s, 1.0f * s}, {1.5f * s, 23 * s},  {7 * s, 17.5f * s},
                                {11 * s, 26.5f * s},  {14.5f * s, 25 * s}, {10.5f * s, 16 * s},
                                {18 * s, 16 * s}};
    Distance shape = PolygonShape(arrow);
    FillAll(
        c, [shape](float x, float y) { return shape(x, y) - 1.4f * 8; }, Solid(Rgba{0.05f, 0.05f, 0.08f, 1}));
    FillAll(c, shape, Vertical(Hex(0xFFFFFF), Hex(0xC8D4E8), 0, 26 * s));
    return c.Resampled(32, 32);
}

// The base of a card place on the table: a rounded card outline with a faint
// inside, in card proportions (the quad is 55 x 85).
Canvas CardPlace(const Rgba& line, float insideAlpha) {
    Canvas c(220, 340);
    Distance outline = RoundRectShape(8, 8, 212, 332, 22);
    Rgba inside = line;
    inside.a = insideAlpha;
    FillAll(c, outline, Solid(inside));
    FillAll(c, OutlineOf(outline, 9), Solid(line));
    return c;
}

// The best-move marker: a golden dot with a soft glow.
Canvas BestMove() {
    Canvas c(256, 256);
    FillAll(c, CircleShape(128, 128, 124), [](float x, float y) {
        float d = std::hypot(x - 128, y - 128) / 124;
        return Rgba{1.0f, 0.85f, 0.3f, 0.6f * (1 - d) * (1 - d)};
    });
    FillAll(c, CircleShape(128, 128, 56), Vertical(Hex(0xFFF2A8), Hex(0xE0A020), 72, 184));
    FillAll(c, OutlineOf(CircleShape(128, 128, 56), 6), Solid(Hex(0x805010)));
    return c.Resampled(64, 64);
}

// The highlight under the seat whose turn it is: a glowing ring.
Canvas SeatHighlight() {
    Canvas c(256, 256);
    FillAll(c, CircleShape(128, 128, 127), [](float x, float y) {
        float d = std::hypot(x - 128, y - 128) / 127;
        float ring = std::exp(-std::pow((d - 0.78f) / 0.12f, 2.0f));
        float core = 0.25f * (1 - d);
        return Rgba{1.0f, 0.9f, 0.45f, std::fmin(1.0f, ring * 0.9f + core)};
    });
    return c.Resampled(128, 128);
}

// A seat label lying on the table: the word in bold white with a dark rim.
Canvas SeatLabel(const Letters& bold, const std::u16string& word) {
    Canvas c(512, 512);
    // The rim: the word drawn dark at eight offsets under the white word.
    for (int dy = -5; dy <= 5; dy += 5)
        for (int dx = -5; dx <= 5; dx += 5)
            DrawCentred(c, bold, word, Rgba{0.05f, 0.05f, 0.1f, 0.8f}, 256 + dx, 256 + dy);
    DrawCentred(c, bold, word, Rgba{1, 1, 1, 1}, 256, 256);
    return StoredSeatLabel(c.Resampled(256, 256));
}

// An arrow button of the list box, the arrow pointing up or down.
Canvas ArrowButton(bool up) {
    Canvas c = Panel(128, 128, Hex(0x6A7F9E), Hex(0x3C4D68), 10, up ? 11 : 12, 0);
    std::vector<Point> tri = up ? std::vector<Point>{{64, 34}, {98, 88}, {30, 88}}
                                : std::vector<Point>{{30, 40}, {98, 40}, {64, 94}};
    Distance shape = PolygonShape(tri);
    FillAll(
        c, [shape](float x, float y) { return shape(x, y) - 4; }, Solid(Hex(0x1A2230)));
    FillAll(c, shape, Solid(Hex(0xF0F4FA)));
    return c.Resampled(32, 32);
}

} // namespace

// The client's view is mirrored left to right. A card lying on the table in
// front of the player shows the texture's first row at its near (lower) edge
// and its first column on the right: the picture turned half a turn.
Canvas StoredCardFace(const Canvas& drawn) {
    return drawn.Rotated180();
}

// The seat marker quad is turned half a turn about the vertical axis; with
// the mirrored view the player sees the texture as it is, its first row away
// from him.
Canvas StoredSeatLabel(const Canvas& drawn) {
    return drawn;
}

std::vector<Picture> TexturePictures() {
    std::vector<Picture> out;
    out.push_back(Picture{"data/textures/pointeur.png", Pointer(), true});
    out.push_back(Square("container.png", CardPlace(Rgba{0.95f, 0.95f, 0.85f, 0.55f}, 0.10f), 128, true));
    out.push_back(
        Square("containerselected.png", CardPlace(Rgba{1.0f, 0.85f, 0.25f, 0.95f}, 0.30f), 128, true));
    out.push_back(Picture{"data/textures/showcard.png", BestMove(), true});
    out.push_back(Picture{"data/textures/select.png", SeatHighlight(), true});

    const std::u16string labels[2][4] = {{u"NORD", u"SUD", u"EST", u"OUEST"},
                                         {u"NORTH", u"SOUTH", u"EAST", u"WEST"}};
    const char* seats[4] = {"north", "south", "east", "west"};
    for (int l = 0; l < 2; ++l)
        for (int s = 0; s < 4; ++s) {
            Letters fitted(DejaVuFile("DejaVuSans-Bold.ttf"), labels[l][s].size() > 4 ? 88 : 110);
            out.push_back(
                Picture{"data/textures/" + std::string(seats[s]) + "_" + kLanguages[l].code + ".png",
                        SeatLabel(fitted, labels[l][s]), true});
        }

    // Widgets draw with blending off: every widget and dialog picture is
    // opaque. The buttons are mid tones, so that the black labels of the
    // corner menu and the white captions with their shadow both read.
    out.push_back(
        Square("dialog_button.png", Panel(512, 128, Hex(0x8FA3BF), Hex(0x5F7594), 10, 1, 0), 128, false));
    out.push_back(Square("dialog_button_pressed.png", Panel(512, 128, Hex(0xC68E46), Hex(0x8E6022), 10, 2, 0),
                         128, false));
    out.push_back(Square("dialog_listbox_back.png",
                         Panel(340, 200, Hex(0x1E2A3A), Hex(0x16202E), 3, 3, 0.02f), 128, false));
    out.push_back(Picture{"data/textures/dialog_listbox_up.png", ArrowButton(true), false});
    out.push_back(Picture{"data/textures/dialog_listbox_down.png", ArrowButton(false), false});
    out.push_back(Square("dialog_listbox_scroll.png", Panel(32, 256, Hex(0x2C3A50), Hex(0x3A4C66), 3, 4, 0),
                         64, false));
    out.push_back(Square("dialog_listbox_select.png", Panel(512, 32, Hex(0x4F6FA0), Hex(0x3A5684), 2, 5, 0),
                         128, false));
    out.push_back(
        Square("dialog_bar.png", Panel(512, 32, Hex(0x2F4F86), Hex(0x1B3160), 3, 6, 0), 128, false));
    out.push_back(
        Square("dialog_back.png", Panel(256, 256, Hex(0x2A3448), Hex(0x141A26), 4, 7, 0.03f), 256, false));
    out.push_back(
        Square("dialog.png", Panel(256, 256, Hex(0x33402A), Hex(0x1A2214), 4, 8, 0.03f), 256, false));
    out.push_back(
        Square("score2.png", Panel(320, 256, Hex(0x4A4F58), Hex(0x2E3138), 4, 9, 0.025f), 256, false));
    return out;
}

namespace {

struct Suit {
    char16_t sign;
    Rgba colour;
};

// Groups of the card table: 0 hearts, 1 spades, 2 diamonds, 3 clubs.
Suit SuitOf(int group) {
    const Rgba red = Hex(0xC8102E), black = Hex(0x111111);
    switch (group) {
    case 0:
        return Suit{u'\u2665', red};
    case 1:
        return Suit{u'\u2660', black};
    case 2:
        return Suit{u'\u2666', red};
    default:
        return Suit{u'\u2663', black};
    }
}

// Values: 1 to 4 seven to ten, 5 jack, 6 queen, 7 king, 8 ace.
std::u16string IndexOf(int value, int language) {
    static const char16_t* french[] = {u"7", u"8", u"9", u"10", u"V", u"D", u"R", u"A"};
    static const char16_t* english[] = {u"7", u"8", u"9", u"10", u"J", u"Q", u"K", u"A"};
    if (value < 1 || value > 8) return u"?";
    return language == 0 ? french[value - 1] : english[value - 1];
}

// The pips of the number cards as (x, y) fractions of the card; those in the
// lower half are drawn upside down, as on printed cards.
std::vector<Point> PipsOf(int value) {
    const float l = 0.32f, c = 0.5f, r = 0.68f;
    switch (value) {
    case 1:
        return {{l, .22f}, {r, .22f}, {c, .36f}, {l, .5f}, {r, .5f}, {l, .78f}, {r, .78f}};
    case 2:
        return {{l, .22f}, {r, .22f}, {c, .36f}, {l, .5f}, {r, .5f}, {c, .64f}, {l, .78f}, {r, .78f}};
    case 3:
        return {{l, .22f}, {r, .22f}, {l, .41f}, {r, .41f}, {c, .5f},
                {l, .59f}, {r, .59f}, {l, .78f}, {r, .78f}};
    case 4:
        return {{l, .22f}, {r, .22f}, {c, .32f}, {l, .41f}, {r, .41f},
                {l, .59f}, {r, .59f}, {c, .68f}, {l, .78f}, {r, .78f}};
    default:
        return {};
    }
}

struct CardFonts {
    Letters index{DejaVuFile("DejaVuSansCondensed-Bold.ttf"), 62};
    Letters indexSign{DejaVuFile("DejaVuSans.ttf"), 56};
    Letters pip{DejaVuFile("DejaVuSans.ttf"), 84};
    Letters ace{DejaVuFile("DejaVuSans.ttf"), 230};
    Letters court{DejaVuFile("DejaVuSans-Bold.ttf"), 120};
    Letters courtSign{DejaVuFile("DejaVuSans.ttf"), 80};
};

constexpr int kCardW = 330, kCardH = 510; // 55 : 85, six times over

// Draws something twice: upright in the top half and turned half a turn in
// the bottom half, as printed cards are.
void Twice(Canvas& card, const std::function<void(Canvas&)>& draw) {
    Canvas half(kCardW, kCardH);
    draw(half);
    card.Draw(half, 0, 0);
    card.Draw(half.Rotated180(), 0, 0);
}

Canvas CardFace(const CardFonts& f, int group, int value, int language) {
    Suit suit = SuitOf(group);
    Canvas card(kCardW, kCardH, Hex(0xFBFAF4));
    card.AddNoise(1000 + group * 16 + value, 0.012f, 5);
    std::u16string index = IndexOf(value, language);
    std::u16string sign(1, suit.sign);

    // The corner indices, top left and (turned) bottom right.
    Twice(card, [&](Canvas& c) {
        DrawCentred(c, f.index, index, suit.colour, 44, 50);
        DrawCentred(c, f.indexSign, sign, suit.colour, 44, 106);
    });

    if (value >= 1 && value <= 4) {
        Canvas upper(kCardW, kCardH), lower(kCardW, kCardH);
        for (const Point& p : PipsOf(value)) {
            if (p.y <= 0.5f)
                DrawCentred(upper, f.pip, sign, suit.colour, p.x * kCardW, p.y * kCardH);
            else
                DrawCentred(lower, f.pip, sign, suit.colour, (1 - p.x) * kCardW, (1 - p.y) * kCardH);
        }
        card.Draw(upper, 0, 0);
        card.Draw(lower.Rotated180(), 0, 0);
    } else if (value == 8) {
        DrawCentred(card, f.ace, sign, suit.colour, kCardW / 2.0f, kCardH / 2.0f);
    } else {
        // Court cards: a framed panel with the letter and the sign, twice.
        Distance frame = RoundRectShape(78, 70, kCardW - 78, kCardH - 70, 14);
        Rgba tint = group == 0 || group == 2 ? Hex(0xF6E3D6) : Hex(0xDDE5F0);
        card.Fill(frame, Vertical(tint, MixColour(tint, Hex(0xE8C860), 0.5f), 70, kCardH / 2.0f), 0, 0,
                  kCardW, kCardH);
        card.Fill(OutlineOf(frame, 5), suit.colour);
        card.Fill(RoundRectShape(82, kCardH / 2.0f - 2, kCardW - 82, kCardH / 2.0f + 2, 1), suit.colour);
        Twice(card, [&](Canvas& c) {
            DrawCentred(c, f.court, index, suit.colour, kCardW / 2.0f, 136);
            DrawCentred(c, f.courtSign, sign, suit.colour, kCardW / 2.0f, 208);
        });
    }
    return card;
}

// The back: a lattice of diamonds in a border, the same mirrored left to
// right (the back is textured with u mirrored) and upside down.
Canvas CardBack() {
    Canvas c(kCardW, kCardH, Hex(0xFBFAF4));
    Distance inner = RoundRectShape(18, 18, kCardW - 18, kCardH - 18, 16);
    const Rgba deep = Hex(0x7A1020), light = Hex(0xB02438);
    c.Fill(
        inner,
        [&](float x, float y) {
            float u = (x - kCardW / 2.0f) / 30.0f, v = (y - kCardH / 2.0f) / 30.0f;
            float a = std::fabs(std::fmod(std::fabs(u + v), 2.0f) - 1.0f);
            float b = std::fabs(std::fmod(std::fabs(u - v), 2.0f) - 1.0f);
            float t = std::fmin(a, b) < 0.12f ? 1.0f : 0.0f;
            return MixColour(deep, light, t);
        },
        0, 0, kCardW, kCardH);
    c.Fill(OutlineOf(inner, 4), Hex(0xE8D8A0));
    c.Fill(EllipseShape(kCardW / 2.0f, kCardH / 2.0f, 70, 100), Hex(0xE8D8A0));
    c.Fill(EllipseShape(kCardW / 2.0f, kCardH / 2.0f, 62, 92), deep);
    std::vector<Point> diamond = {{kCardW / 2.0f, kCardH / 2.0f - 60},
                                  {kCardW / 2.0f + 36, kCardH / 2.0f},
                                  {kCardW / 2.0f, kCardH / 2.0f + 60},
                                  {kCardW / 2.0f - 36, kCardH / 2.0f}};
    c.Fill(PolygonShape(diamond), Hex(0xE8D8A0));
    return c;
}

} // namespace

std::vector<Picture> CardPictures(const std::vector<CardName>& cards) {
    std::vector<Picture> out;
    CardFonts fonts;
    for (int language = 0; language < 2; ++language)
        for (const CardName& card : cards) {
            Canvas face = StoredCardFace(CardFace(fonts, card.group, card.value, language));
            out.push_back(Picture{std::string("data/cards/classic/") + kLanguages[language].cardFolder + "/" +
                                      card.name + ".png",
                                  face.Resampled(256, 256), false});
        }
    out.push_back(Picture{"data/cards/back/BackCard.png", CardBack().Resampled(256, 256), false});
    // The rim of every card: only its first row is used.
    out.push_back(Picture{"data/cards/SideCard.png", Canvas(16, 16, Hex(0xEFEBDD)), false});
    return out;
}

namespace {

// An environment picture indexed by the normals: a lit sphere in one hue, a
// bright highlight up and left and a rim darkening to the edge.
Canvas EnvironmentMap(const Rgba& hue, const Rgba& deep, uint64_t seed) {
    Canvas c(256, 256, Rgba{0, 0, 0, 1});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float nx = (x + 0.5f) / 128 - 1, ny = (y + 0.5f) / 128 - 1;
            float r2 = std::fmin(1.0f, nx * nx + ny * ny);
            float nz = std::sqrt(1 - r2);
            float lambert = std::fmax(0.0f, -0.45f * nx - 0.55f * ny + 0.7f * nz);
            float specular = std::pow(std::fmax(0.0f, -0.35f * nx - 0.45f * ny + 0.82f * nz), 24.0f);
            float band = 0.5f + 0.5f * std::sin(ny * 6.0f);
            Rgba base = MixColour(deep, hue, 0.25f + 0.75f * lambert * (0.8f + 0.2f * band));
            c.Set(x, y, MixColour(base, Rgba{1, 1, 1, 1}, std::fmin(1.0f, specular)));
        }
    c.AddNoise(seed, 0.02f, 16);
    return c;
}

// Soft rays from the centre on black (the beams are added to the picture).
Canvas LightRays() {
    Canvas c(128, 128, Rgba{0, 0, 0, 1});
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            float dx = (x + 0.5f) / 64 - 1, dy = (y + 0.5f) / 64 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            float angle = std::atan2(dy, dx);
            float rays = 0.6f + 0.4f * std::pow(std::fabs(std::cos(angle * 6.0f)), 3.0f);
            float v = std::fmax(0.0f, 1 - d) * rays;
            c.Set(x, y, Rgba{v * 0.95f, v * 0.9f, v * 0.75f, 1});
        }
    return c;
}

// The lightning: a bright centre column fading to transparent edges across u,
// the same in every row.
Canvas Thunder() {
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float u = std::fabs((x + 0.5f) / 32 - 1);
            float a = std::exp(-u * u * 9.0f);
            float core = std::exp(-u * u * 60.0f);
            c.Set(x, y, Rgba{0.7f + 0.3f * core, 0.75f + 0.25f * core, 1.0f, a < 0.01f ? 0.0f : a});
        }
    return c;
}

} // namespace

std::vector<Picture> LogoPictures() {
    return {
        Picture{"data/logo/env.png", EnvironmentMap(Hex(0xF2C14E), Hex(0x3A2508), 21), false},
        Picture{"data/logo/env1.png", EnvironmentMap(Hex(0x7FB2E8), Hex(0x0C1E3A), 22), false},
        Picture{"data/logo/env2.png", EnvironmentMap(Hex(0xE0485A), Hex(0x3A0810), 23), false},
        Picture{"data/logo/light.png", LightRays(), false},
        Picture{"data/logo/thunder.png", Thunder(), true},
    };
}

Canvas IconPicture() {
    Canvas c(256, 256);
    Distance card = RoundRectShape(48, 16, 208, 240, 22);
    c.Fill([card](float x, float y) { return card(x, y) - 6; }, Rgba{0.1f, 0.1f, 0.1f, 1});
    c.Fill(card, Hex(0xFBFAF4));
    Letters big(DejaVuFile("DejaVuSans.ttf"), 200);
    DrawCentred(c, big, u"\u2665", Hex(0xC8102E), 128, 128);
    return c.Resampled(32, 32);
}
