// The message type and its frame over a real socket pair. Built twice: for
// the server (a failed read gives 850) and for the client (null).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/NetMessage.h"

// The two builds' cases carry different names in one CTest run.
#ifdef MELVORN_CLIENT_BUILD
#define FRAME_SUITE ClientNetMessageFrame
#define MESSAGE_SUITE ClientNetMessage
#else
// TEST hands its arguments on to a further macro before pasting them, so this name is expanded
// first and the suite gets the build's own name.
#define FRAME_SUITE ServerNetMessageFrame
#define MESSAGE_SUITE ServerNetMessage
#endif

namespace {

// Holds the message class and its wire frame to exact bytes and exact parse results. Frame and
// Header build raw bytes by hand, so reading is checked apart from SendNetMessage, while
// ReadAvailable checks sending apart from ReceiveNetMessage. Small exchanges use both ends of a
// pair from one thread and rely on the socket to buffer what was written; the tests with several
// senders read while the other threads write. A message that comes back from a read belongs to the
// test, which deletes it. What a failed read returns depends on the build, and ExpectFailedRead
// holds both answers.
struct SocketPair {
    PlatformSocket a = kInvalidSocket, b = kInvalidSocket;
    SocketPair() {
        PlatformSocket pair[2];
        // EXPECT and not ASSERT, because a fatal assertion contains a return statement that a
        // constructor cannot compile.
        EXPECT_EQ(PlatformSocketPair(pair), 0);
        a = pair[0];
        b = pair[1];
    }
    ~SocketPair() {
        PlatformCloseSocket(a);
        PlatformCloseSocket(b);
    }
    // Ends the stream, so the other end gets the bytes already written and then end of stream. The
    // handle is reset so that the destructor does not close the same descriptor a second time.
    void CloseWriter() {
        PlatformCloseSocket(a);
        a = kInvalidSocket;
    }
};

// A real TCP connection over the loopback address, on a port of the system's choosing.
struct TcpPair {
    PlatformSocket a = kInvalidSocket, b = kInvalidSocket;
    TcpPair() {
        PlatformSocket listener = PlatformTcpSocket();
        PlatformSocketAddress at;
        at.address = 0x7F000001;
        at.port = 0;
        EXPECT_EQ(PlatformBind(listener, at), 0);
        EXPECT_EQ(PlatformListen(listener, 1), 0);
        // Writes the port that the system picked back into at, which the connect below needs.
        EXPECT_EQ(PlatformSocketName(listener, &at), 0);
        a = PlatformTcpSocket();
        // Connecting before accepting works in one thread because the system completes the
        // handshake for a listening socket and queues the connection until it is accepted.
        EXPECT_EQ(PlatformConnect(a, at), 0);
        b = PlatformAccept(listener, nullptr);
        EXPECT_NE(b, kInvalidSocket);
        // The accepted connection is a socket of its own and stays open without the listener.
        PlatformCloseSocket(listener);
    }
    ~TcpPair() {
        PlatformCloseSocket(a);
        PlatformCloseSocket(b);
    }
};

// Builds a frame independently of the sender: four length bytes, lowest first, then the text and a
// NUL. The length counts the NUL, so "305|0" with its 5 characters gives 06 00 00 00.
std::string Frame(const std::string& text) {
    uint32_t n = static_cast<uint32_t>(text.size() + 1);
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    // Appends by the string's size, so a NUL inside the text goes into the frame too.
    bytes += text;
    bytes.push_back('\0');
    return bytes;
}

// Takes a signed length so that a test can claim sizes no real frame has. The cast to unsigned
// makes the shifts well defined: -5 becomes FB FF FF FF.
std::string Header(int32_t length) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF));
    return bytes;
}

// A failed ASSERT returns from this helper only; the test that called it goes on.
void Write(PlatformSocket s, const std::string& bytes) {
    ASSERT_EQ(PlatformSendAll(s, bytes.data(), static_cast<int>(bytes.size())), 0);
}

std::string ReadAvailable(PlatformSocket s, int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    EXPECT_EQ(PlatformReceiveAll(s, &bytes[0], size), 0);
    return bytes;
}

