#pragma once
// Writes the engine's scene files, which nothing in the game writes: the
// chunked form ("VUR3Dv1.1", a stream of tagged records packed as two deflate
// blocks) and the two older single-mesh forms ("3Dv1.0" and "B!"). The game
// data generator makes the table scene with it; the tests and the fuzz corpus
// make their fixtures with it.
//
// A SceneWriter appends records to one record stream, in the order of the
// calls, and notes where each record begins and ends, so that a test knows
// which records a stream cut at a given byte still holds whole. The stream is
// then wrapped into a file by ChunkedSceneFile, which splits it into its two
// blocks at a chosen byte (a record may lie across the seam).
//
// Every value is written as given, also values the engine refuses (counts
// that lie, numbers past the records present): damaged fixtures are made with
// the same calls as good ones.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The transforms every node record carries. Rotations are unit quaternions
// stored x, y, z, w; the scales are carried but not used by the engine.
struct SceneNodeHeader {
    std::string name;
    uint32_t parent = 0; // 0 and 0xFFFFFFFF: no parent
    float restPosition[3] = {0, 0, 0};
    float restRotation[4] = {0, 0, 0, 1};
    float restScale[3] = {1, 1, 1};
    float pivotPosition[3] = {0, 0, 0};
    float pivotRotation[4] = {0, 0, 0, 1};
    float pivotScale[3] = {1, 1, 1};
};

struct SceneVertex {
    float x, y, z, u, v;
};

struct SceneFace {
    uint32_t a, b, c;
    uint32_t group = 0;    // smoothing group
    uint16_t material = 0; // material number (order of the "MAT_" records)
};

struct SceneInfluence {
    float offset[3];     // the vertex in the bone's space
    uint32_t bone;       // node identifier of the bone
    uint32_t secondBone; // carried, not used
    float weight;
};

// The skin block of a "MESH" with node flag 0x4. `marker` below 0 writes the
// marker alone (no skin). `counts`, when not empty, replaces the influence
// count written for vertex i (to write counts that lie or use the high bits).
struct SceneSkin {
    int32_t marker = 0;
    std::vector<std::vector<SceneInfluence>> vertices; // one list per vertex
    std::vector<uint32_t> counts;
    int32_t trailerCount = 0; // T: below 0 nothing follows, else 8 * T bytes
};

struct SceneMaterial {
    int32_t texture = -1; // texture number (order of "TEX_"/"TE2_"), -1 none
    int32_t texture2 = -1;
    float ambient[3] = {1, 1, 1};
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {0, 0, 0};
};

// Animation flags of "ANIM" key records: the key layout.
enum SceneKeyLayout : uint32_t {
    SCENE_KEYS_POSITION_ROTATION = 0, // frame, position, rotation (32 bytes)
    SCENE_KEYS_ROTATION = 0x1,        // frame, rotation (20 bytes)
    SCENE_KEYS_POSITION = 0x2,        // frame, position (16 bytes)
};
// Animation flag of the vertex-frame records.
const uint32_t kSceneVertexFrames = 0x40;

struct SceneKey {
    uint32_t frame;
    float position[3];
    float rotation[4]; // x, y, z, w
};

// Node flags of a "MESH".
const uint32_t kSceneMeshPivot = 0x2;
const uint32_t kSceneMeshSkin = 0x4;
const uint32_t kSceneMeshNoGeometry = 0x8;
// Node flag of a "LIGH" that carries 4 more bytes.
const uint32_t kSceneLightLong = 0x40;

// Where one record lies in the stream: [begin, end).
struct SceneRecordSpan {
    std::string tag;
    size_t begin;
    size_t end;
};

