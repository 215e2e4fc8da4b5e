/*
 * Holds the running game's table and carries out changes to it. Containers sit in a vector in
 * creation order, and their index is the number that moves, picks and cards refer to. A move puts
 * the card into its destination at once and leaves the flight to the move manager, so the
 * containers already show the final arrangement while cards travel. Picks cast a ray from the
 * camera's eye through the mouse pixel, keep the nearest hit and store it as the hover card or
 * container. EndGame empties the table but keeps the scene objects and the font, which only the
 * destructor frees.
 */
#include "app/Game.h"

#include <cstdio>
#include <cstring>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Move.h"
#include "app/Player.h"
#include "app/SceneObject.h"
#include "app/Settings.h"
#include "app/Sound.h"
#include "common/Log.h"
#include "os/Profile.h"

namespace {
CGame* currentGame = nullptr;
// Least height of a card that starts to move; MoveCard lifts lower ones to it.
constexpr float kLowestFlight = 60.0f;
// Start value of the nearest-hit searches. Their test is strictly less, so a mesh that returns
// this value never wins.
constexpr float kNoHit = 100000.0f;
// Hit parameters are compared only within one pick, so cards and containers may use rays of
// different lengths.
constexpr float kCardRay = 10000.0f;
constexpr float kContainerRay = 20000.0f;

// The array reference keeps sizeof at 256: longer text is cut to 255 characters plus the
// terminator, and null becomes an empty text.
void CopyText(char (&to)[256], const char* text) {
    std::snprintf(to, sizeof to, "%s", text ? text : "");
}

void WriteSetting(const char* key, int value) {
    // Room for any 32-bit number: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PlatformWriteProfileString("Game", key, text, ConfigPath());
}

// The ray from the eye through a pixel: its start and end.
void PixelRay(CClientRenderer* renderer, int x, int y, float length, CVector3& start, CVector3& end) {
    renderer->GetCamera()->GetEye(&start);
    // Only the direction from the eye to this point counts: it is normalized, then stretched to
    // the ray's length.
    CVector3 s = renderer->ScreenToWorld(float(x), float(y));
    CVector3 d;
    d.Set(s.x - start.x, s.y - start.y, s.z - start.z);
    d.Normalize();
    end.Set(start.x + length * d.x, start.y + length * d.y, start.z + length * d.z);
}

// The hit parameter of the segment on a mesh placed by world, or kNoHit.
float HitDistance(CObject3D& mesh, const CMatrix& world, const CVector3& start, const CVector3& end) {
    // The same matrix without its translation, which sits in elements 12 to 14, so that directions
    // are turned but not moved.
    CMatrix turn = world;
    turn.m[12] = turn.m[13] = turn.m[14] = 0.0f;
    mesh.Transform(world, turn);
    if (!mesh.HitTest(start.x, start.y, start.z, end.x, end.y, end.z, start.x, start.y, start.z)) return kNoHit;
    return mesh.hitParameter;
}
} // namespace

CGame* CGame::Current() {
    return currentGame;
}

CGame::CGame(CClientRenderer* owner) : renderer(owner) {
    Log("*** Create Game\n");
    SetTextureDirectory("data\\textures\\");
    InitTextFont();
    currentGame = this;
}

CGame::~CGame() {
    DeleteContainers();
    FreeObjects();
    ClearTexts();
    textFont.FreeAll();
    // Cards of a game still running at exit.
    FreeListCards();
    g_HoverContainer = nullptr;
    // A table made after this one has taken the pointer over and must keep it.
    if (currentGame == this) currentGame = nullptr;
}

void CGame::InitTextFont() {
    textFont.OpenFont("data/fonts/zadudi.ttf", 15);
    textFont.Init(renderer);
    textFont.SetColor(1.0f, 1.0f, 1.0f);
    textFont.SetSecondColor(1.0f, 1.0f, 1.0f);
    textFont.SetShadowOffset(1, 1);
    RescaleTexts();
    textsDirty = 1;
}

