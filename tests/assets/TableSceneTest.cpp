// The table scene as the engine's scene loads it, checked against what
// the client does with it: every material textured by a file beside the
// scene, and, by rays cast in the test from the cameras the game uses (after
// the client's move of the scene), the felt under the screen's centre, no
// pixel left to the clear colour and every face seen from its front.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "os/Path.h"
#include "tests/assets/Peers.h"

namespace {

std::string InRun(const std::string& clientName) {
    return PlatformPath((std::string(MELVORN_RUN_DIR) + "/" + clientName).c_str());
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Unit(Vec a) {
    return a * (1 / std::sqrt(Dot(a, a)));
}

// The client moves the scene by (-210, -250, -110).
const Vec kMove = {-210, -250, -110};

struct Triangle {
    Vec a, b, c;
    int material;
};

struct Hit {
    bool found = false;
    double depth = 0; // along the view direction
    int material = -1;
    bool front = false;
};

// The client's camera: the look-at with the up vector (0, 1, 0) makes its
// first view axis s = d x u and its second -u; the view transform negates
// the second column: s is the screen's right and u its up, a view mirrored
// left to right. Its projection: focal length = screen width, planes 100
// and 10000.
struct Camera {
    Vec eye, forward, right, up;
    int width = 800, height = 600;
    Camera(Vec e, Vec target) : eye(e) {
        forward = Unit(target - e);
        up = Unit(Vec{0, 1, 0} - forward * Dot(forward, {0, 1, 0}));
        right = Unit(Cross(forward, up));
    }
    Vec Ray(double px, double py) const {
        return forward * width + right * (px - width / 2.0) + up * (height / 2.0 - py);
    }
};

Hit Cast(const std::vector<Triangle>& scene, const Camera& cam, double px, double py) {
    Vec dir = cam.Ray(px, py);
    Vec unitForward = cam.forward;
    Hit best;
    for (const Triangle& t : scene) {
        Vec e1 = t.b - t.a, e2 = t.c - t.a;
        Vec p = Cross(dir, e2);
        double det = Dot(e1, p);
        if (std::fabs(det) < 1e-12) continue;
        Vec s = cam.eye - t.a;
        double u = Dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        Vec q = Cross(s, e1);
        double v = Dot(dir, q) / det;
        if (v < 0 || u + v > 1) continue;
        double k = Dot(e2, q) / det;
        double depth = Dot(dir * k, unitForward);
        if (depth < 100 || depth > 10000) continue;
        if (!best.found || depth < best.depth) {
            best.found = true;
            best.depth = depth;
            best.material = t.material;
            // Clockwise on the screen, what the cull mode keeps: in this
            // mirrored view, a normal (b - a) x (c - a) away from the eye.
            best.front = Dot(Cross(e1, e2), dir) > 0;
        }
    }
    return best;
}

class TableScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the client loads it, without a device: the face pass alone
        // (the faces keep their material numbers, the texture matrices apply).
        scene.makeTextures = 0;
        scene.applyMaterials = 0;
        scene.assignFaceTextures = 1;
        scene.Load(InRun("data\\mesh\\table\\scenebar.3d").c_str());
        scene.LoadGroupTextures(0, InRun("data\\mesh\\table\\").c_str());
        scene.SetFrame(-1, 0.0f);
        for (int n = 0; scene.Material(n); ++n)
            materials.push_back(*scene.Material(n));
        for (int n = 0; scene.Texture(n); ++n) {
            textures.push_back(scene.Texture(n)->fileName);
            const float* m = scene.Texture(n)->matrix;
            bool identity = true;
            for (int k = 0; k < 16; ++k)
                identity = identity && m[k] == (k % 5 == 0 ? 1.0f : 0.0f);
            identityMatrix.push_back(identity);
        }
        for (CSceneNode* node = scene.nodes.head; node; node = node->next) {
            rotations.push_back(node->restRotation);
            CObject3D* m = node->mesh;
            if (!m) continue;
            for (int f = 0; f < m->faceCount; ++f) {
                const CFace3D& face = m->faces[f];
                Vec p[3];
                for (int k = 0; k < 3; ++k) {
                    const CVertex3D& v = m->vertices[face.indices[k]];
                    p[k] = Vec{v.position.x, v.position.y, v.position.z} + kMove;
                    uvs.push_back({p[k], v.uv0.u, v.uv0.v, face.texture});
                }
                world.push_back({p[0], p[1], p[2], face.texture});
            }
        }
    }
    std::string TextureOf(int material) const { return textures[materials[material].texture]; }

    struct Corner {
        Vec at;
        float u, v;
        int material;
    };
    VUR3D scene;
    std::vector<CSceneMaterialRecord> materials;
    std::vector<std::string> textures;
    std::vector<bool> identityMatrix;
    std::vector<CQuaternion> rotations;
    std::vector<Triangle> world;
    std::vector<Corner> uvs;
};