// Copies the texts into strings, so the result can be compared as a whole and outlives the
// message.
std::vector<std::string> Params(const CNetMessage& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.GetParamCount(); ++i)
        out.push_back(m.GetParam(i));
    return out;
}

// Builds a message on the heap with the parameters in the given order; the caller deletes it.
CNetMessage* Make(int type, const std::vector<std::string>& params) {
    CNetMessage* m = new CNetMessage();
    m->SetType(type);
    for (const std::string& p : params)
        m->AddParam(p.c_str());
    return m;
}

// What a failed read must give in this build.
void ExpectFailedRead(CNetMessage* m) {
#ifdef MELVORN_CLIENT_BUILD
    EXPECT_EQ(m, nullptr);
#else
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetType(), 850);
    EXPECT_EQ(m->GetParamCount(), 0);
#endif
    // Deleting null does nothing, so this line serves both builds.
    delete m;
}

} // namespace

TEST(FRAME_SUITE, ExactBytesOnTheWire) {
    struct Case {
        int type;
        std::vector<std::string> params;
        std::string text;
    } cases[] = {
        {305, {}, "305|0"},
        {500, {"2", "3", "17"}, "500|3|2|3|17"},
        {502, {"0", "abc"}, "502|2|0|abc"},
        {-7, {""}, "-7|1|"},
    };
    for (const Case& c : cases) {
        SocketPair pair;
        CNetMessage* m = Make(c.type, c.params);
        ASSERT_EQ(SendNetMessage(pair.a, m), 0);
        delete m;
        // The length to read comes from the expected frame, so the count field in the text, such
        // as the 3 in "500|3|2|3|17", is compared along with the rest.
        std::string expected = Frame(c.text);
        EXPECT_EQ(ReadAvailable(pair.b, static_cast<int>(expected.size())), expected) << c.text;
    }
    // The first example byte for byte.
    const unsigned char bytes305[] = {0x06, 0, 0, 0, 0x33, 0x30, 0x35, 0x7C, 0x30, 0x00};
    // Checks Frame itself against bytes written out by hand, since the rows above trust it. The
    // size is passed because the bytes contain NULs, at which a plain C string would end.
    EXPECT_EQ(Frame("305|0"), std::string(reinterpret_cast<const char*>(bytes305), sizeof bytes305));
}

TEST(FRAME_SUITE, SentMessagesReadBackAsTheRulesSay) {
    std::string longText(2000, 'z');
    std::vector<std::string> many;
    // The numbers 0 to 299 have 790 digits; with 300 bars, "4321|300" and the NUL the frame is
    // 1099 bytes, inside the limit of 2048.
    for (int i = 0; i < 300; ++i)
        many.push_back(std::to_string(i));
    struct Case {
        std::vector<std::string> sent;
        std::vector<std::string> read;
    } cases[] = {
        {{}, {}},
        {{"2", "3", "17"}, {"2", "3", "17"}},
        {many, many},
        {{longText}, {longText}},
        // An empty parameter is no token: the ones behind it move up.
        {{"", "x"}, {"x", ""}},
        {{"", ""}, {"", ""}},
        // A "|" inside a parameter splits it; the count cuts the last one off.
        {{"a|b", "c"}, {"a", "b"}},
        {{"with blanks ", " 1.5"}, {"with blanks ", " 1.5"}},
    };
    // Sends and reads each row through one pair. {"a|b", "c"} travels as "4321|2|a|b|c", which is
    // three tokens, and the count of 2 keeps "a" and "b". {"", "x"} travels as "4321|2||x"; the
    // two bars act as one separator, so "x" comes first and the missing second parameter is filled
    // with "".
    for (const Case& c : cases) {
        SocketPair pair;
        CNetMessage* m = Make(4321, c.sent);
        ASSERT_EQ(SendNetMessage(pair.a, m), 0);
        delete m;
        CNetMessage* back = ReceiveNetMessage(pair.b);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetType(), 4321);
        EXPECT_EQ(Params(*back), c.read);
        delete back;
    }
}

