// The scene reader against the scene writer: every record kind read back as
// written, wherever the two blocks meet; zlib as the peer of both block
// codecs; damaged and lying files read up to the damage and no further.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "scene/SceneSamples.h"

namespace {

using Lines = std::vector<std::string>;

struct Read {
    SceneReadResult result;
    Lines lines;
};

Read ReadFile(const std::vector<uint8_t>& bytes) {
    RecordingSink sink;
    SceneReadResult result = ReadSceneFile(bytes.data(), bytes.size(), sink);
    return {result, sink.lines};
}

// The size is passed apart from the bytes so that a test can read just the front of a stream
// without copying it.
Read ReadStream(const std::vector<uint8_t>& bytes, size_t size) {
    RecordingSink sink;
    SceneReadResult result = ReadSceneStream(bytes.data(), size, sink);
    return {result, sink.lines};
}

SceneNodeHeader Header(const char* name, uint32_t parent = 0) {
    SceneNodeHeader h;
    h.name = name;
    h.parent = parent;
    return h;
}

const char* kRestNode = "r(0 0 0|1 0 0 0) v(0 0 0|1 0 0 0)";
// The flags come as text because the sink prints them with %#x, which gives "0" for zero but "0x4"
// for four. The parent is signed so that a table can ask for -1.
std::string NodeLine(uint32_t id, const char* flags, const char* name, int parent) {
    return "NODE " + std::to_string(id) + " " + flags + " '" + name + "' p" + std::to_string(parent) + " " +
           kRestNode;
}
const char* kMarkerMaterial = "MAT 5 -1 a(1 1 1) d(1 1 1) s(0 0 0)";
// Written after a record under test, this shows that the reader consumed exactly that record: a
// byte too many or too few and the next tag would not be found, so the marker line would be
// missing.
void MarkerMaterial(SceneWriter& w) {
    SceneMaterial m;
    m.texture = 5;
    w.Material(m);
}

// The values of a vertex are x, y, z, u, v, the same order in which the sink prints them.
std::vector<SceneVertex> Triangle() { return {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}; }
const char* kTriangleMesh = "V3 F1 (0 0 0 0 0) (1 0 0 1 0) (0 1 0 0 1) [0 1 2 g0 m0]";

struct RecordCase {
    const char* name;
    // Gets a fresh writer, so the expected lines are the complete output of the case and not just
    // a part of it.
    std::function<void(SceneWriter&)> write;
    Lines expected;
};

const std::vector<RecordCase>& RecordCases() {
    static const std::vector<RecordCase> cases = {
        {"material",
         [](SceneWriter& w) {
             // One value is changed in each colour, at a different index each time, so mixed-up
             // colours or components show in the line. Texture 0 also has to stay distinct from
             // -1, the value printed for the second texture that is not set.
             SceneMaterial m;
             m.texture = 0;
             m.ambient[0] = 0.75f;
             m.diffuse[2] = 0.25f;
             m.specular[1] = 0.5f;
             w.Material(m);
         },
         {"MAT 0 -1 a(0.75 1 1) d(1 1 0.25) s(0 0.5 0)"}},
        {"texture", [](SceneWriter& w) { w.Texture("maps\\wood.png"); }, {"TEX maps\\wood.png"}},
        {"texture with its matrix",
         [](SceneWriter& w) {
             // The 2 and 3 on the diagonal show that entries 0 and 5 arrive in their places.
             w.Texture2("felt.png", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
             MarkerMaterial(w);
         },
         {"TEX felt.png m(2 0 0 0 0 3 0 0 0 0 1 0 0 0 0 1)", kMarkerMaterial}},
        {"camera with its transforms, rotations normalised",
         [](SceneWriter& w) {
             SceneNodeHeader h = Header("cam");
             h.restPosition[0] = 1, h.restPosition[1] = 2, h.restPosition[2] = 3;
             // The writer takes rotations as x, y, z, w, while the sink prints w first. Here (0,
             // 0, 0, 2) is normalised to w = 1 and printed as 1 0 0 0; the pivot's (0, 3, 0, 0)
             // becomes y = 1 and is printed as 0 0 1 0.
             h.restRotation[3] = 2;
             h.pivotPosition[2] = -4;
             h.pivotRotation[0] = 0, h.pivotRotation[1] = 3, h.pivotRotation[3] = 0;
             w.Camera(1, 0x10, h);
             MarkerMaterial(w);
         },
         {"NODE 1 0x10 'cam' p0 r(1 2 3|1 0 0 0) v(0 0 -4|0 0 1 0)", kMarkerMaterial}},
        {"light",
         [](SceneWriter& w) {
             w.Light(2, 0, Header("lamp", 1));
             MarkerMaterial(w);
         },
         {NodeLine(2, "0", "lamp", 1), kMarkerMaterial}},
        {"light with flag 0x40 carries 4 more bytes",
         [](SceneWriter& w) {
             // Parent 0xFFFFFFFF comes back as -1. The marker after it is found only if the 4
             // extra bytes are read past.
             w.Light(3, kSceneLightLong, Header("lamp", 0xFFFFFFFF));
             MarkerMaterial(w);
         },
         {NodeLine(3, "0x40", "lamp", -1), kMarkerMaterial}},
        {"mesh in the pivot form",
         [](SceneWriter& w) {
             SceneNodeHeader h = Header("body", 1);
             h.pivotPosition[1] = 1;
             w.Mesh(4, kSceneMeshPivot, h, SampleSquareVertices(), SampleSquareFaces(3));
             MarkerMaterial(w);
         },
         {"NODE 4 0x2 'body' p1 r(0 0 0|1 0 0 0) v(0 1 0|1 0 0 0)",
          "MESH 4 V4 F2 (-1 -1 0 0 0) (1 -1 0 1 0) (1 1 0 1 1) (-1 1 0 0 1) [0 1 2 g1 m3] [0 2 3 g1 m3]",
          kMarkerMaterial}},
        {"skinned mesh: low 16 bits of counts and bones, 32 influences kept",
         [](SceneWriter& w) {
             SceneSkin skin;
             // Bone 0x10008 must come back as 8, its low 16 bits. The weights 1 and 3 are expected
             // as written, not scaled to a sum of 1.
             skin.vertices.push_back({{{1, 2, 3}, 7, 0, 1.0f}, {{0, 0, 1}, 0x10008, 0, 3.0f}});
             skin.vertices.push_back({{{4, 5, 6}, 9, 0, 0.5f}});
             skin.vertices.emplace_back();
             // Bone and weight both equal the index, so the last influence printed tells where the
             // list was cut: b31 w31 after 32 of the 40. The other 8 still have to be read past to
             // reach the marker.
             for (uint32_t i = 0; i < 40; ++i) skin.vertices[2].push_back({{0, 0, 0}, i, 0, float(i)});
             // These are the counts as stored in the stream: 0x10001 has the low 16 bits 1, which
             // matches the single influence given for the second vertex.
             skin.counts = {2, 0x10001, 40};
             skin.trailerCount = 2;
             w.Mesh(5, kSceneMeshSkin, Header("skin"), Triangle(), {{0, 1, 2, 0, 0}}, &skin);
             MarkerMaterial(w);
         },
         {NodeLine(5, "0x4", "skin", 0),
          std::string("MESH 5 ") + kTriangleMesh +
              " s2{1 2 3 b7 w1 .. b8 w3} s1{4 5 6 b9 w0.5 .. b9 w0.5} s32{0 0 0 b0 w0 .. b31 w31}",
          kMarkerMaterial}},
        {"skin marker below 0: no skin",
         [](SceneWriter& w) {
             SceneSkin skin;
             // The mesh itself is still delivered. Its line has no " s" entries, which the sink
             // writes only for a mesh whose skin pointer is set.
             skin.marker = -1;
             w.Mesh(5, kSceneMeshSkin, Header("bare"), Triangle(), {{0, 1, 2, 0, 0}}, &skin);
             MarkerMaterial(w);
         },
         {NodeLine(5, "0x4", "bare", 0), std::string("MESH 5 ") + kTriangleMesh, kMarkerMaterial}},
        {"no geometry: the record ends after the node header",
         [](SceneWriter& w) {
             w.Mesh(6, kSceneMeshNoGeometry, Header("empty"), {}, {});
             MarkerMaterial(w);
         },
         {NodeLine(6, "0x8", "empty", 0), kMarkerMaterial}},
        {"negative vertex count: the record ends after it",
         [](SceneWriter& w) {
             // The node line is expected without a mesh line, and the marker follows directly
             // after the count.
             w.MeshCountOnly(7, 0, Header("neg"), -3);
             MarkerMaterial(w);
         },
         {NodeLine(7, "0", "neg", 0), kMarkerMaterial}},
        {"a face naming a missing vertex drops the mesh, keeps the node",
         [](SceneWriter& w) {
             // Three vertices allow the indices 0 to 2, so the 3 in the second face is the first
             // value out of range. The sound first face does not save the mesh.
             w.Mesh(8, 0, Header("bad"), Triangle(), {{0, 1, 2, 0, 0}, {0, 3, 1, 0, 0}});
             MarkerMaterial(w);
         },
         {NodeLine(8, "0", "bad", 0), kMarkerMaterial}},
        {"keys with rotations",
         [](SceneWriter& w) {
             // The 9s stand where this kind of record has no position to deliver; a "p(" in the
             // line would give them away. The rotation (0, 0, 2, 0) is normalised to z = 1 and
             // printed as 0 0 0 1.
             w.Keys(1, SCENE_KEYS_ROTATION, {{0, {9, 9, 9}, {0, 0, 0, 1}}, {1, {9, 9, 9}, {0, 0, 2, 0}}});
         },
         {"KEYS 1 0:q(1 0 0 0) 1:q(0 0 0 1)"}},
        {"keys with positions",
         [](SceneWriter& w) {
             w.Keys(1, SCENE_KEYS_POSITION, {{0, {0, 0, 0}, {9, 9, 9, 9}}, {1, {2, 0, 0}, {9, 9, 9, 9}}});
             MarkerMaterial(w);
         },
         {"KEYS 1 0:p(0 0 0) 1:p(2 0 0)", kMarkerMaterial}},
        {"keys with both",
         [](SceneWriter& w) {
             w.Keys(4, SCENE_KEYS_POSITION_ROTATION, {{3, {1, 2, 3}, {0, 1, 0, 0}}});
             MarkerMaterial(w);
         },
         {"KEYS 4 3:p(1 2 3)q(0 0 1 0)", kMarkerMaterial}},
        {"packed frames: all ones give the maximum, zero the minimum",
         [](SceneWriter& w) {
             // 0x3FFFFFFF has its low 30 bits set and 0xFFFFFFFF all 32, yet both must give the
             // maximum (2 4 6), so the top two bits have no effect. The names take 5 bytes with
             // their NULs and print as a|bc|.
             w.FramesPackedWords(4, {"a", "bc"}, {0, 0, 0}, {2, 4, 6}, 2, {{0x3FFFFFFF, 0}, {0xFFFFFFFF, 0}});
             MarkerMaterial(w);
         },
         {"FRAMES 4 C2 N2 names(a|bc|) (2 4 6) (0 0 0) (2 4 6) (0 0 0)", kMarkerMaterial}},
        {"packed frames from positions",
         [](SceneWriter& w) { w.FramesPacked(4, {}, {-1, -1, -1}, {1, 1, 1}, {{{-1, 1, -1}}}); },
         {"FRAMES 4 C1 N1 (-1 1 -1)"}},
        {"float frames with names",
         [](SceneWriter& w) {
             w.FramesFloat(5, {"x", "y"}, {{{1, 2, 3}}, {{4, 5, 6}}});
             MarkerMaterial(w);
         },
         {"FRAMES 5 C2 N1 names(x|y|) (1 2 3) (4 5 6)", kMarkerMaterial}},
        {"key-record frames",
         [](SceneWriter& w) {
             w.FramesAnim(4, {{{1, 2, 3}, {4, 5, 6}}});
             MarkerMaterial(w);
         },
         {"FRAMES 4 C1 N2 (1 2 3) (4 5 6)", kMarkerMaterial}},
        {"ANI2 and ANI3 without flag 0x40 carry nothing",
         [](SceneWriter& w) {
             // The count of 9 has no data behind it: a reader that believed it would take the
             // marker's bytes for frames.
             w.AnimationHeader("ANI2", 4, 9, 0x1);
             w.AnimationHeader("ANI3", 4, 9, 0x4000); // only the low byte is tested
             MarkerMaterial(w);
         },
         {kMarkerMaterial}},
        {"header, info and unknown tags",
         [](SceneWriter& w) {
             w.Header();
             w.Info(1, 2, 3);
             w.Unknown("ZZZZ");
             // The lower-case form of a known kind of tag must count as unknown, so tags are
             // compared with regard to case.
             w.Unknown("mat_");
             MarkerMaterial(w);
         },
         {kMarkerMaterial}},
        {"names over 2047 characters keep 2047",
         [](SceneWriter& w) {
             // The rest of the long name must be read past, or the second camera would be lost.
             // That one has exactly 2047 characters, the longest name that is kept whole.
             w.Camera(1, 0, Header(std::string(3000, 'n').c_str()));
             w.Camera(2, 0, Header(std::string(2047, 'n').c_str()));
         },
         {NodeLine(1, "0", "#2047", 0), NodeLine(2, "0", "#2047", 0)}},
        {"nothing after ENDF is read",
         [](SceneWriter& w) {
             MarkerMaterial(w);
             w.End();
             MarkerMaterial(w);
         },
         {kMarkerMaterial}},
    };
    return cases;
}

// Each case as a stream and as files split at every byte, so that every
// record of it also lies across the seam of the two blocks.
TEST(SceneFile, WriterToReaderAtEverySplit) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        SceneWriter w;
        c.write(w);
        const std::vector<uint8_t>& stream = w.Stream();
        Read direct = ReadStream(stream, stream.size());
        EXPECT_EQ(direct.result, SCENE_READ_OK);
        EXPECT_EQ(direct.lines, c.expected);
        // Both ends are included: at 0 the first block is empty, at stream.size() the second one
        // is.
        for (size_t split = 0; split <= stream.size(); ++split) {
            Read file = ReadFile(ChunkedSceneFile(stream, split));
            // ASSERT leaves the test at the first bad split, since one mistake in the reader would
            // otherwise be reported for a great many splits.
            ASSERT_EQ(file.result, SCENE_READ_OK) << "split " << split;
            ASSERT_EQ(file.lines, c.expected) << "split " << split;
        }
    }
}

