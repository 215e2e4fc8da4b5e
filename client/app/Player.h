#pragma once
// The player's seat: cards held up in front of the camera under the mouse
// pointer, half transparent, laid out again every frame from the camera and
// the last pointer position. Also the seat markers on the table: a label at
// each seat in play and a pulsing highlight under the seat whose turn it is.
#include "app/Container.h"

class CPlayer : public CHand {
  public:
    CPlayer(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible,
            CClientRenderer* renderer);

    void SetPointer(int x, int y);
    int GetPointerX() const { return pointerX; }
    int GetPointerY() const { return pointerY; }
    void Draw() override;
    void DrawBase() override {}
    void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp) override;

    static void DrawMarkers();

  private:
    int pointerX = 0, pointerY = 0;
};

extern CClientRenderer* g_PlayerRenderer;
extern int g_SelectTexture, g_NorthTexture, g_SouthTexture, g_EastTexture, g_WestTexture;
extern CVertexBuffer* g_PlayerMarkerMesh;
// The seat whose turn it is and the number of players, kept by the dispatcher.
extern int g_ActivePlayer;
extern int g_NbPlayer;

void InitPlayerTextures(const char* language);
void FreePlayerTextures();