void CGame::RescaleTexts() {
    // Text sizes are meant for a width of 800: a width of 1024 gives a scale of 1.28.
    if (renderer) textFont.SetScale(float(renderer->width) / 800.0f);
}

void CGame::LoadTextures() {
    if (!renderer) return;
    // The card pictures are named from the data directory, so it is switched for these loads and
    // then set back to the one the constructor chose.
    SetTextureDirectory("data\\");
    std::string back = "cards/back/" + backCard;
    Log("%s\n", back.c_str());
    SetBackTextureId(renderer->LoadTexture(back.c_str()));
    SetEdgeTextureId(renderer->LoadTexture("cards\\SideCard.png"));
    SetTextureDirectory("data\\textures\\");
}

// Position and angles come as whole numbers, the angles in degrees. The container is appended, and
// its place in the vector is the number GetContainer looks up later, so the creation order
// matters.
void CGame::CreateContainer(int kind, int player, int x, int y, int z, int ax, int ay, int az, int visible) {
    const float px = float(x), py = float(y), pz = float(z);
    CQuaternion q = RotationFromDegrees(float(ax), float(ay), float(az));
    Log("Create Container : %d\n", kind);
    CContainer* c;
    switch (kind) {
    case kColumn: c = new CColumn(player, px, py, pz, q.w, q.x, q.y, q.z, visible); break;
    // A hand gets 0 for visible whatever the caller passed.
    case kHand: c = new CHand(player, px, py, pz, q.w, q.x, q.y, q.z, 0); break;
    case kPot: c = new CPot(player, px, py, pz, q.w, q.x, q.y, q.z, visible); break;
    case kReserve: c = new CReserve(player, px, py, pz, q.w, q.x, q.y, q.z, visible); break;
    case kRow: c = new CRow(player, px, py, pz, q.w, q.x, q.y, q.z, visible); break;
    case kSeat:
        // The seat ignores the angles and gets the identity rotation. The vector owns it like the
        // other containers; the seat member is a second pointer for quick access.
        seat = new CPlayer(player, px, py, pz, 1.0f, 0.0f, 0.0f, 0.0f, 0, renderer);
        c = seat;
        break;
    default:
        // A kind this client does not know still takes its number, so that
        // the numbers of the containers after it stay the server's.
        c = new CContainer(kind, player, px, py, pz, q.w, q.x, q.y, q.z, visible);
        break;
    }
    containers.push_back(c);
}

int CGame::CreateCard(int container, int number, int group, int value, const char* file, const char* set,
                      int visible) {
    Log("CreateCard : container = %d, nbcontainer = %d\n", container, int(containers.size()));
    // The container is searched by its id, while the card is given the index i, which is what
    // GetContainer needs when PickCard looks up the card's holder.
    for (size_t i = 0; i < containers.size(); ++i) {
        CContainer* c = containers[i];
        if (c->GetId() != container) continue;
        Log("CreateCard : %d (%d), %d, %d, %d\n", container, c->GetKind(), number, group, value);
        CVector3 p;
        CQuaternion q;
        // Asked for with the same position -1 that AddCard gets below, and before the card is
        // added.
        c->GetCardTransform(&p, &q, -1, visible);
        CCard* card = new CCard(renderer, number, group, value, p.x, p.y, p.z, q.w, q.x, q.y, q.z, file, set, int(i),
                                visible);
        c->AddCard(card, -1);
        return 0;
    }
    return -1;
}

