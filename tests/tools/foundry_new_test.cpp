// foundry new, and what foundry check and the server say about foundries
// that cannot close or fill a layout.
#include <gtest/gtest.h>

#include "checks/compiler_verdict.h"
#include "checks/leak_checker.h"
#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "client/map_assembler.h"
#include "foundation/cell.h"
#include "foundation/config.h"
#include "growth/template_file.h"
#include "mapfile/map_geometry.h"
#include "platform/files.h"
#include "growth/layout_generator.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_checker.h"
#include "tools/foundry/foundry_tool.h"
#include "tools/foundry/piece_builder.h"
#include "tools/foundry/piece_maker.h"
#include "tests/support/succeeded.h"

namespace {

// Runs one command on a new tool and gives its exit status: 0 for success, 1 when the work failed
// or found errors, 2 for a command line it does not accept. The name hides the global class
// Foundry in this namespace, so the class has to be written ::Foundry.
int Foundry(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"foundry"};
    line.insert(line.end(), args.begin(), args.end());
    FoundryTool tool;
    return tool.Run(line);
}

// One line per problem with its kind in front, so a test can search for \"error: \" followed by a
// path and be sure of the kind.
std::string Describe(const std::vector<FoundryProblem>& problems) {
    std::string out;
    for (const FoundryProblem& p : problems)
        out += (p.error ? "error: " : "warning: ") + p.text + "\n";
    return out;
}

// Writes pieces into dir and builds their descriptors.
void WritePieces(const std::string& dir, const std::vector<PieceMaker::File>& files) {
    // The names are appended directly, so dir must end with a separator. A failed assertion leaves
    // this helper only, and the test that called it goes on.
    for (const PieceMaker::File& f : files) {
        const Status written = platform::WriteFileAtomically(dir + f.name, f.text);
        ASSERT_TRUE(written) << written.Text();
        // The length is tested first because size() - 4 is unsigned and would wrap round for a
        // shorter name.
        if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".txt") {
            // Collects the tool's messages while it is in scope, so they show up only if the build
            // fails.
            ToolMessages quiet;
            ASSERT_EQ(Foundry({"build", dir + f.name}), 0) << ToolMessages::Join(quiet.errors);
        }
    }
}

// A summary of cells q units on each axis (qy along y when given).
void WriteSummary(const TempDir& dir, int q = 256, int qy = 0) {
    // A qy of 0 stands for the same size as q. WriteSummary(dir, 256, 128) gives cells of 256 x
    // 128 x 256, the oblong cells that quarter turns are refused on.
    const std::string n = std::to_string(q), ny = std::to_string(qy ? qy : q);
    dir.Write("summary.INI", "[general]\ngame_type=2\nquantum_unit_x=" + n +
                                 "\nquantum_unit_y=" + ny + "\nquantum_unit_z=" + n + "\n");
}

// The process settings set for growing from a foundry, given back at the end.
// A growth from the foundry in dir as the server grows it: the foundry read
// once (cells of the default size), on a grid and at a fill.
struct GrowthSettings {
    GrowthSettings(const std::string& dir, GridPos grid_in, float fill_in)
        : grid(grid_in), fill(fill_in) {
        config.source_directory = dir;
        // A constructor cannot use fatal assertions, so the text of a failed load is kept for the
        // tests to print. It is empty when the load succeeded.
        error = foundry.Load(dir, config.QuantumUnits()).Text();
    }
    GrowthRequest Request(std::uint32_t seed) const {
        // 0.6f widens to about 0.60000002, slightly above the double 0.6. A layout that meets the
        // request therefore also meets the 0.6 the tests compare with.
        return {grid, static_cast<double>(fill), seed};
    }
    // Kept beyond the load because the map assembler is built from the same settings.
    Config config;
    ::Foundry foundry;
    std::string error;
    GridPos grid;
    float fill;
};