TEST(SceneFile, OlderForms) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        SceneReadResult result;
        Lines expected;
    };
    std::vector<SceneVertex> square = SampleSquareVertices();
    // In the "B!" case 0xFFFF and 0xFFFB are the signed 16-bit values -1 and -5, and negating y
    // turns -5 into 5. The low byte of w6 is u and the high byte v, with 0xFF as 1: 0xFF00 gives u
    // 0, v 1. A y of 0 is negated too and prints as -0. A bad face here fails the whole file, with
    // no node line left over as in the chunked form.
    const std::vector<Case> cases = {
        {"3Dv1.0", SceneFile3D(square, {{0, 1, 2}, {0, 2, 3}}), SCENE_READ_OK,
         {"SINGLE V4 F2 (-1 -1 0 0 0) (1 -1 0 1 0) (1 1 0 1 1) (-1 1 0 0 1) [0 1 2 g0 m0] [0 2 3 g0 m0]"}},
        {"3Dv1.0 face past the vertices", SceneFile3D(square, {{0, 1, 2}, {0, 4, 3}}), SCENE_READ_BAD_MESH, {}},
        {"B!: y negated, u and v from the bytes of w6",
         SceneFileB({{0, 5, 0, 0, 0, 0, 0xFF00, 0}, {0xFFFF, 0xFFFB, 7, 1, 2, 3, 0x00FF, 4}, {3, 0, 0, 0, 0, 0, 0, 0}},
                    {{0, 1, 2}}),
         SCENE_READ_OK, {"SINGLE V3 F1 (0 -5 0 0 1) (-1 5 7 1 0) (3 -0 0 0 0) [0 1 2 g0 m0]"}},
        {"B! face past the vertices", SceneFileB({{0, 0, 0, 0, 0, 0, 0, 0}}, {{0, 0, 1}}), SCENE_READ_BAD_MESH, {}},
        {"no form", {'X', 'Y', 'Z', 'W', 0, 0, 0, 0, 0, 0}, SCENE_READ_NO_FORM, {}},
        {"empty file", {}, SCENE_READ_NO_FORM, {}},
        {"older chunked magic", {'V', 'U', 'R', '3', 'D', 'v', '1', '.', '0', 0}, SCENE_READ_NO_FORM, {}},
        {"chunked form with two empty blocks", ChunkedSceneFile({}, 0), SCENE_READ_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read = ReadFile(c.file);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.lines, c.expected);
    }
    // 37 bytes come before the first block, and each of the two empty blocks is just its 8 bytes
    // of sizes: 37 + 2 * 8 = 53.
    EXPECT_EQ(ChunkedSceneFile({}, 0).size(), 53u);
}