// The flight gets the player's speedCard setting; the unnamed duration is not used. The group goes
// along with the move to the move manager.
int CGame::MoveCard(int number, int container, int position, int, int visible, int group) {
    // Both ends are checked before the card leaves its holder: a refused move
    // changes nothing.
    CContainer* destination = GetContainer(container);
    CContainer* holder = nullptr;
    for (CContainer* c : containers) {
        if (c->GetCard(number)) {
            holder = c;
            break;
        }
    }
    if (!holder || !destination) {
        Log("*** ERROR : MoveCard : card not found !!!!!!\n");
        return -1;
    }
    // Taken out before the slot is computed: when holder and destination are the same container,
    // the card must not count itself.
    CCard* card = holder->RemoveCard(number);
    // PickCard passes over moving cards, so this card cannot become the hover card again until it
    // has arrived.
    if (card == g_HoverCard) SetHoverCard(nullptr);
    if (card->selected) card->selected = 0;
    // The slot is the one the card will really take.
    int index = destination->InsertionIndex(position);
    CVector3 p;
    CQuaternion q;
    destination->GetCardTransform(&p, &q, index, visible);
    CMoveManager::AddMove(new CMove(card, p.x, p.y, p.z, q.w, q.x, q.y, q.z, speedCard, group));
    card->SetContainerIndex(container);
    // GetPosition gives access to the card's own position, so this lifts the card itself: one at
    // height 10 goes to 60, one at 75 stays.
    if (card->GetPosition().y < kLowestFlight) card->GetPosition().y = kLowestFlight;
    card->SetVisible(visible);
    destination->AddCard(card, index);
    return 0;
}

void CGame::ProposeCard(int number) {
    // Cleared first, so a number that no container holds leaves no proposal instead of the old
    // one.
    g_CurrentCard = nullptr;
    for (CContainer* c : containers) {
        if (CCard* card = c->GetCard(number)) {
            g_CurrentCard = card;
            return;
        }
    }
}

void CGame::FlipSelectedCard(int container, int number) {
    Log("* FlipSelectedCard : container %d, card %d\n", container, number);
    CContainer* c = GetContainer(container);
    if (!c) {
        Log("* FlipSelectedCard : unknown container\n");
        return;
    }
    CCard* card = c->GetCard(number);
    if (!card) {
        Log("* FlipSelectedCard : unknown card\n");
        return;
    }
    if (CSoundManager* sound = CSoundManager::GetInstance()) sound->PlaySound(9);
    // A toggle: the same message twice puts the card back. MoveCard also ends the selection.
    card->selected = card->selected ? 0 : 1;
    Log("* FlipSelectedCard : flip card\n");
}

// Ids are not checked for duplicates: two texts with one id are both drawn, and SetText changes
// the first. The text has no rendered id until PrepareTexts gives it one.
void CGame::CreateText(int id, int x, int y, const char* text) {
    TextItem item;
    item.id = id;
    item.renderedId = -1;
    item.x = x;
    item.y = y;
    CopyText(item.text, text);
    texts.push_back(item);
    textsDirty = 1;
}

TextItem* CGame::FindText(int id) {
    for (TextItem& item : texts)
        if (item.id == id) return &item;
    return nullptr;
}

void CGame::SetText(int id, const char* text) {
    TextItem* item = FindText(id);
    if (!item) return;
    CopyText(item->text, text);
    textsDirty = 1;
}

// The dirty flag can stay as it is, since an empty list leaves nothing to draw.
void CGame::ClearTexts() {
    texts.clear();
    textFont.ReleaseTextures(-1);
    textFont.ClearTexts();
}

// Emptying the font makes the old rendered ids useless, so one changed text means rendering them
// all again. DrawTexts calls this first, and it costs nothing while no text has changed.
void CGame::PrepareTexts() {
    if (!textsDirty) return;
    textFont.ReleaseTextures(-1);
    textFont.ClearTexts();
    for (TextItem& item : texts)
        item.renderedId = textFont.RenderText(item.text, -1);
    textFont.UploadTextures(-1);
    textsDirty = 0;
}

void CGame::DrawTexts() {
    PrepareTexts();
    for (const TextItem& item : texts)
        textFont.DrawText(item.renderedId, item.x, item.y, renderer ? renderer->width : 800, 24, false, false);
    if (renderer) renderer->SetState(6, 1);
}

void CGame::AddObject(CObject* object) {
    if (object) objects.push_back(object);
}

CContainer* CGame::GetContainer(int number) const {
    return number >= 0 && size_t(number) < containers.size() ? containers[size_t(number)] : nullptr;
}

