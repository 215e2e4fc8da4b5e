#include "server/game/Dispatcher.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/NetMessage.h"
#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Player.h"
#include "server/game/Server.h"
#include "server/game/Trace.h"

// How a connection reaches its game. The game a connection plays in is the one
// its ConnectionInfo names, read afresh for every request under the games
// mutex; a game leaving the list (DESTROY, or its last human gone) is cleared
// from every ConnectionInfo at once, so no connection goes on with it. A
// thread that took a game (Game::users) may still finish its step with it: the
// game is deleted by whoever drops the last use after it left the list.

namespace {

int Tid(const Connection& c) {
    return static_cast<int>(c.threadId);
}

void SendReply(Connection& c, int type, const std::vector<std::string>& params = {}) {
    CNetMessage* reply = c.reply;
    reply->Clear();
    reply->SetType(type);
    for (const std::string& p : params)
        reply->AddParam(p.c_str());
    SendNetMessage(c.socket, reply);
}

void SetConnectionGame(Connection& c, Game* game) {
    c.game = game;
    SDL_mutexP(clientsMutex);
    c.info->game = game;
    SDL_mutexV(clientsMutex);
}

// The connection's game with one use taken, or null. Under the games mutex,
// so the game cannot be deleted between the read and the use.
Game* TakeGame(Connection& c) {
    SDL_mutexP(gamesMutex);
    SDL_mutexP(clientsMutex);
    Game* game = c.info->game;
    SDL_mutexV(clientsMutex);
    c.game = game;
    if (game) game->users++;
    SDL_mutexV(gamesMutex);
    return game;
}

void DropGame(Game* game) {
    SDL_mutexP(gamesMutex);
    game->users--;
    bool gone = game->destroyed && game->users == 0;
    SDL_mutexV(gamesMutex);
    if (gone) delete game;
}

// Takes the game out of the games list and out of every connection. Under the
// games mutex and the game's semaphore; the game itself goes when its last use
// is dropped.
void RetireGame(Server* server, Game* game) {
    auto& games = server->games;
    games.erase(std::remove(games.begin(), games.end(), game), games.end());
    SDL_mutexP(clientsMutex);
    for (ClientRecord* record : server->clients)
        if (record->info && record->info->game == game) record->info->game = nullptr;
    SDL_mutexV(clientsMutex);
    game->destroyed = 1;
}

// Runs step on the connection's game under its semaphore; nothing when the
// connection has no game.
template <class Step> void InGame(Connection& c, Step step) {
    Game* game = TakeGame(c);
    if (!game) return;
    game->Lock();
    if (!game->destroyed) step(game);
    game->Unlock();
    DropGame(game);
}

// A name or text relayed in a message: a "|" would split it on reading, and an
// empty text that is not the last parameter would vanish and move the ones
// after it up; a chat line must never put its text where the name belongs.
std::string WireText(const char* text, bool last) {
    std::string out = text ? text : "";
    std::replace(out.begin(), out.end(), '|', '/');
    if (out.empty() && !last) out = " ";
    return out;
}

void HandleScriptList(Connection& c, int begin, int item, int end, const char* name) {
    Trace(1, "%i >> %s\n", Tid(c), name);
    SendReply(c, begin);
    for (const std::string& script : c.server->scriptNames)
        SendReply(c, item, {script});
    SendReply(c, end);
}

void HandleList(Connection& c) {
    Trace(1, "%i >> LIST_REQUEST\n", Tid(c));
    // Gathered under the lock, sent after it: a slow peer holds up nobody.
    std::vector<std::vector<std::string>> rows;
    SDL_mutexP(gamesMutex);
    for (Game* game : c.server->games)
        rows.push_back({game->GetId(), game->GetScriptName(), std::to_string(game->GetNbPlayer()),
                        std::to_string(game->GetNbHumanPlayer())});
    SDL_mutexV(gamesMutex);
    SendReply(c, LIST_REPLY_BEGIN);
    for (auto& row : rows) {
        row[1] = WireText(row[1].c_str(), false);
        SendReply(c, LIST_REPLY, row);
    }
    SendReply(c, LIST_REPLY_END);
}

void HandleJoinStatus(Connection& c, CNetMessage* message) {
    Trace(1, "%i >> JOIN_REQUEST_STATUS\n", Tid(c));
    const char* id = message->GetParam(0);
    std::vector<std::pair<int, std::vector<std::string>>> replies;
    SDL_mutexP(gamesMutex);
    auto& games = c.server->games;
    auto found = std::find_if(games.begin(), games.end(),
                              [&](Game* g) { return id && std::strcmp(g->GetId(), id) == 0; });
    if (found != games.end()) {
        Game* game = *found;
        for (int t = 0; t < game->GetNbTeam(); t++) {
            Team* team = game->GetTeam(t);
            replies.push_back({JOIN_REPLY_STATUS_TEAM, {WireText(team->GetName(), true)}});
            for (int p = 0; p < team->GetNbPlayer(); p++) {
                Player* player = team->GetPlayer(p);
                replies.push_back({JOIN_REPLY_STATUS_PLAYER,
                                   {WireText(player->GetName(), false), std::to_string(player->GetKind())}});
            }
        }
    }
    SDL_mutexV(gamesMutex);
    SendReply(c, JOIN_REPLY_STATUS_BEGIN);
    for (auto& reply : replies)
        SendReply(c, reply.first, reply.second);
    SendReply(c, JOIN_REPLY_STATUS_END);
}

// Leaves the connection's current game, if any, before it sits elsewhere.
void LeaveCurrentGame(Connection& c) {
    Game* current = TakeGame(c);
    if (!current) return;
    QuitGame(c, current, c.seat);
    SetConnectionGame(c, nullptr);
    DropGame(current);
}

void HandleCreate(Connection& c, CNetMessage* message) {
    Trace(1, "%i >> CREATE_REQUEST\n", Tid(c));
    const char* script = message->GetParam(0);
    const char* name = message->GetParam(1);
    LeaveCurrentGame(c);

    SDL_mutexP(gamesMutex);
    Game* game = Game::Create(script ? script : "", c.server->lang, c.server->scriptNames);
    // A game that cannot be played is refused outright rather than reported
    // created: an unlisted name, a program that did not compile, or an Init
    // program that made no computer seat 0 for the player.
    bool playable =
        game && game->initEngine.compiled && game->actionEngine.compiled && game->aiEngine.compiled;
    if (playable) {
        game->RunInit();
        Player* first = game->GetPlayer(0);
        playable = first && first->GetKind() == Player::kComputer;
    }
    if (!playable) {
        Trace(17, "%i : CREATE_REQUEST refused (%s)\n", Tid(c), script ? script : "");
        SDL_mutexV(gamesMutex);
        delete game;
        SendReply(c, CREATE_REPLY, {"0", ""});
        return;
    }
    Trace(1, "%i << CREATE_REPLY\n", Tid(c));
    SendReply(c, CREATE_REPLY, {"1", game->GetId()});
    game->Join(0, c.socket, name);
    c.seat = 0;
    c.server->games.push_back(game);
    SetConnectionGame(c, game);
    SDL_mutexV(gamesMutex);
}

void HandleJoin(Connection& c, CNetMessage* message) {
    Trace(1, "%i >> JOIN_REQUEST\n", Tid(c));
    const char* id = message->GetParam(0);
    int seat = message->GetParamInt(1);
    const char* name = message->GetParam(2);
    int result = 0;

    Game* current = TakeGame(c);
    if (current) {
        bool same = id && std::strcmp(current->GetId(), id) == 0;
        if (!same) QuitGame(c, current, c.seat);
        if (!same) SetConnectionGame(c, nullptr);
        DropGame(current);
        if (same) {
            // Already seated there: a second seat would leave the first one
            // human with nobody behind it.
            SendReply(c, JOIN_REPLY, {"0"});
            return;
        }
    }

    SDL_mutexP(gamesMutex);
    auto& games = c.server->games;
    auto found = std::find_if(games.begin(), games.end(),
                              [&](Game* g) { return id && std::strcmp(g->GetId(), id) == 0; });
    if (found != games.end() && seat >= 0 && seat < (*found)->GetNbPlayer()) {
        Game* game = *found;
        game->Lock();
        if (game->Join(seat, c.socket, name) == 0) {
            c.seat = seat;
            SetConnectionGame(c, game);
            result = 1;
            GameMessage joined(PLAYER_JOINED);
            game->Broadcast(joined.Int(seat));
        }
        game->Unlock();
    }
    SDL_mutexV(gamesMutex);
    SendReply(c, JOIN_REPLY, {std::to_string(result)});
}

void HandleStart(Connection& c) {
    Trace(1, "%i >> START_GAME\n", Tid(c));
    InGame(c, [&](Game* game) {
        // A second START_GAME would deal a second time over the first deal.
        if (!game->OnStart(c.threadId)) return;
        GameMessage count(PLAYER_COUNT);
        game->Broadcast(count.Int(game->GetNbPlayer()));
    });
}

void HandleChat(Connection& c, CNetMessage* message) {
    Trace(1, "%i >> MESSAGE\n", Tid(c));
    InGame(c, [&](Game* game) {
        Player* sender = game->GetPlayer(c.seat);
        GameMessage chat(MESSAGE);
        chat.Int(0)
            .Text(WireText(sender ? sender->GetName() : "", false).c_str())
            .Text(WireText(message->GetParam(1), true).c_str());
        game->Broadcast(chat);
    });
}

void HandleDestroy(Connection& c) {
    Trace(1, "%i >> DESTROY\n", Tid(c));
    SDL_mutexP(gamesMutex);
    SDL_mutexP(clientsMutex);
    Game* game = c.info->game;
    SDL_mutexV(clientsMutex);
    if (!game) {
        SDL_mutexV(gamesMutex);
        return;
    }
    game->Lock();
    GameMessage notice(MESSAGE);
    game->Broadcast(notice.Int(1).Text("Server end game !!!"));
    GameMessage end(END_GAME);
    game->Broadcast(end.Int(0));
    RetireGame(c.server, game);
    game->Unlock();
    bool gone = game->users == 0;
    SDL_mutexV(gamesMutex);
    if (gone) delete game;
    c.game = nullptr;
}

void HandleExit(Connection& c) {
    Trace(1, "%i >> EXIT the program !!!\n", Tid(c));
    Game* game = TakeGame(c);
    if (game) {
        game->Lock();
        if (!game->destroyed) {
            Player* leaver = game->GetPlayer(c.seat);
            std::string text = std::string(leaver ? leaver->GetName() : "") + " a quitt\xE9 la partie !";
            GameMessage notice(MESSAGE);
            game->Broadcast(notice.Int(1).Text(WireText(text.c_str(), true).c_str()));
        }
        game->Unlock();
        QuitGame(c, game, c.seat);
        DropGame(game);
    }
    SetConnectionGame(c, nullptr);
    c.end = 1;
}

void HandleQuit(Connection& c) {
    // Stopping the server is for the client of this machine only; any other
    // peer asking for it is just let go, as if it had left.
    if (!c.server->IsLocalPeer(c.peer)) {
        Trace(17, "%i >> QUIT refused: peer not on this machine\n", Tid(c));
        HandleExit(c);
        return;
    }
    Trace(1, "%i >> QUIT the game !!!\n", Tid(c));
    // The stop is set before the answer goes out: the client connects once
    // more as soon as it reads the answer, and that connection must find the
    // listener stopping. Accepted before the stop, it would be served, and the
    // listener would wait in its next accept for a connection nobody makes.
    // The clients lock is held until the answer is out, so that a listener
    // that sees the stop at once cannot shut this socket down before it.
    SDL_mutexP(gamesMutex);
    SDL_mutexP(clientsMutex);
    c.server->stop = 1;
    SDL_mutexV(gamesMutex);
    SendReply(c, QUIT, {"0"});
    SDL_mutexV(clientsMutex);
    // The game stays as it is; the listener deletes every game when it stops.
    SetConnectionGame(c, nullptr);
    c.end = 1;
}

} // namespace

