/*
 * Speaks the game server's framed text protocol over a TCP socket and plays a seat on top of it.
 * Outgoing messages become frame text, gain a length prefix and leave through SendRaw. Incoming
 * bytes are gathered by Fill in inbox, from which Receive cuts one frame at a time for the parser.
 * The table client builds each request and its reply on these two paths, and passes table messages
 * through Track so that later clicks can name the container of a card. Connect or Adopt has to
 * come first, then creating or joining a game, then Play, which reads the messages those calls
 * left unread.
 */
#include "tools/testclient/WireClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace {

// The server's frame limit: the text and its NUL.
constexpr size_t kMaxFrameText = 2048;
// How long a click of our own choosing may go without a card move before the
// rules are taken to have refused it.
constexpr int kRefusedClickMs = 500;

// The steady clock never jumps when the system time is set, so deadlines built from it stay valid.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns a deadline into a timeout for poll: a negative deadline gives -1, which poll takes as no
// limit. A deadline already past gives 0 rather than a negative number, which poll would take as
// waiting forever.
int RemainingMs(int64_t deadline) {
    if (deadline < 0) {
        return -1;
    }
    int64_t left = deadline - NowMs();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

const std::string& WireMessage::Text(size_t i) const {
    static const std::string empty;
    // The static empty string lets an absent parameter be returned by reference without dangling.
    return i < params.size() ? params[i] : empty;
}

int WireMessage::Int(size_t i) const {
    return i < params.size() ? std::atoi(params[i].c_str()) : 0;
}

std::string FrameText(int type, const std::vector<std::string>& params) {
    std::string text = std::to_string(type) + "|" + std::to_string(params.size());
    for (const std::string& p : params) {
        text += "|";
        text += p;
    }
    return text;
}

// Stops at the first NUL or at size, whichever comes first. Since runs of "|" count as one
// separator, later parameters move forward: "502|2||hi" gives the tokens 502, 2 and hi, so
// parameter 0 is "hi" and parameter 1 is empty.
WireMessage ParseFrameText(const char* text, size_t size) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < size && text[i] != '\0') {
        if (text[i] == '|') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < size && text[i] != '\0' && text[i] != '|') {
            ++i;
        }
        tokens.emplace_back(text + start, i - start);
    }
    WireMessage m;
    m.type = tokens.size() > 0 ? std::atoi(tokens[0].c_str()) : 0;
    int count = tokens.size() > 1 ? std::atoi(tokens[1].c_str()) : 0;
    // The count comes from the peer, so it is capped: a short text announcing a billion parameters
    // would otherwise add that many empty strings. Tokens beyond the announced count are ignored.
    for (int k = 0; k < count && k < static_cast<int>(kMaxFrameText); ++k) {
        size_t t = static_cast<size_t>(k) + 2;
        m.params.push_back(t < tokens.size() ? tokens[t] : std::string());
    }
    return m;
}

std::string LocalServerHost() {
    char name[256] = {};
    // One byte is held back so that the zeroed array still ends in NUL when the name fills it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "127.0.0.1";
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return "127.0.0.1";
    }
    char text[INET_ADDRSTRLEN] = {};
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

WireClient::~WireClient() {
    Close();
}

