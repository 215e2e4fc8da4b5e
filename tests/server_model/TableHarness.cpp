/*
 * Runs a real game inside the test process and gives tests both ends of it. Creating a table
 * enters the shared script folder, builds the game with a fixed random seed and runs its Init
 * program. Join hands the game one end of a socket pair, and Take later drains the other. Call
 * passes arguments and the result through the game's rule action record.
 */
#include "TableHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr int kMarker = 99999;

} // namespace

void EnterFixtureFolder() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    fs::path folder = fs::temp_directory_path() / ("server_model_" + std::to_string(std::random_device()()));
    fs::create_directories(folder / "games" / "t");
    for (const auto& entry : fs::directory_iterator(MELVORN_FIXTURE_DIR))
        fs::copy_file(entry.path(), folder / "games" / "t" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    fs::current_path(folder);
    // The folder goes when the process ends.
    static struct Remover {
        fs::path path;
        ~Remover() {
            // The error_code overload reports failure without throwing, which matters in a
            // destructor run at process exit.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remover{folder};
}

Table::Table(const char* script) {
    EnterFixtureFolder();
    game.reset(new Game(script, "t"));
    game->SeedRandom(1);
    game->RunInit();
}

Table::~Table() {
    // Join handed the server ends to the game, so it is destroyed while they are still open.
    game.reset();
    for (Connection& c : connections) {
        PlatformCloseSocket(c.serverSide);
        PlatformCloseSocket(c.clientSide);
    }
}

int Table::Join(int seat) {
    PlatformSocket pair[2];
    if (PlatformSocketPair(pair) != 0) {
        ADD_FAILURE() << "no socket pair";
        return 1;
    }
    // Recorded before the game answers, so the destructor closes both ends even when the seat is
    // refused.
    connections.push_back({seat, pair[0], pair[1]});
    return game->Join(seat, pair[0], "Invite");
}

std::vector<Received> Table::Take(int seat) {
    std::vector<Received> got;
    for (Connection& c : connections) {
        if (c.seat != seat) continue;
        // A marker written after everything the game sent tells where to stop.
        CNetMessage marker;
        marker.SetType(kMarker);
        SendNetMessage(c.serverSide, &marker);
        for (;;) {
            std::unique_ptr<CNetMessage> m(ReceiveNetMessage(c.clientSide));
            if (!m || m->GetType() == kMarker || m->GetType() == 850) break;
            Received r{m->GetType(), {}};
            for (int i = 0; i < m->GetParamCount(); i++)
                r.params.push_back(m->GetParam(i));
            got.push_back(r);
        }
    }
    return got;
}

int Table::Call(int op, std::vector<int> args) {
    RuleAction* rule = game->GetRuleAction();
    int* slots[] = {&rule->atout,       &rule->contrat,    &rule->mainHasPlay, &rule->firstPlayer,
                    &rule->startPlayer, &rule->mainPlayer, &rule->bestPlayer};
    // Arguments fill the slots in order and the rest become 0, so nothing lingers from an earlier
    // call: six arguments leave bestPlayer at 0.
    for (size_t i = 0; i < 7; i++)
        *slots[i] = i < args.size() ? args[i] : 0;
    rule->variable1 = op;
    // Preset so that a program that never writes a result returns -12345, not the previous call's
    // value.
    rule->variable5 = -12345;
    game->Play();
    return rule->variable5;
}

std::vector<int> Table::Ids(int container) const {
    std::vector<int> ids;
    Container* c = game->GetContainer(container);
    // A null container yields an empty list.
    for (int i = 0; c && i < c->GetNbCard(); i++)
        ids.push_back(c->GetCard(i)->GetId());
    return ids;
}

std::string Joined(const Received& message) {
    std::string text;
    for (size_t i = 0; i < message.params.size(); i++)
        text += (i ? "," : "") + message.params[i];
    return text;
}
