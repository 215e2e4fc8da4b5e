// The card faces the real server names: a Belote game on the server program,
// seated through the headless client; for every INIT_CARD the face path the
// client builds, in both languages, is a picture the client can read, and so
// is the back in both of the names the client tries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/StartToken.h"
#include "os/Path.h"
#include "tests/assets/Peers.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace {

std::string InRun(const std::string& clientName) {
    return PlatformPath((std::string(MELVORN_RUN_DIR) + "/" + clientName).c_str());
}

bool IsOpaqueTexture(const std::string& path, std::string& why) {
    PeerPicture p = ReadWithLibpng(path);
    if (!p.error.empty())
        why = p.error;
    else if (p.width != p.height || !IsPowerOfTwo(p.width) || p.width > 256)
        why = "not a square power of two";
    else if (p.colourType != 2 || p.bitDepth != 8)
        why = "not 8-bit RGB";
    return why.empty();
}

TEST(CardFaces, EveryCardTheServerDealsHasItsFaceInBothLanguages) {
    ServerProcess server({{"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
                         {"belote"});
    ASSERT_TRUE(server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN));
    std::vector<WireMessage> cards;
    {
        TestClient client;
        ASSERT_TRUE(client.Connect(server.Host(), 2004, 5000));
        ASSERT_FALSE(client.CreateGame("belote", "Sud").empty());
        ASSERT_TRUE(client.Start());
        BotOptions options;
        // The table comes before the first move: stop there.
        options.onMessage = [&](const WireMessage& m) {
            if (m.type == 422) cards.push_back(m);
            return m.type != 501;
        };
        client.Play(options);
        client.Leave();
    }
    EXPECT_EQ(0, server.Quit());

    ASSERT_EQ(32u, cards.size());
    std::set<std::string> faces;
    for (const WireMessage& m : cards) {
        std::string file = m.Text(4), set = m.Text(5);
        EXPECT_EQ("classic", set);
        faces.insert(file);
        for (const char* language : {"francais", "anglais"}) {
            // "data\cards\%s\%s\" with the set and the language's folder, then the name.
            std::string path = "data\\cards\\" + set + "\\" + language + "\\" + file;
            std::string why;
            EXPECT_TRUE(IsOpaqueTexture(InRun(path), why)) << path << ": " << why;
        }
    }
    EXPECT_EQ(32u, faces.size());
    for (const std::string& back :
         {std::string("data/cards/back/BackCard.png"), std::string("data\\") + "cards/back/BackCard.png"}) {
        std::string why;
        EXPECT_TRUE(IsOpaqueTexture(InRun(back), why)) << back << ": " << why;
    }
}

} // namespace
