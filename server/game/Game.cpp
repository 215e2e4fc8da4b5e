/*
 * Builds one card table, runs its script programs and sends its state to the people seated at it.
 * The constructor compiles three programs from one script file; RunInit lets the first fill the
 * containers, teams, seats and cards, and NewDeal and Play run the second on the ruleAction
 * record. Script functions find the table through the thread-local currentGame, so it is set
 * before a program runs. Seats, containers and cards are known by number, the order in which they
 * were added. Nothing here takes the semaphore by itself: callers in play wrap these methods in
 * Lock and Unlock.
 */
#include "server/game/Game.h"

#include <SDL_mutex.h>
#include <SDL_timer.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/NetMessage.h"
#include "server/game/GameMessage.h"
#include "server/game/NativeTables.h"
#include "server/game/Trace.h"
#include "server/script/ScriptDiagnostics.h"
#include "server/script/TextStream.h"

thread_local Game* currentGame = nullptr;
int gameCount = 0;

namespace {

// ReadScriptSections gets a bare pointer without a length, so the row with the null name marks the
// end of the table. The three tables differ only in the program name, which lets one script file
// hold all three programs.
const SectionTableRow kInitSection[] = {{kSectionProgram, "programInit", {}}, {0, nullptr, {}}};
const SectionTableRow kActionSection[] = {{kSectionProgram, "programAction", {}}, {0, nullptr, {}}};
const SectionTableRow kAiSection[] = {{kSectionProgram, "programAI", {}}, {0, nullptr, {}}};

void FormatGameId(char id[15]) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so both parts of the id agree even when a second
    // ends between the calls.
    unsigned millis = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%y%j%H%M%S", &local);
    // The stamp has 2 digits of year, 3 of day and 6 of time, 11 in all; with 3 of milliseconds
    // that is 14, and the terminating zero fills the 15 bytes.
    std::snprintf(id, 15, "%.11s%03u", stamp, millis);
}

} // namespace

void MakeGameId(char id[15]) {
    // Waiting 1 ms gives the next game another id; the last id is kept as well
    // so that a clock set back cannot hand out the same one twice in a row.
    static std::mutex lastIdMutex;
    static char lastId[15];
    // Held through the wait as well, so games made at once on two threads get their ids one after
    // the other.
    std::lock_guard<std::mutex> hold(lastIdMutex);
    do {
        FormatGameId(id);
        SDL_Delay(1);
    } while (std::string(id) == lastId);
    std::snprintf(lastId, sizeof lastId, "%s", id);
}

// The caller owns the new game and raises gameCount under the games mutex by calling this.
// currentGame is set before the scripts are read and stays on this game afterwards.
Game::Game(const char* scriptName, const char* language) : scriptName(scriptName ? scriptName : "") {
    MakeGameId(id);
    semaphore = SDL_CreateSemaphore(1);
    SetScriptErrorLog(0);
    currentGame = this;

    char path[4096];
    // The member is used, not the parameter of the same name, because the parameter may be null.
    std::snprintf(path, sizeof path, "games\\%s\\%s.pl", language ? language : "", this->scriptName.c_str());
    struct Program {
        ScriptEngine* engine;
        const SectionTableRow* section;
        HostEntry* natives;
        RuleVariableEntry* rules;
    } programs[] = {
        {&initEngine, kInitSection, INIT_NATIVES, RULE_INIT_VARIABLES},
        {&actionEngine, kActionSection, ACTION_NATIVES, RULE_ACTION_VARIABLES},
        {&aiEngine, kAiSection, AI_NATIVES, RULE_AI_VARIABLES},
    };
    for (Program& program : programs) {
        Trace(1, "---Read Script :\n");
        // ReadScriptSections is passed no engine, so the current one must be chosen before it is
        // called, and again for each program.
        currentEngine = program.engine;
        ReadScriptSections(program.section, path);
        program.engine->Prepare(0);
        if (!program.engine->Compile(program.natives, program.rules))
            Trace(17, "*********** ERREUR SCRIPT *******************\n");
        program.engine->Prepare(1);
    }
    currentEngine = nullptr;
    // Set even when a program failed to compile: it tells the destructor that the engines were
    // loaded and need clearing.
    scriptsCompiled = 1;
    Trace(1, "---Ok\n");
    gameCount++;
}

