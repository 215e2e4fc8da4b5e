#pragma once
// The engine's built-in effects, texts of the effect language handed to
// D3DXCreateEffect with their length without the terminating zero.

extern const char ShadowNearPlaneEffect[];
extern const char ShadowDepthPassEffect[];
extern const char ShadowNearPlaneBlendEffect[];
extern const char ShadowDepthFailEffect[];
extern const char ShadowDepthFailBlendEffect[];