// ---- zlib as the peer of both codecs ----

std::vector<uint8_t> ZlibRawInflate(const uint8_t* data, size_t size, size_t expected) {
    // The 16 spare bytes let a block that unpacks to slightly more than expected show its real
    // size to the caller, instead of being stopped at the limit.
    std::vector<uint8_t> out(expected + 16);
    z_stream z{};
    // Negative window bits select raw deflate data without zlib's header and checksum; 15 allows
    // the full 32 KiB window.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH the whole block has to be unpacked in this one call, so a result other than
    // Z_STREAM_END means that data or room ran out or that the data is damaged.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::vector<uint8_t> ZlibRawDeflate(const uint8_t* data, size_t size, int level) {
    // The buffer has to hold the complete output, because deflate is called just once with
    // Z_FINISH and nothing here would enlarge it.
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(size)) + 64);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    // Least significant byte first: 01 02 00 00 gives 0x0201. The casts come before the shifts so
    // that a high byte of 0x80 or more is not shifted into the sign of an int. The caller must
    // make sure that four bytes are there.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST(SceneFile, ZlibInflatesTheWritersBlocksToItsStream) {
    SceneWriter w;
    WriteEveryRecordKind(w);
    const std::vector<uint8_t>& stream = w.Stream();
    // The first and last split leave one block empty, the two between them give both blocks data.
    for (size_t split : {size_t(0), stream.size() / 3, stream.size() / 2, stream.size()}) {
        SCOPED_TRACE(split);
        std::vector<uint8_t> file = ChunkedSceneFile(stream, split);
        ASSERT_EQ(std::string(file.begin(), file.begin() + 9), "VUR3Dv1.1");
        size_t at = 37;
        std::vector<uint8_t> joined;
        for (int block = 0; block < 2; ++block) {
            // Each block starts with its packed and its raw size, four bytes each, and the packed
            // bytes follow directly.
            uint32_t packed = U32At(file, at), raw = U32At(file, at + 4);
            at += 8;
            EXPECT_EQ(raw, block == 0 ? split : stream.size() - split);
            if (raw) {
                std::vector<uint8_t> part = ZlibRawInflate(file.data() + at, packed, raw);
                EXPECT_EQ(part.size(), raw);
                joined.insert(joined.end(), part.begin(), part.end());
            } else {
                // An empty block has no packed bytes at all, not even an empty deflate stream.
                EXPECT_EQ(packed, 0u);
            }
            at += packed;
        }
        // The second block must end exactly where the file does, with nothing after it.
        EXPECT_EQ(at, file.size());
        EXPECT_EQ(joined, stream);
    }
}

