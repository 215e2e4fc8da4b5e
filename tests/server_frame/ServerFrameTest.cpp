// The server object in this process: its list of scripts and the handling of
// QUIT and EXIT by the connection's dispatcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/NetMessage.h"
#include "os/Path.h"
#include "server/game/Dispatcher.h"
#include "server/game/Server.h"

namespace {

void WriteFile(const std::string& name, const std::string& text) {
    FILE* f = PlatformOpen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A runtime folder of the test's own, the current directory while it lives.
class RunFolder {
  public:
    RunFolder() {
        char pattern[] = "/tmp/melvorn-frame-XXXXXX";
        path = mkdtemp(pattern);
        char here[4096];
        previous = getcwd(here, sizeof here);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~RunFolder() {
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path, previous;
};

} // namespace

TEST(ServerFrame, ScriptListKeepsNamesWhoseScriptExists) {
    RunFolder folder;
    mkdir("games", 0777);
    mkdir("games/fr", 0777);
    for (const char* name : {"belote", "tarot a 3", "coinche", "last"}) {
        WriteFile(std::string("games/fr/") + name + ".pl", "");
    }
    // CR LF and LF line ends, a blank line, blanks inside a name, a name
    // without a script, and a last line without a line end.
    WriteFile("server_listscripts_fr.txt", "belote\r\n\r\n\ntarot a 3\nmissing\ncoinche\r\nlast");
    Server server;
    EXPECT_EQ(server.scriptNames, (std::vector<std::string>{"belote", "tarot a 3", "coinche", "last"}));
    EXPECT_STREQ(server.lang, "fr");
    EXPECT_EQ(server.port, 2004);
}

TEST(ServerFrame, LanguageComesFromGameIni) {
    RunFolder folder;
    WriteFile("game.ini", "[Game]\nLang=en\n");
    WriteFile("server_listscripts_en.txt", "none\n");
    Server server;
    EXPECT_STREQ(server.lang, "en");
    EXPECT_TRUE(server.scriptNames.empty());
}

TEST(ServerFrame, MissingListFileEndsTheProcess) {
    RunFolder folder;
    EXPECT_EXIT({ Server server; }, ::testing::ExitedWithCode(1), "");
}

TEST(ServerFrame, QuitAndExitOnOneConnection) {
    RunFolder folder;
    WriteFile("server_listscripts_fr.txt", "");
    Server server;
    server.listenAddress.address = 0x0A000001; // 10.0.0.1, this server's address here
    struct Case {
        int code;
        uint32_t peer;
        int stop;      // the server's stop flag afterwards
        int end;       // the connection ends
        bool answered; // 800 with 0 came back on the socket
    } cases[] = {
        {800, 0x7F000001, 1, 1, true},  // loopback
        {800, 0x7F0000FE, 1, 1, true},  // loopback too
        {800, 0x0A000001, 1, 1, true},  // the listening address
        {800, 0x0A000002, 0, 1, false}, // another machine: just let go
        {850, 0x7F000001, 0, 1, false}, {12345, 0x7F000001, 0, 0, false},
    };
    for (const Case& c : cases) {
        PlatformSocket pair[2];
        ASSERT_EQ(PlatformSocketPair(pair), 0);
        server.stop = 0;
        ConnectionInfo info;
        info.socket = pair[0];
        Connection connection;
        connection.server = &server;
        connection.socket = pair[0];
        connection.peer.address = c.peer;
        connection.info = &info;
        CNetMessage reply, message;
        connection.reply = &reply;
        message.SetType(c.code);
        Dispatch(connection, &message);
        EXPECT_EQ(server.stop, c.stop) << c.code << " from " << std::hex << c.peer;
        EXPECT_EQ(connection.end, c.end) << c.code;
        EXPECT_EQ(connection.game, nullptr);
        PlatformCloseSocket(pair[0]);
        CNetMessage* back = ReceiveNetMessage(pair[1]);
        if (c.answered) {
            EXPECT_EQ(back->GetType(), 800);
            ASSERT_EQ(back->GetParamCount(), 1);
            EXPECT_STREQ(back->GetParam(0), "0");
        } else {
            EXPECT_EQ(back->GetType(), 850) << "nothing was sent";
        }
        delete back;
        PlatformCloseSocket(pair[1]);
    }
}
