#pragma once
// The vocabulary of [RENDER_STATE] sections: the state keys with their slots
// and effect names, the value keys with their tokens and effect texts, and the
// block of one pass's states.
#include <cstdint>

class CShaderScript;

constexpr int kRenderStateSlots = 63;
constexpr int kRenderStateTextureStages = 16;
constexpr int kRenderStateUndefined = 500;
constexpr int kRenderTargetSlot = 61;
constexpr int kStencilSlot = 62;

struct RenderStateBlock {
    int32_t states[kRenderStateSlots];
    const char* textures[kRenderStateTextureStages];
};

void ResetRenderStateBlock(RenderStateBlock* block);
// The block and message shared by every compiler object.
RenderStateBlock* WorkingRenderStateBlock();
char* WorkingRenderStateError(); // 1024 bytes
constexpr int kRenderStateErrorSize = 1024;

bool ParseRenderStates(const char* text, int& position, CShaderScript* compiler);
int FindStateSlot(const char* key); // -1 when the key is unknown
int ParseStateValue(const char* text);
int HexDigitValue(char c);
char HexDigitChar(int value);
const char* StateKeyBySlot(int slot);
const char* StateEffectName(const char* key);
const char* StateValueKey(int value);
const char* ValueEffectName(const char* key);

// Value tokens the effect writer's presets compare with.
enum {
    RS_STENCIL = 530,
    RS_RENDER = 531,
    RS_BOTH = 532,
    RS_STENCIL_NOZTEST = 533,
    RS_ZBUFFER = 534,
    RS_INCREMENT = 535,
    RS_DECREMENT = 536,
    RS_SET_ONE = 537,
    RS_EQUAL_ZERO = 538,
    RS_EQUAL_ONE = 539,
    RS_ALWAYS = 540,
    RS_NOT_ONE = 541,
    RS_NOT_ZERO = 542,
    RS_LEQUAL_ONE = 543,
    RS_GEQUAL_ONE = 544,
};