TEST(SceneFile, ReadsBlocksThatZlibDeflated) {
    SceneWriter w;
    WriteEveryRecordKind(w);
    const std::vector<uint8_t>& stream = w.Stream();
    Read expected = ReadStream(stream, stream.size());
    ASSERT_EQ(expected.result, SCENE_READ_OK);
    // Guards against an empty comparison: with few or no lines the checks below could pass without
    // showing much.
    ASSERT_GE(expected.lines.size(), 20u);
    size_t split = stream.size() / 2 + 3; // inside a record
    for (int level : {1, 9}) {
        SCOPED_TRACE(level);
        // The halves are deflated in separate calls, so the second block never refers back to
        // bytes of the first and can be unpacked alone.
        std::vector<uint8_t> file = ChunkedSceneFileFromBlocks(
            ZlibRawDeflate(stream.data(), split, level), uint32_t(split),
            ZlibRawDeflate(stream.data() + split, stream.size() - split, level), uint32_t(stream.size() - split));
        Read read = ReadFile(file);
        EXPECT_EQ(read.result, SCENE_READ_OK);
        EXPECT_EQ(read.lines, expected.lines);
    }
}

// ---- damage ----

// The stream cut at every byte gives the records that end before the cut,
// and says that it was cut when the cut falls inside a record.
TEST(SceneFile, CutAtEveryByteKeepsTheWholeRecordsBeforeIt) {
    SceneWriter w;
    WriteEveryRecordKind(w);
    const std::vector<uint8_t>& stream = w.Stream();
    const std::vector<SceneRecordSpan>& spans = w.Records();
    std::vector<Lines> atEnd; // what the records up to span i give
    // Reads the stream up to the end of each record, so atEnd[i] holds the lines of records 0 to
    // i. The loop below takes these as its reference.
    for (const SceneRecordSpan& span : spans) atEnd.push_back(ReadStream(stream, span.end).lines);
    ASSERT_EQ(atEnd.back(), ReadStream(stream, stream.size()).lines);

    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        size_t whole = 0; // records wholly before the cut
        while (whole < spans.size() && spans[whole].end <= cut) ++whole;
        Read read = ReadStream(stream, cut);
        const Lines none;
        // With no whole record before the cut there is no entry to look up, and nothing may have
        // been delivered.
        ASSERT_EQ(read.lines, whole ? atEnd[whole - 1] : none) << "cut " << cut;
        // A record shows itself only once its 4-byte tag is complete. For one that begins at 100,
        // cuts at 100 to 103 still count as a normal end, and from 104 up to its last byte the
        // record counts as cut.
        bool insideRecord = whole < spans.size() && cut >= spans[whole].begin + 4;
        ASSERT_EQ(read.result, insideRecord ? SCENE_READ_CUT_RECORD : SCENE_READ_OK) << "cut " << cut;
    }
}

