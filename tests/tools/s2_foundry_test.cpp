// The bundled foundry maps/S2: what is committed is what the generator and
// the foundry tool make, it passes the check, and every piece is sealed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "foundation/cell.h"
#include "foundation/descriptor_reader.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "checks/brush_solid.h"
#include "tools/foundry/foundry_checker.h"
#include "tools/foundry/foundry_tool.h"
#include "mapfile/map_geometry.h"
#include "tools/foundry/s2_generator.h"
#include "tests/support/succeeded.h"

namespace {

// Tests the committed piece directory from two sides. The first three tests work on files: they
// compare them with the text S2Generator::Files() returns and with a fresh build in a temporary
// directory, then run the tool's own check. The other tests read the descriptors and their maps
// through LoadPieces and look at cells, openings and brushes. The seal test goes furthest: it
// samples the brushes into Voxels, closes the outer doorways with boxes from DoorwayMouth and
// floods inward from the border. No test depends on another, since each reads the directory again.
const std::string S2 = VELLORAN_SOURCE_DIR "/maps/S2/";

// Cuts at the last slash and the last dot, so "maps/S2/a.b.mmd" gives "a.b". Without a slash, npos
// + 1 wraps to 0 and the whole path is taken as the name.
std::string Stem(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

// Pairs a descriptor with the map it names, so that tests can hold the declared cells and openings
// against the real brushes.
struct Piece {
    PrefabModule module;
    MapGeometry map;
};

// Failures are recorded with EXPECT because gtest's ASSERT macros need a function that returns
// void. A piece that fails to load is still added, so the calling test goes on with whatever was
// read.
std::vector<Piece> LoadPieces() {
    std::vector<Piece> pieces;
    for (const std::string& path : platform::FindFiles(S2, ".mmd")) {
        Piece p;
        DescriptorReader reader;
        const Status read = reader.Read(path, p.module);
        EXPECT_TRUE(read) << read.Text();
        EXPECT_TRUE(Succeeded(p.map.Load(S2 + p.module.map_name)));
        pieces.push_back(std::move(p));
    }
    return pieces;
}

TEST(S2Foundry, CommittedFilesAreWhatTheGeneratorWrites) {
    std::set<std::string> generated;
    for (const S2Generator::File& f : S2Generator::Files()) {
        generated.insert(f.name);
        std::string committed;
        // Stops here on a missing file, as comparing the generator's text with an unread string
        // would only add noise.
        ASSERT_TRUE(platform::ReadFile(S2 + f.name, committed)) << f.name << " is not committed";
        EXPECT_EQ(committed, f.text) << f.name << " differs from the generator's; run make_s2";
    }
    // The way back: a file left behind after its piece was dropped from the generator is caught
    // here. Maps and descriptors are judged by their stem, which must have a generated .txt.
    for (const char* ext : {".txt", ".map", ".mmd"})
        for (const std::string& path : platform::FindFiles(S2, ext)) {
            const std::string stem = Stem(path);
            EXPECT_TRUE(generated.count(stem + ".txt")) << path << " has no generated source";
        }
}

TEST(S2Foundry, CommittedDescriptorsAreWhatBuildMakesOfTheSources) {
    const std::vector<std::string> sources = platform::FindFiles(S2, ".txt");
    const std::vector<std::string> descriptors = platform::FindFiles(S2, ".mmd");
    // The loop below walks the descriptors only, so a source without a descriptor would go
    // unnoticed but for this count.
    ASSERT_EQ(sources.size(), descriptors.size());
    TempDir out;
    // The tool expects the program name first, as in argv. Output goes to the temporary directory,
    // so the committed files stay untouched.
    std::vector<std::string> args = {"foundry", "build", "-o", out.Dir()};
    args.insert(args.end(), sources.begin(), sources.end());
    ToolMessages messages;
    FoundryTool tool;
    ASSERT_EQ(tool.Run(args), 0) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
    for (const std::string& path : descriptors) {
        SCOPED_TRACE(path);
        EXPECT_EQ(out.Read(Stem(path) + ".mmd"), TempDir::ReadFile(path))
            << "rebuild it with: foundry build " << Stem(path) << ".txt";
    }
}

TEST(S2Foundry, PassesTheCheckWithoutAWord) {
    ToolMessages messages;
    FoundryTool tool;
    // The exit code and both message lists are checked, so a warning fails the test even when the
    // tool returns 0.
    EXPECT_EQ(tool.Run({"foundry", "check", S2}), 0);
    EXPECT_TRUE(messages.errors.empty()) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
}

TEST(S2Foundry, HasTheAdvertisedPieces) {
    const std::vector<Piece> pieces = LoadPieces();
    std::set<std::uint16_t> one_cell;
    std::set<std::int32_t> ids;
    std::set<std::string> looks;
    bool hall_x = false, hall_y = false, room = false, storeys = false;
    for (const Piece& p : pieces) {
        const PrefabModule& m = p.module;
        EXPECT_NE(m.id, 0);
        // insert().second is false when the id is already in the set, which is how a duplicate
        // shows.
        EXPECT_TRUE(ids.insert(m.id).second) << m.map_name;
        // Collects distinct opening masks, so two one-cell pieces with the same doorways count
        // once.
        if (m.cells.size() == 1) one_cell.insert(m.cells[0].openings);
        // The extent gives the bounding box and the cell count shows that it is filled: a 2 x 2
        // room must have 4 cells, not an L of 3.
        hall_x = hall_x || (m.extent == GridPos{2, 1, 1} && m.cells.size() == 2);
        hall_y = hall_y || (m.extent == GridPos{1, 2, 1} && m.cells.size() == 2);
        room = room || (m.extent == GridPos{2, 2, 1} && m.cells.size() == 4);
        if (m.extent == GridPos{1, 1, 2} && m.cells.size() == 2)
            storeys = m.cells[0].openings != 0 && m.cells[1].openings != 0;

        int lights = 0;
        // A signature of the piece: colour and brightness of each light and one texture per brush,
        // in map order. Two pieces with equal signatures collapse into one entry of looks, and the
        // size comparison at the end fails.
        std::string look;
        for (const MapEntity& e : p.map.entities) {
            if (e.ClassName() == "light") {
                ++lights;
                look += *e.Value("_color") + " " + *e.Value("light") + " ";
            }
            for (const MapBrush& b : e.brushes) {
                // Casting to int drops any fraction, so 64.5 becomes 64 and the comparison fails.
                // Plane points must therefore be whole numbers.
                for (const MapFace& plane : b.faces)
                    for (const Vec3& v : plane.points)
                        for (double c : {v.x, v.y, v.z}) EXPECT_EQ(c, static_cast<int>(c));
                look += b.faces[3].texture + " ";
            }
        }
        EXPECT_GE(lights, 1) << m.map_name;
        looks.insert(look);
    }
    // Fifteen is the number of ways to open at least one of four sides, 2^4 - 1.
    EXPECT_EQ(one_cell.size(), 15u);
    EXPECT_TRUE(hall_x && hall_y && room && storeys);
    EXPECT_EQ(looks.size(), pieces.size()) << "two pieces look alike";
}

// Storeys are joined often: besides the tower, a stair hall and a ramp hall
// rise toward each side, and every sloped face a player may stand on is
// walkable (its normal's z at least 0.7).
TEST(S2Foundry, StairsAndRampsRiseTowardEverySide) {
    std::uint16_t stair_sides = 0;  // outer doorways of the halls' upper cells
    int ramps = 0;
    for (const Piece& p : LoadPieces()) {
        const PrefabModule& m = p.module;
        // Outer doorways by storey, index 0 below and 1 above. A hall rising toward +x has its
        // lower doorway at -x and its upper one at +x, so outer[1] is the opposite of outer[0] and
        // OPEN_POS_X is added to stair_sides.
        std::uint16_t outer[2] = {0, 0};
        for (const Cell& c : m.cells)
            for (std::uint16_t d : OPENING_ORDER) {
                const GridPos n = Neighbour(c.pos, d);
                // A doorway into another cell of the same piece is interior and says nothing about
                // where the hall leads.
                bool own = false;
                for (const Cell& o : m.cells) own = own || o.pos == n;
                // The z test keeps the index within the two entries of outer.
                if ((c.openings & d) && !own && c.pos.z < 2) outer[c.pos.z] |= d;
            }
        // A hall rising toward a side: below the doorway opposite, above the one toward it.
        if (m.cells.size() == 4 && outer[0] && outer[1] == OppositeOpening(outer[0]))
            stair_sides |= outer[1];
        for (const MapBrush& b : p.map.World()->brushes) {
            BrushSolid solid;
            ASSERT_TRUE(Succeeded(solid.Build(b)));
            for (const BrushSolid::Plane& plane : solid.planes) {
                const double z = plane.normal.z;
                // Leaves out walls (z 0), level floors (z 1) and undersides (z below 0). A 45
                // degree slope has z of about 0.707 and just passes the limit below.
                if (z > 0.001 && z < 0.999) {
                    EXPECT_GE(z, 0.7) << m.map_name << ": a slope too steep to walk";
                    ++ramps;
                }
            }
        }
    }
    // Counts sloped faces over all pieces, not halls, so building one ramp from two sloped brushes
    // would raise it.
    EXPECT_EQ(ramps, 4);
    EXPECT_EQ(stair_sides, OPEN_ALL);
}

// A piece's brushes sampled on a grid of 8-unit voxels, with one layer of
// voxels round it that stands for the world outside.
class Voxels {
   public:
    static constexpr int SIZE = 8;

    // The 2 adds the outer layer on both ends of an axis: one cell of 256 units gives 256 / 8 + 2
    // = 34 voxels a side.
    Voxels(const PrefabModule& m, int quantum) {
        n_[0] = m.extent.x * quantum / SIZE + 2;
        n_[1] = m.extent.y * quantum / SIZE + 2;
        n_[2] = m.extent.z * quantum / SIZE + 2;
        // The cast comes first so that the whole product is computed in size_t rather than int.
        solid_.assign(static_cast<std::size_t>(n_[0]) * n_[1] * n_[2], false);
    }

    // Marks every voxel whose centre lies inside the solid.
    void Fill(const BrushSolid& s) {
        int lo[3], hi[3];
        const double l[3] = {s.low.x, s.low.y, s.low.z}, h[3] = {s.high.x, s.high.y, s.high.z};
        for (int a = 0; a < 3; ++a) {
            // The range is deliberately a little wide, and Contains decides. A brush from 0 to 16
            // gives 0 to 4, though its voxels are 1 and 2. The clamps keep Index within the grid
            // for brushes that stick out.
            lo[a] = std::max(0, static_cast<int>(l[a] / SIZE));
            hi[a] = std::min(n_[a] - 1, static_cast<int>(h[a] / SIZE) + 2);
        }
        // Only centres are tested, so a brush thinner than 8 units can slip between them and mark
        // nothing.
        for (int i = lo[0]; i <= hi[0]; ++i)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int k = lo[2]; k <= hi[2]; ++k)
                    if (s.Contains(Centre(i, j, k))) solid_[Index(i, j, k)] = true;
    }

    // Fills the box [low, high) of map coordinates, in whole voxels.
    void FillBox(const Vec3& low, const Vec3& high) {
        // High bounds are exclusive. On a one-cell grid, x from 256 to 264 fills just voxel 33,
        // the outer layer. Nothing is clamped, so the box must lie within the grid.
        for (int i = VoxelOf(low.x); i < VoxelOf(high.x); ++i)
            for (int j = VoxelOf(low.y); j < VoxelOf(high.y); ++j)
                for (int k = VoxelOf(low.z); k < VoxelOf(high.z); ++k)
                    solid_[Index(i, j, k)] = true;
    }

    // The point must lie within the grid, outer layer included, as the index is not checked.
    bool SolidAt(const Vec3& p) const {
        return solid_[Index(VoxelOf(p.x), VoxelOf(p.y), VoxelOf(p.z))];
    }

    // Every empty voxel reachable from the outer layer.
    std::vector<bool> Outside() const {
        std::vector<bool> seen(solid_.size(), false);
        std::vector<int> todo;
        for (int i = 0; i < n_[0]; ++i)
            for (int j = 0; j < n_[1]; ++j)
                for (int k = 0; k < n_[2]; ++k)
                    if ((i == 0 || j == 0 || k == 0 || i == n_[0] - 1 || j == n_[1] - 1 ||
                         k == n_[2] - 1) &&
                        !solid_[Index(i, j, k)]) {
                        // Voxels are marked when pushed, not when popped, so none enters the list
                        // twice.
                        seen[Index(i, j, k)] = true;
                        todo.push_back(Index(i, j, k));
                    }
        while (!todo.empty()) {
            const int v = todo.back();
            todo.pop_back();
            // Undoes Index. With 34 voxels a side, (2, 3, 4) is stored at 2418, and 2418 / 1156 =
            // 2, 2418 / 34 % 34 = 3, 2418 % 34 = 4.
            const int i = v / (n_[1] * n_[2]), j = v / n_[2] % n_[1], k = v % n_[2];
            // Steps go through faces only, so two solids that touch along an edge hold the flood
            // back.
            const int next[6][3] = {{i - 1, j, k}, {i + 1, j, k}, {i, j - 1, k},
                                    {i, j + 1, k}, {i, j, k - 1}, {i, j, k + 1}};
            for (const auto& q : next) {
                // Must come before Index: a k of -1 would otherwise turn into the last voxel of
                // the neighbouring row.
                if (q[0] < 0 || q[1] < 0 || q[2] < 0 || q[0] >= n_[0] || q[1] >= n_[1] ||
                    q[2] >= n_[2])
                    continue;
                const int w = Index(q[0], q[1], q[2]);
                if (solid_[w] || seen[w]) continue;
                seen[w] = true;
                todo.push_back(w);
            }
        }
        return seen;
    }

    int IndexOf(const Vec3& p) const { return Index(VoxelOf(p.x), VoxelOf(p.y), VoxelOf(p.z)); }

   private:
    // Voxel 0 is the outer layer below 0.
    static int VoxelOf(double c) { return static_cast<int>(std::floor(c / SIZE)) + 1; }
    // Voxel i spans (i - 1) * 8 to i * 8, so voxel 1 has its centre at 4 and the outer voxel 0 at
    // -4.
    static Vec3 Centre(int i, int j, int k) {
        return {(i - 1 + 0.5) * SIZE, (j - 1 + 0.5) * SIZE, (k - 1 + 0.5) * SIZE};
    }
    int Index(int i, int j, int k) const { return (i * n_[1] + j) * n_[2] + k; }

    int n_[3];
    std::vector<bool> solid_;
};

// The rectangle, on the module's outer face, through which a cell's doorway
// toward `side` meets its neighbour's: 128 wide, centred, 128 high above the
// 16-unit floor. Returned as a box one voxel deep outside the face.
void DoorwayMouth(const GridPos& cell, std::uint16_t side, Vec3& low, Vec3& high) {
    const double q = 256, v = Voxels::SIZE;
    const double bx = cell.x * q, by = cell.y * q, bz = cell.z * q;
    // Both horizontal axes start with the doorway's width, and the switch replaces the one that
    // crosses the face. Cell (1, 0, 0) toward +x gives x 512 to 520, y 64 to 192, z 16 to 144.
    low = {bx + 64, by + 64, bz + 16};
    high = {bx + 192, by + 192, bz + 144};
    switch (side) {
        case OPEN_POS_X:
            low.x = bx + q, high.x = bx + q + v;
            break;
        case OPEN_NEG_X:
            low.x = bx - v, high.x = bx;
            break;
        case OPEN_POS_Y:
            low.y = by + q, high.y = by + q + v;
            break;
        default:
            low.y = by - v, high.y = by;
            break;
    }
}

// With every doorway capped where a neighbour's doorway would meet it, no
// entity of a piece can reach the world outside; the doorways are open over
// exactly the 128 x 128 rectangle that all pieces share.
TEST(S2Foundry, EveryPieceIsSealedUpToItsDoorways) {
    for (const Piece& p : LoadPieces()) {
        SCOPED_TRACE(p.module.map_name);
        const PrefabModule& m = p.module;
        Voxels voxels(m, 256);
        for (const MapBrush& b : p.map.World()->brushes) {
            BrushSolid solid;
            ASSERT_TRUE(Succeeded(solid.Build(b)));
            voxels.Fill(solid);
        }
        std::set<std::tuple<int, int, int>> own;
        for (const Cell& c : m.cells) own.insert({c.pos.x, c.pos.y, c.pos.z});
        for (const Cell& c : m.cells) {
            for (std::uint16_t side : OPENING_ORDER) {
                const GridPos n = Neighbour(c.pos, side);
                // Doorways between the piece's own cells are neither probed nor capped, so the
                // flood may pass through them.
                if (!(c.openings & side) || own.count({n.x, n.y, n.z})) continue;
                Vec3 low, high;
                DoorwayMouth(c.pos, side, low, high);
                // Just inside the face the doorway is open over the whole
                // rectangle, and closed right beside it.
                const bool along_x = side == OPEN_POS_X || side == OPEN_NEG_X;
                // Four units inside the face is the centre of the last voxel before it: x 252 for
                // a +x doorway at 256.
                const double inside = (side == OPEN_POS_X)   ? low.x - 4
                                      : (side == OPEN_NEG_X) ? high.x + 4
                                      : (side == OPEN_POS_Y) ? low.y - 4
                                                             : high.y + 4;
                // Samples voxel centres, 68 to 188 across and 20 to 140 up on the ground storey:
                // 16 x 16 points.
                for (double a = (along_x ? low.y : low.x) + 4; a < (along_x ? high.y : high.x);
                     a += 8)
                    for (double z = low.z + 4; z < high.z; z += 8) {
                        const Vec3 at = along_x ? Vec3{inside, a, z} : Vec3{a, inside, z};
                        EXPECT_FALSE(voxels.SolidAt(at))
                            << "doorway blocked at " << at.x << " " << at.y << " " << at.z;
                    }
                // One voxel below the sill and one above the lintel, at z 12 and 148 on the ground
                // storey.
                for (double z : {low.z - 4, high.z + 4}) {
                    const double mid = along_x ? (low.y + high.y) / 2 : (low.x + high.x) / 2;
                    const Vec3 at = along_x ? Vec3{inside, mid, z} : Vec3{mid, inside, z};
                    EXPECT_TRUE(voxels.SolidAt(at)) << "doorway too tall at z " << z;
                }
                // One voxel to either side, at mid height: 80 above the cell's base, halfway
                // between 16 and 144.
                for (double a : {(along_x ? low.y : low.x) - 4, (along_x ? high.y : high.x) + 4}) {
                    const Vec3 at = along_x ? Vec3{inside, a, 80 + low.z - 16}
                                            : Vec3{a, inside, 80 + low.z - 16};
                    EXPECT_TRUE(voxels.SolidAt(at)) << "doorway too wide at " << a;
                }
                voxels.FillBox(low, high);
            }
        }
        // The flood must wait until every outer doorway is capped, or it would enter through the
        // ones still open.
        const std::vector<bool> outside = voxels.Outside();
        int entities = 0;
        for (const MapEntity& e : p.map.entities) {
            Vec3 origin;
            // Entities without an origin, such as the world itself, have no place to test.
            if (!e.Origin(origin)) continue;
            ++entities;
            // Needed beside the leak test: a solid voxel is never marked as outside, so an entity
            // buried in a wall would pass that one.
            EXPECT_FALSE(voxels.SolidAt(origin)) << e.ClassName() << " in a brush";
            EXPECT_FALSE(outside[voxels.IndexOf(origin)]) << e.ClassName() << " leaks";
        }
        // Keeps the seal test from passing on a piece with nothing in it to reach.
        EXPECT_GE(entities, 2);
    }
}

}  // namespace
