#pragma once
// The client's table: the containers and cards of the current game, the
// table scene and the texts the server places on the screen. It carries out
// the server's table messages, answers the mouse's picks, draws the whole
// table once a frame and tears a game down.
#include <list>
#include <string>
#include <vector>

#include "app/TrueTypeFont.h"

class CClientRenderer;
class CContainer;
class CObject;
class CPlayer;
class CCard;

struct TextItem {
    int id;
    int renderedId;
    int x, y;
    char text[256];
};

class CGame {
  public:
    explicit CGame(CClientRenderer* renderer);
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    void LoadTextures();
    void CreateContainer(int kind, int player, int x, int y, int z, int ax, int ay, int az, int visible);
    // 0, or -1 when no container has that number.
    int CreateCard(int container, int number, int group, int value, const char* file, const char* set, int visible);
    // 0, or -1 (nothing changes) when no container holds the card or the
    // destination is no container.
    int MoveCard(int number, int container, int position, int duration, int visible, int group);
    void ProposeCard(int number);
    void FlipSelectedCard(int container, int number);
    void CreateText(int id, int x, int y, const char* text);
    void SetText(int id, const char* text);
    void ClearTexts();
    // The table takes ownership.
    void AddObject(CObject* object);
    // The card or container under the mouse pixel, or -1.
    int PickCard(int x, int y);
    int PickContainer(int x, int y);
    void SetPointer(int x, int y);
    CClientRenderer* GetRenderer() { return renderer; }
    // The container at that number, or null.
    CContainer* GetContainer(int number) const;
    int GetNbContainer() const { return int(containers.size()); }
    CPlayer* GetSeat() const { return seat; }
    const std::vector<CObject*>& Objects() const { return objects; }
    const std::list<TextItem>& Texts() const { return texts; }
    void RescaleTexts();
    void Render();
    void EndGame();

    void SetSpeedCard(int ms);
    void SetShowBestMove(int flag);
    int GetSpeedCard() const { return speedCard; }
    int GetShowBestMove() const { return showBestMove; }

    std::string backCard;
    int active = 0;
    // The id the server gave the running game.
    std::string gameId;
    int contract = 1000;

    // The table of the running client; null when none exists.
    static CGame* Current();

  private:
    void InitTextFont();
    void FreeObjects();
    TextItem* FindText(int id);
    void PrepareTexts();
    void DrawTexts();
    void DeleteContainers();

    std::vector<CContainer*> containers;
    std::vector<CObject*> objects;
    CPlayer* seat = nullptr;
    CClientRenderer* renderer;
    int showBestMove = 0;
    int speedCard = 800;
    std::list<TextItem> texts;
    int textsDirty = 1;
    CTrueTypeFont textFont;
};