TEST(FRAME_SUITE, ParsesRawFrames) {
    struct Case {
        std::string text;
        int type;
        std::vector<std::string> read;
    } cases[] = {
        {"502|3|abc", 502, {"abc", "", ""}},   // fewer tokens than the count
        {"502|1|a|b|c", 502, {"a"}},           // more tokens than the count
        {"||305||2||a|||b|", 305, {"a", "b"}}, // runs of bars are one separator
        {"12|0|ignored", 12, {}},
        {"12|-4|x", 12, {}},
        {"", 0, {}},
        {"abc|2|q", 0, {"q", ""}},
        {"9|2|a", 9, {"a", ""}},
        {"99999999999|0", INT_MAX, {}},
        {std::string("7|2|a\0|b", 8), 7, {"a", ""}}, // the text ends at its first NUL
    };
    for (const Case& c : cases) {
        SocketPair pair;
        // The row with a NUL inside is built with its size of 8, so its frame announces 9 bytes
        // although the parser must stop after "7|2|a".
        Write(pair.a, Frame(c.text));
        CNetMessage* m = ReceiveNetMessage(pair.b);
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->GetType(), c.type) << c.text;
        EXPECT_EQ(Params(*m), c.read) << c.text;
        delete m;
    }
}

TEST(FRAME_SUITE, CountIsHeldToWhatTheFrameCanCarry) {
    SocketPair pair;
    std::string text = "1|2000000000|a";
    Write(pair.a, Frame(text));
    CNetMessage* m = ReceiveNetMessage(pair.b);
    ASSERT_NE(m, nullptr);
    // The text has 14 characters, so the count of 2000000000 is cut to 15, the length of the
    // frame. A few bytes therefore cannot ask for billions of empty parameters.
    EXPECT_EQ(m->GetParamCount(), static_cast<int>(text.size() + 1));
    EXPECT_STREQ(m->GetParam(0), "a");
    delete m;
}

TEST(FRAME_SUITE, BadLengthsAndBrokenStreamsFailTheRead) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"zero length", Header(0)},
        {"negative length", Header(-5) + "abcd"},
        {"over the limit", Header(3000) + std::string(3000, 'a')},
        {"just over the limit", Header(2049) + std::string(2049, 'a')},
        {"truncated header", std::string("\x06\x00", 2)},
        {"truncated text", Header(10) + "305|"},
        {"nothing at all", ""},
    };
    // The writer is closed after the bytes are sent, so a read that wants more meets the end of
    // the stream instead of waiting. "truncated text" announces 10 bytes and delivers 4; "just
    // over the limit" delivers all of its 2049 bytes and must fail on the length alone.
    for (const Case& c : cases) {
        SocketPair pair;
        Write(pair.a, c.bytes);
        pair.CloseWriter();
        ExpectFailedRead(ReceiveNetMessage(pair.b));
    }
}

TEST(FRAME_SUITE, LongestFrameIsRead) {
    SocketPair pair;
    // The prefix "1|1|" has 4 characters; with 2043 more and the NUL the frame is exactly 2048
    // bytes, the largest length accepted.
    std::string text = "1|1|" + std::string(2043, 'q');
    ASSERT_EQ(text.size() + 1, 2048u);
    Write(pair.a, Frame(text));
    CNetMessage* m = ReceiveNetMessage(pair.b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->GetParam(0)), std::string(2043, 'q'));
    delete m;
}

TEST(FRAME_SUITE, SplitWritesAndTwoFramesInOneWrite) {
    SocketPair pair;
    std::string first = Frame("500|3|2|3|17");
    // Sends the first frame in 17 writes of one byte, 4 for the header and 13 for the text with
    // its NUL, so the reader has to gather both parts piece by piece. The next two frames share
    // one write, so a read has to stop at the end of its own frame.
    std::thread writer([&] {
        for (char byte : first)
            Write(pair.a, std::string(1, byte));
        Write(pair.a, Frame("1|1|x") + Frame("2|1|y"));
    });
    CNetMessage* m = ReceiveNetMessage(pair.b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetType(), 500);
    EXPECT_EQ(Params(*m), (std::vector<std::string>{"2", "3", "17"}));
    delete m;
    for (int type = 1; type <= 2; ++type) {
        m = ReceiveNetMessage(pair.b);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetType(), type);
        EXPECT_EQ(m->GetParamCount(), 1);
        delete m;
    }
    writer.join();
}