// The trial says plainly whether the server grows a layout at the settings,
// and the server agrees: a fill it calls grown grows, one it calls out of
// reach does not (and is a warning).
// Grows a layout from the settings' foundry with seed, assembles it and
// expects it sealed and walkable whole: by our checks, and by the real
// compiler when there is one (the map then goes to map_path). Gives the
// number of turned copies placed.
std::size_t ExpectSealedWalkableLevel(const GrowthSettings& settings, std::uint32_t seed, double fill,
                                      const std::string& map_path = std::string()) {
    SCOPED_TRACE(seed);
    // Start sets up the run for the seed and must come before GrowLayout. The checks here are not
    // fatal ones, as this function returns a value.
    LayoutGenerator generator(settings.foundry);
    EXPECT_TRUE(Succeeded(generator.Start(settings.Request(seed)))) << settings.error;
    EXPECT_TRUE(Succeeded(generator.GrowLayout()));
    EXPECT_GE(generator.Fill(), fill);
    // Adds one for each cell whose module id lies above ID_STRIDE. Turned copies have ids from
    // there on: piece 1 turned by 90 degrees is 1 + ID_STRIDE. The caller that uses the count just
    // asks whether it is above 0.
    std::size_t turned = 0;
    const GridBounds& b = generator.layout.bounds;
    for (std::int32_t z = 0; z < b.size.z; ++z)
        for (std::int32_t y = 0; y < b.size.y; ++y)
            for (std::int32_t x = 0; x < b.size.x; ++x)
                turned += generator.layout.CellAt({x, y, z}).module_id > Orientation::ID_STRIDE;
    // The assembler needs both the foundry and the layout set before BuildMap. They are the ones
    // just grown, so the checks below judge this very layout.
    MapAssembler assembler(settings.config);
    assembler.foundry = settings.foundry;
    assembler.layout = generator.layout;
    std::string text;
    EXPECT_TRUE(assembler.BuildMap(text));
    // The map text is parsed back, so the leak and walk checks see what a reader of the file would
    // see and not the generator's own idea of the level.
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(text, "sample.map")));
    LeakResult leak;
    EXPECT_TRUE(Succeeded(LeakChecker().Check(map, leak)));
    EXPECT_FALSE(leak.leaked) << leak.entity << " at " << LeakChecker::Describe(leak.origin);
    // Every placed module is reached on foot from the player start.
    WalkLayout placed;
    // The cell size is fixed at 256 here, so this function serves only foundries with cells of
    // that size. With another size the probes would not stand in the placed modules.
    placed.Collect(generator.layout, settings.foundry, {256, 256, 256});
    WalkChecker walk;
    WalkResult result;
    Status status = walk.Build(map);
    // Probes and CheckLevel use what Build prepared, so they run only if it succeeded. The status
    // then holds the first failure of the two.
    if (status) status = walk.CheckLevel(map, placed.Probes(walk), result);
    EXPECT_TRUE(status) << status.Text();
    // Has to follow the walk, since it sorts the placed modules by what the walk reached.
    placed.Tally(walk);
    EXPECT_EQ(placed.UnreachedModules(), 0u) << placed.Report().front();

    // Without a path or an installed compiler the checks above are all that is done, so the tests
    // also run on machines that lack it.
    if (map_path.empty() || test_support::Q2ToolPath().empty()) return turned;
    // The compiler reads a file, so the text goes to disk first. A map can be built and still
    // leak, which is why the two verdicts are tested apart.
    const Status written = platform::WriteFileAtomically(map_path, text);
    EXPECT_TRUE(written) << written.Text();
    CompilerVerdict compiler;
    EXPECT_TRUE(Succeeded(compiler.Run(test_support::Q2ToolPath(), map_path)));
    EXPECT_TRUE(compiler.built) << compiler.Text();
    EXPECT_FALSE(compiler.leaked) << compiler.Text();
    return turned;
}

