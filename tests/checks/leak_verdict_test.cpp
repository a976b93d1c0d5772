// The leak check's verdict on small maps built the way level editors write
// them, each also compiled with the real compiler (when VELLORAN_Q2TOOL names
// it): the two verdicts must agree on every map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "checks/compiler_verdict.h"
#include "checks/leak_checker.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

const std::string WALL = "e1u1/wall1_1 0 0 0 1 1";

std::string N(double v) { return MapGeometry::FormatNumber(v); }
std::string P(double x, double y, double z) {
    return "( " + N(x) + " " + N(y) + " " + N(z) + " ) ";
}

// A face as three points on its plane.
using Face = std::array<Vec3, 3>;

// The six faces of a box in the order and winding level editors write:
// -x, -y, -z, +z, +y, +x.
std::vector<Face> BoxFaces(Vec3 l, Vec3 h) {
    return {{l, {l.x, l.y + 1, l.z}, {l.x, l.y, l.z + 1}}, {l, {l.x, l.y, l.z + 1}, {l.x + 1, l.y, l.z}},
            {l, {l.x + 1, l.y, l.z}, {l.x, l.y + 1, l.z}}, {h, {h.x, h.y + 1, h.z}, {h.x + 1, h.y, h.z}},
            {h, {h.x + 1, h.y, h.z}, {h.x, h.y, h.z + 1}}, {h, {h.x, h.y, h.z + 1}, {h.x, h.y + 1, h.z}}};
}
enum FaceOf { NEG_X_FACE, NEG_Y_FACE, NEG_Z_FACE, POS_Z_FACE, POS_Y_FACE, POS_X_FACE };

// A brush of these faces; with inside given (a point within the brush),
// each face is wound to point away from it.
std::string BrushOf(std::vector<Face> faces, const Vec3* inside = nullptr,
                  const std::string& surface = WALL) {
    std::string text = "{\n";
    for (Face& f : faces) {
        if (inside && (f[2] - f[0]).Cross(f[1] - f[0]).Dot(*inside - f[0]) > 0)
            std::swap(f[1], f[2]);
        for (const Vec3& p : f) text += P(p.x, p.y, p.z);
        text += surface + "\n";
    }
    return text + "}\n";
}

// A box brush in the winding level editors write; surface is the texture and
// its numbers.
std::string Box(Vec3 l, Vec3 h, const std::string& surface = WALL) {
    return BrushOf(BoxFaces(l, h), nullptr, surface);
}

// A convex brush of the planes n . x <= d (n pointing out).
std::string Brush(const std::vector<std::pair<Vec3, double>>& planes) {
    std::string text = "{\n";
    for (const auto& [n, d] : planes) {
        const Vec3 p0 = n * (d / n.Dot(n));
        Vec3 a = std::fabs(n.z) < 0.9 ? n.Cross({0, 0, 1}) : n.Cross({1, 0, 0});
        a = a * (64 / std::sqrt(a.Dot(a)));
        const Vec3 b = n.Cross(a);
        const Vec3 p1 = p0 + b, p2 = p0 + a;  // (p2 - p0) x (p1 - p0) points along n
        text += P(p0.x, p0.y, p0.z) + P(p1.x, p1.y, p1.z) + P(p2.x, p2.y, p2.z) + WALL + "\n";
    }
    return text + "}\n";
}

enum Wall { FLOOR, CEILING, NEG_X, POS_X, NEG_Y, POS_Y };

// The six walls of a hollow box from l to h, walls t thick.
std::vector<std::string> Room(Vec3 l, Vec3 h, double t) {
    return {Box(l, {h.x, h.y, l.z + t}),
            Box({l.x, l.y, h.z - t}, h),
            Box({l.x, l.y, l.z + t}, {l.x + t, h.y, h.z - t}),
            Box({h.x - t, l.y, l.z + t}, {h.x, h.y, h.z - t}),
            Box({l.x + t, l.y, l.z + t}, {h.x - t, l.y + t, h.z - t}),
            Box({l.x + t, h.y - t, l.z + t}, {h.x - t, h.y, h.z - t})};
}
std::vector<std::string> Room256() { return Room({0, 0, 0}, {256, 256, 256}, 16); }

// The -y wall of Room256 with a gap from x = a to x = b.
std::vector<std::string> RoomWithGap(double a, double b) {
    std::vector<std::string> walls = Room256();
    walls[NEG_Y] = Box({16, 0, 16}, {a, 16, 240});
    walls.push_back(Box({b, 0, 16}, {240, 16, 240}));
    return walls;
}

