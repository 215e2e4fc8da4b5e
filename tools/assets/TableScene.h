#pragma once
// The table scene: a round card table (felt top, wooden rim, four legs) in a
// room, written as a chunked scene file with its textures beside it.
#include <cstdint>
#include <vector>

#include "tools/assets/Pictures.h"

// The client draws the scene moved by (-210, -250, -110): the scene's
// coordinates are the world's plus this.
constexpr float kSceneOffset[3] = {210, 250, 110};
// Where the table stands in the world: the cards' table at y = 0 lies just
// above the felt.
constexpr float kTableCentreX = 200, kTableCentreZ = -175;
constexpr float kFeltY = -1;          // world
constexpr float kFeltRadius = 440;    // covers every seat marker and hand
constexpr float kFloorY = -250;       // world: the scene's y = 0
constexpr float kRoomHalfSide = 3000; // holds the menu camera's orbit too
constexpr float kCeilingY = 2000;

// The scene file's bytes ("data/mesh/table/scenebar.3d").
std::vector<uint8_t> TableSceneFile();
// Its textures, by the bare names the file gives, in data/mesh/table/.
std::vector<Picture> TableScenePictures();