Game* Game::Create(const char* scriptName, const char* language,
                   const std::vector<std::string>& offeredNames) {
    if (!scriptName) return nullptr;
    for (const std::string& offered : offeredNames)
        if (offered == scriptName) return new Game(scriptName, language);
    return nullptr;
}

Game::~Game() {
    Trace(1, "game destructor\n");
    scoreRows.clear();
    turnCount = 0;
    dialogs.clear();
    containers.clear();
    seats.clear();
    teams.clear();
    if (scriptsCompiled) {
        initEngine.Clear();
        actionEngine.Clear();
        aiEngine.Clear();
    }
    if (semaphore) SDL_DestroySemaphore(semaphore);
    // Only the deleting thread's own pointer can be reset here, as currentGame is separate for
    // each thread.
    if (currentGame == this) currentGame = nullptr;
}

// The semaphore starts at 1 and does not know its holder, so a thread that calls this twice
// without Unlock waits for itself forever.
void Game::Lock() {
    SDL_SemWait(semaphore);
}
void Game::Unlock() {
    SDL_SemPost(semaphore);
}

void Game::RunInit() {
    // The thread may have worked on another game before, and the script functions would then
    // change that one.
    currentGame = this;
    initEngine.RunOpen(&ruleInit.test);
}

int Game::NewDeal() {
    started = 1;
    pendingMoves = 0;
    // A fresh record drops what the last deal left behind; container, card and clic then get -1,
    // since 0 is a valid container or card number.
    ruleAction = RuleAction{};
    ruleAction.action = 8;
    ruleAction.container = -1;
    ruleAction.card = -1;
    ruleAction.clic = -1;
    ruleAI = RuleAI{};
    // Sent before OPEN runs, so the clients are told the player of the fresh record and not one
    // that the script picks in OPEN.
    ShowCurrentPlayer();
    currentGame = this;
    actionEngine.RunOpen(&ruleAction);
    return Play();
}

int Game::Play() {
    currentGame = this;
    Trace(1, "Play...\n");
    return actionEngine.RunLoop(&ruleAction);
}

// Steps to the next move group: 65534 gives 65535, 65535 gives 1, and 0 or anything below gives 1.
// The result is 0, not the counter; read that with GetBreakCounter.
int Game::IncBreakCounter() {
    if (breakCounter >= 0xFFFF) {
        Trace(17, "************** DEPASSEMENT DU COMPTEUR BREAK !!!!!!!!!!! *************");
        breakCounter = 1;
    } else if (breakCounter < 0) {
        // break() may have taken it below 0; a move group is never 0.
        breakCounter = 1;
    } else {
        breakCounter++;
    }
    return 0;
}

int Game::DecBreakCounter(int n) {
    // Subtracting as unsigned wraps around, where a signed overflow would be undefined. Nothing is
    // clamped: 3 less 5 leaves -2, which the next IncBreakCounter turns into 1.
    breakCounter = static_cast<int>(static_cast<unsigned>(breakCounter) - static_cast<unsigned>(n));
    return 0;
}

int Game::AddContainer(int type, int player, int x, int y, int z, int rx, int ry, int rz, int visible) {
    containers.emplace_back(new Container(type, player, x, y, z, rx, ry, rz, visible));
    return 0;
}

int Game::AddTeam(const char* name) {
    teams.emplace_back(new Team(name));
    return 0;
}

int Game::AddPlayer(int team, const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle,
                    int container) {
    if (teams.empty()) return 0;
    if (team < 0 || team >= GetNbTeam()) team = GetNbTeam() - 1;
    Team* t = teams[team].get();
    t->AddPlayer(name, ex, ey, ez, tx, ty, tz, angle, container);
    // Seat numbers run across the teams in order of adding. With players added to teams 0, 1 and
    // 0, seat 2 is {0, 1}: the second player of team 0.
    seats.push_back({team, t->GetNbPlayer() - 1});
    return 0;
}

void Game::InitCard(int container, const char* name, int visible, int group, int value) {
    if (containers.empty()) return;
    if (container < 0 || container >= GetNbContainer()) container = GetNbContainer() - 1;
    Container* c = containers[container].get();
    c->AddCard(name, nextCardId, visible, group, value);
    // The card keeps at most 63 characters; the picture name goes out whole.
    ruleInit.cardNames.emplace_back(name ? name : "");
    // The id and the index in cardNames grow together, one per card, which lets Join find the full
    // picture name by card id.
    nextCardId++;
}