TEST_F(TableScene, EveryMaterialHasATextureBesideTheSceneAndNoSecondOne) {
    ASSERT_FALSE(materials.empty());
    ASSERT_FALSE(world.empty());
    for (const CSceneMaterialRecord& m : materials) {
        ASSERT_GE(m.texture, 0);
        ASSERT_LT(m.texture, static_cast<int>(textures.size()));
        EXPECT_EQ(-1, m.texture2);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(0.75, m.ambient[c], 0.1);
            EXPECT_NEAR(0.25, m.diffuse[c], 0.1);
        }
    }
    for (size_t t = 0; t < textures.size(); ++t) {
        const std::string& name = textures[t];
        EXPECT_EQ(std::string::npos, name.find_first_of("/\\")) << name;
        EXPECT_TRUE(identityMatrix[t]) << name;
        // The client loads them with the texture folder set to the scene's.
        PeerPicture p = ReadWithLibpng(InRun("data\\mesh\\table\\" + name));
        EXPECT_EQ("", p.error) << name;
        EXPECT_TRUE(p.width == p.height && IsPowerOfTwo(p.width) && p.width <= 256) << name;
        EXPECT_EQ(2, p.colourType) << name;
    }
    for (const CQuaternion& q : rotations) {
        EXPECT_EQ(1.0f, q.w);
        EXPECT_EQ(0.0f, q.x);
        EXPECT_EQ(0.0f, q.y);
        EXPECT_EQ(0.0f, q.z);
    }
    for (const Triangle& t : world) {
        ASSERT_GE(t.material, 0);
        ASSERT_LT(t.material, static_cast<int>(materials.size()));
    }
}

TEST_F(TableScene, TheFeltPictureLiesTheWayItWasDrawnOnceVIsFlippedByTheLoader) {
    // The felt's texture spans the disc: u grows with world x and v with
    // world z, as drawn, after the loader's 1 - v.
    int felt = 0;
    for (const Corner& c : uvs) {
        if (TextureOf(c.material) != "felt.png") continue;
        ++felt;
        EXPECT_NEAR(0.5 + (c.at.x - 200) / 880, c.u, 1e-3);
        EXPECT_NEAR(0.5 + (c.at.z + 175) / 880, c.v, 1e-3);
    }
    EXPECT_GT(felt, 0);
}

TEST_F(TableScene, TheFeltLiesJustBelowTheCardsAroundTheTableCentre) {
    // Straight down through the table's centre and through each seat marker:
    // the first face is the felt's top, just below y = 0.
    for (Vec at : {Vec{200, 0, -175}, Vec{200, 0, 125}, Vec{200, 0, -475}, Vec{-100, 0, -175},
                   Vec{500, 0, -175}, Vec{-100 - 80, 0, -175 - 80}}) {
        Camera down(Vec{at.x, 1000, at.z + 0.01}, at);
        Hit hit = Cast(world, down, 400, 300);
        ASSERT_TRUE(hit.found);
        EXPECT_EQ(0, materials[hit.material].texture) << at.x << " " << at.z;
        EXPECT_EQ("felt.png", TextureOf(hit.material));
        EXPECT_TRUE(hit.front);
        double y = 1000 - hit.depth;
        EXPECT_LT(y, 0);
        EXPECT_GT(y, -5);
    }
}

// Every pixel of a grid over the screen sees a face from its front within
// the far plane.
void ExpectCovered(const std::vector<Triangle>& world, const Camera& cam, double fromY, double toY,
                   const char* what) {
    int missed = 0, backs = 0;
    for (double py = fromY; py < toY; py += 25)
        for (double px = 5; px < 800; px += 40) {
            Hit hit = Cast(world, cam, px, py);
            missed += !hit.found;
            backs += hit.found && !hit.front;
        }
    EXPECT_EQ(0, missed) << what;
    EXPECT_EQ(0, backs) << what;
}

TEST_F(TableScene, FromTheFirstSeatTheFeltIsAtTheCentreAndTheUpperHalfIsCovered) {
    Camera seat0(Vec{200, 500, -975}, Vec{200, 0, -175});
    Hit centre = Cast(world, seat0, 400, 300);
    ASSERT_TRUE(centre.found);
    EXPECT_EQ("felt.png", TextureOf(centre.material));
    EXPECT_TRUE(centre.front);
    ExpectCovered(world, seat0, 5, 300, "upper half from seat 0");
    ExpectCovered(world, seat0, 300, 600, "lower half from seat 0");
}

TEST_F(TableScene, EveryCameraOfTheGameSeesOnlyFrontFaces) {
    // The four seats of the Belote script, zoomed out by 400 as the client
    // does, and the menu camera turning about the origin.
    struct Seat {
        Vec eye;
    } seats[] = {{{200, 500, -975}}, {{1000, 500, -175}}, {{200, 500, 625}}, {{-600, 500, -175}}};
    Vec target{200, 0, -175};
    for (const Seat& s : seats) {
        Vec away = s.eye - target;
        double d = std::sqrt(Dot(away, away));
        Camera cam(target + away * ((d + 400) / d), target);
        ExpectCovered(world, cam, 5, 600, "a seat");
    }
    for (int k = 0; k < 8; ++k) {
        double a = k * 3.14159265 / 4;
        Vec eye{2000 * std::sin(a), 500, 2000 * std::cos(a)};
        Camera menu(eye, Vec{0, 0, 0});
        ExpectCovered(world, menu, 5, 600, "the menu camera");
    }
}

} // namespace
