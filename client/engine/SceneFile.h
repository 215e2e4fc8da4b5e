#pragma once
// The reader of scene files over a memory buffer: the chunked form
// ("VUR3Dv1.1": two deflate blocks holding one stream of tagged records) and
// the two older single-mesh forms ("3Dv1.0" and "B!").
//
// Records have no length field, so every count and size in them decides where
// the next record starts. Each is checked in 64-bit arithmetic against the
// bytes really left before anything is allocated, and a record is handed on
// only once it has been read whole: a record that does not lie wholly in the
// stream ends the stream, and nothing of it reaches the sink.
#include <cstddef>
#include <cstdint>

#include "engine/Math3D.h"
#include "engine/Object3D.h"

// Names longer than this keep their first kSceneNameMax characters.
const size_t kSceneNameMax = 2047;
// A skinned vertex keeps at most this many influences, a mesh this many
// vertex frames; the rest are read past and dropped.
const uint32_t kSceneMaxInfluences = 32;
const uint32_t kSceneMaxFrames = 512;
// Largest raw size of one block: larger ones are refused before inflating.
const uint32_t kSceneMaxBlockBytes = 256u << 20;

// One "MAT_" record.
struct CSceneMaterial {
    int32_t texture;  // texture number, -1 none
    int32_t texture2; // second texture number, -1 none
    float ambient[3], diffuse[3], specular[3];
};

// The transforms of a "CAM_", "LIGH" or "MESH" record; rotations normalised.
struct CSceneNodeHeader {
    const char* name; // NUL-terminated, at most kSceneNameMax characters; valid during the call
    int32_t parentId; // 0 and -1: no parent
    CVector3 restPosition;
    CQuaternion restRotation;
    CVector3 restScale;
    CVector3 pivotPosition;
    CQuaternion pivotRotation;
    CVector3 pivotScale;
};

// One key of an "ANIM" key record; the parts it does not carry are unset.
struct CSceneKeyRecord {
    uint32_t frame;
    uint8_t hasRotation;
    uint8_t hasPosition;
    CQuaternion rotation; // normalised
    CVector3 position;
};

// Vertex frames of one "ANI2", "ANI3" or "ANIM" record, unpacked.
struct CSceneFrames {
    CVector3** frames;   // frameCount arrays of vertexCount positions (new[])
    int frameCount;      // at most kSceneMaxFrames
    uint32_t vertexCount;
    char* names;         // the name block with a NUL after it (new[]); null when empty
    uint32_t nameBytes;  // bytes of the block, without the NUL added
};

// What the records of a file become. Every call comes after its record has
// been read whole; pointers handed over (meshes, frames) become the sink's.
class CSceneRecordSink {
  public:
    virtual ~CSceneRecordSink() = default;
    virtual void Material(const CSceneMaterial& material) = 0;
    // `matrix` is null for a "TEX_" record (identity).
    virtual void Texture(const char* fileName, const float* matrix) = 0;
    // The node part of "CAM_", "LIGH" and "MESH".
    virtual void Node(uint32_t id, uint32_t flags, const CSceneNodeHeader& header) = 0;
    // The geometry of the "MESH" whose Node call came just before: vertices
    // (position, first texture coordinates, white), faces (indices, group =
    // smoothing group, texture = material number) and, with node flag 0x4
    // and a skin, one skin record per vertex. Every face index is below the
    // vertex count; a mesh that broke this was dropped, its node kept.
    virtual void Mesh(uint32_t id, CObject3D* mesh) = 0;
    virtual void Keys(uint32_t id, const CSceneKeyRecord* keys, uint32_t count) = 0;
    virtual void Frames(uint32_t id, CSceneFrames& frames) = 0;
    // The one mesh of an older-form file.
    virtual void SingleMesh(CObject3D* mesh) = 0;
};

// How a read ended. Everything before the point of failure reached the sink.
enum SceneReadResult {
    SCENE_READ_OK = 0,        // "ENDF", or the end of the stream at a record boundary
    SCENE_READ_NO_FORM,       // the first bytes name none of the three forms
    SCENE_READ_BAD_BLOCK,     // a block does not fit the file, is too large, or does not inflate to its raw size
    SCENE_READ_CUT_RECORD,    // a record runs past the end of the stream
    SCENE_READ_BAD_MESH,      // an older-form mesh that does not fit the file or names a missing vertex
    SCENE_READ_NO_MEMORY,     // the memory for a mesh could not be had
};

// Reads a whole file of any of the three forms.
SceneReadResult ReadSceneFile(const uint8_t* data, size_t size, CSceneRecordSink& sink);
// Reads a record stream (the joined blocks of a chunked file).
SceneReadResult ReadSceneStream(const uint8_t* data, size_t size, CSceneRecordSink& sink);
// Frees what a sink was handed and did not keep.
void FreeSceneFrames(CSceneFrames& frames);
void FreeSceneMesh(CObject3D* mesh);

const char* SceneReadResultText(SceneReadResult result);