int QuitGame(Connection& c, Game* game, int seat) {
    Trace(1, "QuitGame : begin\n");
    if (!game) {
        Trace(1, "game = 0 ???\n");
        Trace(1, "QuitGame : end\n");
        return 1;
    }
    SDL_mutexP(gamesMutex);
    game->Lock();
    bool left = false;
    bool retired = game->destroyed != 0;
    if (!retired) {
        // Only the seat this connection holds: after a DESTROY and a new join
        // its seat number may name someone else's seat.
        Player* player = game->GetPlayer(seat);
        if (player && player->GetKind() == Player::kHuman && player->GetSocket() == c.socket) {
            game->PlayerLeave(seat);
            left = true;
        }
        if (game->GetNbHumanPlayer() == 0) {
            Trace(1, "%i : Il n'y a plus de joueurs humain, liberation du jeu precedent\n", Tid(c));
            Trace(1, "delete game\n");
            RetireGame(c.server, game);
            retired = true;
        }
    }
    SDL_mutexV(gamesMutex);
    // The game goes on without the games mutex: the computer now in the seat
    // may have to play, and its moves go out to the other humans.
    if (left && !retired) game->OnSeatLeft(seat, c.threadId);
    game->Unlock();
    Trace(1, "QuitGame : end\n");
    return 0;
}