// Accepts only a dotted IPv4 address, as inet_pton does no name lookup. The deadline is checked
// after an attempt, so even a timeout of 0 tries once.
bool WireClient::Connect(const std::string& host, int port, int timeoutMs) {
    Close();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        return false;
    }
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Each attempt gets a new socket, because one whose connect has failed cannot be relied on
        // for another try.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            return false;
        }
        if (receiveBuffer > 0) {
            // Set before connect, because TCP settles its window scaling during the handshake.
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        // Without a reply to its handshake a blocking connect waits for the
        // system's retries, far past any deadline: it waits here instead.
        int flags = fcntl(s, F_GETFL);
        fcntl(s, F_SETFL, flags | O_NONBLOCK);
        bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd writable = {s, POLLOUT, 0};
            int wait = static_cast<int>(std::max<int64_t>(1, deadline - NowMs()));
            int error = 0;
            socklen_t size = sizeof error;
            // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded. A
            // refused connection also wakes poll, but with an error other than 0.
            connected = poll(&writable, 1, wait) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                        error == 0;
        }
        // Back to blocking mode, which SendRaw relies on: on a non-blocking socket a full send
        // buffer would look like a failure.
        fcntl(s, F_SETFL, flags);
        if (connected) {
            int one = 1;
            // Sends small frames such as acknowledgements at once instead of holding them back to
            // be merged.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd = s;
            inbox.clear();
            return true;
        }
        close(s);
        if (NowMs() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The socket belongs to this object from here on, and Close or the destructor closes it.
void WireClient::Adopt(int socket) {
    Close();
    fd = socket;
}

void WireClient::Close() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    // Bytes of the old connection must not be read as the start of a frame on the next one.
    inbox.clear();
}

bool WireClient::SendRaw(const std::string& bytes) {
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; without it SIGPIPE would end the process by default.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return fd >= 0;
}

bool WireClient::Send(int type, const std::vector<std::string>& params) {
    std::string text = FrameText(type, params);
    // The length counts the closing NUL but not its own four bytes, and travels lowest byte first.
    // For "503|0" it is 6, so the frame starts with 06 00 00 00 and is 10 bytes long.
    uint32_t length = static_cast<uint32_t>(text.size() + 1);
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    frame += text;
    frame += '\0';
    return SendRaw(frame);
}

// True means "look again", not "bytes arrived": an interrupted call also returns true with inbox
// unchanged. timedOut lets Receive tell an expired wait from a lost connection.
bool WireClient::Fill(int64_t deadline) {
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, RemainingMs(deadline));
    if (r < 0 && errno == EINTR) {
        return true;
    }
    if (r <= 0) {
        timedOut = r == 0;
        return false;
    }
    char buffer[8192];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        Close();
        return false;
    }
    inbox.append(buffer, static_cast<size_t>(n));
    return true;
}

bool WireClient::Receive(WireMessage& out, int timeoutMs) {
    // The deadline is fixed once, so a peer sending a frame byte by byte cannot stretch the wait.
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;) {
        // Buffered bytes are tried before the socket, since one read may bring several frames. An
        // incomplete frame stays in inbox, even across a timeout, and the next call completes it.
        if (inbox.size() >= 4) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) {
                // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended and
                // spoiling the higher bits.
                length |= static_cast<uint32_t>(static_cast<unsigned char>(inbox[i])) << (8 * i);
            }
            // A frame holds at least its NUL, so a length of 0 is malformed. Nothing marks where
            // the next frame would start, so the connection is given up.
            if (length == 0 || length > 0x7FFFFFFF) {
                Close();
                return false;
            }
            if (inbox.size() >= 4 + static_cast<size_t>(length)) {
                out = ParseFrameText(inbox.data() + 4, length);
                inbox.erase(0, 4 + static_cast<size_t>(length));
                return true;
            }
        }
        if (fd < 0) {
            return false;
        }
        timedOut = false;
        if (!Fill(deadline) && (timedOut || fd < 0)) {
            return false;
        }
    }
}

bool WireClient::ReceiveUntil(int type, WireMessage& out, int timeoutMs, std::vector<WireMessage>* skipped) {
    // One deadline covers all the messages read, so a stream of other types cannot prolong the
    // wait.
    int64_t deadline = NowMs() + timeoutMs;
    while (Receive(out, RemainingMs(deadline))) {
        if (out.type == type) {
            return true;
        }
        if (skipped) {
            skipped->push_back(out);
        }
    }
    return false;
}

