/*
 * Turns the records a scene reader delivers into text that a test can compare by equality, in the
 * order they arrived. Records of fixed shape are formatted in one step, while meshes, keys and
 * frames grow a string piece by piece because their length follows their counts. Meshes and frames
 * are handed over for good: the sink reads them first and frees them last, and the stored lines
 * keep no pointer into them.
 */
#pragma once
// A record sink that writes one line of text per call, with every value it
// was handed, so that a test compares what a reader delivered with a table.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/SceneFile.h"

class RecordingSink : public CSceneRecordSink {
  public:
    std::vector<std::string> lines;

    void Material(const CSceneMaterial& m) override {
        Add("MAT %d %d a(%g %g %g) d(%g %g %g) s(%g %g %g)", m.texture, m.texture2, m.ambient[0], m.ambient[1],
            m.ambient[2], m.diffuse[0], m.diffuse[1], m.diffuse[2], m.specular[0], m.specular[1], m.specular[2]);
    }
    // A null matrix means the record had none, and the line then ends after the file name.
    void Texture(const char* fileName, const float* matrix) override {
        if (!matrix) {
            Add("TEX %s", fileName);
            return;
        }
        std::string text = "TEX " + std::string(fileName) + " m(";
        for (int k = 0; k < 16; ++k) text += Format(k ? " %g" : "%g", matrix[k]);
        lines.push_back(text + ")");
    }
    void Node(uint32_t id, uint32_t flags, const CSceneNodeHeader& h) override {
        // A name over 40 characters is shown as its length, so 2047 letters become '#2047'. The
        // temporary string behind c_str() lives until the whole Add call is done.
        Add("NODE %u %#x '%s' p%d r(%g %g %g|%g %g %g %g) v(%g %g %g|%g %g %g %g)", id, flags,
            std::string(h.name).size() > 40 ? ("#" + std::to_string(std::string(h.name).size())).c_str() : h.name,
            h.parentId, h.restPosition.x, h.restPosition.y, h.restPosition.z, h.restRotation.w, h.restRotation.x,
            h.restRotation.y, h.restRotation.z, h.pivotPosition.x, h.pivotPosition.y, h.pivotPosition.z,
            h.pivotRotation.w, h.pivotRotation.x, h.pivotRotation.y, h.pivotRotation.z);
    }
    void Mesh(uint32_t id, CObject3D* mesh) override {
        std::string text = Format("MESH %u V%d F%d", id, mesh->vertexCount, mesh->faceCount);
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const CVertex3D& v = mesh->vertices[i];
            text += Format(" (%g %g %g %g %g)", v.position.x, v.position.y, v.position.z, v.uv0.u, v.uv0.v);
            // White is the silent default, so a table mentions colour only when a vertex differs
            // from it.
            if (v.colour[0] != 1 || v.colour[1] != 1 || v.colour[2] != 1 || v.colour[3] != 1) text += "!colour";
        }
        for (int f = 0; f < mesh->faceCount; ++f) {
            const CFace3D& face = mesh->faces[f];
            text += Format(" [%u %u %u g%d m%u]", face.indices[0], face.indices[1], face.indices[2], face.group,
                           unsigned(face.texture));
        }
        if (mesh->skin) {
            for (int i = 0; i < mesh->vertexCount; ++i) {
                const CSkinRecord& r = mesh->skin[i];
                text += Format(" s%u", unsigned(r.count));
                // Only the first and last influence are shown, enough to see where a capped list
                // ends. A count of 0 must stay out of here, as count - 1 would index before the
                // array.
                if (r.count) {
                    const CSkinInfluence& a = r.influences[0];
                    const CSkinInfluence& z = r.influences[r.count - 1];
                    text += Format("{%g %g %g b%u w%g .. b%u w%g}", a.offset.x, a.offset.y, a.offset.z,
                                   unsigned(a.bone), a.weight, unsigned(z.bone), z.weight);
                }
            }
        }
        lines.push_back(text);
        FreeSceneMesh(mesh);
    }
    void Keys(uint32_t id, const CSceneKeyRecord* keys, uint32_t count) override {
        std::string text = Format("KEYS %u", id);
        for (uint32_t k = 0; k < count; ++k) {
            text += Format(" %u:", keys[k].frame);
            // Printing a part only when its flag is set lets a test notice a position or rotation
            // that should not be there.
            if (keys[k].hasPosition)
                text += Format("p(%g %g %g)", keys[k].position.x, keys[k].position.y, keys[k].position.z);
            if (keys[k].hasRotation)
                text += Format("q(%g %g %g %g)", keys[k].rotation.w, keys[k].rotation.x, keys[k].rotation.y,
                               keys[k].rotation.z);
        }
        lines.push_back(text);
    }
    void Frames(uint32_t id, CSceneFrames& frames) override {
        std::string text = Format("FRAMES %u C%d N%u", id, frames.frameCount, frames.vertexCount);
        if (frames.names) {
            text += " names(";
            // The block is NUL-separated; show the separators.
            for (uint32_t k = 0; k < frames.nameBytes; ++k) text += frames.names[k] ? frames.names[k] : '|';
            text += ")";
        }
        // At most two frames of three vertices are printed, which keeps a 512-frame record
        // readable; the counts in front still show the full size.
        for (int f = 0; f < frames.frameCount && f < 2; ++f)
            for (uint32_t i = 0; i < frames.vertexCount && i < 3; ++i)
                text += Format(" (%g %g %g)", frames.frames[f][i].x, frames.frames[f][i].y, frames.frames[f][i].z);
        lines.push_back(text);
        FreeSceneFrames(frames);
    }
    void SingleMesh(CObject3D* mesh) override {
        Mesh(0, mesh);
        // Mesh(0, ...) has just pushed a line starting with "MESH 0", and those six characters
        // become "SINGLE".
        lines.back().replace(0, 6, "SINGLE");
    }

  private:
    template <typename... Args> static std::string Format(const char* format, Args... args) {
        // Text past 511 characters is cut off by snprintf, which is why long records are joined
        // from several Format calls.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, format, args...);
        return buffer;
    }
    template <typename... Args> void Add(const char* format, Args... args) { lines.push_back(Format(format, args...)); }
};
