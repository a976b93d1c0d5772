// The map of a turned piece: brushes, texture alignment in both face
// spellings, and entity keys, under every orientation.
#include "mapfile/piece_turn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "platform/process.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

constexpr double PI = 3.14159265358979323846;
const GridPos ONE_CELL{1, 1, 1};
const GridPos UNITS{256, 256, 256};

PieceTurn Turn(int code, GridPos extent = ONE_CELL) {
    return PieceTurn(Orientation::FromCode(code), extent, UNITS);
}

MapFace Face(const std::string& line) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse("{\n\"classname\" \"worldspawn\"\n{\n" + line + "\n}\n}\n", "t")));
    return map.entities.at(0).brushes.at(0).faces.at(0);
}

Vec3 NormalOf(const MapFace& p) {
    return (p.points[0] - p.points[1]).Cross(p.points[2] - p.points[1]);
}

// The texture coordinates (s, t) of point p on a face, as the compile tools
// project them: the base axes of the nearest of the six axes (first in the
// list on a tie), rotated, scaled, shifted; or a Valve 220 face's own axes.
std::pair<double, double> TexCoords(const MapFace& face, const Vec3& p) {
    const std::vector<double>& t = face.texture_params;
    if (face.valve220) {
        const double xs = t[1] != 0 ? t[1] : 1, ys = t[2] != 0 ? t[2] : 1;
        const auto& u = face.axes[0];
        const auto& v = face.axes[1];
        return {(u[0] * p.x + u[1] * p.y + u[2] * p.z) / xs + u[3],
                (v[0] * p.x + v[1] * p.y + v[2] * p.z) / ys + v[3]};
    }
    static const Vec3 BASE[6][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    Vec3 n = NormalOf(face);
    n = n * (1 / std::sqrt(n.Dot(n)));
    int best = 0;
    double best_dot = 0;
    for (int i = 0; i < 6; ++i) {
        const double d = n.Dot(BASE[i][0]);
        if (d > best_dot + 1e-12) {
            best_dot = d;
            best = i;
        }
    }
    double vecs[2][3] = {{BASE[best][1].x, BASE[best][1].y, BASE[best][1].z},
                         {BASE[best][2].x, BASE[best][2].y, BASE[best][2].z}};
    const int sv = vecs[0][0] != 0 ? 0 : vecs[0][1] != 0 ? 1 : 2;
    const int tv = vecs[1][0] != 0 ? 0 : vecs[1][1] != 0 ? 1 : 2;
    const double a = t[2] * PI / 180, sn = std::sin(a), cs = std::cos(a);
    for (auto& v : vecs) {
        const double ns = cs * v[sv] - sn * v[tv], nt = sn * v[sv] + cs * v[tv];
        v[sv] = ns;
        v[tv] = nt;
    }
    const double xs = t[3] != 0 ? t[3] : 1, ys = t[4] != 0 ? t[4] : 1;
    const double pp[3] = {p.x, p.y, p.z};
    double st[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) st[i] += vecs[i][j] * pp[j] / (i == 0 ? xs : ys);
    return {st[0] + t[0], st[1] + t[1]};
}

TEST(PieceTurnBrush, PointsTurnOntoTheBoxAndFacesStillFaceOut) {
    // The +x face of a box from (16, 32, 0) to (64, 96, 128) in a 2 x 1 x 1 piece.
    const MapFace face = Face("( 64 96 128 ) ( 64 96 129 ) ( 64 97 128 ) wall 0 0 0 1 1");
    const Vec3 out = NormalOf(face);
    ASSERT_GT(out.x, 0);
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(Orientation::FromCode(code).Text());
        const PieceTurn turn = Turn(code, {2, 1, 1});
        MapFace turned = face;
        turn.TurnFace(turned);
        // Points land where the turn puts them (in reverse order when reflected).
        const int first = Orientation::FromCode(code).Mirrored() ? 2 : 0;
        const Vec3 p = turn.Point(face.points[0]);
        EXPECT_EQ(turned.points[first], p);
        // Inside the turned box of the piece: [0, 512] x [0, 256] or [0, 256] x [0, 512].
        const double wide = Orientation::FromCode(code).SwapsAxes() ? 256 : 512;
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, wide);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 768 - wide);
        // The face's outward normal turns with the piece.
        const Vec3 n = NormalOf(turned), want = turn.Vector(out);
        EXPECT_NEAR(n.x, want.x, 1e-9);
        EXPECT_NEAR(n.y, want.y, 1e-9);
        EXPECT_NEAR(n.z, want.z, 1e-9);
    }
    // A quarter turn of a one-cell piece: (x, y) -> (256 - y, x), exactly.
    MapFace quarter = face;
    Turn(1).TurnFace(quarter);
    EXPECT_EQ(quarter.points[0], (Vec3{160, 64, 128}));
    EXPECT_EQ(quarter.points[2], (Vec3{159, 64, 128}));
}