// Returns the nearest card and makes it the hover card; a miss clears the hover. Moving cards,
// cards in a seat and cards without a container are passed over. Without a renderer or camera the
// hover stays as it was.
int CGame::PickCard(int x, int y) {
    if (!renderer || !renderer->GetCamera()) return -1;
    CVector3 start, end;
    PixelRay(renderer, x, y, kCardRay, start, end);
    float best = kNoHit;
    CCard* winner = nullptr;
    for (CCard* card : GetListCards()) {
        if (card->IsMoving()) continue;
        CContainer* holder = GetContainer(card->GetContainerIndex());
        if (!holder || holder->GetKind() == kSeat) continue;
        float t = HitDistance(*card, WorldMatrix(*card), start, end);
        // With hits at 0.10 and then 0.07 the second card wins; at equal distance the first in the
        // list stays.
        if (t < best) {
            best = t;
            winner = card;
        }
    }
    SetHoverCard(winner);
    return winner ? winner->GetNumber() : -1;
}

int CGame::PickContainer(int x, int y) {
    // A quad without faces has not been built yet, so nothing can be hit. This one mesh serves all
    // containers: HitDistance places it anew with each one's matrix.
    if (!renderer || !renderer->GetCamera() || g_ContainerQuad.faceCount == 0) return -1;
    CVector3 start, end;
    PixelRay(renderer, x, y, kContainerRay, start, end);
    float best = kNoHit;
    CContainer* winner = nullptr;
    for (CContainer* c : containers) {
        // Hands and seats show no base, nor a container whose base is hidden.
        if (!c->HasDrawnBase()) continue;
        float t = HitDistance(g_ContainerQuad, WorldMatrix(*c), start, end);
        if (t < best) {
            best = t;
            winner = c;
        }
    }
    g_HoverContainer = winner;
    return winner ? winner->GetId() : -1;
}

void CGame::SetPointer(int x, int y) {
    if (seat) seat->SetPointer(x, y);
}

void CGame::Render() {
    for (CObject* object : objects)
        object->Render();
    // Two passes, so that all bases are drawn before the first container's contents. The texts
    // come last and lie over the table.
    for (CContainer* c : containers)
        c->DrawBase();
    for (CContainer* c : containers)
        c->Draw();
    if (active) CPlayer::DrawMarkers();
    if (showBestMove) DrawBestMove();
    DrawTexts();
}

void CGame::DeleteContainers() {
    while (!containers.empty()) {
        delete containers.front();
        containers.erase(containers.begin());
    }
    // The seat and the hover container point to objects just deleted; SetPointer would otherwise
    // reach a dead player.
    seat = nullptr;
    g_HoverContainer = nullptr;
}

void CGame::EndGame() {
    // Dropped before FreeListCards, since it points to one of the cards.
    g_CurrentCard = nullptr;
    if (CSoundManager* sound = CSoundManager::GetInstance()) {
        sound->StopMusic();
        sound->PlayMusic(0);
    }
    active = 0;
    Log("Destroy text : \n");
    ClearTexts();
    FreeListCards();
    Log("destroy containers : \n");
    DeleteContainers();
    if (renderer && renderer->GetCamera()) {
        renderer->GetCamera()->SetEye(0, 500, 2000);
        renderer->GetCamera()->SetTarget(0, 0, 0);
    }
    Log("reset container counter : \n");
    // The next game's containers count from 0 again, in step with the emptied vector.
    g_NbContainer = 0;
    Log("release move manager : \n");
    CMoveManager::Clear();
    Log("Clear event manager : \n");
    // Queued messages and busy groups of the ended game must not reach the next one.
    CEventManager::Clear();
    Log("ok \n");
}

// The table owns its scene objects. Only the destructor calls this, so they stay from one game to
// the next.
void CGame::FreeObjects() {
    for (CObject* object : objects) {
        object->Free();
        delete object;
    }
    objects.clear();
}

// Applies to the moves created from now on, and is written to the settings at once.
void CGame::SetSpeedCard(int ms) {
    speedCard = ms;
    WriteSetting("SpeedCard", ms);
}

void CGame::SetShowBestMove(int flag) {
    showBestMove = flag;
    WriteSetting("ShowBestMove", flag);
}
