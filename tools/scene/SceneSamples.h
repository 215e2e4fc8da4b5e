#pragma once
// Small scenes made with the writer, shared by the fuzz corpus and the tests:
// each holds a known set of records so that a reader's result can be checked
// record by record.
#include "scene/SceneWriter.h"

// Appends one record of every kind the engine reads (and an unknown tag),
// ending with "ENDF": materials with and without textures, "TEX_" and "TE2_",
// a camera, lights with and without flag 0x40, meshes with and without
// pivot, skin and geometry, one with a negative vertex count, key frames in
// the three layouts and vertex frames in the three forms.
void WriteEveryRecordKind(SceneWriter& writer);

// A two-triangle square of side 2 centred at the origin in the plane z = 0,
// with texture coordinates 0 to 1.
std::vector<SceneVertex> SampleSquareVertices();
std::vector<SceneFace> SampleSquareFaces(uint16_t material);