// Asks the check command for its verdict at three fills, then grows a layout at the same settings
// and expects the generator to agree. A trial that is too hopeful or too gloomy makes the test
// fail.
TEST(FoundryNew, TheTrialSaysWhetherTheServerGrowsALayoutAndTheServerAgrees) {
    TempDir dir;
    {
        // The block ends before the loop makes its own collector, so the messages of new do not
        // mix with those of check.
        ToolMessages quiet;
        ASSERT_EQ(Foundry({"new", "foundry", dir.Path("mine")}), 0) << ToolMessages::Join(quiet.errors);
    }
    const struct {
        const char* fill;
        const char* verdict;  // a note, or with grows false a warning
        // Serves twice: it picks the list that must hold the verdict, and it says whether the
        // generator has to succeed.
        bool grows;
    } cases[] = {
        {"0.30", "the server grows a layout: one pass in about ", true},
        {"0.60", "the server grows a layout, though closed layouts seldom reach the fill: 5 of 5 runs", true},
        {"0.95", "the server cannot grow a layout: no closed layout reached the fill in 5 runs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        ToolMessages messages;
        // The status is 0 in the row of 0.95 as well: a fill out of reach is a warning, and
        // warnings alone do not fail the check.
        EXPECT_EQ(Foundry({"check", dir.Path("mine"), "--fill", c.fill}), 0);
        const std::string at = ": at 4 x 4 x 2 and fill " + std::string(c.fill) + " ";
        EXPECT_TRUE(ToolMessages::Has(c.grows ? messages.infos : messages.warnings, at + c.verdict))
            << ToolMessages::Join(messages.infos) << ToolMessages::Join(messages.warnings);
        // Works both ways: a fill that grows must bring no warning, and one that does not must
        // bring some.
        EXPECT_EQ(messages.warnings.empty(), c.grows) << ToolMessages::Join(messages.warnings);
        EXPECT_FALSE(ToolMessages::Has(messages.infos, "best fill"));
        // The separator is added because Path gives the folder without one. The grid is the 4 x 4
        // x 2 the check used, as the command names no other.
        GrowthSettings settings(dir.Path("mine") + "/", {4, 4, 2}, std::stof(c.fill));
        LayoutGenerator generator(settings.foundry);
        // A run the trial did not try.
        ASSERT_TRUE(Succeeded(generator.Start(settings.Request(7)))) << settings.error;
        const Status grown = generator.GrowLayout();
        EXPECT_EQ(!grown.Failed(), c.grows) << grown.Text();
    }
}

// The hint after a new foundry can be copied into a shell as it stands:
// a folder with a blank is quoted.
TEST(FoundryNew, TheCheckHintQuotesAFolderWithABlank) {
    TempDir dir;
    ToolMessages messages;
    // The blank is the point of the test: unquoted, a shell would split the path into two
    // arguments.
    const std::string folder = dir.Path("my pieces");
    ASSERT_EQ(Foundry({"new", "foundry", folder}), 0) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(ToolMessages::Has(messages.infos, "check it with: foundry check '" + folder + "'"))
        << ToolMessages::Join(messages.infos);
}

TEST(FoundryNew, AFoundryOfItsOwnPassesTheCheckAndGrowsSealedLevels) {
    TempDir dir;
    ToolMessages messages;
    ASSERT_EQ(Foundry({"new", "foundry", dir.Path("mine")}), 0)
        << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(ToolMessages::Has(messages.infos, "wrote a foundry of 6 pieces"));
    // Clears the notes only. The lists of errors and warnings still hold whatever new reported, so
    // the two checks for empty lists below cover both commands.
    messages.infos.clear();
    EXPECT_EQ(Foundry({"check", dir.Path("mine")}), 0) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(messages.errors.empty()) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
    EXPECT_TRUE(ToolMessages::Has(messages.infos,
                                  ": 6 modules and 15 turned copies, 0 errors, 0 warnings"))
        << ToolMessages::Join(messages.infos);
    EXPECT_TRUE(ToolMessages::Has(messages.infos, ": trial of 50 layouts at 4 x 4 x 2, fill 0.60"))
        << ToolMessages::Join(messages.infos);
    // A second time into the same folder would overwrite the mapper's work.
    EXPECT_EQ(Foundry({"new", "foundry", dir.Path("mine")}), 1);

    // Levels of the default settings grow, and are sealed.
    GrowthSettings settings(dir.Path("mine") + "/", {4, 4, 2}, 0.6f);
    // No map path is given, so these levels are judged by the checks in this program and not by
    // the compiler.
    for (std::uint32_t seed : {1u, 2u, 3u}) ExpectSealedWalkableLevel(settings, seed, 0.6);
}

// Rooms, halls, stairs and ramps of cells 128, 256 and 384 units wide are
// sealed up to their doorways, and all their doorways have one shape: the
// bundled foundry's, narrowed where a small cell needs it.
TEST(FoundryNew, PiecesOfEveryCellSizeAreSealedAndShareOneDoorway) {
    for (int q : {128, 256, 384}) {
        SCOPED_TRACE(q);
        TempDir dir;
        // Must be written before the pieces: new takes the size of the cells from the summary in
        // the target folder.
        WriteSummary(dir, q);
        const std::vector<std::vector<std::string>> commands = {
            {"new", "room", "r1", "--open", "+x,-y"},
            {"new", "room", "r2", "--cells", "2", "3", "1", "--open", "-x,+y,+x,-y"},
            {"new", "room", "tall", "--cells", "1", "1", "2", "--open", "-x"},
            {"new", "hall", "h1"},
            {"new", "hall", "h2", "--cells", "1", "3", "1"},
            {"new", "stair", "s1", "--rise", "-y"},
            {"new", "ramp", "p1", "--rise", "+x"},
            {"new", "ramp", "p2", "--rise", "+y", "--id", "77"},
        };
        ToolMessages messages;
        // Takes a copy of each command, because the output folder is appended to it.
        for (std::vector<std::string> c : commands) {
            c.push_back("-o");
            c.push_back(dir.Dir());
            ASSERT_EQ(Foundry(c), 0) << c[2] << ToolMessages::Join(messages.errors);
        }
        EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
        EXPECT_TRUE(platform::FileExists(dir.Path("p2.mmd")));
        FoundryChecker checker;
        // The result is not tested, since this set of pieces lacks closers and is expected to have
        // errors. The loop below allows that kind of error and no other.
        checker.Check(dir.Dir());
        // Only what the set of pieces lacks: closers for some sides.
        for (const FoundryProblem& p : checker.problems) {
            if (!p.error) continue;
            // The message begins with the folder without its trailing separator, so the colon must
            // stand at that separator's place. For a folder of 7 characters including it, that is
            // index 6. An error about a single file would not match.
            EXPECT_EQ(p.text.find(": nothing closes a doorway facing"), dir.Dir().size() - 1)
                << p.text;
        }
        EXPECT_EQ(checker.modules_checked, 8u);

        // A cell of 128 gets a doorway 64 wide and 80 high. Cells of 256 and 384 both get 128 x
        // 128, so above a certain size the doorway no longer grows with the cell.
        const int width = std::min(128, q - 64), height = std::min(128, q - 48);
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Load(dir.Path("r1.map"))));
        // Built by hand to match the command for r1. The measuring needs to know which sides to
        // look at, and the openings here must be those given with --open.
        PrefabModule r1;
        r1.extent = {1, 1, 1};
        r1.cells = {{OPEN_POS_X | OPEN_NEG_Y, {0, 0, 0}, 0, 0}};
        FoundrySummary units;
        units.quantum_unit_x = units.quantum_unit_y = units.quantum_unit_z = q;
        const std::vector<Doorway> doors = FoundryChecker::MeasureDoorways(r1, map, units);
        ASSERT_EQ(doors.size(), 2u);
        for (const Doorway& d : doors) {
            EXPECT_TRUE(d.found);
            EXPECT_EQ(d.across_high - d.across_low, width) << d.Describe();
            // The doorway is centred on its side: it starts at 32 for a cell of 128, at 64 for 256
            // and at 128 for 384.
            EXPECT_EQ(d.across_low, (q - width) / 2) << d.Describe();
            // The sill is level with the floor's top, 16 units up, whatever the size of the cell.
            EXPECT_EQ(d.up_low, 16) << d.Describe();
            EXPECT_EQ(d.up_high - d.up_low, height) << d.Describe();
        }
    }
}

