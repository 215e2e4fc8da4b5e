#pragma once
// The handling of each message a connection reads, by its code.
class CNetMessage;
struct Connection;

enum MessageCode {
    QUIT = 800,  // stop the server (from this machine only)
    EXIT = 850,  // the client leaves; also every failed read
};

// Handles one message of the connection, answering on its socket; may set
// connection.end. 0.
int Dispatch(Connection& connection, CNetMessage* message);
