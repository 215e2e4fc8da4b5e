#pragma once
// One card table on the server: the three compiled programs of its game
// script, the rule records they exchange with the server, the table itself
// (containers, teams, players, seats, dialogs, score history) and the counters
// of play.
//
// The script-callable functions act on currentGame, the game whose program is
// running on the calling thread: each connection thread has its own, so two
// games played at once never see each other's table.

#include <memory>
#include <string>
#include <vector>

#include "platform/os/Socket.h"
#include "server/game/Container.h"
#include "server/game/Dialog.h"
#include "server/game/GameRandom.h"
#include "server/game/PlayerRef.h"
#include "server/game/RuleRecords.h"
#include "server/game/ScoreRow.h"
#include "server/game/Team.h"
#include "server/script/ScriptEngine.h"

class CNetMessage;
class GameMessage;
struct SDL_semaphore;

class Game {
public:
  // Builds the game and compiles "programInit", "programAction" and
  // "programAI" of "games\<language>\<scriptName>.pl". A program that does not
  // compile runs nothing; the game is made all the same.
  Game(const char* scriptName, const char* language);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The way a client's request makes a game: the name must be exactly one of
  // the server's offered names, so that a name from the network never reaches
  // a path by itself. Null when it is not.
  static Game* Create(const char* scriptName, const char* language, const std::vector<std::string>& offeredNames);

  // Runs the Init program's OPEN, which builds the table.
  void RunInit();
  // Resets the rule records, runs the Action program's OPEN, then Play().
  int NewDeal();
  // The Action program's LOOP; its value, 0 when it returns none.
  int Play();

  RuleInit* GetRuleInit() { return &ruleInit; }
  RuleAction* GetRuleAction() { return &ruleAction; }
  RuleAI* GetRuleAI() { return &ruleAI; }
  const char* GetScriptName() const { return scriptName.c_str(); }
  const char* GetId() const { return id; }
  void SetCardTexture(const char* name) { cardSet = name ? name : ""; }

  // The move group of every card move: 1 to 65535, never 0 through IncBreakCounter.
  int IncBreakCounter();
  int DecBreakCounter(int n);
  int GetBreakCounter() const { return breakCounter; }

  int AddContainer(int type, int player, int x, int y, int z, int rx, int ry, int rz, int visible);
  int AddTeam(const char* name);
  // A team outside the teams means the last team; without teams nothing is made.
  int AddPlayer(int team, const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle,
                int container);
  // A container outside the containers means the last one; without
  // containers nothing is made.
  void InitCard(int container, const char* name, int visible, int group, int value);

  // Null outside the lists.
  Container* GetContainer(int number) const;
  Team* GetTeam(int number) const;
  Player* GetPlayer(int seat) const;
  const PlayerRef* GetSeat(int seat) const;
  int GetNbContainer() const { return static_cast<int>(containers.size()); }
  int GetNbTeam() const { return static_cast<int>(teams.size()); }
  int GetNbPlayer() const { return static_cast<int>(seats.size()); }
  int GetNbHumanPlayer() const;
  // The seat becomes a computer seat.
  int PlayerLeave(int seat);

  // CURRENT_PLAYER (9002) with ruleAction.player to every human.
  void ShowCurrentPlayer();
  // To every human player, team by team; a failed send is ignored.
  int SendToAllHumans(CNetMessage* message);
  // To that seat's player when it is human and connected.
  int SendToPlayer(int seat, CNetMessage* message);
  // The same for a message still being built; it is cut to fit a frame.
  void Broadcast(GameMessage& message);
  void SendToSeat(int seat, GameMessage& message);

  // The visible flag the person at seat is sent for a card that lies in, or
  // moves into, that container: a hand that belongs to another seat always
  // shows its backs, so that no person is told another's cards by the game's
  // one flag per card. Everything else goes out as the game holds it; the
  // game's own flag is left as it is.
  int VisibleFor(int seat, int container, int visible) const;
  // MOVE_CARD (501) to every human, each with the visible flag for its seat.
  void BroadcastCardMove(int cardId, int container, int position, int duration, int visible, int chain);

