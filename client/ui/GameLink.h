#pragma once
// What the dialogs read and change of the client's table: whether a game
// runs, the game the server created, and the two settings the options change.

// True while a game runs at the table.
bool IsGameActive();
// The server accepted a game: its id is kept and the game runs.
void StartTableGame(const char* gameId);
// The game was left: none runs.
void EndTableGame();
const char* TableGameId();
// The contract sent with a new game.
int TableContract();
// The card move duration in milliseconds and the best-move highlight; the
// setters also write the settings file.
int TableSpeedCard();
void SetTableSpeedCard(int ms);
int TableShowBestMove();
void SetTableShowBestMove(int flag);