TEST(FoundryNew, RefusesWhatWouldBreakOrOverwrite) {
    TempDir dir;
    // Only the map exists, without r.txt or r.mmd. One of the files a piece needs is enough to
    // refuse the name.
    dir.Write("r.map", "mine");
    struct Case {
        std::vector<std::string> args;
        // 2 for a command line that makes no sense by itself, 1 for a sound command that the state
        // of the folder forbids.
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"new", "room", "r", "--open", "+x"}, 1, "r.map: exists already"},
        {{"new", "room", "../r", "--open", "+x"}, 2, "a piece's name is letters"},
        {{"new", "room", "a"}, 2, "give the sides with a doorway"},
        {{"new", "room", "a", "--open", "+x,+z"}, 2, "'+z' is not a side"},
        {{"new", "room", "a", "--open", "+x", "--cells", "0", "1", "1"}, 2, "from 1 to 16"},
        {{"new", "stair", "a", "--open", "+x"}, 2, "give the side it rises toward with --rise"},
        {{"new", "ramp", "a", "--rise", "up"}, 2, "--rise up: give one of +x -x +y -y"},
        {{"new", "room", "a", "--open", "+x", "--id", "0"}, 2, "other than 0"},
        {{"new", "tower", "a"}, 2, "unknown kind tower"},
        {{"check", "x", "--cells", "1", "1", "1"}, 2, "--cells applies to new only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        std::vector<std::string> args = c.args;
        args.push_back("-o");
        args.push_back(dir.Dir());
        // The check row is cut back to its own arguments, so that --cells is the one thing wrong
        // with it and not -o.
        if (args[0] == "check") args.resize(c.args.size());
        ToolMessages messages;
        EXPECT_EQ(Foundry(args), c.status);
        EXPECT_TRUE(ToolMessages::Has(messages.errors, c.error))
            << ToolMessages::Join(messages.errors);
    }
    // The refused commands must leave nothing behind: the mapper's file is unchanged, and no part
    // of a new piece was written before the refusal.
    EXPECT_EQ(dir.Read("r.map"), "mine");
    EXPECT_FALSE(platform::FileExists(dir.Path("r.txt")));
    EXPECT_FALSE(platform::FileExists(dir.Path("a.map")));

    // Cells too small for a player's doorway.
    WriteSummary(dir, 64);
    ToolMessages messages;
    // By the widths measured in the test above, a cell of 64 would get a doorway 64 - 64 = 0 units
    // wide. The command line itself is fine, so the status is 1 and not 2.
    EXPECT_EQ(Foundry({"new", "room", "a", "--open", "+x", "-o", dir.Dir()}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "make every quantum unit at least 128"));

    // A foundry's folder that cannot be made is named, with the system's reason.
    const std::string deep = dir.Path("no/such/folder");
    messages.errors.clear();
    EXPECT_EQ(Foundry({"new", "foundry", deep}), 1);
    ASSERT_EQ(messages.errors.size(), 1u) << ToolMessages::Join(messages.errors);
    const std::string told = "error: " + deep + ": cannot make the directory: ";
    // The text must begin with this, and the size test after it makes sure that something, the
    // system's reason, follows the colon.
    EXPECT_EQ(messages.errors[0].rfind(told, 0), 0u) << messages.errors[0];
    EXPECT_GT(messages.errors[0].size(), told.size());
    EXPECT_FALSE(platform::FileExists(dir.Path("no")));
}