TEST(PieceTurnTexture, EveryFaceKeepsItsTextureWhereverItTurns) {
    const char* const faces[] = {
        // Standard: a floor, walls facing each way, rotated and scaled, a slope
        "( 0 0 16 ) ( 1 0 16 ) ( 0 1 16 ) floor 0 0 0 1 1",
        "( 0 0 16 ) ( 1 0 16 ) ( 0 1 16 ) floor 13 -7 30 0.5 2",
        "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) wall 5 3 0 1 1",
        "( 256 0 0 ) ( 256 0 1 ) ( 256 1 0 ) wall 5 3 90 -1 0.25",
        "( 0 256 0 ) ( 1 256 0 ) ( 0 256 1 ) wall 64 32 15 2 -1",
        "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) wall 0 0 0 0 0",
        "( 0 0 0 ) ( 256 0 128 ) ( 0 256 0 ) ramp 8 8 45 1 1",
        "( 0 0 0 ) ( 0 0 1 ) ( 256 256 0 ) diagonal 3 1 10 1 1",
        // Valve 220
        "( 0 0 16 ) ( 1 0 16 ) ( 0 1 16 ) floor [ 1 0 0 12 ] [ 0 -1 0 -4 ] 0 0.5 0.5",
        "( 0 0 0 ) ( 256 0 128 ) ( 0 256 0 ) ramp [ 0.8 0 0.6 3 ] [ 0 -1 0 9 ] 0 1 2",
    };
    for (const char* line : faces) {
        const MapFace face = Face(line);
        // Points on the face: its three points and two more in its plane.
        const Vec3 a = face.points[0], b = face.points[1], c = face.points[2];
        const Vec3 on[5] = {a, b, c, a + (b - a) * 37 + (c - a) * 11, a + (c - a) * 101};
        for (int code = 1; code < 8; ++code) {
            SCOPED_TRACE(std::string(line) + " / " + Orientation::FromCode(code).Text());
            const PieceTurn turn = Turn(code);
            MapFace turned = face;
            turn.TurnFace(turned);
            EXPECT_EQ(turned.valve220, face.valve220);
            // Exact but for one offset a whole shift may need: the same at
            // every point, at most half a texel; whole shifts stay whole.
            const auto first_before = TexCoords(face, on[0]);
            const auto first_after = TexCoords(turned, turn.Point(on[0]));
            const double ds = first_after.first - first_before.first;
            const double dt = first_after.second - first_before.second;
            EXPECT_LE(std::fabs(ds), face.valve220 ? 1e-4 : 0.5 + 1e-4);
            EXPECT_LE(std::fabs(dt), face.valve220 ? 1e-4 : 0.5 + 1e-4);
            for (const Vec3& p : on) {
                const auto before = TexCoords(face, p);
                const auto after = TexCoords(turned, turn.Point(p));
                EXPECT_NEAR(after.first - before.first, ds, 1e-4);
                EXPECT_NEAR(after.second - before.second, dt, 1e-4);
            }
            if (!face.valve220) {
                EXPECT_EQ(turned.texture_params[0], std::round(turned.texture_params[0]));
                EXPECT_EQ(turned.texture_params[1], std::round(turned.texture_params[1]));
            }
        }
    }
    // What is written stays readable: a floor turned a quarter is rotated
    // by 90, its scales as they were, its t shifted by the width the turn
    // moved the piece (256 units).
    MapFace floor = Face("( 0 0 16 ) ( 1 0 16 ) ( 0 1 16 ) floor 0 0 0 1 1");
    Turn(1).TurnFace(floor);
    EXPECT_EQ(floor.texture_params, (std::vector<double>{0, -256, 90, 1, 1}));
}

