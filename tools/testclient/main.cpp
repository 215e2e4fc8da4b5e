// testclient: plays whole games against a running game server, the way the
// game client would, and prints what happened.
//
//   testclient [--host ADDRESS] [--port N] [--script NAME] [--name PLAYER]
//              [--games N] [--clients N] [--wait] [--pick] [--answer N]
//
// --wait acknowledges each card move after its duration instead of at once;
// --pick plays cards of its own choosing instead of the proposed ones.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/testclient/WireClient.h"

namespace {

struct Settings {
    std::string host = LocalServerHost();
    int port = 2004;
    std::string script;
    std::string name = "Testeur";
    int games = 1;
    int clients = 1;
    BotOptions bot;
};

void Usage() {
    std::fprintf(stderr, "usage: testclient [--host ADDRESS] [--port N] [--script NAME] [--name PLAYER]\n"
                         "                  [--games N] [--clients N] [--wait] [--pick] [--answer N]\n");
}

bool ParseArguments(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--host" && hasValue) {
            s.host = argv[++i];
        } else if (a == "--port" && hasValue) {
            s.port = std::atoi(argv[++i]);
        } else if (a == "--script" && hasValue) {
            s.script = argv[++i];
        } else if (a == "--name" && hasValue) {
            s.name = argv[++i];
        } else if (a == "--games" && hasValue) {
            s.games = std::atoi(argv[++i]);
        } else if (a == "--clients" && hasValue) {
            s.clients = std::atoi(argv[++i]);
        } else if (a == "--answer" && hasValue) {
            s.bot.dialogAnswer = std::atoi(argv[++i]);
        } else if (a == "--wait") {
            s.bot.ackAtOnce = false;
        } else if (a == "--pick") {
            s.bot.pickOwnCard = true;
        } else {
            return false;
        }
    }
    return s.games > 0 && s.clients > 0;
}

// One client: its games one after the other on one connection each.
int RunClient(const Settings& s, int index) {
    int finished = 0;
    for (int g = 0; g < s.games; ++g) {
        TestClient client;
        if (!client.Connect(s.host, s.port, 5000)) {
            std::fprintf(stderr, "client %d: cannot connect to %s:%d\n", index, s.host.c_str(), s.port);
            return finished;
        }
        std::string script = s.script;
        if (script.empty()) {
            std::vector<std::string> names = client.ListScripts();
            if (names.empty()) {
                std::fprintf(stderr, "client %d: the server offers no script\n", index);
                return finished;
            }
            script = names.front();
        }
        std::string id = client.CreateGame(script, s.name);
        if (id.empty()) {
            std::fprintf(stderr, "client %d: the server refused to create \"%s\"\n", index, script.c_str());
            return finished;
        }
        client.Start();
        PlayReport r = client.Play(s.bot);
        std::printf(
            "client %d game %s: %s, %d moves, %d acks, %d dialogs, %d scores, %d proposals, %d clicks\n",
            index, id.c_str(), r.ended ? "ended" : (r.stuck ? "stuck" : "connection closed"), r.moves, r.acks,
            r.dialogs, r.scores, r.proposals, r.clicks);
        if (r.ended) {
            ++finished;
        }
    }
    return finished;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!ParseArguments(argc, argv, s)) {
        Usage();
        return 2;
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < s.clients; ++i) {
        threads.emplace_back([&s, &finished, i] { finished += RunClient(s, i); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    int wanted = s.games * s.clients;
    std::printf("%d of %d games played to the end\n", finished.load(), wanted);
    return finished.load() == wanted ? 0 : 1;
}
