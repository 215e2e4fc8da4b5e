// A generated scene of 20,000 faces: our inflate of its two blocks against
// zlib's inflate of the same blocks, the record reading against that zlib
// inflate, and the two smoothings of its mesh, in one run, as ratios.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <zlib.h>

#include "common/CompressedBlock.h"
#include "engine/SceneFile.h"
#include "scene/SceneWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs of fn, in microseconds.
double Best(int runs, const std::function<void()>& fn) {
    // Starts above any real time, so the first run replaces it. The minimum is kept because other
    // work on the machine can only lengthen a run.
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return best;
}

// A rolling landscape of 101 x 101 vertices: 20,000 faces in four materials.
SceneWriter MakeScene() {
    SceneWriter w;
    for (int m = 0; m < 4; ++m) {
        SceneMaterial material;
        material.texture = m;
        w.Material(material);
        w.Texture("ground" + std::to_string(m) + ".png");
    }
    const int side = 101;
    std::vector<SceneVertex> vertices;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            float h = 3 * std::sin(i * 0.3f) * std::cos(j * 0.2f) + 0.5f * std::sin(i * j * 0.01f);
            vertices.push_back({float(i), h, float(j), i / 100.0f, j / 100.0f});
        }
    std::vector<SceneFace> faces;
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            // Corners of cell (i, j): a and b on row j, c and d on the next row. Cell (0, 0) gives
            // 0, 1, 101, 102; cell (99, 99) ends at d = 10200, the last vertex.
            uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            // Materials lie in patches of 25 x 25 cells: i = 30, j = 80 gives (1 + 3) % 4 = 0.
            uint16_t m = uint16_t((i / 25 + j / 25) % 4);
            // One bit per column of cells, 1, 2, 4 in turn: faces along a column share a group,
            // faces of adjacent columns share none.
            uint32_t group = 1u << (i % 3);
            faces.push_back({a, c, b, group, m});
            faces.push_back({b, c, d, group, m});
        }
    SceneNodeHeader header;
    header.name = "ground";
    w.Mesh(1, 0, header, vertices, faces);
    w.End();
    return w;
}

// Little-endian, whatever the host: bytes 10 27 00 00 give 10000. The caller keeps at + 3 inside
// the buffer.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Keeps the mesh for the smoothing runs.
class KeepMesh : public CSceneRecordSink {
  public:
    ~KeepMesh() override { FreeSceneMesh(mesh); }
    void Material(const CSceneMaterial&) override {}
    void Texture(const char*, const float*) override {}
    void Node(uint32_t, uint32_t, const CSceneNodeHeader&) override {}
    // The sink owns the mesh it is handed: a later one replaces and frees the earlier, and the
    // destructor frees the last.
    void Mesh(uint32_t, CObject3D* m) override {
        FreeSceneMesh(mesh);
        mesh = m;
    }
    void Keys(uint32_t, const CSceneKeyRecord*, uint32_t) override {}
    void Frames(uint32_t, CSceneFrames& frames) override { FreeSceneFrames(frames); }
    void SingleMesh(CObject3D* m) override { FreeSceneMesh(m); }
    CObject3D* mesh = nullptr;
};

} // namespace

int main() {
    SceneWriter w = MakeScene();
    const std::vector<uint8_t>& stream = w.Stream();
    std::vector<uint8_t> file = ChunkedSceneFile(stream, stream.size() / 2);
    std::printf("scene: 20000 faces, stream %zu bytes, file %zu bytes\n", stream.size(), file.size());

    // The two blocks as the file holds them.
    struct Block {
        const uint8_t* data;
        uint32_t packed, raw;
    } blocks[2];
    size_t at = 37;
    for (Block& b : blocks) {
        // Each block is its packed size, its raw size, then the packed bytes, so the next one
        // starts 8 + packed bytes further on.
        b.packed = U32At(file, at);
        b.raw = U32At(file, at + 4);
        b.data = file.data() + at + 8;
        at += 8 + b.packed;
    }

    const int runs = 15;
    // As large as the whole stream; both blocks are inflated to its start, the second over the
    // first.
    std::vector<uint8_t> out(stream.size());
    double ours = Best(runs, [&] {
        for (const Block& b : blocks) {
            CompressedBlock record{0, b.packed, b.raw, const_cast<uint8_t*>(b.data)};
            // The output array is allocated and freed inside the timed run.
            delete[] DecompressBlock(&record);
        }
    });
    double zlib = Best(runs, [&] {
        for (const Block& b : blocks) {
            z_stream z{};
            // Negative window bits mean raw deflate data, without zlib's header or checksum.
            inflateInit2(&z, -15);
            z.next_in = const_cast<uint8_t*>(b.data);
            z.avail_in = b.packed;
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
    });
    double records = Best(runs, [&] {
        // Local to the run, so freeing the mesh is timed along with reading it.
        KeepMesh sink;
        ReadSceneStream(stream.data(), stream.size(), sink);
    });
    KeepMesh kept;
    ReadSceneStream(stream.data(), stream.size(), kept);
    // Linked once, outside the timing. Both smoothings then work repeatedly on this same mesh.
    kept.mesh->LinkFaces();
    double smooth = Best(5, [&] { kept.mesh->SmoothAllMaterials(); });
    double weld = Best(5, [&] { kept.mesh->SmoothAllMaterialsWeld(); });

    std::printf("zlib inflate of both blocks      %9.0f us\n", zlib);
    // Speed is zlib's time over ours, so higher is better: 1000 us against 1250 us gives 0.80. The
    // lines below divide the other way round.
    std::printf("our inflate of both blocks       %9.0f us  speed vs zlib %.2f (goal >= 0.8)\n", ours, zlib / ours);
    std::printf("record reading (into meshes)     %9.0f us  time / zlib inflate %.2f (goal <= 1)\n", records,
                records / zlib);
    std::printf("SmoothAllMaterials               %9.0f us  time / zlib inflate %.2f\n", smooth, smooth / zlib);
    std::printf("SmoothAllMaterialsWeld           %9.0f us  time / zlib inflate %.2f\n", weld, weld / zlib);
    return 0;
}