// The traps of a foundry made by hand, each named with what to do.
TEST(FoundryTraps, EachIsReportedWithWhatToAdd) {
    const GridPos q{256, 256, 256};
    // A doorway is closed by a piece whose only doorway faces the opposite way. The room below
    // opens -x alone and so closes doorways facing +x, which leaves these three sides.
    const std::string closers[] = {
        "nothing closes a doorway facing -x: add a piece whose only doorway faces +x",
        "nothing closes a doorway facing +y: add a piece whose only doorway faces -y",
        "nothing closes a doorway facing -y: add a piece whose only doorway faces +y"};
    {
        SCOPED_TRACE("a room with one doorway, a hall and a junction");
        TempDir dir;
        WriteSummary(dir, 256);
        WritePieces(dir.Dir(), PieceMaker::Room("room", 1, {1, 1, 1}, OPEN_NEG_X, q));
        WritePieces(dir.Dir(), PieceMaker::Room("hall", 2, {2, 1, 1}, OPEN_NEG_X | OPEN_POS_X, q));
        // The junction opens all four sides, so doorways facing each way occur and each needs a
        // closer.
        WritePieces(dir.Dir(), PieceMaker::Room("junction", 3, {1, 1, 1}, OPEN_ALL, q));
        FoundryChecker checker;
        EXPECT_FALSE(checker.Check(dir.Dir()));
        const std::string where = dir.Dir().substr(0, dir.Dir().size() - 1) + ": ";
        std::vector<std::string> errors;
        for (const FoundryProblem& p : checker.problems)
            if (p.error) errors.push_back(p.text);
        // Compares the whole list, so an extra error or another order fails too.
        EXPECT_EQ(errors, (std::vector<std::string>{where + closers[0], where + closers[1],
                                                    where + closers[2]}))
            << Describe(checker.problems);

        // The server's growth failure says the same.
        GrowthSettings settings(dir.Dir(), {4, 4, 1}, 0.1f);
        LayoutGenerator generator(settings.foundry);
        ASSERT_TRUE(Succeeded(generator.Start(settings.Request(5)))) << settings.error;
        const Status grown = generator.GrowLayout();
        EXPECT_TRUE(grown.Failed());
        for (const std::string& c : closers) EXPECT_NE(grown.Text().find(c), std::string::npos) << grown.Text();
    }
    {
        SCOPED_TRACE("flat pieces on two storeys");
        TempDir dir;
        WriteSummary(dir, 256);
        // One room for each combination of sides, so every doorway on a flat grid can be closed
        // and no closure warning arises. The storeys warning is then the only problem left.
        for (std::uint16_t o = 1; o <= OPEN_ALL; ++o)
            WritePieces(dir.Dir(), PieceMaker::Room("p" + std::to_string(o), o, {1, 1, 1}, o, q));
        FoundryChecker checker;
        EXPECT_TRUE(checker.Check(dir.Dir())) << Describe(checker.problems);
        ASSERT_EQ(checker.problems.size(), 1u) << Describe(checker.problems);
        EXPECT_NE(checker.problems[0].text.find(
                      "no piece joins storeys (none has doorways on two storeys), so only the "
                      "bottom storey of the 4 x 4 x 2 grid can fill, at most 0.50 of it: use a "
                      "grid z of 1 or a percent_to_fill of at most 0.50"),
                  std::string::npos)
            << checker.problems[0].text;
        // The same checker is used again on a flat grid. The list must be empty afterwards, so
        // Check starts it afresh and does not add to the old one.
        checker.grid = {4, 4, 1};
        EXPECT_TRUE(checker.Check(dir.Dir()));
        EXPECT_TRUE(checker.problems.empty()) << Describe(checker.problems);

        // 0.6 is above the half that flat pieces can fill, so growth has to fail, and its text
        // must give the storeys as the reason.
        GrowthSettings settings(dir.Dir(), {4, 4, 2}, 0.6f);
        LayoutGenerator generator(settings.foundry);
        ASSERT_TRUE(Succeeded(generator.Start(settings.Request(5)))) << settings.error;
        const Status grown = generator.GrowLayout();
        EXPECT_TRUE(grown.Failed());
        EXPECT_NE(grown.Text().find("; no piece joins storeys"), std::string::npos) << grown.Text();
    }
    {
        SCOPED_TRACE("a hall walled off between its two cells");
        TempDir dir;
        WriteSummary(dir, 256);
        // Adds the pieces of a sound foundry, so that doorways can be closed and the walled hall
        // is what causes the error.
        WritePieces(dir.Dir(), PieceMaker::Foundry(q));
        PieceBuilder walled(q, DoorProfile::For(q), PieceStyle());
        walled.Cells({{{0, 0, 0}, OPEN_NEG_X}, {{1, 0, 0}, OPEN_POS_X}});
        // Straddles the border between the cells at x 256, 16 units into each, and fills the full
        // width from floor to ceiling. No single cell holds the whole wall, and both outer
        // doorways stay open.
        walled.Box(240, 0, 16, 272, 256, 240, "e1u1/wall1_1");
        walled.PlayerStart(128, 128, 48);
        dir.Write("walled.map", walled.MapText(""));
        // The descriptor says the cells are open to each other, which the wall contradicts.
        // Neither the text nor the build notices; only the check compares it with the map.
        dir.Write("walled.txt",
                  "id 501\nmap walled.map\nextent 2 1 1\ncell 0 0 0 -x +x\n"
                  "cell 1 0 0 -x +x\n");
        ToolMessages quiet;
        ASSERT_EQ(Foundry({"build", dir.Path("walled.txt")}), 0);
        FoundryChecker checker;
        EXPECT_FALSE(checker.Check(dir.Dir()));
        EXPECT_NE(
            Describe(checker.problems)
                .find("error: " + dir.Path("walled.map") +
                      ": cell (0, 0, 0): the open face between cells (0, 0, 0) and (1, 0, 0) is "
                      "blocked"),
            std::string::npos)
            << Describe(checker.problems);
    }
    {
        SCOPED_TRACE("a doorway 64 wide beside doorways 128 wide");
        TempDir dir;
        WriteSummary(dir, 256);
        WritePieces(dir.Dir(), PieceMaker::Foundry(q));
        // Centred in a side of 256, a doorway of 64 spans 96 to 160, while the other pieces' 128
        // spans 64 to 192. The height is the same, so the width and place across are all that
        // differ.
        PieceBuilder narrow(q, DoorProfile{64, 128}, PieceStyle());
        const std::vector<PieceBuilder::CellDoors> cells = {{{0, 0, 0}, OPEN_POS_X | OPEN_NEG_Y}};
        narrow.Cells(cells);
        narrow.PlayerStart(128, 128, 48);
        dir.Write("narrow.map", narrow.MapText(""));
        dir.Write("narrow.txt", "id 500\nmap narrow.map\nextent 1 1 1\ncell 0 0 0 +x -y\n");
        ToolMessages quiet;
        ASSERT_EQ(Foundry({"build", dir.Path("narrow.txt")}), 0);
        FoundryChecker checker;
        EXPECT_FALSE(checker.Check(dir.Dir()));
        std::vector<std::string> errors;
        for (const FoundryProblem& p : checker.problems)
            if (p.error) errors.push_back(p.text);
        // The piece has one doorway along x and one along y. Doorways are compared per axis,
        // because +x and -x meet each other.
        ASSERT_EQ(errors.size(), 2u) << Describe(checker.problems);  // one per axis
        EXPECT_EQ(errors[0], dir.Path("narrow.map") +
                                 ": cell (0, 0, 0): the doorway toward +x is 64 wide and 128 "
                                 "high at 96..160 across, 16..144 up, but the doorways toward +x "
                                 "and -x of corner_ne.map and the others are 128 wide and 128 "
                                 "high at 64..192 across, 16..144 up; doorways that meet must "
                                 "have one size and place");
        EXPECT_NE(errors[1].find("the doorway toward -y is 64 wide"), std::string::npos)
            << errors[1];
    }
}