class SceneWriter {
  public:
    // "HDR_" and "INFO": carried, not used by the engine.
    void Header();
    void Info(uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    // Each returns the number the engine gives the record (material n,
    // texture n: "TEX_" and "TE2_" share one numbering).
    int Material(const SceneMaterial& material);
    int Texture(const std::string& fileName);
    // `matrix` row by row; the engine maps (u, v) to
    // (u M0 + v M4, 1 - (u M1 + v M5)).
    int Texture2(const std::string& fileName, const std::array<float, 16>& matrix);

    void Camera(uint32_t id, uint32_t flags, const SceneNodeHeader& header);
    void Light(uint32_t id, uint32_t flags, const SceneNodeHeader& header);
    // A mesh node with its geometry (and the skin block when flags have 0x4;
    // an absent skin then writes the marker -1). With flag 0x8 only the node
    // header is written.
    void Mesh(uint32_t id, uint32_t flags, const SceneNodeHeader& header, const std::vector<SceneVertex>& vertices,
              const std::vector<SceneFace>& faces, const SceneSkin* skin = nullptr);
    // A mesh record that stops after its vertex count (a negative count).
    void MeshCountOnly(uint32_t id, uint32_t flags, const SceneNodeHeader& header, int32_t vertexCount);

    // "ANIM" key frames in one of the three layouts.
    void Keys(uint32_t id, SceneKeyLayout layout, const std::vector<SceneKey>& keys);
    // Vertex frames, all of one vertex count: "ANI2" packed 10:10:10 between
    // minimum and maximum (values outside are clamped), "ANI3" and "ANIM" as
    // floats. Frame names are given for "ANI2" and "ANI3" (one per frame or
    // none).
    void FramesPacked(uint32_t id, const std::vector<std::string>& names, const std::array<float, 3>& minimum,
                      const std::array<float, 3>& maximum, const std::vector<std::vector<std::array<float, 3>>>& frames);
    // The packed words as they are, for exact fixtures.
    void FramesPackedWords(uint32_t id, const std::vector<std::string>& names, const std::array<float, 3>& minimum,
                           const std::array<float, 3>& maximum, uint32_t vertexCount,
                           const std::vector<std::vector<uint32_t>>& frames);
    void FramesFloat(uint32_t id, const std::vector<std::string>& names,
                     const std::vector<std::vector<std::array<float, 3>>>& frames);
    void FramesAnim(uint32_t id, const std::vector<std::vector<std::array<float, 3>>>& frames);
    // An animation header alone: "ANI2"/"ANI3" without flag 0x40 carry
    // nothing more; with other tags or flags the payload is left to Bytes.
    void AnimationHeader(const char* tag, uint32_t id, uint32_t count, uint32_t flags);

    // A tag the engine does not know: it has no payload.
    void Unknown(const char* tag);
    void End(); // "ENDF"

    // Raw bytes, not counted as a record (payloads of hand-made records).
    void Bytes(const void* data, size_t size);
    void U32(uint32_t value);
    void F32(float value);
    void Text(const std::string& text); // with its NUL

    const std::vector<uint8_t>& Stream() const { return stream; }
    const std::vector<SceneRecordSpan>& Records() const { return records; }

  private:
    void Begin(const char* tag);
    void Finish();
    void NodeHeader(const SceneNodeHeader& header);
    void FrameNames(const std::vector<std::string>& names);

    std::vector<uint8_t> stream;
    std::vector<SceneRecordSpan> records;
    int materialCount = 0;
    int textureCount = 0;
};

// The 10:10:10 word of one packed vertex.
uint32_t PackSceneVertex(const std::array<float, 3>& p, const std::array<float, 3>& minimum,
                         const std::array<float, 3>& maximum);

// The chunked file of a record stream: stream[0, split) becomes block A and
// the rest block B, each deflated with the programs' own compressor. A split
// past the end puts everything in block A; an empty part is written as a
// block of sizes 0 and 0.
std::vector<uint8_t> ChunkedSceneFile(const std::vector<uint8_t>& stream, size_t split);
// The same layout around blocks deflated elsewhere (raw deflate data and the
// size it inflates to), written as given.
std::vector<uint8_t> ChunkedSceneFileFromBlocks(const std::vector<uint8_t>& packedA, uint32_t rawA,
                                                const std::vector<uint8_t>& packedB, uint32_t rawB);

// The older forms. "3Dv1.0": vertices as floats, faces as uint32 triples.
std::vector<uint8_t> SceneFile3D(const std::vector<SceneVertex>& vertices,
                                 const std::vector<std::array<uint32_t, 3>>& faces);
// "B!": eight 16-bit words per vertex (position w0, -w1, w2 as signed
// integers; w6 low byte u * 255, high byte v * 255), uint16 face triples.
std::vector<uint8_t> SceneFileB(const std::vector<std::array<uint16_t, 8>>& vertices,
                                const std::vector<std::array<uint16_t, 3>>& faces);

// Writes the bytes to the file (through PlatformOpen); false on failure.
bool WriteSceneFile(const std::string& path, const std::vector<uint8_t>& bytes);