// Room256 with its +x wall of this surface.
std::vector<std::string> RoomWithWall(const std::string& surface) {
    std::vector<std::string> walls = Room256();
    walls[POS_X] = Box({240, 0, 16}, {256, 256, 240}, surface);
    return walls;
}

const std::string LIGHT = "{\n\"classname\" \"light\"\n\"origin\" \"128 128 128\"\n}\n";

std::string Map(const std::vector<std::string>& world, const std::string& others = LIGHT) {
    std::string text = "{\n\"classname\" \"worldspawn\"\n";
    for (const std::string& b : world) text += b;
    return text + "}\n" + others;
}

// NoTrail: a leak with nothing to flood from, for which the compiler writes
// neither a trail nor a .bsp. NoTest: no leak test at all; the compiler builds it.
enum class Verdict { Sealed, Leaks, NoTrail, NoTest };
std::string Name(Verdict v) {
    switch (v) {
        case Verdict::Sealed: return "sealed";
        case Verdict::Leaks: return "leaks";
        case Verdict::NoTrail: return "leaks without a trail";
        case Verdict::NoTest: return "no leak test";
    }
    return "";
}

struct Row {
    const char* name;
    std::string map;
    Verdict verdict;
    // Ours warns of a place the compiler may open (a crack under 0.2 units,
    // brushes meeting along a narrow edge).
    bool may_open = false;
    // At such a place, the compiler's verdict when it differs from ours.
    std::optional<Verdict> theirs;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto add = [&](const char* name, std::string map, Verdict v, bool may_open = false,
                   std::optional<Verdict> theirs = std::nullopt) {
        rows.push_back({name, std::move(map), v, may_open, theirs});
    };
    {
        std::vector<std::string> w = Room256();
        w[FLOOR] = Box({0, 0, 0}, {100, 256, 16});
        w.push_back(Box({100, 0, 0}, {256, 256, 16}));
        add("floor of two brushes meeting at x = 100", Map(w), Verdict::Sealed);
        w[NEG_Y] = Box({16, 0, 16}, {37.375, 16, 240});
        w.push_back(Box({37.375, 0, 16}, {240, 16, 240}));
        add("walls meeting at x = 37.375", Map(w), Verdict::Sealed);
    }
    add("off-grid room",
        Map(Room({0.5, -13.25, 7.75}, {300.3, 250.1, 200.9}, 8.6),
            "{\n\"classname\" \"light\"\n\"origin\" \"150.1 120.7 99.9\"\n}\n"),
        Verdict::Sealed);
    add("crack of 0.125 between off-grid brushes", Map(RoomWithGap(100.3, 100.425)),
        Verdict::Sealed, true);
    add("crack of 0.25", Map(RoomWithGap(100.3, 100.55)), Verdict::Leaks);
    {
        // Only the faces of the floor's own pieces bound this crack.
        std::vector<std::string> w = Room256();
        w[FLOOR] = Box({0, 0, 0}, {57.521, 256, 16});
        w.push_back(Box({57.671, 0, 0}, {256, 256, 16}));
        add("crack of 0.15 through the floor", Map(w), Verdict::Sealed, true);
        add("crack of 0.15 through a floor under other brushes",
            TempDir::ReadFile(VELLORAN_TEST_DATA "/floor_crack.map"), Verdict::Sealed, true);
    }
    add("gap of 1 unit", Map(RoomWithGap(100, 101)), Verdict::Leaks);
    {
        std::vector<std::string> w = Room({-2048, -2048, -2048}, {2048, 2048, 2048}, 16);
        w[POS_X] = Box({2031.5, -2048, -2032}, {2032, 2048, 2032});
        add("half-unit wall in a 4096-unit room",
            Map(w, "{\n\"classname\" \"light\"\n\"origin\" \"0 0 1\"\n}\n"), Verdict::Sealed);
    }
    {
        std::string groups;
        for (const std::string& b : Room256())
            groups += "{\n\"classname\" \"func_group\"\n" + b + "}\n";
        add("every brush in a func_group", Map({}, groups + LIGHT), Verdict::Sealed);
    }
    {
        // Floor and ceiling reach past a thick wall that leans outward.
        std::vector<std::string> w = Room({0, 0, 0}, {400, 256, 256}, 16);
        w.erase(w.begin() + POS_X);
        w.push_back(Brush({{{-1, 0, 0.25}, -200},
                           {{1, 0, -0.25}, 232},
                           {{0, -1, 0}, 0},
                           {{0, 1, 0}, 256},
                           {{0, 0, -1}, 0},
                           {{0, 0, 1}, 256}}));
        add("a slanted wall", Map(w), Verdict::Sealed);
    }
    const std::pair<const char*, const char*> kinds[] = {
        {"player clip wall", "e1u1/clip 0 0 0 1 1 65536 0 0"},
        {"water wall", "e1u1/water4 0 0 0 1 1 32 0 0"},
        {"slime wall", "e1u1/sewer1 0 0 0 1 1 16 0 0"},
        {"lava wall", "e1u1/lava 0 0 0 1 1 8 0 0"},
        {"mist wall", "e1u1/mist 0 0 0 1 1 64 0 0"},
        {"window wall", "e1u1/glass 0 0 0 1 1 2 0 0"},
        {"trans33 wall", "e1u1/glass 0 0 0 1 1 0 16 0"},
        {"hint wall", "e1u1/hint 0 0 0 1 1 0 256 0"},
        {"skip wall", "e1u1/skip 0 0 0 1 1 0 512 0"},
    };
    for (const auto& [name, surface] : kinds) add(name, Map(RoomWithWall(surface)), Verdict::Leaks);
    add("detail wall", Map(RoomWithWall(WALL + " 134217728 0 0")), Verdict::Sealed);
    {
        std::vector<std::string> w = Room256();
        const std::string door = "{\n\"classname\" \"func_door\"\n" + w[POS_X] + "}\n";
        w.erase(w.begin() + POS_X);
        add("door in the wall", Map(w, door + LIGHT), Verdict::Leaks);
    }
    add("byte-order mark", "\xEF\xBB\xBF" + Map(Room256()), Verdict::Sealed);
    {
        // A room whose +y side is open at y = 1024: beyond lies a column of
        // 1024 x 1024 units without brushes, which the compiler fills, unless
        // some brush stands in it.
        std::vector<std::string> w = Room({0, 700, 0}, {256, 1040, 256}, 16);
        w.erase(w.begin() + POS_Y);
        w[NEG_X] = Box({0, 716, 16}, {16, 1024, 240});
        w[POS_X] = Box({240, 716, 16}, {256, 1024, 240});
        w[FLOOR] = Box({0, 700, 0}, {256, 1024, 16});
        w[CEILING] = Box({0, 700, 240}, {256, 1024, 256});
        const std::string light = "{\n\"classname\" \"light\"\n\"origin\" \"128 800 128\"\n}\n";
        add("open towards an empty 1024-unit column", Map(w, light), Verdict::Sealed);
        w.push_back(Box({0, 1500, 0}, {256, 1600, 64}));
        add("open towards a column with a brush", Map(w, light), Verdict::Leaks);
    }
    add("no entity", Map(Room256(), ""), Verdict::NoTrail);
    // A player start in the -x wall is moved 16 units, first to -x: into the void.
    add("only entity a player start inside a wall",
        Map(Room256(), "{\n\"classname\" \"info_player_start\"\n\"origin\" \"8 128 64\"\n}\n"),
        Verdict::Leaks);
    add("only entity a light inside a wall",
        Map(Room256(), "{\n\"classname\" \"light\"\n\"origin\" \"8 128 64\"\n}\n"),
        Verdict::NoTrail);
    add("entity on the floor",
        Map(Room256(), "{\n\"classname\" \"info_player_start\"\n\"origin\" \"128 128 15.5\"\n}\n"),
        Verdict::Sealed);
    {
        // A crate in the room, the entity 8 units inside it: only a player
        // start is moved out of it (by 16 units), and then floods from there.
        std::vector<std::string> w = Room256();
        w.push_back(Box({100, 100, 16}, {140, 140, 56}));
        const std::string at = "\"origin\" \"132 120 40\"\n}\n";
        const std::string start = "{\n\"classname\" \"info_player_start\"\n" + at;
        add("player start inside a crate", Map(w, start), Verdict::Sealed);
        add("light inside a crate", Map(w, "{\n\"classname\" \"light\"\n" + at),
            Verdict::NoTrail);
        w.erase(w.begin() + POS_X);
        add("player start inside a crate in an open room", Map(w, start), Verdict::Leaks);
    }
    {
        // A door's origin brush gives it its origin, over its "origin" key.
        const std::string origin = "e1u1/origin 0 0 0 1 1 16777216 0 0";
        auto door = [&](const std::string& key, Vec3 l) {
            return "{\n\"classname\" \"func_door\"\n" + key + Box({100, 100, 16}, {120, 120, 40}) +
                   Box(l, l + Vec3{10, 10, 10}, origin) + "}\n";
        };
        add("door whose origin brush is in the void",
            Map(Room256(), LIGHT + door("", {-100, 100, 100})), Verdict::Leaks);
        add("door whose origin brush is inside, its origin key in the void",
            Map(Room256(), LIGHT + door("\"origin\" \"-50 0 0\"\n", {50, 50, 100})),
            Verdict::Sealed);
        add("only entity a door with its origin brush inside",
            Map(Room256(), door("", {50, 50, 100})), Verdict::Sealed);
        // An origin brush seals nothing, even in a func_group.
        std::vector<std::string> w = Room256();
        const std::string group = "{\n\"classname\" \"func_group\"\n" +
                                  Box({240, 0, 16}, {256, 256, 240}, origin) + "}\n";
        w.erase(w.begin() + POS_X);
        add("wall of an origin brush in a func_group", Map(w, LIGHT + group), Verdict::Leaks);
    }
    {
        // No world brushes: nothing to test. A func_group's brushes are the world's.
        const std::string crate = Box({100, 100, 16}, {120, 120, 40});
        add("world without brushes", Map({}), Verdict::NoTest);
        add("world without brushes, a door",
            Map({}, LIGHT + "{\n\"classname\" \"func_door\"\n" + crate + "}\n"), Verdict::NoTest);
        add("world of one func_group brush",
            Map({}, LIGHT + "{\n\"classname\" \"func_group\"\n" + crate + "}\n"), Verdict::Leaks);
        add("world of one water brush",
            Map({Box({100, 100, 16}, {120, 120, 40}, "e1u1/water4 0 0 0 1 1 32 0 0")}),
            Verdict::Leaks);
    }
    {
        // A crack from 0.05 to 0.15 units high through the +x wall, under a
        // roof of two slanted brushes: the compiler keeps what is over 0.1
        // high and leaks through it.
        std::vector<std::string> w = Room256();
        w[POS_X] = Box({240, 0, 16}, {256, 256, 120});
        std::vector<Face> left = BoxFaces({240, 0, 120}, {256, 160, 240}),
                          right = BoxFaces({240, 96, 120}, {256, 256, 240});
        left[NEG_Z_FACE] = {{{240, 0, 120.05}, {256, 0, 120.05}, {240, 128, 120.15}}};
        right[NEG_Z_FACE] = {{{240, 256, 120.05}, {256, 256, 120.05}, {240, 128, 120.15}}};
        const Vec3 in_left{248, 10, 200}, in_right{248, 250, 200};
        w.push_back(BrushOf(left, &in_left));
        w.push_back(BrushOf(right, &in_right));
        add("crack up to 0.15 under two slanted brushes", Map(w), Verdict::Leaks);
    }
    {
        // The +x wall of two brushes cut on two slanted planes that leave a
        // crack from 0 to 0.05 wide between them: the compiler never splits
        // off so thin a piece, so it is no crack at all.
        std::vector<std::string> w = Room256();
        std::vector<Face> low = BoxFaces({240, 0, 16}, {256, 256, 240}), high = low;
        low[POS_Y_FACE] = {{{240, 100, 16}, {256, 116, 16}, {240, 100, 240}}};
        high[NEG_Y_FACE] = {{{240, 100, 16}, {256, 116, 16}, {240, 100.05, 240}}};
        const Vec3 in_low{248, 1, 17}, in_high{248, 255, 239};
        w[POS_X] = BrushOf(low, &in_low);
        w.push_back(BrushOf(high, &in_high));
        add("crack up to 0.05 between slanted faces", Map(w), Verdict::Sealed);
    }
    {
        // The +x wall of two brushes that meet only along a sloping edge on
        // its outer face, leaving a wedge towards the room: at 2 degrees the
        // compiler's rounding opens it, at 10 it holds; ours names both.
        std::vector<std::string> base = Room256();
        base[NEG_Y] = Box({16, 0, 16}, {256, 16, 240});
        base[POS_Y] = Box({16, 240, 16}, {256, 256, 240});
        base.erase(base.begin() + POS_X);
        const Vec3 in_low{250, 100, 20}, in_high{250, 100, 236};
        auto wall = [&](double below, double above) {
            std::vector<std::string> w = base;
            std::vector<Face> low = BoxFaces({240, 16, 16}, {256, 240, 240}), high = low;
            low[POS_Z_FACE] = {{{256, 0, 100}, {256, 256, 125.6}, {240, 0, below}}};
            high[NEG_Z_FACE] = {{{256, 0, 100}, {256, 256, 125.6}, {240, 0, above}}};
            w.push_back(BrushOf(low, &in_low));
            w.push_back(BrushOf(high, &in_high));
            return Map(w);
        };
        add("brushes meeting along an edge at 2 degrees", wall(99.720719, 100.279281),
            Verdict::Sealed, true, Verdict::Leaks);
        add("brushes meeting along an edge at 10 degrees", wall(98.600181, 101.399819),
            Verdict::Sealed, true);
        add("brushes meeting along an edge at 30 degrees", wall(95.712813, 104.287187),
            Verdict::Sealed);
    }
    return rows;
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class LeakVerdict : public testing::TestWithParam<Row> {};

TEST_P(LeakVerdict, OursAndTheCompilersAgree) {
    const Row& row = GetParam();
    {
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(row.map, "t.map")));
        LeakResult result;
        ASSERT_TRUE(Succeeded(LeakChecker().Check(map, result)));
        const Verdict ours = result.no_world_brushes     ? Verdict::NoTest
                             : result.no_entity_in_space ? Verdict::NoTrail
                             : result.leaked             ? Verdict::Leaks
                                                         : Verdict::Sealed;
        EXPECT_EQ(Name(ours), Name(row.verdict));
        EXPECT_EQ(result.trail.empty(), row.verdict != Verdict::Leaks);
        EXPECT_EQ(result.sealed_by_slivers || !result.narrow_edges.empty(), row.may_open);
    }
    VELLORAN_REQUIRE_Q2TOOL();
    TempDir dir;
    CompilerVerdict theirs;
    ASSERT_TRUE(Succeeded(theirs.Run(test_support::Q2ToolPath(), dir.Write("t.map", row.map))));
    // The compiler builds a .bsp only for a sealed map (or one it does not
    // test) and writes a trail on a leak with somewhere to flood from.
    const Verdict expected = row.theirs.value_or(row.verdict);
    const bool builds = expected == Verdict::Sealed || expected == Verdict::NoTest;
    EXPECT_EQ(theirs.built, builds) << "the compiler: " << theirs.Text();
    EXPECT_EQ(theirs.leaked, expected == Verdict::Leaks) << "the compiler: " << theirs.Text();
}

