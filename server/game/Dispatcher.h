#pragma once
// The handling of each message a connection reads, by its code: the script
// and game lists, creating, joining, leaving and destroying games, the game
// events handed to the turn engine, the chat relay and the stop request.
class CNetMessage;
class Game;
struct Connection;

// One numbering for both directions.
enum MessageCode {
    SCRIPT_REQUEST = 100,
    SCRIPT_REPLY_BEGIN = 101,
    SCRIPT_REPLY = 102,
    SCRIPT_REPLY_END = 103,
    LIST_REQUEST = 200,
    LIST_REPLY_BEGIN = 201,
    LIST_REPLY = 202,
    LIST_REPLY_END = 203,
    CREATE_REQUEST = 300,
    CREATE_REPLY = 301,
    START_GAME = 305,
    PLAYER_COUNT = 306,
    JOIN_REQUEST_STATUS = 400,
    JOIN_REPLY_STATUS_BEGIN = 401,
    JOIN_REPLY_STATUS_TEAM = 402,
    JOIN_REPLY_STATUS_PLAYER = 403,
    JOIN_REPLY_STATUS_END = 404,
    JOIN_REQUEST = 405,
    JOIN_REPLY = 406,
    ACTION = 500,
    MESSAGE = 502,
    MOVE_END = 503,
    INFO = 600,
    DESTROY = 700,
    QUIT = 800, // stop the server (from this machine only)
    EXIT = 850, // the client leaves; also every failed read
    CAMERA_FIRST = 900,
    AD_SCRIPT_REQUEST = 1000,
    AD_SCRIPT_REPLY_BEGIN = 1010,
    AD_SCRIPT_REPLY = 1020,
    AD_SCRIPT_REPLY_END = 1030,
    START_PARAMETER = 2000,
    DIALOG_RESULT = 5005,
    RECEIVE_ERROR = 7000,
    PLAYER_JOINED = 9000,
    END_GAME = 9003,
};

// Handles one message of the connection, answering on its socket; may set
// connection.end. 0.
int Dispatch(Connection& connection, CNetMessage* message);

// The connection leaves the game: its seat becomes a computer seat, which
// plays on if the game was waiting for it; a game left without human players
// leaves the games list and is deleted. 1 when game is null, else 0. The
// caller holds a use of the game (Game::users).
int QuitGame(Connection& connection, Game* game, int seat);
