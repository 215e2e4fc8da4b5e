// The table's dispatcher rows: message sequences against the containers and
// the places of their cards, and the queue's pace with busy move groups.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TableFixture.h"

using namespace table_test;

namespace {
// Expected angles are worked out in radians with this, while container messages carry theirs in
// degrees.
constexpr float kPi = 3.1415927f;

// One table message as plain values, so a case can hold a whole sequence and be replayed. No
// CNetMessage exists until Make builds one.
struct Message {
    int type;
    std::vector<std::string> params;
};

// Returns a message on the heap. Run deletes what it is given; the tests that post one to the
// queue do not delete it themselves.
CNetMessage* Make(const Message& m) {
    CNetMessage* out = new CNetMessage;
    out->SetType(m.type);
    for (const std::string& p : m.params)
        out->AddParam(p.c_str());
    return out;
}

// Type 420. A container's number is not among the parameters: it follows from the order of these
// messages, so the first after EndGame is container 0. The second parameter is fixed at 0, and the
// three angles are degrees about X, Y and Z.
Message Container(int kind, int x, int y, int z, int ax = 0, int ay = 0, int az = 0, int visible = 1) {
    return {420, {std::to_string(kind), "0", std::to_string(x), std::to_string(y), std::to_string(z),
                  std::to_string(ax), std::to_string(ay), std::to_string(az), std::to_string(visible)}};
}
// Type 422. The card goes behind those already in the container, so the order of the messages
// gives the order of the slots. The face-up flag comes last, after the file and its set.
Message Card(int container, int number, int faceUp = 1, const std::string& file = "coeur_7.png",
             const std::string& set = "classic") {
    return {422, {std::to_string(container), std::to_string(number), "0", "0", file, set, std::to_string(faceUp)}};
}
// Type 501. Position -1 puts the card at the end. The group must stay the sixth parameter, since
// the test of refused moves reads it back as params[5].
Message Move(int number, int container, int position, int faceUp, int group) {
    return {501, {std::to_string(number), std::to_string(container), std::to_string(position), "300",
                  std::to_string(faceUp), std::to_string(group)}};
}

// Turns q by an angle in radians about an axis given by its components, using the client's own
// TurnAbout. The expected tilts are built with it from the identity.
CQuaternion Turn(const CQuaternion& q, float ax, float ay, float az, float angle) {
    CVector3 u;
    u.Set(ax, ay, az);
    return TurnAbout(q, u, angle);
}

// A missing card fails here and returns before it is read. The ASSERT leaves just this helper, so
// the caller goes on to its next check.
void ExpectPlace(const CCard* card, float x, float y, float z, const std::string& what) {
    ASSERT_NE(card, nullptr) << what;
    EXPECT_NEAR(card->GetPosition().x, x, 1e-3f) << what;
    EXPECT_NEAR(card->GetPosition().y, y, 1e-3f) << what;
    EXPECT_NEAR(card->GetPosition().z, z, 1e-3f) << what;
}

void ExpectRotation(const CCard* card, const CQuaternion& q, const std::string& what) {
    ASSERT_NE(card, nullptr) << what;
    // q and -q are the same turn.
    float dot = std::fabs(QuaternionDot(card->GetRotation(), q));
    // The dot is the cosine of half the angle between the two turns. A card that lacked its 0.05
    // tilt would give cos 0.025 = 0.99969, which is 3.1e-4 short of 1 and outside the tolerance.
    EXPECT_NEAR(dot, 1.0f, 1e-4f) << what;
}

// The card numbers of a container, in order.
std::vector<int> Numbers(CGame* game, int container) {
    // A container that does not exist gives an empty list, the same as one without cards.
    std::vector<int> out;
    if (CContainer* c = game->GetContainer(container))
        for (CCard* card : c->Cards())
            out.push_back(card->GetNumber());
    return out;
}

class TableMessages : public Table {
  protected:
    // Runs the rows directly, past the queue, so no message waits for a busy group. All rows of
    // the batch have run before Settle advances the first move: several moves of one batch are in
    // flight together.
    void Feed(const std::vector<Message>& messages) {
        for (const Message& m : messages)
            EXPECT_EQ(Run(Make(m)), 0) << m.type;
        Settle();
    }
};
} // namespace

