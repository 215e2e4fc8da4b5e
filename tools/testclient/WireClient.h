#pragma once
// A headless peer of the game server: it frames and reads messages on its own
// (it shares no code with the server, so the two check each other) and plays a
// seat the way the game client does.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One message as it travels: a code and its text parameters.
struct WireMessage {
    int type = 0;
    std::vector<std::string> params;

    // Parameter i as text; empty when absent.
    const std::string& Text(size_t i) const;
    // Parameter i read the way the server reads numbers (atoi); 0 when absent.
    int Int(size_t i) const;
};

// The frame text of a message: "type|count" and "|param" for each parameter.
std::string FrameText(int type, const std::vector<std::string>& params);

// Parses a frame text the way both programs do: strtok-like splitting at "|",
// so empty parameters vanish and the missing ones at the end read as empty.
WireMessage ParseFrameText(const char* text, size_t size);

// The address the server listens on: the first IPv4 address of this machine's
// own host entry, as a dotted text ("127.0.0.1" when the lookup fails).
std::string LocalServerHost();

class WireClient {
  public:
    WireClient() = default;
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    // Connects, retrying until timeoutMs has passed (the server may be starting).
    bool Connect(const std::string& host, int port, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd >= 0; }
    // Takes over a socket connected by other means (one end of a socket pair).
    void Adopt(int socket);

    bool Send(int type, const std::vector<std::string>& params = {});
    // Sends raw bytes as they are, for malformed-frame cases.
    bool SendRaw(const std::string& bytes);

    // Reads one message, waiting at most timeoutMs (-1: no limit). False on a
    // timeout (IsOpen stays true) or when the connection failed or closed (then
    // the socket is closed).
    bool Receive(WireMessage& out, int timeoutMs);

    // Reads until a message of that type arrives; the others are appended to
    // skipped when given. False on a timeout or a closed connection.
    bool ReceiveUntil(int type, WireMessage& out, int timeoutMs, std::vector<WireMessage>* skipped = nullptr);

    // True when the peer has closed the connection within timeoutMs (messages
    // still arriving are read and dropped).
    bool WaitClosed(int timeoutMs);

    int Socket() const { return fd; }
    // The receive buffer of the next connection (0: the system's): a small one
    // lets a peer that stops reading fill the server's sends quickly.
    void SetReceiveBuffer(int bytes) { receiveBuffer = bytes; }

  private:
    // Waits for bytes until the deadline (-1: none) and appends them to inbox.
    bool Fill(int64_t deadline);
    int fd = -1;
    int receiveBuffer = 0;
    bool timedOut = false;
    std::string inbox; // bytes read and not yet parsed
};

// A seat played by the test client.
struct BotOptions {
    bool ackAtOnce = true;      // 503 as soon as a 501 arrives; else after its duration
    double durationScale = 1.0; // the durations waited for are scaled by this
    int dialogAnswer = 1;       // the button number sent back for every 5004
    bool pickOwnCard = false;   // play a card of its own choosing instead of the proposal
    bool leaveAtEnd = true;     // 850 after 9003, then close
    int stuckMs = 20000;        // no message for this long: the game is stuck
    // Called for every message before the bot handles it; false stops the play
    // (acknowledgements still waiting are then dropped).
    std::function<bool(const WireMessage&)> onMessage;
    // Called for every message the bot would answer (501, 506, 5004); false
    // leaves it unanswered.
    std::function<bool(const WireMessage&)> shouldAnswer;
};

struct PlayReport {
    bool ended = false;             // 9003 arrived
    bool stuck = false;             // no message within stuckMs
    bool closed = false;            // the server closed the connection first
    int moves = 0;                  // 501 received
    int acks = 0;                   // 503 sent
    int dialogs = 0;                // 5004 received
    int scores = 0;                 // 5006 received
    int proposals = 0;              // 506 received
    int clicks = 0;                 // 500 sent
    std::vector<WireMessage> chats; // 502 received
};

// The client side of one game: what the server told this seat about the table.
class TestClient : public WireClient {
  public:
    // 100: the scripts the server offers, in order; empty on failure.
    std::vector<std::string> ListScripts(int timeoutMs = 5000);
    // 300: the game's id when the server created it and seated us (301 with 1
    // followed by the table), empty when it answered 0 or nothing. The
    // messages of the table read here are appended to table when given.
    std::string CreateGame(const std::string& script, const std::string& name, int timeoutMs = 10000,
                           std::vector<WireMessage>* table = nullptr);
    // 405: joins a seat; true on 406 with 1 (the table has been read, and
    // appended to table when given).
    bool JoinGame(const std::string& id, int seat, const std::string& name, int timeoutMs = 10000,
                  std::vector<WireMessage>* table = nullptr);
    // 200: the listed games (each 202 message).
    std::vector<WireMessage> ListGames(int timeoutMs = 5000);
    // 305 and 2000, as the game client sends them to start.
    bool Start();
    bool Say(const std::string& text);
    bool Leave(); // 850

    // Plays the seat until 9003 (and leaves when the options say so), the
    // onMessage hook says stop, the game is stuck or the connection closes.
    PlayReport Play(const BotOptions& options);

    int Seat() const { return seat; }
    int HandContainer() const { return handContainer; }
    const std::string& GameId() const { return gameId; }
    int CardCount() const { return static_cast<int>(cardContainer.size()); }
    // The container the card id was last seen in, -1 when unknown.
    int ContainerOf(int cardId) const;

  private:
    // Keeps what the table messages say: our container and where each card is.
    void Track(const WireMessage& message);

    std::string gameId;
    int seat = -1;
    int handContainer = -1;
    std::vector<int> cardContainer; // by card id
};