// Six threads send 150 messages each over one socket. The type names the sender, parameter 0
// counts its messages and parameter 1 is a long run of its own letter, so bytes of another sender
// inside a frame would show as a wrong letter, count or length.
TEST(FRAME_SUITE, ConcurrentSendersNeverInterleave) {
    SocketPair pair;
    const int kThreads = 6, kEach = 150;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t; the rest is
        // shared by reference and outlives the threads, which are joined below.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                CNetMessage m;
                m.SetType(t);
                m.AddParamInt(i);
                m.AddParam(std::string(1500, static_cast<char>('a' + t)).c_str());
                EXPECT_EQ(SendNetMessage(pair.a, &m), 0);
            }
        });
    }
    // Frames of different senders may arrive in any order, but those of one sender must arrive in
    // the order sent, so the next number is kept per sender.
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        CNetMessage* m = ReceiveNetMessage(pair.b);
        ASSERT_NE(m, nullptr);
        int t = m->GetType();
        ASSERT_TRUE(t >= 0 && t < kThreads);
        ASSERT_EQ(m->GetParamCount(), 2);
        EXPECT_EQ(m->GetParamInt(0), next[t]++);
        EXPECT_EQ(std::string(m->GetParam(1)), std::string(1500, static_cast<char>('a' + t)));
        delete m;
    }
    // Joined only after all 900 messages are read. Joining earlier could wait forever on a sender
    // that is blocked because the socket's buffer is full.
    for (std::thread& s : senders)
        s.join();
}

TEST(FRAME_SUITE, TooLongToSendIsRefusedWhole) {
    SocketPair pair;
    // "1|1|" with 2050 characters and the NUL makes 2055 bytes, 7 over the limit.
    CNetMessage* big = Make(1, {std::string(2050, 'x')});
    EXPECT_EQ(SendNetMessage(pair.a, big), -1);
    delete big;
    // Exactly at the limit still goes (2047 characters and the NUL).
    CNetMessage* fits = Make(1, {std::string(2043, 'y')});
    EXPECT_EQ(SendNetMessage(pair.a, fits), 0);
    delete fits;
    // The first message to arrive is the one that fits, which shows that the refused one put no
    // byte on the stream, not even its header.
    CNetMessage* m = ReceiveNetMessage(pair.b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->GetParam(0)), std::string(2043, 'y'));
    delete m;
}

TEST(FRAME_SUITE, SendingToAClosedPeerFailsWithoutASignal) {
    SocketPair pair;
    PlatformCloseSocket(pair.b);
    // Keeps the destructor from closing the same descriptor again.
    pair.b = kInvalidSocket;
    CNetMessage m;
    m.SetType(305);
    // A SIGPIPE would end this test process here.
    EXPECT_EQ(SendNetMessage(pair.a, &m), -1);
}

// Runs the check for mixed frames over TCP with a reader that starts late: 1200 messages carry
// over 2 MB of filler, so a sender has to continue a partly written frame without another sender
// getting in between.
TEST(FRAME_SUITE, OverTcpWhileTheReaderLagsBehind) {
    TcpPair pair;
    const int kThreads = 4, kEach = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                CNetMessage m;
                m.SetType(t);
                m.AddParamInt(i);
                m.AddParam(std::string(1900, static_cast<char>('a' + t)).c_str());
                EXPECT_EQ(SendNetMessage(pair.a, &m), 0);
            }
        });
    }
    // Let the socket buffers fill, so that sends are cut into partial writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        CNetMessage* m = ReceiveNetMessage(pair.b);
        ASSERT_NE(m, nullptr);
        int t = m->GetType();
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(m->GetParamInt(0), next[t]++);
        EXPECT_EQ(std::string(m->GetParam(1)), std::string(1900, static_cast<char>('a' + t)));
        delete m;
    }
    for (std::thread& s : senders)
        s.join();
    // With all frames read, closing the sending end leaves the reader at a frame boundary, where
    // the end of the stream must also count as a failed read.
    PlatformCloseSocket(pair.a);
    pair.a = kInvalidSocket;
    ExpectFailedRead(ReceiveNetMessage(pair.b));
}