TEST(PieceTurnEntity, KeysTurnWithThePiece) {
    struct Case {
        int code;
        std::string keys;  // key/value lines in
        std::string want;  // the same lines out
    };
    const Case cases[] = {
        {1, "\"angle\" \"0\"", "\"angle\" \"90\""},
        {3, "\"angle\" \"0\"", "\"angle\" \"270\""},
        {4, "\"angle\" \"90\"", "\"angle\" \"270\""},
        {6, "\"angle\" \"45\"", "\"angle\" \"135\""},
        {5, "\"angle\" \"-1\"", "\"angle\" \"-1\""},  // up stays up
        {1, "\"origin\" \"32 64.5 24\"", "\"origin\" \"191.5 32 24\""},
        {4, "\"origin\" \"32 64 24\"", "\"origin\" \"32 192 24\""},
        {1, "\"angles\" \"10 350 5\"", "\"angles\" \"10 80 5\""},
        {4, "\"angles\" \"10 30 5\"", "\"angles\" \"10 330 -5\""},
        {2, "\"mangle\" \"-30 10 0\"", "\"mangle\" \"-30 190 0\""},
        {0, "\"angle\" \"7\"", "\"angle\" \"7\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " / " + Orientation::FromCode(c.code).Text());
        MapGeometry map;
        ASSERT_TRUE(map.Parse("{\n\"classname\" \"info_player_start\"\n" + c.keys + "\n}\n", "t"));
        ASSERT_TRUE(Turn(c.code).TurnEntity(map.entities[0]));
        EXPECT_EQ(map.Write(), "{\n\"classname\" \"info_player_start\"\n" + c.want + "\n}\n");
    }
    // A light's mangle is yaw first.
    MapGeometry light;
    ASSERT_TRUE(light.Parse("{\n\"classname\" \"light\"\n\"mangle\" \"10 -30 0\"\n}\n", "t"));
    ASSERT_TRUE(Turn(1).TurnEntity(light.entities[0]));
    EXPECT_EQ(*light.entities[0].Value("mangle"), "100 -30 0");
}

TEST(PieceTurnEntity, RotatingBrushEntitiesKeepTheirAxisAndSense) {
    const std::string box = "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) origin 0 0 0 1 1\n}\n";
    struct Case {
        const char* class_name;
        int flags;
        int code;
        int want;
    };
    const Case cases[] = {
        {"func_rotating", 0, 1, 0},        // about z: a turn changes nothing
        {"func_rotating", 0, 4, 2},        // a reflection reverses it
        {"func_rotating", 4, 1, 8},        // about x becomes about y
        {"func_rotating", 4 | 1, 2, 4 | 1 | 2},  // about -x: reversed
        {"func_rotating", 8, 5, 4 | 2},    // mirror x then a quarter: about +x, reflected
        {"func_door_rotating", 64, 1, 128},
        {"func_door_rotating", 128 | 2, 3, 64 | 2},  // about y turned onto +x
        {"func_door_secret", 2, 4, 0},     // first move left becomes right
        {"func_door_secret", 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.class_name) + " " + std::to_string(c.flags) + " / " +
                     Orientation::FromCode(c.code).Text());
        MapGeometry map;
        ASSERT_TRUE(map.Parse(std::string("{\n\"classname\" \"") + c.class_name +
                                  "\"\n\"spawnflags\" \"" + std::to_string(c.flags) + "\"\n" +
                                  box + "}\n",
                              "t"));
        ASSERT_TRUE(Turn(c.code).TurnEntity(map.entities[0]));
        EXPECT_EQ(*map.entities[0].Value("spawnflags"), std::to_string(c.want));
        // The origin brush turns as any brush.
        MapFace want = Face("( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) origin 0 0 0 1 1");
        Turn(c.code).TurnFace(want);
        EXPECT_EQ(map.entities[0].brushes[0].faces[0].points[1], want.points[1]);
    }
}

TEST(PieceTurnEntity, AReflectionRefusesABrushEntityItCannotReflect) {
    const std::string text =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"func_spinner\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) x 0 0 0 1 1\n}\n}\n";
    std::string out;
    const Status refused = Turn(4).TurnText(text, "piece.map", out);
    EXPECT_EQ(refused.Text().rfind("piece.map:4: the brush entity func_spinner cannot be reflected", 0),
              0u)
        << refused.Text();
    // A turn without reflection takes it, and known classes reflect.
    EXPECT_TRUE(Succeeded(Turn(1).TurnText(text, "piece.map", out)));
    std::string doors = text;
    doors.replace(doors.find("func_spinner"), 12, "func_door");
    EXPECT_TRUE(Succeeded(Turn(6).TurnText(doors, "piece.map", out)));
}


// The texture vectors (s, then t: x y z offset) the real compiler made of
// every texture of a map, from the texinfo lump of its .bsp.
std::map<std::string, std::vector<float>> CompiledTextures(const std::string& map_path) {
    const std::string words = test_support::Q2ToolPath();
    const std::string dir = map_path.substr(0, map_path.find_last_of('/') + 1);
    platform::RunProcess(platform::JoinCommandLine({words, "-bsp", map_path}), dir);
    const std::string bsp = TempDir::ReadFile(map_path.substr(0, map_path.size() - 4) + ".bsp");
    std::map<std::string, std::vector<float>> out;
    if (bsp.size() < 8 + 19 * 8 || bsp.compare(0, 4, "IBSP") != 0) return out;
    std::int32_t lump[2];
    std::memcpy(lump, bsp.data() + 8 + 5 * 8, sizeof lump);  // lump 5: texinfo
    for (std::int32_t at = lump[0]; at + 76 <= lump[0] + lump[1]; at += 76) {
        std::vector<float> v(8);
        std::memcpy(v.data(), bsp.data() + at, 8 * sizeof(float));
        out.emplace(std::string(bsp.c_str() + at + 40), v);
    }
    return out;
}

