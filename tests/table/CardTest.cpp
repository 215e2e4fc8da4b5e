// The card mesh as built, and where cards, the best-move marker and the
// rest of the table are drawn, read back from the device's call record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "TableFixture.h"
#include "app/SceneObject.h"
#include "engine/VertexBuffer.h"

using namespace table_test;

namespace {
struct Vec {
    float x, y, z;
};

Vec Sub(const CVector3& a, const CVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The translation rows of the world matrices set, in order.
std::vector<Vec> WorldTranslations(const std::vector<std::string>& calls) {
    std::vector<Vec> out;
    for (const std::string& c : calls) {
        if (c.rfind("SetTransform(WORLD,", 0) != 0) continue;
        size_t last = c.rfind(", ");
        Vec v{};
        float w = 0;
        if (std::sscanf(c.c_str() + last + 2, "%g %g %g %g", &v.x, &v.y, &v.z, &w) == 4) out.push_back(v);
    }
    return out;
}

int Count(const std::vector<std::string>& calls, const std::string& prefix) {
    int n = 0;
    for (const std::string& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

void ExpectNear(Vec a, Vec b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
} // namespace

TEST(CardMesh, EveryVertexUsedOneWindingNoDegenerateTriangle) {
    SetCardDimensions(55, 85);
    CCard* card = new CCard(nullptr, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, "a.png", "classic", 0, 1);
    ASSERT_EQ(card->vertexCount, 72);
    ASSERT_EQ(card->faceCount, 76);
    std::set<uint32_t> used;
    for (int f = 0; f < card->faceCount; ++f) {
        const CFace3D& face = card->faces[f];
        for (uint32_t i : face.indices) {
            ASSERT_LT(i, 72u);
            used.insert(i);
        }
        const CVector3& a = card->vertices[face.indices[0]].position;
        const CVector3& b = card->vertices[face.indices[1]].position;
        const CVector3& c = card->vertices[face.indices[2]].position;
        Vec n = Cross(Sub(b, a), Sub(c, a));
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        EXPECT_GT(length, 1e-4f) << "triangle " << f;
        // Into the card: against the direction from the card's centre to the triangle.
        Vec centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        EXPECT_LT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << f;
        EXPECT_EQ(face.group, 2);
    }
    EXPECT_EQ(used.size(), 72u);
    FreeListCards();
}

TEST(CardMesh, CornersAndTheSizeInForce) {
    struct Case {
        int width, height;
        int vertex;
        Vec expected;
    } cases[] = {
        {55, 85, 4, {27.5f, 0.25f, -36.125f}},
        {55, 85, 40, {-26.9474f, 0.25f, -39.3125f}},
        {55, 85, 12, {23.375f, -0.25f, -36.125f}},
        {60, 90, 4, {30.0f, 0.25f, -38.25f}},
        {60, 90, 40, {-29.3971f, 0.25f, -41.625f}},
        // A size of 0 (a script that sets none) keeps the one in force.
        {0, 0, 4, {30.0f, 0.25f, -38.25f}},
        {-5, 70, 4, {30.0f, 0.25f, -38.25f}},
    };
    for (const Case& c : cases) {
        SetCardDimensions(c.width, c.height);
        CCard* card = new CCard(nullptr, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, "a.png", "classic", 0, 1);
        const CVector3& p = card->vertices[c.vertex].position;
        ExpectNear({p.x, p.y, p.z}, c.expected, std::to_string(c.width) + "x" + std::to_string(c.height));
        FreeListCards();
    }
    SetCardDimensions(55, 85);
}

class TableDrawing : public Table {
  protected:
    std::vector<std::string> RenderCalls() {
        EXPECT_TRUE(renderer->BeginFrame());
        D3D8ClearCallLog(renderer->device);
        game->Render();
        std::vector<std::string> calls = D3D8CallLog(renderer->device);
        renderer->EndFrame();
        return calls;
    }
};

TEST_F(TableDrawing, LiftedCardsAndTheBestMoveMarker) {
    Run(Msg(420, {"0", "0", "0", "0", "0", "0", "0", "0", "1"})); // column at the origin
    Run(Msg(420, {"4", "0", "300", "0", "0", "0", "0", "0", "1"})); // row at x = 300
    Run(Msg(422, {"0", "1", "0", "0", "coeur_7.png", "classic", "1"}));
    Run(Msg(422, {"0", "2", "0", "0", "coeur_8.png", "classic", "0"}));
    Run(Msg(422, {"1", "3", "0", "0", "coeur_9.png", "classic", "1"}));
    CCard* up = CardAt(game, 0, 0);
    CCard* down = CardAt(game, 0, 1);
    CCard* inRow = CardAt(game, 1, 0);
    ASSERT_TRUE(up && down && inRow);
    auto axis = [](CCard* card, int row) {
        CMatrix m;
        m.Identity();
        const CQuaternion& q = card->GetRotation();
        m.RotateQuaternion(q.w, q.x, q.y, q.z);
        return Vec{m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
    };
    auto along = [](const CVector3& p, float s, Vec d) { return Vec{p.x + s * d.x, p.y + s * d.y, p.z + s * d.z}; };
    struct Case {
        const char* what;
        CCard* hover;
        CCard* selected;
        CCard* card;
        Vec expected;
    } cases[] = {
        {"face-up card hovered in a column", up, nullptr, up, along(up->GetPosition(), 17, axis(up, 0))},
        {"face-down card hovered in a column", down, nullptr, down, along(down->GetPosition(), -17, axis(down, 0))},
        {"selected card in a row", nullptr, inRow, inRow, along(inRow->GetPosition(), -17, axis(inRow, 2))},
        {"card at rest", nullptr, nullptr, up, {up->GetPosition().x, up->GetPosition().y, up->GetPosition().z}},
    };
    for (const Case& c : cases) {
        SetHoverCard(c.hover);
        up->selected = down->selected = inRow->selected = 0;
        if (c.selected) c.selected->selected = 1;
        std::vector<Vec> worlds = WorldTranslations(RenderCalls());
        // The two bases, then the column's cards last first, then the row's.
        ASSERT_GE(worlds.size(), 5u) << c.what;
        Vec drawn = c.card == down ? worlds[2] : c.card == up ? worlds[3] : worlds[4];
        ExpectNear(drawn, c.expected, c.what);
    }
    SetHoverCard(nullptr);
    up->selected = 0;

    // The marker of the proposed card: 10 further along -Z, 27 when hovered.
    game->SetShowBestMove(1);
    Run(Msg(506, {"1"}));
    ASSERT_EQ(g_CurrentCard, up);
    for (CCard* hover : {static_cast<CCard*>(nullptr), up}) {
        SetHoverCard(hover);
        std::vector<Vec> worlds = WorldTranslations(RenderCalls());
        ASSERT_FALSE(worlds.empty());
        // The marker is the last thing placed before the texts.
        ExpectNear(worlds.back(), along(up->GetPosition(), hover ? -27.0f : -10.0f, axis(up, 2)),
                   hover ? "marker of a hovered card" : "marker");
    }
}

TEST_F(TableDrawing, TheTableIsDrawnInItsOrder) {
    // A scene object of one triangle, two containers with visible bases and
    // a hand, the seat markers and one text.
    CObjectSimple* object = new CObjectSimple(renderer, 5, 6, 7, 1, 0, 0, 0);
    object->Allocate(3, 1);
    for (int i = 0; i < 3; ++i)
        object->vertices[i].position.Set(float(i), float(i % 2), 0.0f);
    object->faces[0].SetIndices(0, 1, 2);
    object->LinkFaces();
    game->AddObject(object);
    Run(Msg(420, {"3", "0", "10", "0", "20", "0", "0", "0", "1"}));  // reserve
    Run(Msg(420, {"1", "0", "100", "0", "-400", "0", "0", "0", "1"})); // hand: no base
    Run(Msg(420, {"2", "0", "-50", "0", "30", "0", "0", "0", "1"}));  // pot
    Run(Msg(422, {"0", "1", "0", "0", "coeur_7.png", "classic", "0"}));
    Run(Msg(422, {"0", "2", "0", "0", "coeur_8.png", "classic", "0"}));
    Run(Msg(422, {"1", "3", "0", "0", "coeur_9.png", "classic", "1"}));
    Run(Msg(6000, {"1", "10", "10", "Atout"}));
    g_NbPlayer = 2;
    g_ActivePlayer = 2;
    std::vector<std::string> calls = RenderCalls();
    std::vector<Vec> worlds = WorldTranslations(calls);
    const Vec card2 = {10, 0.5f, 20}; // the reserve's second card, one thickness up
    // The hand's only card lies where the hand put it.
    const CVector3& h = CardAt(game, 1, 0)->GetPosition();
    const std::vector<Vec> expected = {
        {5, 6, 7},                                   // the scene object
        {10, 0, 20},  {-50, 0, 30},                  // bases of the reserve and the pot
        card2,        {10, 0, 20},  {h.x, h.y, h.z}, // the reserve last card first, the hand
        {200, 1, 125}, {200, 2, 125},                // the highlight under north, its label
        {200, 2, -475},                              // south
    };
    ASSERT_EQ(worlds.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectNear(worlds[i], expected[i], "world " + std::to_string(i));
    // One draw per object, base, card and marker; the text's quads come after.
    EXPECT_GE(Count(calls, "DrawIndexedPrimitive("), int(expected.size()));
    EXPECT_GE(Count(calls, "DrawPrimitiveUP("), 1);
}

TEST_F(TableDrawing, SceneObjectsBuildTheirBuffersOnceAndAMissingSceneIsEmpty) {
    SetTextureDirectory("data\\mesh\\table\\");
    CObjectMesh* scene = CreateObjectMesh(renderer, "data\\mesh\\table\\scenebar.3d");
    CObjectMesh* missing = CreateObjectMesh(renderer, "data\\mesh\\table\\none.3d");
    SetTextureDirectory("data\\textures\\");
    EXPECT_EQ(scene->GetFlags(), 0x1u | 0x4u | 0x8u | 0x80u | 0x200000u);
    ASSERT_NE(scene->nodes.head, nullptr);
    EXPECT_EQ(missing->nodes.head, nullptr);
    game->AddObject(scene);
    game->AddObject(missing);
    std::vector<std::string> first = RenderCalls();
    EXPECT_TRUE(scene->IsCreated());
    CVertexBuffer* buffers = scene->nodes.head->buffers;
    int draws = Count(first, "DrawIndexedPrimitive(");
    EXPECT_GT(draws, 0);
    std::vector<std::string> second = RenderCalls();
    // The same buffers, the same draws: built once.
    EXPECT_EQ(scene->nodes.head->buffers, buffers);
    EXPECT_EQ(Count(second, "DrawIndexedPrimitive("), draws);
    // The scene is drawn 210 towards -X, 250 down and 110 towards -Z of its file's origin.
    scene->Translate(-210.0f, -250.0f, -110.0f);
    std::vector<Vec> worlds = WorldTranslations(RenderCalls());
    ASSERT_FALSE(worlds.empty());
    ExpectNear(worlds[0], {-210, -250, -110}, "the scene's place");
}

TEST_F(TableDrawing, ATableDeletedDuringAGameFreesItsCards) {
    Run(Msg(420, {"3", "0", "0", "0", "0", "0", "0", "0", "1"}));
    Run(Msg(422, {"0", "1", "0", "0", "coeur_7.png", "classic", "1"}));
    Run(Msg(506, {"1"}));
    SetHoverCard(FindCard(1));
    ASSERT_EQ(g_ListCards.size(), 1u);
    delete game;
    EXPECT_TRUE(g_ListCards.empty());
    EXPECT_EQ(g_HoverCard, nullptr);
    EXPECT_EQ(g_CurrentCard, nullptr);
    EXPECT_EQ(CGame::Current(), nullptr);
    // Rows reaching no table do nothing.
    EXPECT_EQ(Run(Msg(420, {"3", "0", "0", "0", "0", "0", "0", "0", "1"})), 0);
    EXPECT_EQ(Run(Msg(501, {"1", "0", "0", "300", "1", "9"})), 0);
    game = new CGame(renderer);
}
