/*
 * Serialises scene data into little-endian byte vectors. Each record method of the writer opens a
 * span with Begin, appends its fields to the shared stream and closes the span with Finish, while
 * two counters number the materials and textures. The free functions then wrap a finished stream
 * into two blocks, or build the older forms directly without a writer. Fields have no names or
 * padding markers, so the order of the calls is the file format.
 */
#include "scene/SceneWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/Deflate.h"
#include "platform/os/Path.h"

namespace {

// Shifting makes the byte order independent of the host: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Copies the bit pattern, so negative zero and NaN payloads are not normalised by a numeric
// conversion.
void PutF32(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

void PutZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }

// The sizes are not checked against each other. A null pointer is fine with packedSize 0, as the
// inserted range is then empty.
void PutBlock(std::vector<uint8_t>& out, const uint8_t* packed, uint32_t packedSize, uint32_t rawSize) {
    PutU32(out, packedSize);
    PutU32(out, rawSize);
    out.insert(out.end(), packed, packed + packedSize);
}

// Our compressor's block of one part of the stream; an empty part is the
// empty block (sizes 0 and 0, no data).
void PutDeflatedBlock(std::vector<uint8_t>& out, const uint8_t* raw, size_t n) {
    if (n == 0) {
        PutBlock(out, nullptr, 0, 0);
        return;
    }
    uint32_t packedSize = 0;
    uint8_t* packed = Deflate(raw, static_cast<uint32_t>(n), &packedSize);
    // A null result from Deflate is written as the empty block, so the sizes still match the data
    // that follows. The buffer belongs to this function, and delete[] accepts null.
    PutBlock(out, packed, packed ? packedSize : 0, packed ? static_cast<uint32_t>(n) : 0);
    delete[] packed;
}

// The magic goes in without its terminator: 9 characters and 28 zero bytes put the first block at
// byte 37.
void PutChunkedPreamble(std::vector<uint8_t>& out) {
    const char magic[] = "VUR3Dv1.1";
    out.insert(out.end(), magic, magic + 9);
    PutZeros(out, 4 + 24);
}

} // namespace

// Needs at least four readable characters in tag. The span starts at the tag itself, and its end
// stays equal to its begin until Finish.
void SceneWriter::Begin(const char* tag) {
    records.push_back({std::string(tag, 4), stream.size(), stream.size()});
    stream.insert(stream.end(), tag, tag + 4);
}

// Closes the latest span, so a Begin must have come before; records cannot nest.
void SceneWriter::Finish() { records.back().end = stream.size(); }

void SceneWriter::Bytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    stream.insert(stream.end(), bytes, bytes + size);
}

void SceneWriter::U32(uint32_t value) { PutU32(stream, value); }
void SceneWriter::F32(float value) { PutF32(stream, value); }

void SceneWriter::Text(const std::string& text) {
    stream.insert(stream.end(), text.begin(), text.end());
    stream.push_back(0);
}

void SceneWriter::Header() {
    Begin("HDR_");
    PutZeros(stream, 24);
    Finish();
}

void SceneWriter::Info(uint32_t a, uint32_t b, uint32_t c) {
    Begin("INFO");
    U32(a);
    U32(b);
    U32(c);
    Finish();
}

// A texture of -1 becomes 0xFFFFFFFF. The returned number is the count before this record, so the
// first material is 0.
int SceneWriter::Material(const SceneMaterial& material) {
    Begin("MAT_");
    U32(0);
    U32(static_cast<uint32_t>(material.texture));
    U32(static_cast<uint32_t>(material.texture2));
    U32(0);
    for (float v : material.ambient) F32(v);
    for (float v : material.diffuse) F32(v);
    for (float v : material.specular) F32(v);
    Finish();
    return materialCount++;
}

int SceneWriter::Texture(const std::string& fileName) {
    Begin("TEX_");
    U32(static_cast<uint32_t>(textureCount));
    Text(fileName);
    Finish();
    return textureCount++;
}

