#include "app/EventManager.h"

#include <algorithm>
#include <deque>
#include <set>

#include "app/Client.h"
#include "app/Game.h"
#include "app/Network.h"
#include "app/TextTable.h"
#include "ui/GameLink.h"
#include "ui/MainMenu.h"
#include "app/Ticks.h"
#include "os/Thread.h"

namespace {
constexpr int kMoveCard = 501;
CClient* client = nullptr;
CEventManager::Dispatcher dispatch = CEventManager::ExecuteEvent;
SDL_mutex* queueLock = nullptr;
std::deque<CNetMessage*> queue;
// The server numbers its groups up to 65535, and a peer may send any number:
// a set holds each without a bound.
std::set<int> busyGroups;
uint32_t stepClock = 0;
int backToMenu = 0;

void Lock() {
    if (queueLock) SDL_mutexP(queueLock);
}
void Unlock() {
    if (queueLock) SDL_mutexV(queueLock);
}

void DeleteQueued() {
    for (CNetMessage* message : queue)
        delete message;
    queue.clear();
}

// What leaving a game clears: the table (with its moves, queued messages and
// busy groups) and the dialogs.
void TearDownGame() {
    if (CGame* game = CGame::Current())
        game->EndGame();
    else
        CEventManager::Clear();
    EndTableGame();
    if (!client) return;
    client->KillAllDialog();
    // A server dialog with buttons stays over the menu until answered; one
    // without could never be closed.
    client->DropGameDialogWithoutAnswer();
}
} // namespace

void CEventManager::Init(CClient* owner, Dispatcher dispatcher) {
    client = owner;
    dispatch = dispatcher ? dispatcher : ExecuteEvent;
    if (!queueLock) queueLock = SDL_CreateMutex();
    Lock();
    DeleteQueued();
    busyGroups.clear();
    Unlock();
    backToMenu = 0;
}

void CEventManager::PostEvent(CNetMessage* message) {
    if (!message) return;
    Lock();
    queue.push_back(message);
    Unlock();
}

int CEventManager::Update() {
    if (!CNetwork::IsConnectionLost()) {
        Lock();
        uint32_t elapsed = ClientTicks() - stepClock;
        uint32_t steps = 0;
        if (elapsed > uint32_t(EVENT_TICK_MS)) {
            steps = elapsed / EVENT_TICK_MS;
            stepClock += steps * EVENT_TICK_MS; // the remainder counts towards the next update
        }
        for (uint32_t i = 0; i < steps; ++i) {
            // Cards whose move stays queued this step. A later move of the
            // same card waits behind it whatever its group: the server may
            // gather a card in one group and deal it in another right after
            // (its group numbers start again at every mix), and the later
            // move run first would leave the card where the earlier one puts it.
            std::set<int> waitingCards;
            for (size_t k = 0; k < queue.size(); ++k) {
                CNetMessage* message = queue[k];
                bool move = message->GetType() == kMoveCard;
                if (move && waitingCards.count(message->GetParamInt(0)) != 0) continue;
                if (dispatch(message) != 0) {
                    if (move) waitingCards.insert(message->GetParamInt(0));
                    continue;
                }
                // The dispatcher may post (a refused move's MOVE_END) or empty
                // the queue (a game torn down), so the consumed message is found
                // again by identity: an iterator taken before would be stale.
                auto found = std::find(queue.begin(), queue.end(), message);
                if (found != queue.end()) {
                    queue.erase(found);
                    delete message;
                }
                break;
            }
        }
        Unlock();

        if (backToMenu) {
            // The server closes the connection after EXIT: told first, the
            // receive thread takes that close for the end it is.
            CNetwork::BeginClosing();
            CNetwork::Send(new CNetMessage(MSG_EXIT, 0));
            CNetwork::Disconnect();
            TearDownGame();
            if (client) client->ShowDialog(new CMaindialog(g_TextTable.GetText(0)));
            backToMenu = 0;
        }
    }
    if (CNetwork::IsConnectionLost()) {
        CNetwork::Disconnect();
        TearDownGame();
        return 0;
    }
    return 1;
}

void CEventManager::Clear() {
    Lock();
    DeleteQueued();
    busyGroups.clear();
    Unlock();
}

void CEventManager::Release() {
    Lock();
    DeleteQueued();
    busyGroups.clear();
    Unlock();
    if (queueLock) SDL_DestroyMutex(queueLock);
    queueLock = nullptr;
}

void CEventManager::SetGroupBusy(int group) {
    if (group != 0) busyGroups.insert(group);
}

void CEventManager::FreeGroup(int group) {
    busyGroups.erase(group);
}

bool CEventManager::IsGroupBusy(int group) {
    return busyGroups.count(group) != 0;
}

void CEventManager::RequestBackToMenu() {
    backToMenu = 1;
}

int CEventManager::QueuedCount() {
    Lock();
    int count = int(queue.size());
    Unlock();
    return count;
}

CClient* CEventManager::GetClient() {
    return client;
}
