/*
 * Turns a scene file held in memory into calls on a record sink. ReadSceneFile picks a reader by
 * the leading bytes: the two older forms build one mesh and hand it to SingleMesh, while the
 * chunked form inflates its blocks, joins them and passes the result to ReadSceneStream. There a
 * StreamReader walks the tagged records through a Cursor, checking that the bytes exist before
 * reading them and calling the sink after a record has been read. Since records carry no length,
 * each parser must consume exactly its own bytes, even for data it drops, or the next tag would be
 * read from the wrong place. A mesh or frame set that reaches the sink belongs to it; one rejected
 * earlier is freed here.
 */
#include "engine/SceneFile.h"

#include <cstring>
#include <new>

#include "common/CompressedBlock.h"
#include "common/Inflate.h"

namespace {

// A read position in one buffer. Callers check with Has before they read, so
// the readers themselves never look past the end.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data(data), size(size), position(0) {}

    // Relies on position never passing size, otherwise the unsigned subtraction would wrap to a
    // huge value. That holds as long as callers test with Has before reading or skipping.
    uint64_t Left() const { return size - position; }
    // Compares against what is left instead of adding n to the position, so a huge n from the file
    // cannot wrap the sum.
    bool Has(uint64_t n) const { return n <= Left(); }
    // Room for count items of `each` bytes, without overflowing the product.
    bool HasItems(uint64_t count, uint64_t each) const { return each == 0 || count <= Left() / each; }
    size_t Position() const { return position; }