TEST(MESSAGE_SUITE, Accessors) {
    CNetMessage m;
    m.SetType(502);
    EXPECT_EQ(m.AddParam("42"), 0);
    // A null text is stored as an empty parameter, so it still counts and the later ones keep
    // their index.
    EXPECT_EQ(m.AddParam(nullptr), 0);
    EXPECT_EQ(m.AddParamInt(INT_MIN), 0);
    EXPECT_EQ(m.AddParam(" -3.25xyz"), 0);
    EXPECT_EQ(m.AddParam("99999999999"), 0);
    ASSERT_EQ(m.GetParamCount(), 5);
    EXPECT_STREQ(m.GetParam(1), "");
    EXPECT_STREQ(m.GetParam(2), "-2147483648");
    EXPECT_EQ(m.GetParamInt(0), 42);
    EXPECT_EQ(m.GetParamInt(2), INT_MIN);
    // Parameter 3 is " -3.25xyz": the leading blank is skipped and reading stops at the first
    // character that does not fit, which gives -3 as an integer and -3.25 as a float.
    EXPECT_EQ(m.GetParamInt(3), -3);
    // 99999999999 does not fit an int and is held at INT_MAX.
    EXPECT_EQ(m.GetParamInt(4), INT_MAX);
    EXPECT_FLOAT_EQ(m.GetParamFloat(3), -3.25f);
    // The indexes just outside 0..4: they give null for the text and 0 for the numbers.
    for (int outside : {-1, 5}) {
        EXPECT_EQ(m.GetParam(outside), nullptr);
        EXPECT_EQ(m.GetParamInt(outside), 0);
        EXPECT_EQ(m.GetParamFloat(outside), 0.0f);
    }
    // The stored texts stay where they are while more are added.
    const char* first = m.GetParam(0);
    for (int i = 0; i < 100; ++i)
        m.AddParamInt(i);
    // Compares addresses, not texts. A caller may hold the pointer while 100 more parameters are
    // added, so the storage must not relocate short texts when it grows.
    EXPECT_EQ(m.GetParam(0), first);
    EXPECT_STREQ(first, "42");
    // Clear drops the parameters but keeps the type, so a message can be filled again without
    // SetType.
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(m.GetType(), 502);
    EXPECT_EQ(m.GetParamCount(), 0);
}

#ifdef MELVORN_CLIENT_BUILD
TEST(NetMessageClient, ConstructorWithParameterList) {
    CNetMessage m(300, 3, "belote", static_cast<const char*>(nullptr), "Anne");
    EXPECT_EQ(m.GetType(), 300);
    ASSERT_EQ(m.GetParamCount(), 3);
    EXPECT_STREQ(m.GetParam(0), "belote");
    EXPECT_STREQ(m.GetParam(1), "");
    EXPECT_STREQ(m.GetParam(2), "Anne");
    // A negative count is taken as no parameters.
    CNetMessage none(305, -1);
    EXPECT_EQ(none.GetParamCount(), 0);
}

TEST(NetMessageClient, Describe) {
    CNetMessage plain(305, 0);
    EXPECT_STREQ(plain.Describe(), "Type: 305\n");
    CNetMessage two(502, 2, "0", "abc");
    EXPECT_STREQ(two.Describe(), "Type: 502 Parameters: 0 abc\n");
    CNetMessage big(1, 2, std::string(1500, 'a').c_str(), std::string(1500, 'b').c_str());
    // The two texts alone have 3000 characters; the description is cut to 2047.
    EXPECT_EQ(std::strlen(big.Describe()), 2047u);
}
#endif
