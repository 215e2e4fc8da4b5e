#pragma once
// The playing cards of the current game: each a thin slab with curved
// corners, its face picture on top, the shared back below and the shared rim
// texture around, built from the card size in force when it is made. The
// card list owns every card; containers only point at them.
#include <vector>

#include "app/SceneObject.h"

class CCard : public CObjectSimple {
  public:
    // Registers the card in the card list.
    CCard(CClientRenderer* renderer, int number, int group, int value, float x, float y, float z, float w, float qx,
          float qy, float qz, const char* file, const char* set, int containerIndex, int faceUp);
    ~CCard() override;

    int GetNumber() const { return number; }
    int IsVisible() const { return visible; }
    void SetVisible(int faceUp) { visible = faceUp; }
    int IsMoving() const { return moving; }
    void SetMoving(int on) { moving = on; }
    int GetContainerIndex() const { return containerIndex; }
    void SetContainerIndex(int index) { containerIndex = index; }
    int GetGroup() const { return group; }
    int GetValue() const { return value; }
    int GetFrontTexture() const { return frontTexture; }

    void BuildMesh();
    void SetFrontTexture(int texture);
    void SetBackTexture(int texture);
    void SetEdgeTexture(int texture);
    // Draws the card at its place, lifted when hovered or selected; kind is
    // the holding container's.
    void Draw(int kind, float alpha);
    void DrawBestMoveMarker();
    // Where Draw puts the card: its place, or lifted off it.
    CVector3 DrawnPosition(int kind) const;

    int selected = 0;

  private:
    int moving = 0;
    int number;
    int frontTexture = -1;
    int visible;
    int containerIndex;
    int group;
    int value;
};

extern std::vector<CCard*> g_ListCards;
extern CCard* g_HoverCard;
extern CCard* g_CurrentCard;
extern float g_CardWidth, g_CardHeight, g_CardThickness;
extern int g_BackTexture, g_EdgeTexture;
extern int g_ShowCardTexture;
extern CVertexBuffer* g_ShowCardMesh;

// Triangles of the card mesh: face 0-9 and 28-39, back 10-19 and 40-51, rim
// 20-27 and 52-75.
constexpr int kCardVertices = 72;
constexpr int kCardFaces = 76;

void InitTexturesCards(CClientRenderer* renderer);
void ReleaseShowCardMesh();
// A side of 0 or less keeps the size in force.
void SetCardDimensions(int width, int height);
void SetBackTextureId(int texture);
void SetEdgeTextureId(int texture);
void SetHoverCard(CCard* card);
void DrawBestMove();
void FreeListCards();
std::vector<CCard*> GetListCards();
// The card of that number, or null.
CCard* FindCard(int number);
// True for a name that stays inside its folder: one path component, no
// separator of either kind and not "..".
bool IsPlainName(const char* name);