TEST(PieceTurnTexture, TheCompilerProjectsTheTurnedTexturesAsTheDrawnOnes) {
    VELLORAN_REQUIRE_Q2TOOL();
    // A sealed room, a wedge with a face on the diagonal and a slope; every
    // face its own texture, shifted, rotated and scaled.
    const char* const params[] = {"27 -57 135 2 -2", "5 3 30 1 1", "-1 -61 45 -1 0.25",
                                  "42 -22 200 0.5 2", "13 -7 15 1 -1", "0 64 90 2 1"};
    int n = 0;
    const auto face = [&](const std::string& points) {
        ++n;
        return points + " t/f" + std::to_string(n) + " " + params[n % 6] + "\n";
    };
    const auto box = [&](int x0, int y0, int z0, int x1, int y1, int z1, const std::string& more) {
        const auto p = [](int x, int y, int z) {
            return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                   " ) ";
        };
        return "{\n" + face(p(x0, y0, z0) + p(x0, y0 + 1, z0) + p(x0, y0, z0 + 1)) +
               face(p(x0, y0, z0) + p(x0, y0, z0 + 1) + p(x0 + 1, y0, z0)) +
               face(p(x0, y0, z0) + p(x0 + 1, y0, z0) + p(x0, y0 + 1, z0)) +
               face(p(x1, y1, z1) + p(x1, y1 + 1, z1) + p(x1 + 1, y1, z1)) +
               face(p(x1, y1, z1) + p(x1 + 1, y1, z1) + p(x1, y1, z1 + 1)) +
               face(p(x1, y1, z1) + p(x1, y1, z1 + 1) + p(x1, y1 + 1, z1)) +
               (more.empty() ? "" : face(more)) + "}\n";
    };
    const std::string map =
        "{\n\"classname\" \"worldspawn\"\n" + box(0, 0, 0, 256, 256, 16, "") +
        box(0, 0, 240, 256, 256, 256, "") + box(0, 0, 16, 16, 256, 240, "") +
        box(240, 0, 16, 256, 256, 240, "") + box(16, 0, 16, 240, 16, 240, "") +
        box(16, 240, 16, 240, 256, 240, "") +
        box(64, 64, 16, 128, 128, 80, "( 64 64 16 ) ( 64 64 17 ) ( 128 128 16 )") +
        box(160, 160, 16, 224, 224, 64, "( 160 160 16 ) ( 224 160 64 ) ( 160 224 16 )") +
        "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"200 60 40\"\n}\n";
    TempDir dir;
    const auto drawn = CompiledTextures(dir.Write("drawn.map", map));
    ASSERT_EQ(drawn.size(), 50u) << "the drawn room did not compile";
    MapGeometry geometry;
    ASSERT_TRUE(geometry.Parse(map, "drawn.map"));
    for (int code = 1; code < 8; ++code) {
        SCOPED_TRACE(Orientation::FromCode(code).Text());
        const PieceTurn turn = Turn(code);
        std::string turned_text;
        ASSERT_TRUE(turn.TurnText(map, "drawn.map", turned_text));
        const auto turned = CompiledTextures(dir.Write("turned.map", turned_text));
        ASSERT_EQ(turned.size(), drawn.size());
        for (const MapBrush& brush : geometry.entities[0].brushes)
            for (const MapFace& plane : brush.faces) {
                const std::vector<float>& a = drawn.at(plane.texture);
                const std::vector<float>& b = turned.at(plane.texture);
                // At each point of the face and where it went: the same texel
                // but for one offset of at most half a texel.
                double offset[2] = {0, 0};
                for (int i = 0; i < 3; ++i) {
                    const Vec3 p = plane.points[i], q = turn.Point(p);
                    for (int st = 0; st < 2; ++st) {
                        const float* va = a.data() + 4 * st;
                        const float* vb = b.data() + 4 * st;
                        const double d = (vb[0] * q.x + vb[1] * q.y + vb[2] * q.z + vb[3]) -
                                         (va[0] * p.x + va[1] * p.y + va[2] * p.z + va[3]);
                        if (i == 0) offset[st] = d;
                        EXPECT_NEAR(d, offset[st], 1e-3) << plane.texture;
                        EXPECT_LE(std::fabs(d), 0.5 + 1e-3) << plane.texture;
                    }
                }
            }
    }
}

}  // namespace
