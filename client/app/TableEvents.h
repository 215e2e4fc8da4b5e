#pragma once
// The dispatcher's rows for the table: containers, cards and their moves,
// the camera of the seat, texts and whose turn it is.
class CNetMessage;

// True when the message's code is a table row; result is then 0 (consumed)
// or 1 (kept: its move group is busy).
bool ExecuteTableEvent(CNetMessage* message, int* result);

void SetNbPlayer(int n);
// With two players the second one sits opposite the first.
void SetActivePlayer(int index);