// Hand-made records whose counts and sizes lie: each ends the stream with
// the record before it kept and nothing of its own.
TEST(SceneFile, LyingCountsEndTheStream) {
    // Writes a sound mesh record up to where the vertex count belongs, and each case then adds its
    // own false numbers. No node line is expected for them, so the reader may not report the node
    // before it has got through the rest of the record.
    auto meshStart = [](SceneWriter& w, uint32_t flags) {
        w.Bytes("MESH", 4);
        w.U32(flags);
        w.U32(9);
        w.Text("liar");
        w.U32(0);
        for (int k = 0; k < 20; ++k) w.F32(0);
    };
    struct Case {
        const char* name;
        std::function<void(SceneWriter&)> write;
        SceneReadResult result;
        Lines tail; // lines after the marker material
    };
    const std::vector<Case> cases = {
        {"vertex count past the stream",
         [&](SceneWriter& w) {
             meshStart(w, 0);
             // The largest positive 32-bit value: one higher would be a negative count, which ends
             // the record without an error.
             w.U32(0x7FFFFFFF);
             w.U32(1);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"face count past the stream",
         [&](SceneWriter& w) {
             meshStart(w, 0);
             w.U32(0);
             w.U32(0xFFFFFFFF);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"influence count past the stream",
         [&](SceneWriter& w) {
             meshStart(w, kSceneMeshSkin);
             w.U32(1);
             w.U32(0);
             for (int k = 0; k < 5; ++k) w.F32(0);
             w.U32(0);
             // One vertex and its marker are in place, but after the count of 65535 only four more
             // bytes follow.
             w.U32(0xFFFF);
             w.U32(0);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"skin trailer past the stream",
         [&](SceneWriter& w) {
             meshStart(w, kSceneMeshSkin);
             w.U32(1);
             w.U32(0);
             for (int k = 0; k < 5; ++k) w.F32(0);
             w.U32(0);
             w.U32(0);
             w.U32(0x7FFFFFFF);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"skin of more vertices than bytes",
         [&](SceneWriter& w) {
             meshStart(w, kSceneMeshSkin);
             w.U32(2);
             w.U32(0);
             for (int k = 0; k < 10; ++k) w.F32(0);
             // The marker is followed by a single influence count although there are two vertices,
             // so the stream ends where the second count should be.
             w.U32(0);
             w.U32(0);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"key count past the stream", [](SceneWriter& w) { w.AnimationHeader("ANIM", 1, 0xFFFFFFFF, 0); },
         SCENE_READ_CUT_RECORD, {}},
        {"frame count times vertex count overflowing 64 bits",
         [](SceneWriter& w) {
             // The product of the two counts, (2^32 - 1)^2, lies just below 2^64, so multiplying
             // it by an element size of two bytes or more wraps around. A size check done that way
             // could end up with a small number and let the record pass.
             w.AnimationHeader("ANI3", 1, 0xFFFFFFFF, 0x40);
             w.U32(0);
             w.U32(0xFFFFFFFF);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"name block past the stream",
         [](SceneWriter& w) {
             w.AnimationHeader("ANI2", 1, 1, 0x40);
             // So close to 2^32 that adding 16 in 32-bit arithmetic gives 0, which a check by sum
             // would accept.
             w.U32(0xFFFFFFF0);
             w.U32(1);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"texture name without its NUL",
         [](SceneWriter& w) {
             w.Bytes("TEX_", 4);
             w.U32(0);
             // The length of 3 leaves out the literal's own NUL, so the name runs to the end of
             // the stream.
             w.Bytes("abc", 3);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"node header without its NUL",
         [](SceneWriter& w) {
             w.Bytes("CAM_", 4);
             w.U32(0);
             w.U32(0);
             w.U32(0);
             w.U32(1);
             w.Bytes("abc", 3);
         },
         SCENE_READ_CUT_RECORD, {}},
        {"frames past 512 are read past and dropped",
         [](SceneWriter& w) {
             std::vector<std::vector<std::array<float, 3>>> frames(600, {{1, 2, 3}});
             // The sink prints two frames, so marking the first shows that the front of the list
             // is kept. The 88 frames after the 512th must still be read past to reach the marker.
             frames[0][0] = {7, 8, 9};
             w.FramesAnim(4, frames);
             MarkerMaterial(w);
         },
         SCENE_READ_OK, {"FRAMES 4 C512 N1 (7 8 9) (1 2 3)", kMarkerMaterial}},
        {"frames of zero vertices",
         [](SceneWriter& w) {
             // Frames without vertices take up no bytes, so even this count does not run past the
             // stream. It is only lowered to the limit of 512.
             w.AnimationHeader("ANIM", 4, 0xFFFFFFFF, 0x40);
             w.U32(0);
             w.U32(0);
             MarkerMaterial(w);
         },
         SCENE_READ_OK, {"FRAMES 4 C512 N0", kMarkerMaterial}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneWriter w;
        // A sound record comes first, so that each case also shows that what was read before the
        // damage is kept.
        MarkerMaterial(w);
        c.write(w);
        Read read = ReadStream(w.Stream(), w.Stream().size());
        EXPECT_EQ(read.result, c.result);
        Lines expected{kMarkerMaterial};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(read.lines, expected);
    }
}

// Blocks that do not fit the file, lie about their raw size or are too large
// make the whole load add nothing, also when the other block is sound.
TEST(SceneFile, BadBlocksAddNothing) {
    SceneWriter w;
    WriteEveryRecordKind(w);
    const std::vector<uint8_t>& stream = w.Stream();
    const size_t split = stream.size() / 2;
    std::vector<uint8_t> good = ChunkedSceneFile(stream, split);
    // The unchanged file must load, otherwise the failures below would prove nothing about the
    // altered fields.
    ASSERT_EQ(ReadFile(good).result, SCENE_READ_OK);
    // Block B's sizes follow block A's 8 size bytes and its packed data: 37 + 8 + packed size.
    const size_t sizesA = 37, sizesB = 45 + U32At(good, 37);

    // Works on a copy, so each case differs from the good file in one 4-byte field only.
    auto withU32 = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> file = good;
        for (int k = 0; k < 4; ++k) file[at + k] = uint8_t(value >> (8 * k));
        return file;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Deflate cannot expand a byte to more than 1032 bytes, so a factor of 1033 is out of reach
    // whatever the data. 0x10000001 is one byte over 256 MiB. Where only block B is wrong, the
    // records in block A must not appear either, so both blocks have to be unpacked before the
    // first record is delivered.
    const std::vector<Case> cases = {
        {"block A packed size past the file", withU32(sizesA, uint32_t(good.size()))},
        {"block B packed size past the file", withU32(sizesB, U32At(good, sizesB) + 1)},
        {"block A raw size one short", withU32(sizesA + 4, uint32_t(split - 1))},
        {"block A raw size one over", withU32(sizesA + 4, uint32_t(split + 1))},
        {"block B raw size one over", withU32(sizesB + 4, uint32_t(stream.size() - split + 1))},
        {"raw size beyond what the packed bytes can hold", withU32(sizesA + 4, U32At(good, sizesA) * 1033)},
        {"raw size over 256 MiB", withU32(sizesB + 4, 0x10000001)},
        {"file ends inside block B's sizes", std::vector<uint8_t>(good.begin(), good.begin() + sizesB + 5)},
        {"file ends before block A", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read = ReadFile(c.file);
        EXPECT_EQ(read.result, SCENE_READ_BAD_BLOCK);
        EXPECT_TRUE(read.lines.empty());
    }
    // Damaged deflate data in block B.
    std::vector<uint8_t> damaged = good;
    // The flip turns type 1 into 2 and the reverse, and type 0 into the reserved 3. The lowest
    // bit, which marks the last block, stays as it was.
    damaged[sizesB + 8] ^= 0x06; // the block type bits of the first deflate block
    Read read = ReadFile(damaged);
    EXPECT_EQ(read.result, SCENE_READ_BAD_BLOCK);
    EXPECT_TRUE(read.lines.empty());
}

// A skin that the stream can hold but memory cannot: the record ends the
// stream with SCENE_READ_NO_MEMORY instead of the program. Run in a child
// whose address space is limited (not under AddressSanitizer, which needs
// its own).
TEST(SceneFile, MemoryThatCannotBeHadEndsTheStream) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits and AddressSanitizer do not mix";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "address space limits and AddressSanitizer do not mix";
#endif
#endif
    const uint32_t vertices = 1600000; // 24 bytes each in the stream, over 640 in a skin record
    SceneWriter w;
    MarkerMaterial(w);
    w.Bytes("MESH", 4);
    w.U32(kSceneMeshSkin);
    w.U32(9);
    w.Text("big");
    w.U32(0);
    for (int k = 0; k < 20; ++k) w.F32(0);
    w.U32(vertices);
    w.U32(0);
    // A vertex takes 20 bytes for its five floats and 4 for its influence count. Zeros serve for
    // both, and for the 4-byte marker between the two groups.
    std::vector<uint8_t> zeros(size_t(vertices) * 24 + 4, 0); // vertices, marker 0, counts 0
    w.Bytes(zeros.data(), zeros.size());
    w.U32(0xFFFFFFFF); // no trailer
    const std::vector<uint8_t>& stream = w.Stream();
    // Empties the stdio buffers before the fork, so that the child does not inherit pending text
    // that could be printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The skin needs over 1,600,000 * 640 bytes, about 1.02 GB, which cannot fit into 700 MiB,
        // while the stream takes only some 38 MB. The limit is set after the fork so that the test
        // process itself stays free of it.
        rlimit limit{size_t(700) << 20, size_t(700) << 20};
        setrlimit(RLIMIT_AS, &limit);
        RecordingSink sink;
        SceneReadResult result = ReadSceneStream(stream.data(), stream.size(), sink);
        const bool onlyMarker = sink.lines == Lines{kMarkerMaterial};
        // _exit ends the child without running the test framework's remaining work or exit
        // handlers a second time. The exit code is all that the parent learns.
        _exit(result == SCENE_READ_NO_MEMORY && onlyMarker ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, as when an uncaught bad_alloc aborts it.
    ASSERT_TRUE(WIFEXITED(status)) << "the reader did not survive";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With the memory it reads whole.
    struct MeshCount : RecordingSink {
        int meshes = 0;
        // Replaces the text form, which would be huge for 1,600,000 vertices, with a count of the
        // meshes that have a skin. The override takes over the duty to free the mesh as well.
        void Mesh(uint32_t, CObject3D* mesh) override {
            meshes += mesh->skin != nullptr;
            FreeSceneMesh(mesh);
        }
    } sink;
    EXPECT_EQ(ReadSceneStream(stream.data(), stream.size(), sink), SCENE_READ_OK);
    EXPECT_EQ(sink.meshes, 1);
}

} // namespace
