// A Belote deal of the real server drawn through OpenGL under X: flat
// colours for faces, backs and rims, and probes at each card's place,
// projected to pixels with the device's own matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "BeloteDeal.h"
#include "TableFixture.h"
#include "engine/Png.h"

using namespace table_test;

namespace {
struct Colour {
    int r, g, b;
};

// Supplies the steps of a pixel test: Solid makes the flat textures, Capture copies the drawn
// frame into memory, Pixel turns a world position into window coordinates and At reads the colour
// there. Capture has to run before At, which reads only the copy.
class TableWindow : public Table {
  protected:
    TableWindow() { window = true; }

    // One colour fills the whole texture, so a probe needn't land on an exact spot of the card.
    // Returns the id, which the test deletes at its end.
    int Solid(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), {r, g, b, 255});
        return renderer->CreateTexture(4, pixels.data(), 4, 0);
    }
    // Copies the back buffer into frame and writes the same picture as a PNG in the test's
    // temporary directory, where a failed probe can be looked at. If the lock fails, frame is
    // already full size and zeroed, so At still reads inside it.
    void Capture(const std::string& name) {
        int w = renderer->width, h = renderer->height;
        frame.assign(size_t(w) * size_t(h) * 4, 0);
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // Rows are stepped by Pitch, not by w * 4, because a locked surface may pad its
                // rows.
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch + 4 * col;
                uint8_t* o = &frame[(size_t(row) * size_t(w) + size_t(col)) * 4];
                // The surface holds blue first, while frame wants red first; alpha is forced
                // opaque for the PNG.
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
            }
        renderer->backBuffer->UnlockRect();
        CImage picture;
        picture.pixels = frame.data();
        picture.width = w;
        picture.height = h;
        WritePNG((std::string(testing::TempDir()) + "melvorn-table-" + name + ".png").c_str(), picture, 0);
        // The picture only borrowed frame's storage, so the pointer is cleared before picture goes
        // out of scope.
        picture.pixels = nullptr;
    }
    // There is no range check here: the test asserts that x and y lie inside the window before it
    // probes.
    Colour At(int x, int y) const {
        const uint8_t* p = &frame[(size_t(y) * size_t(renderer->width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Multiplies a row vector by view and then projection, the Direct3D order, reading each matrix
    // as 16 floats in a row from _11. After the division by c[3], x runs from -1 to 1 left to
    // right and y from 1 at the top to -1, hence the flip. At a width of 800, x = 0 gives pixel
    // 400.
    void Pixel(const CVector3& at, const D3DMATRIX& view, const D3DMATRIX& projection, int* px, int* py) {
        const float* v = &view._11;
        const float* p = &projection._11;
        float e[4], c[4];
        for (int col = 0; col < 4; ++col)
            e[col] = at.x * v[col] + at.y * v[4 + col] + at.z * v[8 + col] + v[12 + col];
        for (int col = 0; col < 4; ++col)
            c[col] = e[0] * p[col] + e[1] * p[4 + col] + e[2] * p[8 + col] + e[3] * p[12 + col];
        *px = int(std::lround((c[0] / c[3] + 1.0f) * 0.5f * float(renderer->width)));
        *py = int(std::lround((1.0f - c[1] / c[3]) * 0.5f * float(renderer->height)));
    }
    std::vector<uint8_t> frame;
};
} // namespace

TEST_F(TableWindow, ADealShowsEachHandWhereItsSeatSits) {
    std::string error;
    std::vector<WireMessage> deal = RecordBeloteDeal(error);
    ASSERT_FALSE(deal.empty()) << error;
    const int red = Solid(230, 20, 20), blue = Solid(20, 20, 230), green = Solid(20, 230, 20);
    SetBackTextureId(blue);
    SetEdgeTextureId(green);
    CEventManager::Init(nullptr, CEventManager::ExecuteEvent);
    for (const WireMessage& m : deal)
        CEventManager::PostEvent(ToMessage(m));
    now += 1;
    // Each turn advances the clock by 10 before both managers run, since posting an event may
    // start moves and both must be finished. The bound of 100000 turns ends a deal that never
    // settles.
    for (int i = 0; i < 100000 && (CEventManager::QueuedCount() > 0 || CMoveManager::GetNbMove() > 0); ++i) {
        now += 10;
        CEventManager::Update();
        CMoveManager::Update();
    }
    ASSERT_EQ(g_ListCards.size(), 32u);
    // Done after the deal, so that every front has the same red whatever card it is.
    for (CCard* card : g_ListCards)
        card->SetFrontTexture(red);

    ASSERT_TRUE(renderer->BeginFrame());
    D3DMATRIX view, projection;
    // The matrices are read inside the same frame that is drawn, so the probes use the very
    // projection of the picture.
    renderer->device->GetTransform(D3DTS_VIEW, &view);
    renderer->device->GetTransform(D3DTS_PROJECTION, &projection);
    game->Render();
    renderer->EndFrame();
    Capture("deal");

    // Each hand's cards, by seat: where they show and in which colour.
    std::map<int, std::vector<std::pair<int, int>>> pixels;
    for (int c = 0; c < game->GetNbContainer(); ++c) {
        CContainer* hand = game->GetContainer(c);
        if (hand->GetKind() != kHand) continue;
        for (CCard* card : hand->Cards()) {
            // A little above the card: its upper side.
            CVector3 p = card->GetPosition();
            // One unit up moves the probe from the card's centre position to the side that faces
            // up.
            p.y += 1.0f;
            int x, y;
            Pixel(p, view, projection, &x, &y);
            ASSERT_TRUE(x >= 0 && x < renderer->width && y >= 0 && y < renderer->height) << x << ", " << y;
            pixels[hand->GetPlayer()].push_back({x, y});
        }
    }
    ASSERT_EQ(pixels[0].size(), 8u);
    for (auto [x, y] : pixels[0]) {
        Colour c = At(x, y);
        EXPECT_GT(y, renderer->height / 2) << "seat 0 low";
        // A ratio is tested, not an exact colour, which leaves room for shading: 115, 10, 10 still
        // passes as red.
        EXPECT_TRUE(c.r > 2 * c.g && c.r > 2 * c.b) << "face at " << x << ", " << y << ": " << c.r << " " << c.g
                                                    << " " << c.b;
    }
    for (int seat : {1, 2, 3}) {
        ASSERT_FALSE(pixels[seat].empty()) << seat;
        for (auto [x, y] : pixels[seat]) {
            Colour c = At(x, y);
            EXPECT_TRUE(c.b > 2 * c.r && c.b > 2 * c.g) << "seat " << seat << " back at " << x << ", " << y << ": "
                                                        << c.r << " " << c.g << " " << c.b;
            if (seat == 2) {
                EXPECT_LT(y, renderer->height / 2) << "seat 2 high";
            } else if (seat == 1) {
                EXPECT_LT(x, renderer->width / 2) << "seat 1 left";
            } else {
                EXPECT_GT(x, renderer->width / 2) << "seat 3 right";
            }
        }
    }
    // The fixture's textures are released here; a failed ASSERT above returns before this loop.
    for (int t : {red, blue, green})
        renderer->DeleteTexture(t);
}
