// Writes the seed corpus of the scene fuzz targets: record streams (the
// payload of the blocks) into the first folder, whole scene files of the three
// forms into the second.
#include <cstdio>
#include <string>

#include "scene/SceneSamples.h"

namespace {

bool Put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    if (WriteSceneFile(dir + "/" + name, bytes)) return true;
    std::fprintf(stderr, "scene_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scene_corpus <stream folder> <file folder>\n");
        return 2;
    }
    const std::string streams = argv[1];
    const std::string files = argv[2];
    bool ok = true;

    SceneWriter every;
    WriteEveryRecordKind(every);
    ok &= Put(streams, "every_record.bin", every.Stream());

    // One stream per record, so that mutations start from each layout alone.
    const std::vector<uint8_t>& bytes = every.Stream();
    int index = 0;
    for (const SceneRecordSpan& span : every.Records()) {
        std::vector<uint8_t> one(bytes.begin() + span.begin, bytes.begin() + span.end);
        ok &= Put(streams, "record_" + std::to_string(index++) + "_" + span.tag + ".bin", one);
    }

    ok &= Put(files, "every_record_half.3d", ChunkedSceneFile(bytes, bytes.size() / 2));
    ok &= Put(files, "every_record_a.3d", ChunkedSceneFile(bytes, bytes.size()));
    ok &= Put(files, "every_record_b.3d", ChunkedSceneFile(bytes, 0));
    ok &= Put(files, "empty.3d", ChunkedSceneFile({}, 0));

    std::vector<SceneVertex> square = SampleSquareVertices();
    ok &= Put(files, "old_3d.3d", SceneFile3D(square, {{0, 1, 2}, {0, 2, 3}}));
    ok &= Put(files, "old_b.3d",
              SceneFileB({{0, 0, 0, 0, 0, 0, 0x0000, 0},
                          {10, 0, 0, 0, 0, 0, 0x00FF, 0},
                          {10, 0xFFF6, 0, 0, 0, 0, 0xFFFF, 0}},
                         {{0, 1, 2}}));
    return ok ? 0 : 1;
}