// Advances the same counter as Texture: after one "TEX_" record, the first "TE2_" gets number 1.
int SceneWriter::Texture2(const std::string& fileName, const std::array<float, 16>& matrix) {
    Begin("TE2_");
    U32(static_cast<uint32_t>(textureCount));
    Text(fileName);
    U32(0);
    U32(0);
    for (int k = 0; k < 4; ++k) F32(0);
    for (float v : matrix) F32(v);
    Finish();
    return textureCount++;
}

// Takes the name's length plus 85 bytes: the NUL, the parent and 20 floats. The pivot is written
// whatever the flags say, so kSceneMeshPivot does not change the layout.
void SceneWriter::NodeHeader(const SceneNodeHeader& header) {
    Text(header.name);
    U32(header.parent);
    for (float v : header.restPosition) F32(v);
    for (float v : header.restRotation) F32(v);
    for (float v : header.restScale) F32(v);
    for (float v : header.pivotPosition) F32(v);
    for (float v : header.pivotRotation) F32(v);
    for (float v : header.pivotScale) F32(v);
}

// Unlike in lights and meshes, 8 zero bytes separate the flags from the id.
void SceneWriter::Camera(uint32_t id, uint32_t flags, const SceneNodeHeader& header) {
    Begin("CAM_");
    U32(flags);
    PutZeros(stream, 8);
    U32(id);
    NodeHeader(header);
    PutZeros(stream, 12);
    Finish();
}

void SceneWriter::Light(uint32_t id, uint32_t flags, const SceneNodeHeader& header) {
    Begin("LIGH");
    U32(flags);
    U32(id);
    NodeHeader(header);
    PutZeros(stream, (flags & kSceneLightLong) ? 24 : 20);
    Finish();
}

void SceneWriter::Mesh(uint32_t id, uint32_t flags, const SceneNodeHeader& header,
                       const std::vector<SceneVertex>& vertices, const std::vector<SceneFace>& faces,
                       const SceneSkin* skin) {
    Begin("MESH");
    U32(flags);
    U32(id);
    NodeHeader(header);
    // Ends before the counts, so geometry or a skin passed along with this flag is ignored.
    if (flags & kSceneMeshNoGeometry) {
        Finish();
        return;
    }
    U32(static_cast<uint32_t>(vertices.size()));
    U32(static_cast<uint32_t>(faces.size()));
    for (const SceneVertex& v : vertices) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
        F32(v.u);
        F32(v.v);
    }
    for (const SceneFace& f : faces) {
        U32(f.a);
        U32(f.b);
        U32(f.c);
        U32(f.group);
        PutU16(stream, f.material);
        // Fills the 16-bit material up to a 4-byte boundary, which makes a face 20 bytes, the same
        // as a vertex.
        PutU16(stream, 0);
    }
    if (flags & kSceneMeshSkin) {
        if (!skin || skin->marker < 0) {
            U32(static_cast<uint32_t>(skin ? skin->marker : -1));
        } else {
            U32(static_cast<uint32_t>(skin->marker));
            // Runs over the mesh's vertices, not the skin's lists: a vertex without a list gets an
            // empty one, and surplus lists are dropped. A reader needs one entry per vertex to
            // find the trailer.
            for (size_t i = 0; i < vertices.size(); ++i) {
                static const std::vector<SceneInfluence> none;
                const std::vector<SceneInfluence>& list = i < skin->vertices.size() ? skin->vertices[i] : none;
                // An override changes only the number written; the influences that follow still
                // come from the list.
                U32(i < skin->counts.size() ? skin->counts[i] : static_cast<uint32_t>(list.size()));
                // All offsets come first, then all bone and weight triples. Two influences give 24
                // bytes of offsets and 24 of triples, 52 with the count.
                for (const SceneInfluence& in : list)
                    for (float v : in.offset) F32(v);
                for (const SceneInfluence& in : list) {
                    U32(in.bone);
                    U32(in.secondBone);
                    F32(in.weight);
                }
            }
            U32(static_cast<uint32_t>(skin->trailerCount));
            // The test keeps a negative count from turning into a huge size_t; a count of 2 adds
            // 16 bytes.
            if (skin->trailerCount > 0) PutZeros(stream, 8 * static_cast<size_t>(skin->trailerCount));
        }
    }
    Finish();
}