Container* Game::GetContainer(int number) const {
    if (number < 0 || number >= GetNbContainer()) return nullptr;
    return containers[number].get();
}

Team* Game::GetTeam(int number) const {
    if (number < 0 || number >= GetNbTeam()) return nullptr;
    return teams[number].get();
}

// The pointer leads into the seats vector, so it must not be kept across an AddPlayer, which may
// move the entries.
const PlayerRef* Game::GetSeat(int seat) const {
    if (seat < 0 || seat >= GetNbPlayer()) return nullptr;
    return &seats[seat];
}

Player* Game::GetPlayer(int seat) const {
    const PlayerRef* ref = GetSeat(seat);
    if (!ref) {
        Trace(1, " ************* GETPLAYER : UNKNOWN PLAYER !!!!!!!!!!!\n");
        return nullptr;
    }
    Team* team = GetTeam(ref->team);
    return team ? team->GetPlayer(ref->index) : nullptr;
}

int Game::GetNbHumanPlayer() const {
    int humans = 0;
    for (int seat = 0; seat < GetNbPlayer(); seat++) {
        Player* player = GetPlayer(seat);
        if (player && player->GetKind() == Player::kHuman) humans++;
    }
    return humans;
}

// Returns 1 for an unknown seat too, though nothing changes then. Acknowledgements still expected
// from the seat are not touched here; OnSeatLeft deals with them.
int Game::PlayerLeave(int seat) {
    const PlayerRef* ref = GetSeat(seat);
    if (ref) {
        Trace(1, "%d veut se casser\n", seat);
        Trace(1, "player %d is now an AI Player\n", seat);
        Team* team = GetTeam(ref->team);
        if (team) team->SetAI(ref->index);
    }
    return 1;
}

void Game::ShowCurrentPlayer() {
    GameMessage message(9002);
    Broadcast(message.Int(ruleAction.player));
}

int Game::SendToAllHumans(CNetMessage* message) {
    for (auto& team : teams)
        for (int i = 0; i < team->GetNbPlayer(); i++) {
            Player* player = team->GetPlayer(i);
            if (player->GetKind() == Player::kHuman) SendNetMessage(player->GetSocket(), message);
        }
    return 0;
}

int Game::SendToPlayer(int seat, CNetMessage* message) {
    Player* player = GetPlayer(seat);
    if (player && player->GetKind() == Player::kHuman && player->GetSocket() != kInvalidSocket)
        SendNetMessage(player->GetSocket(), message);
    return 0;
}

// The message is converted once and the same content goes to everyone, so it suits only what all
// may see; BroadcastCardMove builds one per seat instead.
void Game::Broadcast(GameMessage& message) {
    CNetMessage out;
    message.ToNetMessage(out);
    SendToAllHumans(&out);
}

void Game::SendToSeat(int seat, GameMessage& message) {
    CNetMessage out;
    message.ToNetMessage(out);
    SendToPlayer(seat, &out);
}

// For a container of type 1 owned by seat 2 and visible 1, seat 2 gets 1 and seat 0 gets 0. With
// owner -1, or an unknown container, everyone gets the flag unchanged.
int Game::VisibleFor(int seat, int container, int visible) const {
    constexpr int kHandKind = 1;
    const Container* c = GetContainer(container);
    if (!c || c->GetType() != kHandKind) return visible;
    int owner = c->GetPlayer();
    // A hand of no seat is the script's to show.
    if (owner < 0 || owner >= GetNbPlayer() || owner == seat) return visible;
    return 0;
}

void Game::BroadcastCardMove(int cardId, int container, int position, int duration, int visible, int chain) {
    CNetMessage out;
    // Goes by seat rather than by team, because VisibleFor needs the seat number to compare with
    // the owner of the hand.
    for (int seat = 0; seat < GetNbPlayer(); seat++) {
        Player* player = GetPlayer(seat);
        if (!player || player->GetKind() != Player::kHuman) continue;
        GameMessage message(501);
        message.Int(cardId)
            .Int(container)
            .Int(position)
            .Int(duration)
            .Int(VisibleFor(seat, container, visible))
            .Int(chain);
        message.ToNetMessage(out);
        SendNetMessage(player->GetSocket(), &out);
    }
}