// Each case starts on an empty table, runs its messages to rest and compares the cards with places
// worked out by hand for a card of 55 x 85.
TEST_F(TableMessages, LayoutsOfEveryKind) {
    struct Case {
        const char* what;
        std::vector<Message> messages;
        std::function<void(CGame*)> check;
    };
    // The checks capture this by reference, so it has to be declared before the cases and outlive
    // them.
    const CQuaternion identity = {1, 0, 0, 0};
    const Case cases[] = {
        {"a column: card 2 lies H/2 along Z, tilted 0.05 about X",
         {Container(0, 0, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3, 0)},
         [&](CGame* g) {
             // Column slots are H/4 = 21.25 apart along Z, so slot 2 lies at 2 * 21.25 = 42.5.
             ExpectPlace(CardAt(g, 0, 2), 0, 0, 42.5f, "column card 2");
             ExpectRotation(CardAt(g, 0, 2), Turn(identity, 1, 0, 0, 0.05f), "column tilt");
             CQuaternion tilted = Turn(identity, 1, 0, 0, 0.05f);
             // The half turn goes about the Z axis of the tilted card. About the table's Z the dot
             // with this rotation would be cos 0.05 = 0.99875, which the comparison rejects.
             ExpectRotation(CardAt(g, 0, 3), TurnAbout(tilted, AxisZ(tilted), kPi), "column face down");
         }},
        {"a hand of three: slot 2 straight ahead at -H, slot 0 an eighth of a radian apart",
         {Container(1, 0, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2)},
         [&](CGame* g) {
             CVector3 p;
             CQuaternion q;
             // Asks the container for a slot directly. Slot i of a hand of n lies at the angle
             // pi/2 - (n + 1)/16 + i/8, so with three cards slot 2 is at pi/2 - 0.25 + 0.25,
             // straight ahead.
             g->GetContainer(0)->GetCardTransform(&p, &q, 2, 1);
             EXPECT_NEAR(p.x, 0.0f, 1e-3f);
             EXPECT_NEAR(p.z, -85.0f, 1e-3f);
             g->GetContainer(0)->GetCardTransform(&p, &q, 0, 1);
             // Slot 0 is two eighths of a radian from the centre: x = 85 * sin 0.25 = 21.03 and z
             // = -85 * cos 0.25 = -82.36.
             float theta = kPi / 2 - 0.25f;
             EXPECT_NEAR(p.x, 85.0f * std::cos(theta), 1e-3f);
             EXPECT_NEAR(p.z, -85.0f * std::sin(theta), 1e-3f);
             EXPECT_EQ(g->GetContainer(0)->IsBaseVisible(), 0); // a hand never shows its base
         }},
        {"a reserve of ten: the top card 4.5 above the first",
         {Container(3, 10, 0, 20), Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3), Card(0, 4), Card(0, 5),
          Card(0, 6), Card(0, 7), Card(0, 8), Card(0, 9, 0)},
         [&](CGame* g) {
             // Each card lies 0.5 above the one before it, and nine steps lead from the first card
             // to the tenth.
             ExpectPlace(CardAt(g, 0, 9), 10, 4.5f, 20, "reserve top");
             ExpectRotation(CardAt(g, 0, 9), Turn(identity, 0, 0, 1, kPi), "face down in a reserve");
         }},
        {"a row: card 4 lies W along X from card 0",
         {Container(4, 0, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3), Card(0, 4)},
         [&](CGame* g) {
             // Row slots are W/4 = 13.75 apart along X, so four steps make one full card width of
             // 55.
             ExpectPlace(CardAt(g, 0, 4), 55, 0, 0, "row card 4");
             ExpectRotation(CardAt(g, 0, 0), Turn(identity, 0, 0, -1, 0.05f), "row tilt");
         }},
        {"a pot places its cards at its pose, face down turned about Z",
         {Container(2, 30, 5, -40, 0, 90, 0), Card(0, 0), Card(0, 1, 0), Move(0, 0, -1, 1, 3)},
         [&](CGame* g) {
             // The move takes card 0 out and puts it back at the end. Index 0 is therefore card 1,
             // which was dealt face down, and index 1 is card 0, face up.
             CQuaternion q = RotationFromDegrees(0, 90, 0);
             ExpectPlace(CardAt(g, 0, 0), 30, 5, -40, "pot card");
             ExpectPlace(CardAt(g, 0, 1), 30, 5, -40, "pot card after a move");
             ExpectRotation(CardAt(g, 0, 0), TurnAbout(q, AxisZ(q), kPi), "face down in a pot");
             ExpectRotation(CardAt(g, 0, 1), q, "face up in a pot");
         }},
        {"angles (90, 0, 0) and (0, 90, 90): qZ then qY",
         {Container(4, 0, 0, 0, 90, 0, 0), Container(4, 0, 0, 0, 0, 90, 90)},
         [&](CGame* g) {
             const CQuaternion& a = g->GetContainer(0)->GetRotation();
             EXPECT_NEAR(a.w, std::cos(kPi / 4), 1e-5f);
             EXPECT_NEAR(a.x, std::sin(kPi / 4), 1e-5f);
             CQuaternion qy, qz, zy;
             qy.FromAxisAngle(0, 1, 0, kPi / 2);
             qz.FromAxisAngle(0, 0, 1, kPi / 2);
             // The order of the factors matters: all four components have the size 0.5, and
             // swapping the two turns changes the sign of x alone. Comparing component by
             // component makes that visible.
             qz.Multiply(&zy, qy.w, qy.x, qy.y, qy.z);
             const CQuaternion& b = g->GetContainer(1)->GetRotation();
             EXPECT_NEAR(b.w, zy.w, 1e-5f);
             EXPECT_NEAR(b.x, zy.x, 1e-5f);
             EXPECT_NEAR(b.y, zy.y, 1e-5f);
             EXPECT_NEAR(b.z, zy.z, 1e-5f);
         }},
        {"a seat gets the identity and a hidden base, its pointer at the screen centre",
         {Container(5, 100, 0, 0, 45, 45, 45)},
         [&](CGame* g) {
             // The message asks for 45 degrees on each axis and a visible base, and a seat takes
             // neither. The pointer starts at half of 800 x 600.
             ASSERT_EQ(g->GetSeat(), g->GetContainer(0));
             EXPECT_EQ(g->GetSeat()->GetRotation().w, 1.0f);
             EXPECT_EQ(g->GetSeat()->IsBaseVisible(), 0);
             EXPECT_EQ(g->GetSeat()->GetPointerX(), 400);
             EXPECT_EQ(g->GetSeat()->GetPointerY(), 300);
         }},
        {"an unknown kind takes its number and holds cards at its pose",
         {Container(9, 7, 8, 9), Container(4, 0, 0, 0), Card(0, 0), Card(1, 1), Move(1, 0, 0, 1, 2)},
         [&](CGame* g) {
             // Were the unknown kind skipped, the row would become container 0 and the messages
             // after it would address the wrong container.
             ASSERT_EQ(g->GetNbContainer(), 2);
             EXPECT_EQ(g->GetContainer(1)->GetId(), 1);
             EXPECT_EQ(g->GetContainer(1)->GetKind(), 4);
             EXPECT_EQ(Numbers(g, 0), (std::vector<int>{1, 0}));
             ExpectPlace(CardAt(g, 0, 0), 7, 8, 9, "card in the unknown kind");
         }},
        {"moves within one container: removed, placed on the shortened row, inserted",
         {Container(4, 0, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3), Move(0, 0, 2, 1, 1)},
         [&](CGame* g) {
             // The position counts in the row without the moving card: taking 0 out of 0 1 2 3
             // leaves 1 2 3, and inserting at 2 gives 1 2 0 3.
             EXPECT_EQ(Numbers(g, 0), (std::vector<int>{1, 2, 0, 3}));
             for (int i = 0; i < 4; ++i)
                 ExpectPlace(CardAt(g, 0, i), 13.75f * float(i), 0, 0, "row slot " + std::to_string(i));
         }},
        {"position 7 on a three-card column flies to slot 3; on a hand it goes first",
         {Container(0, 0, 0, 0), Container(1, 0, 0, 0), Container(3, 500, 0, 0), Card(0, 0), Card(0, 1),
          Card(0, 2), Card(1, 10), Card(1, 11), Card(1, 12), Card(2, 20), Card(2, 21), Move(20, 0, 7, 1, 1),
          Move(21, 1, 7, 1, 2)},
         [&](CGame* g) {
             // Position 7 is past the end of both. The column appends, giving slot 3 at 3 * 21.25
             // = 63.75, while the hand inserts at the front.
             EXPECT_EQ(Numbers(g, 0), (std::vector<int>{0, 1, 2, 20}));
             ExpectPlace(CardAt(g, 0, 3), 0, 0, 63.75f, "column slot 3");
             EXPECT_EQ(Numbers(g, 1), (std::vector<int>{21, 10, 11, 12}));
             // The hand's slots are those of its count before the card joined.
             for (int i = 0; i < 4; ++i) {
                 // The hand held three cards, so the half width is (3 + 1)/16 = 0.25. A count of
                 // four would give 5/16 and shift each slot by a sixteenth of a radian.
                 float theta = kPi / 2 - 4.0f / 16 + float(i) / 8;
                 ExpectPlace(CardAt(g, 1, i), 85 * std::cos(theta), 0, -85 * std::sin(theta),
                             "hand slot " + std::to_string(i));
             }
         }},
        {"removing card 1 of 4 from a row closes the gap",
         {Container(4, 0, 0, 0), Container(3, 500, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3),
          Move(1, 1, -1, 1, 1)},
         [&](CGame* g) {
             // Cards 2 and 3 slide down one slot, from 27.5 and 41.25 to 13.75 and 27.5.
             EXPECT_EQ(Numbers(g, 0), (std::vector<int>{0, 2, 3}));
             ExpectPlace(CardAt(g, 0, 1), 13.75f, 0, 0, "row slot 1");
             ExpectPlace(CardAt(g, 0, 2), 27.5f, 0, 0, "row slot 2");
             ExpectPlace(CardAt(g, 1, 0), 500, 0, 0, "reserve");
         }},
        {"CONTAINER_POSITION and CONTAINER_ROTATION take every card along; unknown numbers do nothing",
         {Container(3, 0, 0, 0), Container(3, 100, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2, 0),
          {507, {"0", "-10", "20", "30"}}, {508, {"0", "0", "0", "180"}}, {507, {"5", "1", "1", "1"}},
          {508, {"-1", "1", "1", "1"}}},
         [&](CGame* g) {
             // All three cards are expected on the container's own point, without the 0.5 steps a
             // reserve gives its cards when they are dealt.
             for (int i = 0; i < 3; ++i)
                 ExpectPlace(CardAt(g, 0, i), -10, 20, 30, "card " + std::to_string(i));
             CQuaternion q = RotationFromDegrees(0, 0, 180);
             ExpectRotation(CardAt(g, 0, 0), q, "face up, turned with its container");
             ExpectRotation(CardAt(g, 0, 2), TurnAbout(q, AxisZ(q), kPi), "face down, turned with it");
             // Container 1 is the witness for the messages to numbers 5 and -1: it must keep the
             // pose it was created with.
             EXPECT_EQ(g->GetContainer(1)->GetPosition().x, 100.0f);
             EXPECT_EQ(g->GetContainer(1)->GetRotation().w, 1.0f);
         }},
        {"CARD_SIZE 0 0 keeps 55 x 85; 60 x 90 is used by later layouts",
         {{450, {"0", "0"}}, Container(4, 0, 0, 0), Card(0, 0), Card(0, 1), {450, {"60", "90"}}, Card(0, 2)},
         [&](CGame* g) {
             // The size counts at the moment a card is placed. Card 1 was placed at 55/4 = 13.75
             // and stays there, while card 2 comes after the change and lies at 2 * 60/4 = 30.
             ExpectPlace(CardAt(g, 0, 1), 13.75f, 0, 0, "row slot 1 at 55");
             ExpectPlace(CardAt(g, 0, 2), 30.0f, 0, 0, "row slot 2 at 60");
             // The card size is shared by all containers, so it is put back here; a case added
             // behind this one would otherwise be laid out with 60 x 90.
             SetCardDimensions(55, 85);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed(c.messages);
        c.check(game);
        EXPECT_EQ(CMoveManager::GetNbMove(), 0);
        // Empties the table so that the next case counts its containers from 0 again. Some rows do
        // nothing outside a game, hence active is set once more, and the events of this case's
        // moves are dropped.
        game->EndGame();
        game->active = 1;
        TakePosted();
    }
}

// The first six rows are moves that do take place, with group numbers at the edges of the range.
// In the last four the card or the container is unknown: nothing moves, yet a group other than 0
// still gets its 503 and its arrival, so nothing is left waiting for it.
TEST_F(TableMessages, RefusedMovesEndAtOnceAndLeaveEverythingInPlace) {
    struct Case {
        const char* what;
        Message move;
        // The card numbers expected in containers 0 and 1 once the move has settled.
        std::vector<int> deck, reserve;
        std::vector<std::string> posted;
    } cases[] = {
        {"group 5", Move(1, 1, -1, 1, 5), {0}, {1}, {"503", "10:5"}},
        {"group 1023", Move(1, 1, -1, 1, 1023), {0}, {1}, {"503", "10:1023"}},
        {"group 1024", Move(1, 1, -1, 1, 1024), {0}, {1}, {"503", "10:1024"}},
        {"group 65535", Move(1, 1, -1, 1, 65535), {0}, {1}, {"503", "10:65535"}},
        {"group -1", Move(1, 1, -1, 1, -1), {0}, {1}, {"503", "10:-1"}},
        {"group 0", Move(1, 1, -1, 1, 0), {0}, {1}, {}},
        {"container 99", Move(1, 99, -1, 1, 5), {0, 1}, {}, {"503", "10:5"}},
        {"container -1", Move(1, -1, -1, 1, 5), {0, 1}, {}, {"503", "10:5"}},
        {"an unknown card", Move(77, 1, -1, 1, 6), {0, 1}, {}, {"503", "10:6"}},
        {"an unknown card, group 0", Move(77, 1, -1, 1, 0), {0, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed({Container(3, 0, 0, 0), Container(3, 100, 0, 0), Card(0, 0), Card(0, 1)});
        EXPECT_EQ(Run(Make(c.move)), 0);
        int group = std::stoi(c.move.params[5]);
        Settle();
        EXPECT_EQ(Numbers(game, 0), c.deck);
        EXPECT_EQ(Numbers(game, 1), c.reserve);
        // The index a card carries must agree with the container that holds it, for a card that
        // moved as well as for one whose move was refused.
        for (CCard* card : g_ListCards)
            EXPECT_EQ(card->GetContainerIndex(), game->GetContainer(0)->GetCard(card->GetNumber()) ? 0 : 1);
        EXPECT_EQ(TakePosted(), c.posted);
        // The arrival the queue receives frees the group (group 0 is never busy).
        Run(Msg(10, {std::to_string(group)}));
        EXPECT_FALSE(CEventManager::IsGroupBusy(group));
        game->EndGame();
        game->active = 1;
    }
}

TEST_F(TableMessages, TextsCameraAndTurns) {
    // Longer than the 255 characters a text keeps.
    const std::string long300(300, 'x');
    Feed({{6000, {"1", "10", "10", "Atout : -"}},
          {6000, {"2", "10", "34", long300}},
          {6000, {"1", "10", "58", "twin"}},
          {6001, {"1", "Atout : Pique"}},
          {6001, {"9", "nobody"}},
          {6001, {"2", std::string(255, 'y')}}});
    std::vector<std::string> texts;
    for (const TextItem& item : game->Texts())
        texts.push_back(item.text);
    // A change of text reaches the first item with that number, so the second item numbered 1
    // still reads "twin". The change to number 9 finds nothing and adds nothing.
    EXPECT_EQ(texts, (std::vector<std::string>{"Atout : Pique", std::string(255, 'y'), "twin"}));
    Feed({{6000, {"3", "0", "0", long300}}});
    EXPECT_EQ(std::string(game->Texts().back().text), std::string(255, 'x'));
    Feed({{6002, {}}});
    EXPECT_TRUE(game->Texts().empty());

    // INIT_PLAYER: eye and target, then 400 further out.
    CCamera* camera = renderer->GetCamera();
    // The eye is (0, 500, -800) from its target, a distance of 943.40, so the camera ends up
    // 1343.40 away.
    Feed({{421, {"Sud", "200", "500", "-975", "200", "0", "-175", "0", "1"}}});
    EXPECT_NEAR(camera->GetDistance(), std::sqrt(500.0f * 500.0f + 800.0f * 800.0f) + 400.0f, 0.05f);
    float pitch = camera->GetPitch(), turn = camera->GetRotation();
    // An eye on its target keeps the angles it had.
    Feed({{421, {"Sud", "200", "0", "-175", "200", "0", "-175", "0", "1"}}});
    EXPECT_EQ(camera->GetPitch(), pitch);
    EXPECT_EQ(camera->GetRotation(), turn);
    EXPECT_NEAR(camera->GetDistance(), 400.0f, 1e-3f);
    CVector3 eye;
    camera->GetEye(&eye);
    // With the eye on its target the direction has length zero, and dividing by that length would
    // give values that are not finite.
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));

    // Within this test the name hides the helper function Turn. With two players seats 1 and 3
    // both become 2; with three or four the seat is taken as it is; with 0 or 5 players the result
    // is 0.
    struct Turn {
        int players, seat, active;
    } turns[] = {{2, 1, 2}, {2, 0, 0}, {2, 3, 2}, {3, 2, 2}, {4, 3, 3}, {0, 3, 0}, {5, 1, 0}};
    for (const Turn& t : turns) {
        // The player count has to come first, because the seat is converted with the count known
        // at that moment.
        Feed({{306, {std::to_string(t.players)}}, {9002, {std::to_string(t.seat)}}});
        EXPECT_EQ(g_ActivePlayer, t.active) << t.players << " players, seat " << t.seat;
    }
}

// A name that is empty or leads through a parent folder is not loaded. The message is still
// consumed and the card still exists, with the missing-picture texture as its front.
TEST_F(TableMessages, CardNamesStayInTheirFolder) {
    struct Case {
        const char* file;
        const char* set;
        bool loaded;
    } cases[] = {
        {"coeur_7.png", "classic", true},
        {"../francais/coeur_7.png", "classic", false},
        {"..\\francais\\coeur_7.png", "classic", false},
        {"coeur_7.png", "../x", false},
        {"coeur_7.png", "..", false},
        {"..", "classic", false},
        {"", "classic", false},
    };
    Feed({Container(3, 0, 0, 0)});
    // Serves as card number and as index in the reserve: each case adds exactly one card, so the
    // two stay equal.
    int number = 0;
    for (const Case& c : cases) {
        Feed({Card(0, number, 1, c.file, c.set)});
        CCard* card = CardAt(game, 0, number++);
        ASSERT_NE(card, nullptr);
        // The missing-picture texture is one white pixel; the faces are larger.
        EXPECT_EQ(TextureWidth(card->GetFrontTexture()) > 1, c.loaded) << c.file << " in " << c.set;
    }
}

TEST_F(TableMessages, ProposalsSelectionsAndTeardown) {
    Feed({Container(1, 0, 0, 0), Container(3, 100, 0, 0), Card(0, 0), Card(0, 1), Card(1, 2)});
    Feed({{506, {"1"}}, {510, {"0", "0", "1"}}});
    EXPECT_EQ(g_CurrentCard, CardAt(game, 0, 1));
    EXPECT_EQ(CardAt(game, 0, 1)->selected, 1);
    // The first 510 repeats the earlier one and takes the mark off again. The next two name a
    // container and a card that are not there, and must not bring it back. A 506 with an unknown
    // number clears the current card.
    Feed({{510, {"0", "0", "1"}}, {510, {"0", "7", "1"}}, {510, {"0", "0", "2"}}, {506, {"55"}}});
    EXPECT_EQ(CardAt(game, 0, 1)->selected, 0);
    EXPECT_EQ(g_CurrentCard, nullptr);
    // Outside a game neither row acts.
    game->active = 0;
    // Both rows are still consumed, as Feed checks, but they change nothing.
    Feed({{506, {"1"}}, {510, {"0", "0", "1"}}});
    EXPECT_EQ(g_CurrentCard, nullptr);
    EXPECT_EQ(CardAt(game, 0, 1)->selected, 0);
    game->active = 1;
    // A selected, hovered card that moves loses both marks.
    CCard* card = CardAt(game, 0, 0);
    card->selected = 1;
    SetHoverCard(card);
    // Run instead of Feed, because the height at the start of the flight can be seen only before
    // Settle lets the move end.
    EXPECT_EQ(Run(Make(Move(0, 1, -1, 0, 4))), 0);
    // A card lying at height 0 flies from 60.
    EXPECT_EQ(card->GetPosition().y, 60.0f);
    Settle();
    // Card 2 already lies in the reserve, so the newcomer takes slot 1, one step of 0.5 up.
    ExpectPlace(card, 100, 0.5f, 0, "in the reserve, on the card there");
    EXPECT_EQ(card->selected, 0);
    EXPECT_EQ(g_HoverCard, nullptr);
    EXPECT_EQ(card->GetContainerIndex(), 1);
    EXPECT_EQ(card->IsVisible(), 0);

    // The end of a game has to clear the shared lists and counters too, and put the camera back,
    // since the next game starts from them.
    game->EndGame();
    EXPECT_TRUE(g_ListCards.empty());
    EXPECT_EQ(game->GetNbContainer(), 0);
    EXPECT_EQ(game->GetSeat(), nullptr);
    EXPECT_EQ(g_NbContainer, 0);
    CVector3 eye;
    renderer->GetCamera()->GetEye(&eye);
    EXPECT_NEAR(eye.z, 2000.0f, 1e-3f);
    Feed({Container(3, 0, 0, 0)});
    EXPECT_EQ(game->GetContainer(0)->GetId(), 0);
    game->SetPointer(5, 5); // no seat: nothing to hand it to
}

namespace {
// The types of the consumed messages, in order. It outlives a test, so a test that reads it clears
// it first.
std::vector<std::string> dispatched;
int RecordAndRun(CNetMessage* m) {
    int result = CEventManager::ExecuteEvent(m);
    // A result other than 0 means the message stays in the queue and will be offered again. Noting
    // those as well would list a waiting move once for each attempt.
    if (result == 0) dispatched.push_back(std::to_string(m->GetType()));
    return result;
}
} // namespace

TEST_F(TableMessages, MovesOfABusyGroupWaitWhileTheMessagesBehindThemGo) {
    Feed({Container(3, 0, 0, 0), Container(4, 100, 0, 0), Card(0, 0), Card(0, 1), Card(0, 2)});
    CEventManager::Init(nullptr, RecordAndRun);
    // Lets the step clock catch up while nothing is queued. A step needs more than 10 ms, so the
    // extra 1 ms makes each further 10 ms exactly one step.
    now += 1000;
    CEventManager::Update();
    now += 1; // from here every 10 ms is one step
    dispatched.clear();
    for (int card = 2; card >= 0; --card)
        CEventManager::PostEvent(Make(Move(card, 1, -1, 1, 5)));
    CEventManager::PostEvent(Make({6000, {"1", "0", "0", "t"}}));
    // Advances the event queue alone. The move manager stands still, so the first move cannot end
    // and group 5 stays busy for as long as the test wants.
    auto step = [] {
        now += 10;
        CEventManager::Update();
    };
    step();
    EXPECT_EQ(dispatched, (std::vector<std::string>{"501"}));
    step(); // group 5 is busy: the text behind the moves goes
    EXPECT_EQ(dispatched, (std::vector<std::string>{"501", "6000"}));
    for (int i = 0; i < 20; ++i)
        step();
    // Twenty more steps release nothing: two of the three moves are still queued behind the busy
    // group.
    EXPECT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(CEventManager::QueuedCount(), 2);
    // The move manager ends the move: MOVE_END and CARD_ARRIVED are queued,
    // the group is freed and the next move starts.
    for (int i = 0; i < 1000 && dispatched.size() < 10; ++i) {
        now += 10;
        CMoveManager::Update();
        CEventManager::Update();
    }
    // Each move shows as 501, 503, 10. The next 501 comes after the 10, because that arrival is
    // what frees the group.
    EXPECT_EQ(dispatched,
              (std::vector<std::string>{"501", "6000", "503", "10", "501", "503", "10", "501", "503", "10"}));
    EXPECT_EQ(Numbers(game, 1), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(CMoveManager::GetNbMove(), 0);
    CEventManager::Init(nullptr, Record);
}

// The server gathers a card in one move group and deals it in another right
// after: a move of a card never overtakes an earlier move of that card still
// waiting for its busy group, of whatever group it is, while a move of
// another card still goes at once.
TEST_F(TableMessages, AMoveOfACardWaitsForItsEarlierMoveOfABusyGroup) {
    // The first move of group 5 starts and the second, of card 1, has to wait. The later message
    // then either concerns that same card and must wait behind it, or concerns card 2 and may
    // pass.
    struct Case {
        const char* what;
        Message later;
        std::vector<int> in2AtOnce;  // container 2 two steps on
        std::vector<int> in1, in2;   // the containers once every move has ended
    } cases[] = {
        {"same card, another group", Move(1, 2, -1, 1, 6), {}, {0}, {1}},
        {"same card, group 0", Move(1, 2, -1, 1, 0), {}, {0}, {1}},
        {"another card, another group", Move(2, 2, -1, 1, 6), {2}, {0, 1}, {2}},
    };
    for (const Case& c : cases) {
        Feed({Container(3, 0, 0, 0), Container(4, 100, 0, 0), Container(4, 200, 0, 0), Card(0, 0), Card(0, 1),
              Card(0, 2)});
        CEventManager::Init(nullptr, RecordAndRun);
        now += 1000;
        CEventManager::Update();
        now += 1; // from here every 10 ms is one step
        CEventManager::PostEvent(Make(Move(0, 1, -1, 1, 5)));
        CEventManager::PostEvent(Make(Move(1, 1, -1, 1, 5)));
        CEventManager::PostEvent(Make(c.later));
        // The bound of 1000 steps ends the loop even if a message or a move got stuck; the checks
        // behind it then report the failure.
        for (int step = 0; step < 1000 && (CEventManager::QueuedCount() > 0 || CMoveManager::GetNbMove() > 0);
             ++step) {
            now += 10;
            CMoveManager::Update();
            CEventManager::Update();
            // Step 0 takes the first move and step 1 looks past the waiting one. A container lists
            // a card as soon as its move is consumed, not when the flight ends, so container 2
            // already shows whether the later move went.
            if (step == 1) {
                EXPECT_EQ(Numbers(game, 2), c.in2AtOnce) << c.what;
            }
        }
        // Card 1 passes through container 1 and ends in container 2. Had its later move overtaken
        // the earlier one, it would have ended in container 1.
        EXPECT_EQ(Numbers(game, 1), c.in1) << c.what;
        EXPECT_EQ(Numbers(game, 2), c.in2) << c.what;
        EXPECT_EQ(CMoveManager::GetNbMove(), 0) << c.what;
        CEventManager::Init(nullptr, Record);
        game->EndGame();
    }
}