  // Seats a human at a computer seat and sends it the whole table: one
  // INIT_CONTAINER per container, INIT_PLAYER, CARD_SIZE, one INIT_CARD per
  // card. 0 when seated, 1 when refused (nothing sent). The name is not used:
  // the seat keeps the name the Init program gave it.
  int Join(int seat, PlatformSocket socket, const char* name);

  Dialog* CreateDialog(int id, const char* title);
  // The first dialog with that id, or null.
  Dialog* FindDialog(int id) const;
  // Cell and its set flag in one of the turnCount rows; cells 0 to 7 only.
  void SetScoreCell(int row, int cell, int value);
  // Clears, in the last row, the set flag of every seat of that team.
  void ClearTeamScoreCells(int team);

  // The game's own generator; tests fix it with a seed.
  GameRandom& GetRandom() { return random; }
  void SeedRandom(uint32_t seed) { random.Seed(seed); }

  // The game's semaphore (initial value 1) around everything that runs or
  // changes it in play.
  void Lock();
  void Unlock();

  int scriptsCompiled = 0;
  ScriptEngine initEngine;
  ScriptEngine actionEngine;
  ScriptEngine aiEngine;
  RuleInit ruleInit;
  RuleAction ruleAction{};
  RuleAI ruleAI{};
  int started = 0;
  std::string cardSet = "classic";
  int maxScore = 0;
  int bonusScore = 0;
  int turnCount = 0;
  int cardWidth = 0;
  int cardHeight = 0;
  std::vector<std::unique_ptr<Dialog>> dialogs;
  std::vector<ScoreRow> scoreRows;
  int breakCounter = 1;
  char id[15] = {};
  std::string scriptName;
  // MOVE_END acknowledgements still expected from the clients.
  int pendingMoves = 0;
  std::vector<std::unique_ptr<Container>> containers;
  std::vector<std::unique_ptr<Team>> teams;
  std::vector<PlayerRef> seats;
  int nextCardId = 0;
  SDL_semaphore* semaphore = nullptr;

  // ---- turn engine (server-play) ----
  // One step of play for an event: a human's message (seat: the connection's
  // seat) or a computer seat's turn (null message, seat -1). 1 when the step
  // ran, 0 when it did nothing. Callers hold the game's semaphore.
  int Go(CNetMessage* message, int seat, unsigned int threadId);
  // Lets the AI program decide for the seat whose turn it is; 1.
  int PlayAI();

  // The events of a connection, each under the game's semaphore.
  // ACTION (500).
  int OnAction(CNetMessage* message, int seat, unsigned int threadId);
  // DIALOG_RESULT (5005): only the seat whose turn it is answers an open dialog.
  int OnDialogResult(CNetMessage* message, int seat, unsigned int threadId);
  // MOVE_END (503): one acknowledgement of that seat.
  int OnMoveEnd(int seat, unsigned int threadId);
  // START_GAME (305): the first deal; 0 when the game has already started.
  int OnStart(unsigned int threadId);
  // After the seat's human left (it is a computer seat now): its outstanding
  // acknowledgements are dropped and play goes on if it was waiting for them
  // or for that seat.
  void OnSeatLeft(int seat, unsigned int threadId);

  // MOVE_END acknowledgements still expected from each seat; pendingMoves is
  // their sum.
  std::vector<int> pendingAcks;
  // 1 once END_GAME went out: later events change nothing.
  int ended = 0;
  // Connection threads working with the game right now (raised and lowered
  // under the games mutex), and 1 once it left the games list: the last user
  // of a destroyed game deletes it, so no thread is left with a deleted game.
  int users = 0;
  int destroyed = 0;

 private:
  // Runs the Action program (Play, or NewDeal when newDeal) and books the card
  // moves it sent as acknowledgements expected from every human seat.
  int RunActionCounted(bool newDeal);
  // Goes on after the last acknowledgement: the seat whose turn it is plays.
  int Resume(int seat, unsigned int threadId);
  bool IsSeatKind(int seat, int kind) const;
  int goDepth = 0;

 public:
  // ---- end of turn engine ----

private:
  GameRandom random;
};

// The game whose program runs on this thread.
extern thread_local Game* currentGame;
// Games created since the server started (raised under the games mutex).
extern int gameCount;

// Fills id with the local time as "%y%j%H%M%S" and the milliseconds as
// "%03u": 14 digits, different for two games made one after the other.
void MakeGameId(char id[15]);