int Game::Join(int seat, PlatformSocket socket, const char* /*name*/) {
    Trace(1, "\n\nDans join\n\n");
    const PlayerRef* ref = GetSeat(seat);
    if (!ref) return 1;
    Player* player = GetPlayer(seat);
    if (!player || player->GetKind() != Player::kComputer) {
        Trace(1, "\n\nnon, c'est un humain\n\n");
        return 1;
    }
    Trace(1, "\n\noui, c'est une ai\n\n");
    // From here on the seat counts as human, so later broadcasts reach this socket too.
    teams[ref->team]->SetHuman(ref->index, socket);

    CNetMessage message;
    auto send = [&](GameMessage& m) {
        m.ToNetMessage(message);
        SendNetMessage(socket, &message);
    };
    // Message 420 carries no container number: the position in this sequence is the number that
    // the card messages below refer to, so the order must stay that of the list.
    for (auto& c : containers)
        send(GameMessage(420)
                 .Int(c->GetType())
                 .Int(c->GetPlayer())
                 .Int(c->GetPosition().x)
                 .Int(c->GetPosition().y)
                 .Int(c->GetPosition().z)
                 .Int(c->GetRotation().x)
                 .Int(c->GetRotation().y)
                 .Int(c->GetRotation().z)
                 .Int(c->GetVisible()));
    send(GameMessage(421)
             .Text(player->GetName())
             .Int(player->GetEye().x)
             .Int(player->GetEye().y)
             .Int(player->GetEye().z)
             .Int(player->GetTarget().x)
             .Int(player->GetTarget().y)
             .Int(player->GetTarget().z)
             .Int(player->GetAngle())
             .Int(player->GetContainer()));
    send(GameMessage(450).Int(cardWidth).Int(cardHeight));
    for (int b = 0; b < GetNbContainer(); b++) {
        Container* c = containers[b].get();
        for (int i = 0; i < c->GetNbCard(); i++) {
            Card* card = c->GetCard(i);
            int cardId = card->GetId();
            // The name kept in the card may be cut, so the full one is preferred; the card's own
            // name serves when the id lies outside the list.
            const char* picture = cardId >= 0 && cardId < static_cast<int>(ruleInit.cardNames.size())
                                      ? ruleInit.cardNames[cardId].c_str()
                                      : card->GetName();
            std::string file = std::string(picture) + ".png";
            send(GameMessage(422)
                     .Int(b)
                     .Int(cardId)
                     .Int(card->GetGroup())
                     .Int(card->GetValue())
                     .Text(file.c_str())
                     .Text(cardSet.c_str())
                     .Int(VisibleFor(seat, b, card->GetVisible())));
        }
    }
    return 0;
}

// The game owns the dialog, and the pointer stays valid when the list grows because the list holds
// only pointers. A repeated id is accepted, but FindDialog keeps returning the earlier dialog.
Dialog* Game::CreateDialog(int id, const char* title) {
    dialogs.emplace_back(new Dialog(id));
    dialogs.back()->title = title ? title : "";
    return dialogs.back().get();
}

Dialog* Game::FindDialog(int id) const {
    for (auto& dialog : dialogs)
        if (dialog->GetId() == id) return dialog.get();
    return nullptr;
}

void Game::SetScoreCell(int row, int cell, int value) {
    if (row < 0 || row >= static_cast<int>(scoreRows.size())) return;
    if (cell < 0 || cell >= ScoreRow::kSeats) return;
    scoreRows[row].cells[cell] = value;
    // The flag sits kFlagCell places after its value and marks the cell as set even when the score
    // is 0. Rows are not created here; an unknown row is ignored.
    scoreRows[row].cells[cell + ScoreRow::kFlagCell] = 1;
}

// The values stay and only the flags drop. With seats in teams 0, 1, 0, 1, clearing team 0 resets
// the flags of seats 0 and 2; seats from kSeats on have no cell and are passed over.
void Game::ClearTeamScoreCells(int team) {
    if (scoreRows.empty()) return;
    ScoreRow& last = scoreRows.back();
    for (int seat = 0; seat < GetNbPlayer() && seat < ScoreRow::kSeats; seat++)
        if (seats[seat].team == team) last.cells[ScoreRow::kFlagCell + seat] = 0;
}
