#pragma once
// The client's one queue of messages to act on: the server's, appended by the
// network's receive thread, and the client's own local events. Each main-loop
// pass runs the 10 ms steps elapsed since the last one, and each step offers
// the queued messages in order to the dispatcher until one is consumed.
// Global state: no object.
#include <cstdint>

#include "common/NetMessage.h"

class CClient;

// The number in the name of the next screen capture.
extern int g_CaptureCounter;

constexpr int EVENT_TICK_MS = 10;
// The server's request to leave a game and the client's answer to END_GAME.
constexpr int MSG_EXIT = 850;

class CEventManager {
  public:
    // 0: the message was consumed; 1: it stays queued (its move group is busy).
    typedef int (*Dispatcher)(CNetMessage* message);

    // Keeps the client (null: no dialogs to update) and the dispatcher,
    // creates the queue lock and empties the queue, the busy groups and the
    // back-to-menu flag.
    static void Init(CClient* client, Dispatcher dispatcher = ExecuteEvent);
    // Appends under the queue lock; the queue owns the message. Any thread.
    static void PostEvent(CNetMessage* message);
    // The main loop's tick: 0 when the program must end (the connection was
    // lost), else 1.
    static int Update();
    // Deletes every queued message and frees every move group.
    static void Clear();
    // Deletes every queued message and the queue lock; the receive thread
    // must have been stopped.
    static void Release();
    // The dispatcher of the server's messages and the local events.
    static int ExecuteEvent(CNetMessage* message);

    // Move groups: the moves of one group run one after the other. Group 0
    // is never busy, since the end of its moves is never reported.
    static void SetGroupBusy(int group);
    static void FreeGroup(int group);
    static bool IsGroupBusy(int group);

    // Set by the dispatcher on END_GAME: the update that runs it leaves the
    // game for the main menu.
    static void RequestBackToMenu();

    // The client given to Init (null in a queue without one).
    static CClient* GetClient();

    // Number of queued messages (taken under the lock).
    static int QueuedCount();
};