TEST(FoundryNewTurns, FiveRoomsThatTurnGrowClosedSealedWalkableLevels) {
    TempDir dir;
    WriteSummary(dir);
    const std::string out = dir.Dir();
    // Name, openings and number of turns. Four rooms with 4 turns add three copies each, which
    // makes the 12 turned copies expected below; the cross has 1 and adds none.
    const std::vector<std::vector<std::string>> rooms = {
        {"end", "+x", "4"},      {"corner", "+x,+y", "4"}, {"straight", "+x,-x", "4"},
        {"tee", "+x,+y,-x", "4"}, {"cross", "+x,-x,+y,-y", "1"},
    };
    {
        ToolMessages messages;
        for (const auto& r : rooms)
            ASSERT_EQ(Foundry({"new", "room", r[0], "--open", r[1], "--turns", r[2], "-o", out}), 0)
                << ToolMessages::Join(messages.errors);
        // One storey, since none of these rooms leads up or down. On a taller grid the check would
        // warn, and the warnings must be empty here.
        ASSERT_EQ(Foundry({"check", out, "--size", "6", "6", "1"}), 0)
            << ToolMessages::Join(messages.errors);
        EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
        EXPECT_TRUE(ToolMessages::Has(messages.infos, ": 5 modules and 12 turned copies, 0 errors"))
            << ToolMessages::Join(messages.infos);
    }

    GrowthSettings settings(out, {6, 6, 1}, 0.6f);
    for (std::uint32_t seed : {1u, 2u, 3u})
        EXPECT_GT(ExpectSealedWalkableLevel(settings, seed, 0.6, dir.Path("level.map")), 0u);

    // foundry dump of a layout names each placed piece and its turn.
    ASSERT_TRUE(settings.error.empty()) << settings.error;
    // Filled by hand and not grown, so the dump has a known result.
    Template layout;
    layout.Init({3, 3, 1});
    // Piece 1 in its copy turned by 90 degrees, found by adding ID_STRIDE to the piece's
    // identifier.
    layout.Place({1, 0, 0}, *settings.foundry.FindById(1 + Orientation::ID_STRIDE));
    layout.Place({1, 1, 0}, *settings.foundry.FindById(5));
    ASSERT_TRUE(TemplateFile().Write(dir.Path("t.mtf"), layout));
    ToolMessages messages;
    ASSERT_EQ(Foundry({"dump", dir.Path("t.mtf"), "--foundry", out}), 0)
        << ToolMessages::Join(messages.errors);
    // A single expected text across several lines, so the order of the cells and the count after
    // them are tested along with the names.
    EXPECT_TRUE(ToolMessages::Has(messages.infos,
                                  "cell 1 0 0  module 1 turned 90 (end.map)\n"
                                  "cell 1 1 0  module 5 (cross.map)\n2 modules placed"))
        << ToolMessages::Join(messages.infos);
}

