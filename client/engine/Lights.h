#pragma once
// The renderer's light slots and the per-texture material.
#include <cstdint>

// One of the renderer's 1024 light slots; the device light of the same index
// is set from it.
struct CLight {
    // Point light: position; directional light: unit direction.
    float position[3];
    float colour[3];
    float attenuation;
    float range;
    uint8_t directional;
    int32_t enabled;
    // The colour in use, and the colour `CRenderer::DisableLight` returns to.
    float diffuse[4];
    float savedDiffuse[4];
    float specular[4];
};

const int kLightSlots = 1024;

// Owned by its texture. The setters taking a material do nothing when it is
// null, so that a look-up that found no texture can be passed on as it is.
struct CMaterial {
    void SetAmbient(float r, float g, float b, float a);
    void SetDiffuse(float r, float g, float b, float a);
    void SetSpecular(float r, float g, float b, float a);
    static void SetAmbient(CMaterial* material, float r, float g, float b, float a);
    static void SetDiffuse(CMaterial* material, float r, float g, float b, float a);
    static void SetSpecular(CMaterial* material, float r, float g, float b, float a);

    float ambientColour[4];
    float diffuseColour[4];
    float specularColour[4];
    int32_t power;
};