// A count of -1 is stored as 0xFFFFFFFF, and no face count follows it.
void SceneWriter::MeshCountOnly(uint32_t id, uint32_t flags, const SceneNodeHeader& header, int32_t vertexCount) {
    Begin("MESH");
    U32(flags);
    U32(id);
    NodeHeader(header);
    U32(static_cast<uint32_t>(vertexCount));
    Finish();
}

// Writes the same four words that open the other animation records. The span closes here, so a
// payload added through Bytes lies outside it.
void SceneWriter::AnimationHeader(const char* tag, uint32_t id, uint32_t count, uint32_t flags) {
    Begin(tag);
    U32(id);
    U32(count);
    U32(0);
    U32(flags);
    Finish();
}

// The layout value doubles as the flags word. Each test excludes the opposite layout, so layout 0
// passes both and writes position before rotation.
void SceneWriter::Keys(uint32_t id, SceneKeyLayout layout, const std::vector<SceneKey>& keys) {
    Begin("ANIM");
    U32(id);
    U32(static_cast<uint32_t>(keys.size()));
    U32(0);
    U32(layout);
    for (const SceneKey& key : keys) {
        U32(key.frame);
        if (layout != SCENE_KEYS_ROTATION)
            for (float v : key.position) F32(v);
        if (layout != SCENE_KEYS_POSITION)
            for (float v : key.rotation) F32(v);
    }
    Finish();
}

// Writes only the byte length of the names, NULs included: "rest" and "up" give 5 + 3 = 8. The
// callers append the names themselves after the vertex count.
void SceneWriter::FrameNames(const std::vector<std::string>& names) {
    size_t length = 0;
    for (const std::string& name : names) length += name.size() + 1;
    U32(static_cast<uint32_t>(length));
}

// x takes the highest ten bits, then y, then z. With bounds -1 to 1, the point (1, 0, -1) gives
// 1023, 511.5 rounded to 512, and 0, so the word is 0x3FF80000. An axis whose bounds are equal
// packs to 0 instead of dividing by zero.
uint32_t PackSceneVertex(const std::array<float, 3>& p, const std::array<float, 3>& minimum,
                         const std::array<float, 3>& maximum) {
    uint32_t word = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float span = maximum[axis] - minimum[axis];
        float k = span != 0 ? (p[axis] - minimum[axis]) * 1023.0f / span : 0.0f;
        long q = std::lround(std::min(1023.0f, std::max(0.0f, k)));
        word |= static_cast<uint32_t>(q) << (10 * (2 - axis));
    }
    return word;
}

// vertexCount is written as given and not compared with the frames, while the frame count comes
// from frames itself.
void SceneWriter::FramesPackedWords(uint32_t id, const std::vector<std::string>& names,
                                    const std::array<float, 3>& minimum, const std::array<float, 3>& maximum,
                                    uint32_t vertexCount, const std::vector<std::vector<uint32_t>>& frames) {
    Begin("ANI2");
    U32(id);
    U32(static_cast<uint32_t>(frames.size()));
    U32(0);
    U32(kSceneVertexFrames);
    FrameNames(names);
    U32(vertexCount);
    for (const std::string& name : names) Text(name);
    for (float v : minimum) F32(v);
    for (float v : maximum) F32(v);
    for (const std::vector<uint32_t>& frame : frames)
        for (uint32_t word : frame) U32(word);
    Finish();
}

// The first frame alone sets the vertex count, so the others must have the same length. No frames
// gives a count of 0.
void SceneWriter::FramesPacked(uint32_t id, const std::vector<std::string>& names,
                               const std::array<float, 3>& minimum, const std::array<float, 3>& maximum,
                               const std::vector<std::vector<std::array<float, 3>>>& frames) {
    std::vector<std::vector<uint32_t>> words;
    for (const auto& frame : frames) {
        words.emplace_back();
        for (const auto& p : frame) words.back().push_back(PackSceneVertex(p, minimum, maximum));
    }
    uint32_t n = frames.empty() ? 0 : static_cast<uint32_t>(frames[0].size());
    FramesPackedWords(id, names, minimum, maximum, n, words);
}