bool WireClient::WaitClosed(int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    WireMessage m;
    while (fd >= 0) {
        // A failed read with the socket still open can only be the timeout; a closed socket ends
        // the loop and counts as success.
        if (!Receive(m, RemainingMs(deadline)) && fd >= 0) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

int TestClient::ContainerOf(int cardId) const {
    if (cardId < 0 || cardId >= static_cast<int>(cardContainer.size())) {
        return -1;
    }
    return cardContainer[static_cast<size_t>(cardId)];
}

void TestClient::Track(const WireMessage& m) {
    switch (m.type) {
    case 421: // INIT_PLAYER: our seat's camera and container
        handContainer = m.Int(8);
        break;
    case 422:   // INIT_CARD: container, card id, ...
    case 501: { // MOVE_CARD: card id, container, ...
        int id = m.type == 422 ? m.Int(1) : m.Int(0);
        int container = m.type == 422 ? m.Int(0) : m.Int(1);
        // The id comes from the peer and sets the size of the table, so it is bounded. Ids skipped
        // when the table grows read as -1, unknown.
        if (id >= 0 && id < 4096) {
            if (id >= static_cast<int>(cardContainer.size())) {
                cardContainer.resize(static_cast<size_t>(id) + 1, -1);
            }
            cardContainer[static_cast<size_t>(id)] = container;
        }
        break;
    }
    default:
        break;
    }
}

std::vector<std::string> TestClient::ListScripts(int timeoutMs) {
    std::vector<std::string> names;
    WireMessage m;
    if (!Send(100) || !ReceiveUntil(101, m, timeoutMs)) {
        return names;
    }
    // The first message of another type ends the list and is consumed. The timeout applies to each
    // message anew, not to the whole list.
    while (Receive(m, timeoutMs) && m.type == 102) {
        names.push_back(m.Text(0));
    }
    return names;
}

std::vector<WireMessage> TestClient::ListGames(int timeoutMs) {
    std::vector<WireMessage> games;
    WireMessage m;
    if (!Send(200) || !ReceiveUntil(201, m, timeoutMs)) {
        return games;
    }
    while (Receive(m, timeoutMs) && m.type == 202) {
        games.push_back(m);
    }
    return games;
}

std::string TestClient::CreateGame(const std::string& script, const std::string& name, int timeoutMs,
                                   std::vector<WireMessage>* table) {
    WireMessage m;
    gameId.clear();
    // Card ids of an earlier game would otherwise point to containers of the old table.
    cardContainer.clear();
    if (!Send(300, {script, name}) || !ReceiveUntil(301, m, timeoutMs)) {
        return "";
    }
    if (m.Int(0) != 1) {
        return "";
    }
    std::string id = m.Text(1);
    // The table follows; our container comes with INIT_PLAYER, the cards after
    // it are tracked as they are read.
    while (Receive(m, timeoutMs)) {
        Track(m);
        if (table) {
            table->push_back(m);
        }
        // Returns as soon as our seat is known; what follows stays unread for Play to track.
        if (m.type == 421) {
            seat = 0;
            gameId = id;
            return id;
        }
    }
    return "";
}

bool TestClient::JoinGame(const std::string& id, int wantedSeat, const std::string& name, int timeoutMs,
                          std::vector<WireMessage>* table) {
    WireMessage m;
    cardContainer.clear();
    if (!Send(405, {id, std::to_string(wantedSeat), name})) {
        return false;
    }
    // Here the table comes before the answer, so it is tracked while waiting for 406. A refusal
    // leaves seat and gameId as they were.
    while (Receive(m, timeoutMs)) {
        Track(m);
        if (m.type != 406 && table) {
            table->push_back(m);
        }
        if (m.type == 406) {
            if (m.Int(0) == 1) {
                seat = wantedSeat;
                gameId = id;
                return true;
            }
            return false;
        }
    }
    return false;
}

bool TestClient::Start() {
    return Send(305) && Send(2000, {"0"});
}

bool TestClient::Say(const std::string& text) {
    return Send(502, {"0", text});
}

bool TestClient::Leave() {
    return Send(850);
}

// Each round sends the acknowledgements that are due, then waits for a message no longer than the
// next thing to do allows. Counters of received messages rise even when shouldAnswer leaves the
// message unanswered.
PlayReport TestClient::Play(const BotOptions& options) {
    PlayReport report;
    // A card of our own choosing that the rules may refuse: the proposal to
    // fall back on when no move follows the click in time.
    int fallbackCard = -1;
    int64_t fallbackAt = 0;
    // A multiset, because two moves may fall due in the same millisecond and each needs its own
    // 503. The earliest comes first, so a short move can be acknowledged before a longer one that
    // started earlier.
    std::multiset<int64_t> dueAcks; // when each pending 503 is to go out
    for (;;) {
        while (!dueAcks.empty() && *dueAcks.begin() <= NowMs()) {
            dueAcks.erase(dueAcks.begin());
            Send(503);
            ++report.acks;
        }
        int wait = options.stuckMs;
        if (!dueAcks.empty()) {
            wait = RemainingMs(*dueAcks.begin());
        }
        if (fallbackCard >= 0) {
            wait = std::min(wait, RemainingMs(fallbackAt));
        }
        WireMessage m;
        if (!Receive(m, wait)) {
            if (!IsOpen()) {
                report.closed = true;
                return report;
            }
            if (fallbackCard >= 0 && NowMs() >= fallbackAt) {
                // Our own choice moved nothing: the rules refused it. Play the
                // proposed card instead.
                Send(500, {"2", std::to_string(ContainerOf(fallbackCard)), std::to_string(fallbackCard)});
                ++report.clicks;
                fallbackCard = -1;
                continue;
            }
            // The wait was cut short for an acknowledgement, so silence here does not mean a stuck
            // game.
            if (!dueAcks.empty()) {
                continue;
            }
            report.stuck = true;
            return report;
        }
        // Any card move counts as a sign that our own click was accepted, so the fallback is
        // dropped.
        if (m.type == 501) {
            fallbackCard = -1;
        }
        // Tracked before the hooks run, so that they see the table with this message applied.
        Track(m);
        if (options.onMessage && !options.onMessage(m)) {
            return report;
        }
        // Asked for every message that passes onMessage, whatever its type, so a hook should check
        // the type itself.
        bool answer = !options.shouldAnswer || options.shouldAnswer(m);
        switch (m.type) {
        case 501:
            ++report.moves;
            if (!answer) {
                break;
            }
            if (options.ackAtOnce) {
                Send(503);
                ++report.acks;
            } else {
                // Parameter 3 is the duration in milliseconds: 800 with a scale of 0.5 is
                // acknowledged 400 ms from now.
                dueAcks.insert(NowMs() + static_cast<int64_t>(m.Int(3) * options.durationScale));
            }
            break;
        case 502:
            report.chats.push_back(m);
            break;
        case 506: {
            ++report.proposals;
            if (!answer) {
                break;
            }
            int card = m.Int(0);
            if (options.pickOwnCard) {
                // The highest card id we hold, which is rarely the proposal.
                for (int id = static_cast<int>(cardContainer.size()) - 1; id >= 0; --id) {
                    if (cardContainer[static_cast<size_t>(id)] == handContainer) {
                        card = id;
                        break;
                    }
                }
                // With cards 3 and 40 in hand and 3 proposed, 40 is clicked and 3 is kept as the
                // fallback. When no held card is found, the proposal itself is clicked and no
                // fallback is needed.
                if (card != m.Int(0)) {
                    fallbackCard = m.Int(0);
                    fallbackAt = NowMs() + kRefusedClickMs;
                }
            }
            Send(500, {"2", std::to_string(ContainerOf(card)), std::to_string(card)});
            ++report.clicks;
            break;
        }
        case 5004:
            ++report.dialogs;
            if (!answer) {
                break;
            }
            Send(5005, {std::to_string(options.dialogAnswer)});
            break;
        case 5006:
            ++report.scores;
            break;
        case 9003:
            report.ended = true;
            // Moves still animating are acknowledged before leaving.
            for (size_t i = 0; i < dueAcks.size(); ++i) {
                Send(503);
                ++report.acks;
            }
            if (options.leaveAtEnd) {
                Leave();
                // Reads what the server still sends and gives it up to two seconds to close first.
                WaitClosed(2000);
                Close();
            }
            return report;
        default:
            break;
        }
    }
}