int Dispatch(Connection& c, CNetMessage* message) {
    switch (message->GetType()) {
    case SCRIPT_REQUEST:
        HandleScriptList(c, SCRIPT_REPLY_BEGIN, SCRIPT_REPLY, SCRIPT_REPLY_END, "SCRIPT_REQUEST");
        break;
    case AD_SCRIPT_REQUEST:
        HandleScriptList(c, AD_SCRIPT_REPLY_BEGIN, AD_SCRIPT_REPLY, AD_SCRIPT_REPLY_END, "AD_SCRIPT_REQUEST");
        break;
    case LIST_REQUEST:
        HandleList(c);
        break;
    case CREATE_REQUEST:
        HandleCreate(c, message);
        break;
    case START_GAME:
        HandleStart(c);
        break;
    case JOIN_REQUEST_STATUS:
        HandleJoinStatus(c, message);
        break;
    case JOIN_REQUEST:
        HandleJoin(c, message);
        break;
    case ACTION:
        Trace(1, "%i >> ACTION\n", Tid(c));
        InGame(c, [&](Game* game) { game->OnAction(message, c.seat, c.threadId); });
        break;
    case MESSAGE:
        HandleChat(c, message);
        break;
    case MOVE_END:
        Trace(1, "%i >> MOVE_END\n", Tid(c));
        InGame(c, [&](Game* game) { game->OnMoveEnd(c.seat, c.threadId); });
        break;
    case DIALOG_RESULT:
        Trace(1, "%i >> DIALOG_RESULT\n", Tid(c));
        InGame(c, [&](Game* game) { game->OnDialogResult(message, c.seat, c.threadId); });
        break;
    case INFO:
        Trace(1, "%i >> INFO\n", Tid(c));
        break;
    case DESTROY:
        HandleDestroy(c);
        break;
    case QUIT:
        HandleQuit(c);
        break;
    case EXIT:
        HandleExit(c);
        break;
    case CAMERA_FIRST:
        Trace(1, "%i : camera premier\n", Tid(c));
        break;
    case START_PARAMETER:
        Trace(1, "%i >> START_PARAMETER\n", Tid(c));
        break;
    case RECEIVE_ERROR:
        Trace(17, "*** ERROR while receiving network message !...\n");
        break;
    default:
        Trace(1, "%i : Commande inconnue\n", Tid(c));
        break;
    }
    return 0;
}