    // Assembles the value byte by byte, lowest first, so neither the alignment of the buffer nor
    // the byte order of the machine matters. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    uint32_t U32() {
        const uint8_t* p = data + position;
        position += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint16_t U16() {
        const uint8_t* p = data + position;
        position += 2;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    float F32() {
        uint32_t bits = U32();
        float value;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules.
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // Separate statements fix the order of the three reads; as arguments of one call their order
    // would be unspecified.
    CVector3 Vec3() {
        CVector3 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    // Stored x, y, z, w; normalised on reading.
    CQuaternion Rotation() {
        CQuaternion q;
        q.x = F32();
        q.y = F32();
        q.z = F32();
        q.w = F32();
        q.Normalize();
        return q;
    }
    // The cast loses nothing once Has(n) has passed, because n is then no larger than the buffer
    // size.
    void Skip(uint64_t n) { position += static_cast<size_t>(n); }
    const uint8_t* Here() const { return data + position; }

    // A NUL-ended text; false when no NUL is left in the buffer. The text
    // stays in the buffer: `text` points at it, `length` excludes the NUL.
    bool Text(const char*& text, size_t& length) {
        // The search is bounded by the bytes left, so a text without its NUL fails instead of
        // running on into other memory.
        const void* nul = std::memchr(data + position, 0, size - position);
        if (!nul) return false;
        text = reinterpret_cast<const char*>(data + position);
        length = static_cast<const uint8_t*>(nul) - (data + position);
        // Steps over the NUL as well; an empty text therefore still consumes one byte.
        position += length + 1;
        return true;
    }

  private:
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Compares exactly four bytes, so the caller must have made sure that four are there.
bool TagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// A mesh of those counts, its arrays value-initialised; null when the memory
// cannot be had (a mesh in memory is several times its bytes in the file).
CObject3D* NewMesh(uint32_t vertexCount, uint32_t faceCount) {
    CObject3D* mesh = new CObject3D;
    mesh->vertices = new (std::nothrow) CVertex3D[vertexCount]();
    mesh->faces = new (std::nothrow) CFace3D[faceCount]();
    mesh->vertexCount = static_cast<int>(vertexCount);
    mesh->faceCount = static_cast<int>(faceCount);
    if (!mesh->vertices || !mesh->faces) {
        FreeSceneMesh(mesh);
        return nullptr;
    }
    return mesh;
}

// Reads records and hands each on once it is whole.
class StreamReader {
  public:
    StreamReader(const uint8_t* data, size_t size, CSceneRecordSink& sink) : in(data, size), sink(sink) {}

    // Stops at "ENDF" or when fewer than four bytes remain, and both count as a good end. A false
    // from Record ends the read; outOfMemory then tells a failed allocation from a record that was
    // cut short.
    SceneReadResult Run() {
        while (in.Has(4)) {
            // The pointer stays valid after the skip, since skipping moves only the position and
            // not the buffer.
            const uint8_t* tag = in.Here();
            in.Skip(4);
            if (TagIs(tag, "ENDF")) return SCENE_READ_OK;
            if (!Record(tag)) return outOfMemory ? SCENE_READ_NO_MEMORY : SCENE_READ_CUT_RECORD;
        }
        return SCENE_READ_OK;
    }

  private:
    // Dispatches on the tag and returns true once the record's bytes are consumed. False means
    // that the record is cut or that memory ran out.
    bool Record(const uint8_t* tag) {
        if (TagIs(tag, "HDR_")) return Skip(24);
        if (TagIs(tag, "INFO")) return Skip(12);
        if (TagIs(tag, "MAT_")) return Material();
        if (TagIs(tag, "TEX_")) return Texture(false);
        if (TagIs(tag, "TE2_")) return Texture(true);
        if (TagIs(tag, "CAM_")) return Camera();
        if (TagIs(tag, "LIGH")) return Light();
        if (TagIs(tag, "MESH")) return Mesh();
        if (TagIs(tag, "ANI2")) return Animation(2);
        if (TagIs(tag, "ANI3")) return Animation(3);
        if (TagIs(tag, "ANIM")) return Animation(0);
        // Unknown tags carry no payload.
        return true;
    }

    bool Skip(uint64_t n) {
        if (!in.Has(n)) return false;
        in.Skip(n);
        return true;
    }

    bool Material() {
        // 52 bytes: four 4-byte fields, of which the first and last are passed over, then nine
        // floats for the three colours.
        if (!in.Has(52)) return false;
        CSceneMaterial m;
        in.Skip(4);
        m.texture = in.I32();
        m.texture2 = in.I32();
        in.Skip(4);
        for (float& v : m.ambient) v = in.F32();
        for (float& v : m.diffuse) v = in.F32();
        for (float& v : m.specular) v = in.F32();
        sink.Material(m);
        return true;
    }

    bool Texture(bool withMatrix) {
        if (!in.Has(4)) return false;
        in.Skip(4);
        const char* text;
        size_t length;
        if (!in.Text(text, length)) return false;
        if (!withMatrix) {
            // The text still points into the stream buffer here, so a sink that wants to keep the
            // name has to copy it.
            sink.Texture(text, nullptr);
            return true;
        }
        // Only "TE2_" has this tail: 24 bytes that are passed over and 64 bytes for the sixteen
        // matrix floats.
        if (!in.Has(8 + 16 + 64)) return false;
        in.Skip(8 + 16);
        float matrix[16];
        for (float& v : matrix) v = in.F32();
        sink.Texture(text, matrix);
        return true;
    }

    // The name is copied (at most kSceneNameMax characters) into `name`.
    bool NodeHeader(CSceneNodeHeader& header) {
        const char* text;
        size_t length;
        if (!in.Text(text, length)) return false;
        // Only the copy is shortened. The cursor has already moved past the whole text, so the
        // fields after an overlong name are still read from the right place.
        if (length > kSceneNameMax) length = kSceneNameMax;
        std::memcpy(name, text, length);
        name[length] = 0;
        header.name = name;
        // One check covers the 84 bytes of fixed fields, so the reads below need none of their
        // own. Their order must match the order in the file.
        if (!in.Has(4 + 12 + 16 + 12 + 12 + 16 + 12)) return false;
        header.parentId = in.I32();
        header.restPosition = in.Vec3();
        header.restRotation = in.Rotation();
        header.restScale = in.Vec3();
        header.pivotPosition = in.Vec3();
        header.pivotRotation = in.Rotation();
        header.pivotScale = in.Vec3();
        return true;
    }

    bool Camera() {
        if (!in.Has(16)) return false;
        uint32_t flags = in.U32();
        in.Skip(8);
        uint32_t id = in.U32();
        CSceneNodeHeader header;
        // The trailing 12 bytes are checked before the sink is called, so a camera cut within them
        // produces no node.
        if (!NodeHeader(header) || !Skip(12)) return false;
        sink.Node(id, flags, header);
        return true;
    }

    bool Light() {
        if (!in.Has(8)) return false;
        uint32_t flags = in.U32();
        uint32_t id = in.U32();
        CSceneNodeHeader header;
        // The length of the tail depends on the flags: 24 bytes with 0x40 set, 20 without. Using
        // the wrong one would shift the next tag by four bytes.
        if (!NodeHeader(header) || !Skip((flags & 0x40) ? 24 : 20)) return false;
        sink.Node(id, flags, header);
        return true;
    }

    // Reads the header, then optional geometry, then an optional skin, and calls the sink only
    // after that. Node comes before Mesh, so the sink knows the node by the time its geometry
    // arrives.
    bool Mesh() {
        if (!in.Has(8)) return false;
        uint32_t flags = in.U32();
        uint32_t id = in.U32();
        CSceneNodeHeader header;
        if (!NodeHeader(header)) return false;
        // With flag 0x8 the record ends after the header, without even a vertex count.
        if (flags & 0x8) {
            sink.Node(id, flags, header);
            return true;
        }
        if (!in.Has(4)) return false;
        int32_t vertexCount = in.I32();
        // A negative count also means no geometry, and no face count follows it. Zero is
        // different: the face count is still read and an empty mesh is made.
        if (vertexCount < 0) {
            sink.Node(id, flags, header);
            return true;
        }
        if (!in.Has(4)) return false;
        uint32_t faceCount = in.U32();
        // A vertex takes 20 bytes (five floats) and a face 20 (three indices, a group, a 16-bit
        // texture and two unused bytes). For 8 vertices and 12 faces, 160 + 240 = 400 bytes must
        // be left before memory is allocated.
        if (!in.Has(20 * uint64_t(vertexCount) + 20 * uint64_t(faceCount))) return false;

        CObject3D* mesh = NewMesh(uint32_t(vertexCount), faceCount);
        if (!mesh) {
            outOfMemory = true;
            return false;
        }
        for (int i = 0; i < vertexCount; ++i) {
            CVertex3D& v = mesh->vertices[i];
            v.position = in.Vec3();
            v.uv0.u = in.F32();
            v.uv0.v = in.F32();
            v.SetColor(1, 1, 1, 1);
        }
        // A bad index does not stop the loop. The remaining faces and the skin must still be read
        // to reach the next record, and the mesh is dropped at the end.
        bool facesValid = true;
        for (uint32_t f = 0; f < faceCount; ++f) {
            CFace3D& face = mesh->faces[f];
            for (uint32_t& index : face.indices) {
                index = in.U32();
                if (index >= uint32_t(vertexCount)) facesValid = false;
            }
            face.group = in.I32();
            face.texture = in.U16();
            in.Skip(2);
            face.texture2 = 0;
            face.alpha = 0;
        }
        // The skin block follows the faces only when flag 0x4 is set. If it is cut or cannot be
        // allocated, the mesh is freed here because the sink has not received it.
        if ((flags & 0x4) && !Skin(*mesh)) {
            FreeSceneMesh(mesh);
            return false;
        }
        sink.Node(id, flags, header);
        if (facesValid)
            sink.Mesh(id, mesh);
        else
            FreeSceneMesh(mesh);
        return true;
    }

    // Fills one skin record per vertex. True means the block was consumed, which includes the case
    // of no skin; on false the caller frees the mesh together with what was attached to it.
    bool Skin(CObject3D& mesh) {
        if (!in.Has(4)) return false;
        // A negative number stands for no skin, and nothing further belongs to the block. Other
        // values are not used as a count, since the vertex count of the mesh decides how many
        // entries follow.
        if (in.I32() < 0) return true;
        const uint32_t vertexCount = static_cast<uint32_t>(mesh.vertexCount);
        // Every vertex holds at least its count, and the block its trailer.
        if (!in.Has(4 * uint64_t(vertexCount) + 4)) return false;
        // A skin record is far larger than the 4 bytes that stand for it.
        mesh.skin = new (std::nothrow) CSkinRecord[vertexCount]();
        if (!mesh.skin) {
            outOfMemory = true;
            return false;
        }
        for (uint32_t i = 0; i < vertexCount; ++i) {
            if (!in.Has(4)) return false;
            // Only the low 16 bits are the count. It is at most 65535, so it also fits the 16-bit
            // field of the record after clamping.
            uint32_t count = in.U32() & 0xFFFF;
            if (!in.Has(24 * uint64_t(count))) return false;
            uint32_t kept = count < kSceneMaxInfluences ? count : kSceneMaxInfluences;
            CSkinRecord& record = mesh.skin[i];
            record.count = static_cast<uint16_t>(kept);
            // The offsets of a vertex are stored together, ahead of its bones and weights, hence
            // two loops over the same count. With 40 influences, 32 are kept and the other 8 are
            // passed over in both loops, 96 bytes each time.
            for (uint32_t j = 0; j < count; ++j) {
                if (j < kept)
                    record.influences[j].offset = in.Vec3();
                else
                    in.Skip(12);
            }
            for (uint32_t j = 0; j < count; ++j) {
                if (j < kept) {
                    CSkinInfluence& influence = record.influences[j];
                    influence.bone = static_cast<uint16_t>(in.U32());
                    influence.secondBone = static_cast<uint16_t>(in.U32());
                    influence.weight = in.F32();
                } else {
                    in.Skip(12);
                }
            }
        }
        if (!in.Has(4)) return false;
        int32_t trailer = in.I32();
        // The last field counts 8-byte items that are passed over; a negative value means there
        // are none.
        return trailer < 0 || Skip(8 * uint64_t(trailer));
    }

    // form: 2 "ANI2", 3 "ANI3", 0 "ANIM".
    bool Animation(int form) {
        if (!in.Has(16)) return false;
        uint32_t id = in.U32();
        uint32_t count = in.U32();
        in.Skip(4);
        uint32_t flags = in.U32() & 0xFF;
        if (flags & 0x40) return Frames(form, id, count);
        if (form != 0) return true;
        return KeyRecord(id, count, flags);
    }

    bool KeyRecord(uint32_t id, uint32_t count, uint32_t flags) {
        // Flag 0x1 means rotation only and takes precedence over 0x2, which means position only;
        // with neither, a key has both. A key thus takes 4 + 16 = 20, 4 + 12 = 16 or 4 + 12 + 16 =
        // 32 bytes.
        const bool rotation = (flags & 0x1) || !(flags & 0x2);
        const bool position = !(flags & 0x1);
        const uint32_t size = 4 + (position ? 12 : 0) + (rotation ? 16 : 0);
        if (!in.Has(uint64_t(count) * size)) return false;
        CSceneKeyRecord* keys = new CSceneKeyRecord[count ? count : 1]();
        for (uint32_t k = 0; k < count; ++k) {
            CSceneKeyRecord& key = keys[k];
            key.frame = in.U32();
            key.hasPosition = position;
            key.hasRotation = rotation;
            // When both parts are present, the position comes first in the file.
            if (position) key.position = in.Vec3();
            if (rotation) key.rotation = in.Rotation();
        }
        // The array is deleted right after this call, so the sink must copy the keys it wants to
        // keep.
        sink.Keys(id, keys, count);
        delete[] keys;
        return true;
    }

    // Reads vertex animation in three layouts. "ANI2" packs a position into 4 bytes within a
    // stored box, while the other two store three floats. "ANIM" has no name block and passes over
    // the field where the others hold its size.
    bool Frames(int form, uint32_t id, uint32_t count) {
        uint32_t nameBytes = 0;
        if (!in.Has(8)) return false;
        if (form == 0) {
            in.Skip(4);
        } else {
            nameBytes = in.U32();
        }
        const uint32_t vertexCount = in.U32();
        if (!in.Has(nameBytes)) return false;
        // Remembers where the names start and copies them only after the frames, so that a record
        // failing a later check has allocated nothing.
        const uint8_t* names = in.Here();
        in.Skip(nameBytes);
        CVector3 minimum{0, 0, 0}, maximum{0, 0, 0};
        if (form == 2) {
            if (!in.Has(24)) return false;
            minimum = in.Vec3();
            maximum = in.Vec3();
        }
        const uint64_t vertexBytes = form == 2 ? 4 : 12;
        const uint64_t frameBytes = vertexCount * vertexBytes;
        // Checks the full count and not just the frames kept, since the surplus is passed over
        // below. For 100 vertices a frame takes 400 bytes in "ANI2" and 1200 in the others.
        // Without vertices a frame has no bytes and any count passes.
        if (!in.HasItems(count, frameBytes)) return false;

        CSceneFrames out{nullptr, 0, vertexCount, nullptr, nameBytes};
        // Limits the allocation to kSceneMaxFrames frames, whatever count the file gives.
        const uint32_t kept = count < kSceneMaxFrames ? count : kSceneMaxFrames;
        out.frames = new CVector3*[kept ? kept : 1]();
        for (uint32_t f = 0; f < kept; ++f) {
            CVector3* frame = new CVector3[vertexCount];
            out.frames[f] = frame;
            // The count grows along with the array, so FreeSceneFrames would release exactly the
            // frames made so far.
            out.frameCount = static_cast<int>(f + 1);
            for (uint32_t i = 0; i < vertexCount; ++i) {
                if (form == 2)
                    frame[i] = Unpack(in.U32(), minimum, maximum);
                else
                    frame[i] = in.Vec3();
            }
        }
        // Moves past the dropped frames to the next tag: with 600 frames, 512 are kept and 88 are
        // passed over.
        in.Skip(uint64_t(count - kept) * frameBytes);
        if (nameBytes) {
            out.names = new char[nameBytes + 1];
            std::memcpy(out.names, names, nameBytes);
            // The added NUL is not counted in nameBytes. The block may hold NULs of its own, so
            // its extent comes from nameBytes and not from a string length.
            out.names[nameBytes] = 0;
        }
        sink.Frames(id, out);
        return true;
    }

    // x in bits 20 to 29, y in 10 to 19, z in 0 to 9, each k of 1023 steps
    // from the minimum to the maximum.
    static CVector3 Unpack(uint32_t word, const CVector3& minimum, const CVector3& maximum) {
        // A field of 0 gives the minimum and 1023 the maximum. On an axis from 0 to 10.23 a field
        // of 500 gives 500 * 10.23 / 1023 = 5.0.
        CVector3 p;
        p.x = minimum.x + float((word >> 20) & 0x3FF) * (maximum.x - minimum.x) / 1023.0f;
        p.y = minimum.y + float((word >> 10) & 0x3FF) * (maximum.y - minimum.y) / 1023.0f;
        p.z = minimum.z + float(word & 0x3FF) * (maximum.z - minimum.z) / 1023.0f;
        return p;
    }

    Cursor in;
    CSceneRecordSink& sink;
    bool outOfMemory = false;
    // Backs header.name and is overwritten by the next node header, which is why the name is valid
    // only during the sink call.
    char name[kSceneNameMax + 1];
};

// Passes over a 37-byte head, checks both block descriptions, inflates them and reads the joined
// result. Both blocks are checked before either is inflated, so a bad second block costs no work
// on the first.
SceneReadResult ReadChunked(const uint8_t* data, size_t size, CSceneRecordSink& sink) {
    Cursor in(data, size);
    if (!in.Has(9 + 4 + 24)) return SCENE_READ_BAD_BLOCK;
    in.Skip(9 + 4 + 24);

    CompressedBlock blocks[2];
    for (CompressedBlock& block : blocks) {
        if (!in.Has(8)) return SCENE_READ_BAD_BLOCK;
        uint32_t packed = in.U32();
        uint32_t raw = in.U32();
        // A block with either size 0 carries no data bytes.
        if (packed == 0 || raw == 0) packed = raw = 0;
        if (!in.Has(packed)) return SCENE_READ_BAD_BLOCK;
        // Bounds the raw size both absolutely and by the best ratio inflating can reach, so a few
        // packed bytes cannot claim a huge output buffer.
        if (raw > kSceneMaxBlockBytes || raw > uint64_t(packed) * kInflateMaxRatio) return SCENE_READ_BAD_BLOCK;
        block = CompressedBlock{0, packed, raw, const_cast<uint8_t*>(in.Here())};
        in.Skip(packed);
    }

    uint8_t* raw[2] = {nullptr, nullptr};
    for (int b = 0; b < 2; ++b) {
        // An empty block leaves its pointer null, which the joining step below relies on.
        if (blocks[b].rawSize == 0) continue;
        raw[b] = DecompressBlock(&blocks[b]);
        if (!raw[b]) {
            // If the second block fails, the first has already been inflated and must be freed; if
            // the first fails, this deletes null, which does nothing.
            delete[] raw[0];
            return SCENE_READ_BAD_BLOCK;
        }
    }

    const size_t sizeA = blocks[0].rawSize, sizeB = blocks[1].rawSize;
    uint8_t* stream = raw[0] ? raw[0] : raw[1];
    // The blocks are joined because a record may start in one and end in the other. With a single
    // block its own buffer serves as the stream, without a copy.
    if (raw[0] && raw[1]) {
        stream = new uint8_t[sizeA + sizeB];
        std::memcpy(stream, raw[0], sizeA);
        std::memcpy(stream + sizeA, raw[1], sizeB);
        delete[] raw[0];
        delete[] raw[1];
    }
    // The sum is right in each case, since an empty block has raw size 0. Two empty blocks give a
    // null stream of size 0, which reads as a good end.
    SceneReadResult result = ReadSceneStream(stream, sizeA + sizeB, sink);
    delete[] stream;
    return result;
}


// Faces get group 0, texture 0, second texture 0 and alpha 0.
bool FinishSingleMesh(CObject3D* mesh, CSceneRecordSink& sink) {
    for (int f = 0; f < mesh->faceCount; ++f) {
        for (uint32_t index : mesh->faces[f].indices) {
            if (index >= uint32_t(mesh->vertexCount)) {
                FreeSceneMesh(mesh);
                return false;
            }
        }
    }
    for (int i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].SetColor(1, 1, 1, 1);
    sink.SingleMesh(mesh);
    return true;
}

SceneReadResult Read3D(const uint8_t* data, size_t size, CSceneRecordSink& sink) {
    Cursor in(data, size);
    if (!in.Has(18)) return SCENE_READ_BAD_MESH;
    in.Skip(10);
    uint32_t vertexCount = in.U32();
    uint32_t faceCount = in.U32();
    // Both counts are full 32-bit values from the file; widening them first keeps the products
    // from wrapping. A face here is just its three indices, 12 bytes.
    if (!in.Has(20 * uint64_t(vertexCount) + 12 * uint64_t(faceCount))) return SCENE_READ_BAD_MESH;
    CObject3D* mesh = NewMesh(vertexCount, faceCount);
    if (!mesh) return SCENE_READ_NO_MEMORY;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        CVertex3D& v = mesh->vertices[i];
        v.position = in.Vec3();
        v.uv0.u = in.F32();
        v.uv0.v = in.F32();
    }
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t& index : mesh->faces[f].indices) index = in.U32();
    return FinishSingleMesh(mesh, sink) ? SCENE_READ_OK : SCENE_READ_BAD_MESH;
}

// Reads the compact form with 16-bit counts, coordinates and indices. Vertices and faces take 16
// bytes each.
SceneReadResult ReadB(const uint8_t* data, size_t size, CSceneRecordSink& sink) {
    Cursor in(data, size);
    if (!in.Has(8)) return SCENE_READ_BAD_MESH;
    in.Skip(4);
    uint32_t vertexCount = in.U16();
    uint32_t faceCount = in.U16();
    if (!in.Has(16 * uint64_t(vertexCount) + 16 * uint64_t(faceCount))) return SCENE_READ_BAD_MESH;
    CObject3D* mesh = NewMesh(vertexCount, faceCount);
    if (!mesh) return SCENE_READ_NO_MEMORY;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        uint16_t w[8];
        for (uint16_t& word : w) word = in.U16();
        CVertex3D& v = mesh->vertices[i];
        // The words are signed, and y is negated: a second word of 0xFFFE is -2 and gives y = 2.
        v.position.Set(float(int16_t(w[0])), -float(int16_t(w[1])), float(int16_t(w[2])));
        // One word holds both texture coordinates, u in the low byte and v in the high byte.
        // 0x80FF gives u = 255 / 255 = 1 and v = 128 / 255, about 0.5.
        v.uv0.u = float(w[6] & 0xFF) / 255.0f;
        v.uv0.v = float(w[6] >> 8) / 255.0f;
    }
    for (uint32_t f = 0; f < faceCount; ++f) {
        // Two bytes before the indices and eight after them are passed over, which makes up the 16
        // bytes of a face.
        in.Skip(2);
        for (uint32_t& index : mesh->faces[f].indices) index = in.U16();
        in.Skip(8);
    }
    return FinishSingleMesh(mesh, sink) ? SCENE_READ_OK : SCENE_READ_BAD_MESH;
}

} // namespace