TEST(FoundryNewTurns, WhatCannotTurnIsRefusedNamingThePieceAndTheLine) {
    // A piece with a brush entity no reflection knows.
    const std::string spinner =
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_spinner\"\n"
        "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) x 0 0 0 1 1\n}\n}\n";
    struct Case {
        // The size of the cells along y; x and z stay 256.
        int qy;
        std::string text;
        std::string error;
    };
    const std::string head = "id 3\nmap p.map\nextent 1 1 1\ncell 0 0 0 +x\n";
    const Case cases[] = {
        {256, head + "turns 3\n", "p.txt:5: 'turns' takes 2"},
        {128, head + "turns 4\n",
         "p.txt:5: turns 4 needs square cells, but the foundry's cells are 256 x 128 units"},
        {256, head + "\nmirror y\n",
         "p.txt:6: mirror y: p.map:4: the brush entity func_spinner cannot be reflected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        WriteSummary(dir, 256, c.qy);
        dir.Write("p.map", spinner);
        const std::string source = dir.Write("p.txt", c.text);
        ToolMessages messages;
        EXPECT_EQ(Foundry({"build", source}), 1);
        EXPECT_TRUE(ToolMessages::Has(messages.errors, "error: " + dir.Dir() + c.error))
            << ToolMessages::Join(messages.errors);
        // A refused build must not leave a descriptor behind that the server would then load.
        EXPECT_FALSE(platform::FileExists(dir.Path("p.mmd")));
    }
    // Built anyway (the map changed after the build): foundry check says the same.
    TempDir dir;
    WriteSummary(dir);
    const std::string source = dir.Write("p.txt", head + "mirror x\n");
    ToolMessages messages;
    // No map exists yet in this folder, so the build has nothing to object to. The map with the
    // entity that cannot be reflected is written afterwards, and check has to find it.
    ASSERT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    dir.Write("p.map", spinner);
    EXPECT_EQ(Foundry({"check", dir.Dir()}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors,
                                  "p.map:4: the brush entity func_spinner cannot be reflected"))
        << ToolMessages::Join(messages.errors);
    // The map itself is sound. The message therefore names the copy in which the trouble arises.
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "(in its copy mirror x)"))
        << ToolMessages::Join(messages.errors);

    // The cells changed after the build: the check refuses the quarter turns.
    TempDir oblong;
    WriteSummary(oblong);
    ASSERT_EQ(Foundry({"new", "room", "end", "--open", "+x", "--turns", "4", "-o", oblong.Dir()}),
              0);
    // A quarter turn swaps x and y, so a piece 256 x 128 would come out as 128 x 256 and no longer
    // fit its cell. The descriptor was built while the cells were still square.
    WriteSummary(oblong, 256, 128);
    // The collector made further up is still in use, so its old errors are removed before the next
    // check is judged.
    messages.errors.clear();
    EXPECT_EQ(Foundry({"check", oblong.Dir()}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "error: " + oblong.Dir() +
                                                       "end.mmd: turns 4 needs square cells"))
        << ToolMessages::Join(messages.errors);

    // Turns that give no new shape only weigh the piece: a warning.
    TempDir cross;
    WriteSummary(cross);
    ASSERT_EQ(Foundry({"new", "room", "cross", "--open", "+x,-x,+y,-y", "--turns", "4", "-o",
                       cross.Dir()}),
              0);
    messages.warnings.clear();
    // The status is left aside; only the warning counts here. A cross opens the same four sides
    // after each quarter turn, so its copies add nothing but a greater chance of being picked.
    Foundry({"check", cross.Dir()});  // a cross alone cannot close a layout: errors too
    EXPECT_TRUE(ToolMessages::Has(messages.warnings,
                                  "cross.mmd: every turn and mirror it declares gives the cells"))
        << ToolMessages::Join(messages.warnings);
}

}  // namespace
