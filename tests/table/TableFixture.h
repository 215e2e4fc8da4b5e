#pragma once
// The client's table on the recording back end: SDL's dummy drivers, the
// client renderer at 800 x 600, the table with its textures as the client
// makes them at start-up, a tick count the test drives, and a queue whose
// dispatcher only records what reaches it (the table rows are run by hand
// with CEventManager::ExecuteEvent).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Move.h"
#include "app/Player.h"
#include "app/Ticks.h"
#include "d3d8/D3D8Layer.h"
#include "engine/TextureManager.h"

namespace table_test {

inline uint32_t now = 100000;
inline uint32_t FakeTicks() {
    return now;
}
inline std::vector<CNetMessage*> posted;
inline int Record(CNetMessage* message) {
    CNetMessage* copy = new CNetMessage;
    copy->SetType(message->GetType());
    for (int i = 0; message->GetParam(i); ++i)
        copy->AddParam(message->GetParam(i));
    posted.push_back(copy);
    return 0;
}

// A message from text parameters.
inline CNetMessage* Msg(int type, std::initializer_list<std::string> params) {
    CNetMessage* m = new CNetMessage;
    m->SetType(type);
    for (const std::string& p : params)
        m->AddParam(p.c_str());
    return m;
}

class Table : public testing::Test {
  protected:
    void SetUp() override {
        // A folder of its own, with the game's data, for what the table writes.
        char pattern[] = "/tmp/melvorn-table-XXXXXX";
        folder = mkdtemp(pattern);
        char here[4096];
        oldFolder = getcwd(here, sizeof here) ? here : "/";
        ASSERT_EQ(symlink((std::string(MELVORN_RUN_DIR) + "/data").c_str(), (folder + "/data").c_str()), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!window) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            D3D8UseRecordingBackEnd();
        }
        SetClientTickSource(FakeTicks);
        renderer = new CClientRenderer;
        ASSERT_EQ(renderer->InitVideo(800, 600, false), 1);
        SetUpVector(0.0f, 1.0f, 0.0f);
        SetCardDimensions(55, 85);
        game = new CGame(renderer);
        game->backCard = "BackCard.png";
        game->LoadTextures();
        g_PlayerRenderer = renderer;
        InitPlayerTextures("fr");
        InitTexturesCards(renderer);
        g_ContainerRenderer = renderer;
        InitContainerTextures();
        CMoveManager::Init();
        CEventManager::Init(nullptr, Record);
        // Both step clocks count whole steps from 0: on a multiple of 10 they
        // catch up with the test's clock exactly.
        now = (now / 10 + 2) * 10;
        CMoveManager::Update();
        CEventManager::Update();
        game->active = 1;
        g_NbPlayer = 4;
        g_ActivePlayer = 0;
    }
    void TearDown() override {
        game->EndGame();
        for (CNetMessage* m : posted)
            delete m;
        posted.clear();
        CMoveManager::Release();
        CEventManager::Release();
        FreePlayerTextures();
        FreeContainerTextures();
        ReleaseShowCardMesh();
        delete game;
        renderer->ReleaseVideo();
        delete renderer;
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        SetClientTickSource(nullptr);
        D3D8ResetProfile();
        SDL_Quit();
        if (chdir(oldFolder.c_str()) == 0) std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Runs a table row; its result (0 consumed, 1 kept).
    int Run(CNetMessage* m) {
        int result = CEventManager::ExecuteEvent(m);
        delete m;
        return result;
    }
    // Lets every move end, and the events they post reach `posted`.
    void Settle() {
        for (int i = 0; i < 100 && CMoveManager::GetNbMove() > 0; ++i) {
            now += 1000;
            CMoveManager::Update();
        }
        now += 10000;
        CEventManager::Update();
    }
    // The codes (and first parameter) posted since the last call.
    std::vector<std::string> TakePosted() {
        std::vector<std::string> out;
        for (CNetMessage* m : posted) {
            out.push_back(std::to_string(m->GetType()) + (m->GetParam(0) ? std::string(":") + m->GetParam(0) : ""));
            delete m;
        }
        posted.clear();
        return out;
    }
    // The width of a texture's first level; 0 when there is none.
    int TextureWidth(int number) {
        CTexture* t = renderer->textureManager->Get(number);
        if (!t || !t->GetD3DTexture()) return 0;
        D3DSURFACE_DESC desc;
        t->GetD3DTexture()->GetLevelDesc(0, &desc);
        return int(desc.Width);
    }
    CClientRenderer* renderer = nullptr;
    CGame* game = nullptr;
    std::string folder, oldFolder;
    // Drawn through OpenGL in the display's window instead of recorded.
    bool window = false;
};

inline CCard* CardAt(CGame* game, int container, int index) {
    CContainer* c = game->GetContainer(container);
    return c ? c->GetCardAt(index) : nullptr;
}

} // namespace table_test