SceneReadResult ReadSceneStream(const uint8_t* data, size_t size, CSceneRecordSink& sink) {
    // A null buffer is treated as an empty stream whatever size was given, so the result is
    // SCENE_READ_OK with no calls to the sink.
    if (!data) size = 0;
    // The reader contains the 2048-byte name buffer, so creating it with new keeps that off the
    // stack.
    StreamReader* reader = new StreamReader(data, size, sink);
    SceneReadResult result = reader->Run();
    delete reader;
    return result;
}

// Each signature test first makes sure the file is long enough to compare. The signatures differ
// in their first byte, so the order of the tests does not affect the outcome.
SceneReadResult ReadSceneFile(const uint8_t* data, size_t size, CSceneRecordSink& sink) {
    if (!data) return SCENE_READ_NO_FORM;
    if (size >= 6 && std::memcmp(data, "3Dv1.0", 6) == 0) return Read3D(data, size, sink);
    if (size >= 2 && std::memcmp(data, "B!", 2) == 0) return ReadB(data, size, sink);
    if (size >= 9 && std::memcmp(data, "VUR3Dv1.1", 9) == 0) return ReadChunked(data, size, sink);
    return SCENE_READ_NO_FORM;
}

// Frees as many frames as frameCount says, then clears the pointers and the count, so a second
// call on the same struct does nothing.
void FreeSceneFrames(CSceneFrames& frames) {
    for (int f = 0; f < frames.frameCount; ++f) delete[] frames.frames[f];
    delete[] frames.frames;
    delete[] frames.names;
    frames.frames = nullptr;
    frames.names = nullptr;
    frames.frameCount = 0;
}

// Accepts null. The mesh's own Free has to run before the delete, while the object still exists.
void FreeSceneMesh(CObject3D* mesh) {
    if (!mesh) return;
    mesh->Free();
    delete mesh;
}

// Returns string literals, which the caller must not free. The return after the switch serves
// values outside the enumeration.
const char* SceneReadResultText(SceneReadResult result) {
    switch (result) {
    case SCENE_READ_OK: return "read to its end";
    case SCENE_READ_NO_FORM: return "not a scene file";
    case SCENE_READ_BAD_BLOCK: return "a block does not fit the file or does not inflate to its size";
    case SCENE_READ_CUT_RECORD: return "a record runs past the end of the stream";
    case SCENE_READ_BAD_MESH: return "the mesh does not fit the file or names a missing vertex";
    case SCENE_READ_NO_MEMORY: return "not enough memory for a mesh";
    }
    return "unknown result";
}
