/*
 * Applies table messages to the current game: containers, cards, the seat's camera, texts, card
 * size, sounds and turns. ExecuteTableEvent picks the row by message type, reads the numbered
 * parameters and calls the game, a container or a helper; rows that need a game do nothing to the
 * table without one, yet still count as handled. Card moves are held back by their group: a move
 * that starts marks its group busy, later moves of that group are kept, and CARD_ARRIVED frees it.
 * The player count has to be set before the active player, whose seat is computed from it.
 */
#include "app/TableEvents.h"

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Move.h"
#include "app/Player.h"
#include "app/Sound.h"

int g_ActivePlayer = 0;
int g_NbPlayer = 0;

namespace {
enum {
    CARD_ARRIVED = 10,
    PLAYER_COUNT = 306,
    INIT_CONTAINER = 420,
    INIT_PLAYER = 421,
    INIT_CARD = 422,
    CARD_SIZE = 450,
    MOVE_CARD = 501,
    MIX_CARDS = 504,
    PROPOSE_CARD = 506,
    CONTAINER_POSITION = 507,
    CONTAINER_ROTATION = 508,
    CARD_SELECTION = 510,
    CREATE_TEXT = 6000,
    SET_TEXT = 6001,
    CLEAR_TEXT = 6002,
    CURRENT_PLAYER = 9002,
};

// Returns 1 while the group is busy, so the message is kept for another try, and 0 once it is
// consumed. The busy test comes first: nothing of the move is touched until the group is free.
int MoveCard(CGame* game, CNetMessage* m) {
    int group = m->GetParamInt(5);
    if (CEventManager::IsGroupBusy(group)) return 1;
    if (game && game->MoveCard(m->GetParamInt(0), m->GetParamInt(1), m->GetParamInt(2), m->GetParamInt(3),
                               m->GetParamInt(4), group) == 0) {
        // Marked only after the game has accepted the move; the group then stays busy until a
        // CARD_ARRIVED message names it.
        CEventManager::SetGroupBusy(group);
        return 0;
    }
    // The server waits for one MOVE_END per move it sent: a move that cannot
    // be made ends at once, as a move of one step would.
    if (group != 0) {
        CEventManager::PostEvent(new CNetMessage(MSG_MOVE_END, 0));
        CNetMessage* arrived = new CNetMessage(MSG_CARD_ARRIVED, 0);
        arrived->AddParamInt(group);
        CEventManager::PostEvent(arrived);
    }
    return 0;
}

// Parameters 1 to 3 place the eye and 4 to 6 the target; parameter 0 is not read here.
void InitPlayer(CGame* game, CNetMessage* m) {
    if (!game || !game->GetRenderer()) return;
    CCamera* camera = game->GetRenderer()->GetCamera();
    if (!camera) return;
    camera->SetEye(m->GetParamInt(1), m->GetParamInt(2), m->GetParamInt(3));
    camera->SetTarget(m->GetParamInt(4), m->GetParamInt(5), m->GetParamInt(6));
    camera->Zoom(400.0f);
}
} // namespace

void SetNbPlayer(int n) {
    g_NbPlayer = n;
}

// Maps the index with the count known at this moment; a later change of count does not recompute
// it. With two players index 1 becomes 2, with three or four it stays 1, and with any other count
// the result is 0.
void SetActivePlayer(int index) {
    if (g_NbPlayer == 3 || g_NbPlayer == 4)
        g_ActivePlayer = index;
    else if (g_NbPlayer == 2)
        g_ActivePlayer = index == 0 ? 0 : 2;
    else
        g_ActivePlayer = 0;
}

bool ExecuteTableEvent(CNetMessage* m, int* result) {
    CGame* game = CGame::Current();
    *result = 0;
    switch (m->GetType()) {
    case CARD_ARRIVED: CEventManager::FreeGroup(m->GetParamInt(0)); return true;
    case PLAYER_COUNT: SetNbPlayer(m->GetParamInt(0)); return true;
    case INIT_CONTAINER:
        if (game)
            game->CreateContainer(m->GetParamInt(0), m->GetParamInt(1), m->GetParamInt(2), m->GetParamInt(3),
                                  m->GetParamInt(4), m->GetParamInt(5), m->GetParamInt(6), m->GetParamInt(7),
                                  m->GetParamInt(8));
        return true;
    case INIT_PLAYER: InitPlayer(game, m); return true;
    case INIT_CARD:
        if (game)
            game->CreateCard(m->GetParamInt(0), m->GetParamInt(1), m->GetParamInt(2), m->GetParamInt(3),
                             m->GetParam(4), m->GetParam(5), m->GetParamInt(6));
        return true;
    case CARD_SIZE: SetCardDimensions(m->GetParamInt(0), m->GetParamInt(1)); return true;
    case MOVE_CARD: *result = MoveCard(game, m); return true;
    case MIX_CARDS:
        if (CSoundManager* sound = CSoundManager::GetInstance()) sound->PlaySound(8);
        return true;
    case PROPOSE_CARD:
        if (game && game->active) game->ProposeCard(m->GetParamInt(0));
        return true;
    case CONTAINER_POSITION:
        if (CContainer* c = game ? game->GetContainer(m->GetParamInt(0)) : nullptr)
            c->SetPosition(float(m->GetParamInt(1)), float(m->GetParamInt(2)), float(m->GetParamInt(3)));
        return true;
    case CONTAINER_ROTATION:
        if (CContainer* c = game ? game->GetContainer(m->GetParamInt(0)) : nullptr)
            c->SetAngles(float(m->GetParamInt(1)), float(m->GetParamInt(2)), float(m->GetParamInt(3)));
        return true;
    case CARD_SELECTION:
        // Like PROPOSE_CARD, this is ignored but still consumed while the game is not active.
        if (game && game->active) game->FlipSelectedCard(m->GetParamInt(1), m->GetParamInt(2));
        return true;
    case CREATE_TEXT:
        if (game) game->CreateText(m->GetParamInt(0), m->GetParamInt(1), m->GetParamInt(2), m->GetParam(3));
        return true;
    case SET_TEXT:
        if (game) game->SetText(m->GetParamInt(0), m->GetParam(1));
        return true;
    case CLEAR_TEXT:
        if (game) game->ClearTexts();
        return true;
    case CURRENT_PLAYER: SetActivePlayer(m->GetParamInt(0)); return true;
    default: return false;
    }
}