void SceneWriter::FramesFloat(uint32_t id, const std::vector<std::string>& names,
                              const std::vector<std::vector<std::array<float, 3>>>& frames) {
    Begin("ANI3");
    U32(id);
    U32(static_cast<uint32_t>(frames.size()));
    U32(0);
    U32(kSceneVertexFrames);
    FrameNames(names);
    U32(frames.empty() ? 0 : static_cast<uint32_t>(frames[0].size()));
    for (const std::string& name : names) Text(name);
    for (const auto& frame : frames)
        for (const auto& p : frame)
            for (float v : p) F32(v);
    Finish();
}

// A zero stands where the other two forms put the length of the names, and no names follow.
void SceneWriter::FramesAnim(uint32_t id, const std::vector<std::vector<std::array<float, 3>>>& frames) {
    Begin("ANIM");
    U32(id);
    U32(static_cast<uint32_t>(frames.size()));
    U32(0);
    U32(kSceneVertexFrames);
    U32(0);
    U32(frames.empty() ? 0 : static_cast<uint32_t>(frames[0].size()));
    for (const auto& frame : frames)
        for (const auto& p : frame)
            for (float v : p) F32(v);
    Finish();
}

void SceneWriter::Unknown(const char* tag) {
    Begin(tag);
    Finish();
}

// Adds only the tag; the writer keeps no closed state, so later calls would still append after it.
void SceneWriter::End() {
    Begin("ENDF");
    Finish();
}

std::vector<uint8_t> ChunkedSceneFile(const std::vector<uint8_t>& stream, size_t split) {
    // Without this clamp the size of the second part would wrap around below zero.
    split = std::min(split, stream.size());
    std::vector<uint8_t> out;
    PutChunkedPreamble(out);
    PutDeflatedBlock(out, stream.data(), split);
    PutDeflatedBlock(out, stream.data() + split, stream.size() - split);
    return out;
}

std::vector<uint8_t> ChunkedSceneFileFromBlocks(const std::vector<uint8_t>& packedA, uint32_t rawA,
                                                const std::vector<uint8_t>& packedB, uint32_t rawB) {
    std::vector<uint8_t> out;
    PutChunkedPreamble(out);
    PutBlock(out, packedA.data(), static_cast<uint32_t>(packedA.size()), rawA);
    PutBlock(out, packedB.data(), static_cast<uint32_t>(packedB.size()), rawB);
    return out;
}

// Of a vertex all five floats are kept. The square with its two faces takes 6 + 12 + 80 + 24 = 122
// bytes.
std::vector<uint8_t> SceneFile3D(const std::vector<SceneVertex>& vertices,
                                 const std::vector<std::array<uint32_t, 3>>& faces) {
    std::vector<uint8_t> out;
    const char magic[] = "3Dv1.0";
    out.insert(out.end(), magic, magic + 6);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(vertices.size()));
    PutU32(out, static_cast<uint32_t>(faces.size()));
    for (const SceneVertex& v : vertices) {
        for (float f : {v.x, v.y, v.z, v.u, v.v}) PutF32(out, f);
    }
    for (const auto& f : faces)
        for (uint32_t index : f) PutU32(out, index);
    return out;
}

// Both counts are cut to 16 bits, so each list must stay below 65536 entries. Vertices and faces
// take 16 bytes each; a face is a zero word, three indices and 8 zero bytes.
std::vector<uint8_t> SceneFileB(const std::vector<std::array<uint16_t, 8>>& vertices,
                                const std::vector<std::array<uint16_t, 3>>& faces) {
    std::vector<uint8_t> out{'B', '!', 0, 0};
    PutU16(out, static_cast<uint16_t>(vertices.size()));
    PutU16(out, static_cast<uint16_t>(faces.size()));
    for (const auto& v : vertices)
        for (uint16_t w : v) PutU16(out, w);
    for (const auto& f : faces) {
        PutU16(out, 0);
        for (uint16_t index : f) PutU16(out, index);
        PutZeros(out, 8);
    }
    return out;
}

bool WriteSceneFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = PlatformOpen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. Calling
    // fclose first in the condition closes the file even after a short write.
    return std::fclose(file) == 0 && written;
}