// Faces spelt Valve 220 need worldspawn's "mapversion" at 220 or more, or the
// compiler refuses the map: ours warns exactly then.
TEST(Valve220Faces, OursWarnsWhereTheCompilerRefusesTheMap) {
    const std::string valve = "e1u1/wall1_1 [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1";
    std::string walls;
    for (std::string b : Room256()) {
        for (std::size_t at = 0; (at = b.find(WALL, at)) != std::string::npos; at += valve.size())
            b.replace(at, WALL.size(), valve);
        walls += b;
    }
    const std::pair<const char*, bool> versions[] = {
        {"", true}, {"219", true}, {"220", false}, {"510", false}};
    for (const auto& [version, refused] : versions) {
        const std::string key =
            *version ? "\"mapversion\" \"" + std::string(version) + "\"\n" : std::string();
        const std::string text = "{\n\"classname\" \"worldspawn\"\n" + key + walls + "}\n" + LIGHT;
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(text, "t.map")));
        LeakResult result;
        ASSERT_TRUE(Succeeded(LeakChecker().Check(map, result)));
        EXPECT_EQ(result.valve220_without_key, refused) << version;
        EXPECT_FALSE(result.leaked);
        if (test_support::Q2ToolPath().empty()) continue;
        TempDir dir;
        CompilerVerdict theirs;
        ASSERT_TRUE(Succeeded(theirs.Run(test_support::Q2ToolPath(), dir.Write("t.map", text))));
        EXPECT_EQ(theirs.built, !refused) << version << ": the compiler: " << theirs.Text();
    }
}

std::string RowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Maps, LeakVerdict, testing::ValuesIn(Rows()), RowName);

}  // namespace
