#pragma once
// The engine's built-in effects, texts of the effect language handed to
// D3DXCreateEffect with their length without the terminating zero. Drawing
// makes each into an effect the first time it needs it.

extern const char EnvMapEffect[];
extern const char EnvMapTwoLightsEffect[];
extern const char TwoTextureModModEffect[];
extern const char TwoTextureModAddEffect[];
extern const char TwoTextureAddModEffect[];
extern const char TwoTextureAddAddEffect[];
extern const char LightmapBumpEffect[];
extern const char LightmapBumpLightsEffect[];
// ThreeLightEffect is its four pieces joined in order.
extern const char ThreeLightEffect1[];
extern const char ThreeLightEffect2[];
extern const char ThreeLightEffect3[];
extern const char ThreeLightEffect4[];

extern const char ShadowNearPlaneEffect[];
extern const char ShadowDepthPassEffect[];
extern const char ShadowNearPlaneBlendEffect[];
extern const char ShadowDepthFailEffect[];
extern const char ShadowDepthFailBlendEffect[];
