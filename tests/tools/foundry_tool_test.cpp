// The build and dump commands and the descriptor text format.
#include "tools/foundry/foundry_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/module_text.h"

namespace {

// Runs the foundry tool inside the test process and checks exit status, collected messages and
// files on disk. Tests write module text or descriptors into a temporary directory, call this
// helper, which puts the program name ahead of the arguments, and read the result back. Status 0
// means success, 1 an input that was refused, 2 a mistake on the command line. A ToolMessages
// object is not handed to the helper, yet gathers what is reported while it exists, so it is
// declared ahead of the runs it should see and keeps adding up across several of them.
int Foundry(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"foundry"};
    line.insert(line.end(), args.begin(), args.end());
    FoundryTool tool;
    return tool.Run(line);
}

// Leaves turns and mirrors at their defaults, for which the text has no line, so the round trips
// built on this helper do not cover them; the test with corner.txt does.
PrefabModule Module(std::int32_t id, std::string map, GridPos extent, std::vector<Cell> cells) {
    PrefabModule m;
    m.id = id;
    m.map_name = std::move(map);
    m.extent = extent;
    m.cells = std::move(cells);
    return m;
}

TEST(FoundryBuild, BuildsTheTextIntoTheDescriptorItDescribes) {
    TempDir dir;
    // One file mixes the layouts the parser has to accept: a comment on its own line and after a
    // value, a blank line, a CRLF line end, indentation, and openings in either order.
    const std::string source = dir.Write("hall_x.txt",
                                         "# a straight hall along x\n"
                                         "map hall_x.map   # its geometry\n"
                                         "id 17\n"
                                         "\n"
                                         "extent 2 1 1\r\n"
                                         "cell 0 0 0  -x +x\n"
                                         "  cell 1 0 0  +x -x   filled=1\n");
    ToolMessages messages;
    ASSERT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
    DescriptorReader reader;
    PrefabModule m;
    {
        // The build was given no output directory, so the descriptor lands beside its source, with
        // .txt replaced by .mmd.
        const Status read = reader.Read(dir.Path("hall_x.mmd"), m);
        ASSERT_TRUE(read) << read.Text();
    }
    EXPECT_EQ(m.id, 17);
    EXPECT_EQ(m.map_name, "hall_x.map");
    EXPECT_EQ(m.extent, (GridPos{2, 1, 1}));
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.cells[0].pos, (GridPos{0, 0, 0}));
    // The words of a cell line combine into one bit mask, so -x +x gives the same value as +x -x.
    EXPECT_EQ(m.cells[0].openings, OPEN_NEG_X | OPEN_POS_X);
    EXPECT_EQ(m.cells[1].pos, (GridPos{1, 0, 0}));
    EXPECT_EQ(m.cells[1].filled, 1);
    // This cell line has no id= word, and a value left out is stored as 0.
    EXPECT_EQ(m.cells[1].module_id, 0);
}

TEST(FoundryBuild, TurnsAndMirrorsAreKeptWithThePieceAndDumpedAgain) {
    TempDir dir;
    // The mirror line stands before the turns line here on purpose: the dump below is expected to
    // put turns first, which shows that its order is fixed and not taken from the source.
    const std::string source = dir.Write("corner.txt",
                                         "id 4\nmap corner.map\nextent 1 1 1\n"
                                         "mirror y\nturns 4  # every quarter turn\n"
                                         "cell 0 0 0  -x +y\n");
    ToolMessages messages;
    ASSERT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    DescriptorReader reader;
    PrefabModule m;
    {
        const Status read = reader.Read(dir.Path("corner.mmd"), m);
        ASSERT_TRUE(read) << read.Text();
    }
    EXPECT_EQ(m.turns, 4);
    EXPECT_EQ(m.mirrors, MIRROR_Y);
    ASSERT_EQ(Foundry({"dump", dir.Path("corner.mmd")}), 0);
    // Covers the build as well as the dump, because the same object collected both runs.
    EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
    EXPECT_TRUE(ToolMessages::Has(messages.infos,
                                  "id 4\nmap corner.map\nextent 1 1 1\nturns 4\nmirror y\n"
                                  "cell 0 0 0  -x +y"))
        << ToolMessages::Join(messages.infos);
}

// Every descriptor, however odd, dumps to text that gives the same bytes
// again: build makes them for every descriptor the server can use; the
// others it refuses, but the text still holds every value.
TEST(FoundryBuild, DumpThenBuildGivesTheSameBytes) {
    // A usable module must pass the build command. The others are ones it refuses, yet their text
    // must still carry the values without loss.
    struct Case {
        PrefabModule module;
        bool usable;
    };
    // The unusable cases are identifier 0 with a negative extent and no cells, and the lowest
    // 32-bit identifier with cells outside the extent. That identifier is written as -2147483647 -
    // 1 because 2147483648 does not fit an int before the minus applies. The usable ones try map
    // names that plain text would spoil: outer blanks, a # that would start a comment, quotes, a
    // backslash, a tab, a control byte, a leading quote and UTF-8 bytes.
    const Case cases[] = {
        {Module(17, "hall_x.map", {2, 1, 1},
                {{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}, 0, 0}, {OPEN_NEG_X, {1, 0, 0}, 0, 0}}),
         true},
        {Module(0, "sub/dir/odd name.map", {0, -1, 7}, {}), false},
        {Module(-2147483647 - 1, "x.map", {2147483647, 1, 1},
                {{OPEN_ALL, {-5, 3, 2147483647}, -9, 1}, {0, {0, 0, 0}, 4, 0}}),
         false},
        {Module(5, "  lead and #hash \"quote\" back\\slash\ttab\x01.map  ", {1, 1, 1},
                {{OPEN_POS_Y, {0, 0, 0}, 5, 1}}),
         true},
        {Module(6, "\"starts with a quote.map", {1, 1, 1}, {{OPEN_NEG_Y, {0, 0, 0}, 0, 0}}), true},
        {Module(7, "caf\xc3\xa9.map", {1, 1, 1}, {{0, {0, 0, 0}, 0, 0}}), true},
    };
    for (const Case& c : cases) {
        const PrefabModule& m = c.module;
        SCOPED_TRACE(m.map_name);
        TempDir dir;
        DescriptorWriter writer;
        // The writer stores unusable modules too; refusing them is left to the build command,
        // which is why the odd cases can be set up at all.
        ASSERT_TRUE(writer.Write(dir.Path("a.mmd"), m));
        ToolMessages messages;
        ASSERT_EQ(Foundry({"dump", dir.Path("a.mmd")}), 0) << ToolMessages::Join(messages.errors);
        ASSERT_EQ(messages.infos.size(), 1u);
        // Has to come before the build, whose warnings go to the same object: the module with
        // identifier 5 has a cell carrying id 5, and building such a cell warns.
        EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
        // The dump message has no final newline, so one is added. The text goes to its own folder
        // so that building it creates a second a.mmd instead of overwriting the one it is compared
        // with.
        dir.Write("out/a.txt", messages.infos[0] + "\n");
        if (c.usable) {
            ASSERT_EQ(Foundry({"build", dir.Path("out/a.txt")}), 0)
                << messages.infos[0] << ToolMessages::Join(messages.errors);
            EXPECT_EQ(dir.Read("out/a.mmd"), dir.Read("a.mmd")) << messages.infos[0];
            continue;
        }
        // The refusal must also leave no file behind, as otherwise the comparison further down
        // could read a descriptor made by the tool.
        EXPECT_EQ(Foundry({"build", dir.Path("out/a.txt")}), 1) << messages.infos[0];
        EXPECT_FALSE(platform::FileExists(dir.Path("out/a.mmd")));
        PrefabModule parsed;
        // Parsing directly goes around the checks that made the build fail. An empty result means
        // no text errors: these modules are well formed as text and only their values are
        // unusable.
        ASSERT_TRUE(ModuleText::Parse(messages.infos[0], "a.txt", parsed).empty());
        ASSERT_TRUE(writer.Write(dir.Path("out/a.mmd"), parsed));
        EXPECT_EQ(dir.Read("out/a.mmd"), dir.Read("a.mmd")) << messages.infos[0];
    }
}

TEST(FoundryBuild, FormatWritesTheExampleForm) {
    const PrefabModule m = Module(17, "hall_x.map", {2, 1, 1},
                                  {{OPEN_NEG_X, {0, 0, 0}, 0, 0}, {OPEN_POS_X, {1, 0, 0}, 3, 1}});
    // Pins the exact text, with the final newline that the dump message lacks. The first cell
    // shows that zero id and filled are left out, the second that other values are written.
    EXPECT_EQ(ModuleText::Format(m),
              "id 17\n"
              "map hall_x.map\n"
              "extent 2 1 1\n"
              "cell 0 0 0  -x\n"
              "cell 1 0 0  +x id=3 filled=1\n");
}

TEST(FoundryDump, WarnsAboutBytesTheReaderPassesOver) {
    TempDir dir;
    DescriptorWriter writer;
    ASSERT_TRUE(writer.Write(dir.Path("a.mmd"),
                             Module(3, "a.map", {1, 1, 1}, {{OPEN_POS_Y, {0, 0, 0}, 0, 0}})));
    std::string bytes = dir.Read("a.mmd");
    // The module has a single cell, whose record is the last 22 bytes of the file and begins with
    // the openings, so this is the offset of their first byte. It would be wrong with a second
    // cell.
    const std::size_t word = bytes.size() - 22;
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t offset;
    } cases[] = {
        {"upper opening bits", bytes.substr(0, word) + "\xF1" + bytes.substr(word + 1), word},
        {"data after the last cell", bytes + "tail", bytes.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("b.mmd", c.bytes);
        // A fresh collector for each case keeps the count of one warning and infos[0] tied to this
        // dump.
        ToolMessages messages;
        ASSERT_EQ(Foundry({"dump", dir.Path("b.mmd")}), 0);
        ASSERT_EQ(messages.warnings.size(), 1u);
        EXPECT_TRUE(
            ToolMessages::Has(messages.warnings, "b.mmd: from offset " + std::to_string(c.offset)))
            << messages.warnings[0];
        // The passed-over bytes cause a warning only: the status stays 0 and both cases dump the
        // same text as the unchanged file would.
        EXPECT_EQ(messages.infos[0], "id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0  +y");
    }
}

TEST(FoundryDump, RefusesWhatIsNoDescriptor) {
    TempDir dir;
    dir.Write("bad.mmd", "KORVANE TECHNOLOGY    .MMD (1.0)");
    ToolMessages messages;
    EXPECT_EQ(Foundry({"dump", dir.Path("bad.mmd")}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "bad.mmd: not a prefab descriptor"))
        << ToolMessages::Join(messages.errors);
    EXPECT_EQ(Foundry({"dump", dir.Path("none.mmd")}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "none.mmd: cannot open"));
    // Neither failed dump may print part of a text before giving up.
    EXPECT_TRUE(messages.infos.empty());
}

TEST(FoundryBuild, TextErrorsNameFileLineAndProblem) {
    const std::string head = "id 1\nmap a.map\nextent 1 1 1\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {head + "cell 0 0 0 +z\n", "a.txt:4: unknown word '+z' in a cell"},
        {head + "cell 0 0 0 +x +x\n", "a.txt:4: opening +x given twice"},
        {head + "cell 0 0\n", "a.txt:4: 'cell' takes the cell's offset x y z"},
        {head + "cell 0 0 zero\n", "a.txt:4: 'zero' is not a 32-bit decimal integer"},
        {head + "cell 0 0 0 id=\n", "a.txt:4: 'id=' needs a 32-bit decimal integer"},
        {head + "cell 0 0 0 filled=1 filled=1\n", "a.txt:4: filled= given twice"},
        {head + "cells 0 0 0\n", "a.txt:4: unknown keyword 'cells'"},
        {head + "id 2\n", "a.txt:4: 'id' given again (first on line 1)"},
        {"id 2147483648\nmap a.map\nextent 1 1 1\n",
         "a.txt:1: '2147483648' is not a 32-bit decimal integer"},
        {"id 1 2\nmap a.map\nextent 1 1 1\n", "a.txt:1: 'id' takes one number"},
        {"id 1\nmap a.map\nextent 1 1\n", "a.txt:3: 'extent' takes three numbers"},
        {"id 1\nmap\nextent 1 1 1\n", "a.txt:2: 'map' needs the prefab map's file name"},
        {"id 1\nmap /maps/a.map\nextent 1 1 1\n", "a.txt:2: map file name is an absolute path"},
        {"id 1\nmap ../a.map\nextent 1 1 1\n", "a.txt:2: map file name has a \"..\" part"},
        {"id 1\nmap \"a.map\nextent 1 1 1\n", "a.txt:2: quoted map name is not closed"},
        {"id 1\nmap \"a\\q.map\"\nextent 1 1 1\n", "a.txt:2: unknown escape '\\q'"},
        {"id 1\nmap \"a.map\" b\nextent 1 1 1\n", "a.txt:2: unexpected text after"},
        {"map a.map\nextent 1 1 1\n", "a.txt: no 'id' line"},
        {"id 1\nextent 1 1 1\n", "a.txt: no 'map' line"},
        {"id 1\nmap a.map\n", "a.txt: no 'extent' line"},
        {head + "turns 3\n", "a.txt:4: 'turns' takes 2 (also turned by a half turn) or 4"},
        {head + "turns 4\nturns 2\n", "a.txt:5: 'turns' given again (first on line 4)"},
        {head + "mirror z\n", "a.txt:4: 'mirror' takes the axis to reflect across, x or y"},
        {head + "mirror x\nmirror y x\n", "a.txt:5: 'mirror x' given again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string source = dir.Write("a.txt", c.text);
        ToolMessages messages;
        EXPECT_EQ(Foundry({"build", source}), 1);
        // The error strings begin with the bare file name, and Dir() in front of it completes the
        // path as it was given to the tool.
        EXPECT_TRUE(ToolMessages::Has(messages.errors, "error: " + dir.Dir() + c.error))
            << ToolMessages::Join(messages.errors);
        EXPECT_FALSE(platform::FileExists(dir.Path("a.mmd")));
    }
}

TEST(FoundryBuild, BadTextsWriteNothingAndTheOthersAreStillBuilt) {
    TempDir dir;
    const std::string bad = dir.Write("a.txt", "id one\nmap a.map\nextent 1 1 1\ncell 0 0 0 up\n");
    const std::string good = dir.Write("b.txt", "id 2\nmap b.map\nextent 1 1 1\ncell 0 0 0 +y\n");
    // Stands for the result of an earlier build, which a failed one must leave untouched.
    dir.Write("a.mmd", "old descriptor");
    ToolMessages messages;
    // One bad text is enough for status 1, even though b.txt is built in the same run.
    EXPECT_EQ(Foundry({"build", bad, good}), 1);
    EXPECT_EQ(messages.errors.size(), 2u) << ToolMessages::Join(messages.errors);  // both lines
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "a.txt:1:"));
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "a.txt:4:"));
    EXPECT_EQ(dir.Read("a.mmd"), "old descriptor");
    EXPECT_TRUE(platform::FileExists(dir.Path("b.mmd")));
}

TEST(FoundryBuild, OutputDirectoryAndTargetClashes) {
    TempDir dir;
    const std::string text = "id 2\nmap b.map\nextent 1 1 1\ncell 0 0 0 +y\n";
    const std::string a = dir.Write("src/b.txt", text);
    const std::string b = dir.Write("src/b.module", text);
    // Writing a file is what brings the out folder into being; the tool does not create an output
    // directory, as the "nowhere" case shows.
    dir.Write("out/keep", "");
    ToolMessages messages;
    EXPECT_EQ(Foundry({"build", "-o", dir.Path("out"), a}), 0);
    EXPECT_TRUE(platform::FileExists(dir.Path("out/b.mmd")));
    EXPECT_FALSE(platform::FileExists(dir.Path("src/b.mmd")));

    // Both sources lose their extension and would become src/b.mmd. The error is reported against
    // the second one, b.module, and names the shared target.
    EXPECT_EQ(Foundry({"build", a, b}), 1);
    EXPECT_TRUE(
        ToolMessages::Has(messages.errors, "b.module: would write " + dir.Path("src/b.mmd")))
        << ToolMessages::Join(messages.errors);
    // Uses the descriptor made by the first build above, so the file exists and is refused for
    // being a descriptor, not for being unreadable.
    EXPECT_EQ(Foundry({"build", dir.Path("out/b.mmd")}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "b.mmd: is a descriptor already"));
    EXPECT_EQ(Foundry({"build", "-o", dir.Path("nowhere"), a}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "nowhere: not a directory"));
    EXPECT_EQ(Foundry({"build", dir.Path("missing.txt")}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "missing.txt: cannot read"));
}

// A descriptor the server could not use is not written; the reason is an
// error naming the text file.
TEST(FoundryBuild, RefusesModulesTheServerCouldNotUse) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The texts parse without error and fail on their values, so the messages name the file but no
    // line. With extent 3 1 1, cells at x 0 and 1 span only 2 1 1. Three sides of 2147483647
    // multiply to about 2 to the power 93, beyond 64 bits, so that case also covers extents whose
    // volume cannot be computed directly.
    const Case cases[] = {
        {"id 0\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\n", "module identifier is 0"},
        {"id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\ncell 1 0 0 -x\n",
         "cell (1, 0, 0) lies outside the extent 1 x 1 x 1"},
        {"id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\ncell 0 0 0 -x\n",
         "cell (0, 0, 0) is listed twice"},
        {"id 3\nmap a.map\nextent 2 1 1\ncell 1 0 0 +x\n", "no cell at offset (0, 0, 0)"},
        {"id 3\nmap a.map\nextent 3 1 1\ncell 0 0 0 +x\ncell 1 0 0 -x\n",
         "extent 3 1 1 is larger than its cells' span 2 1 1"},
        {"id 3\nmap a.map\nextent 2147483647 2147483647 2147483647\ncell 0 0 0 +x\n",
         "extent 2147483647 2147483647 2147483647 is larger than any grid (at most 1024"},
        {"id 9\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\n",
         "identifier 9 is also used by "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        // Another piece of the folder, already built, holds identifier 9.
        ASSERT_EQ(Foundry({"build", dir.Write("other.txt", "id 9\nmap o.map\nextent 1 1 1\n"
                                                           "cell 0 0 0 -x\n")}),
                  0);
        const std::string source = dir.Write("a.txt", c.text);
        ToolMessages messages;
        EXPECT_EQ(Foundry({"build", source}), 1);
        EXPECT_TRUE(ToolMessages::Has(messages.errors, "error: " + source + ": " + c.error))
            << ToolMessages::Join(messages.errors);
        EXPECT_FALSE(platform::FileExists(dir.Path("a.mmd")));
    }

    // Rebuilding a descriptor keeps its own identifier; a warning alone builds.
    TempDir dir;
    const std::string source =
        dir.Write("a.txt", "id 3\nmap a.map\nextent 2 1 1\ncell 0 0 0 +x\ncell 1 0 0 -x id=3\n");
    ToolMessages messages;
    EXPECT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    // By now a.mmd exists with identifier 3. It is the file about to be replaced, so it must not
    // count as another user of that identifier.
    EXPECT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    // The second cell has id=3, the module's own identifier, and even that gets a warning, which
    // leaves the status at 0.
    EXPECT_TRUE(ToolMessages::Has(messages.warnings, "carries module id 3"));
    EXPECT_TRUE(ToolMessages::Has(messages.infos, "(module 3, 2 cells)"));
}

TEST(FoundryCommandLine, HelpVersionAndMistakes) {
    ToolMessages messages;
    EXPECT_EQ(Foundry({"--help"}), 0);
    ASSERT_EQ(messages.infos.size(), 1u);
    for (const char* word : {"build FILE...", "dump FILE.mmd", "check DIR", "-o, --output DIR",
                             "--version", "cell 0 0 0  -x +x"})
        EXPECT_NE(messages.infos[0].find(word), std::string::npos) << word;
    // It fits a console of 80 columns.
    std::istringstream help(messages.infos[0]);
    // Checks line by line, since getline drops the newline and so the size is the width of the
    // text alone.
    for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(Foundry({"--version"}), 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The help text is still in infos, hence back().
    EXPECT_EQ(messages.infos.back().rfind("foundry ", 0), 0u);
    EXPECT_TRUE(messages.errors.empty());

    // The first entry is an empty list, meaning the program name alone. The later ones include an
    // -o given to check, which does not take it, and an -o with no directory after it.
    const std::vector<std::string> mistakes[] = {{},
                                                 {"frobnicate"},
                                                 {"build"},
                                                 {"dump"},
                                                 {"dump", "a.mmd", "b.mmd"},
                                                 {"check"},
                                                 {"check", "-o", "x", "dir"},
                                                 {"build", "--bogus", "a.txt"},
                                                 {"build", "a.txt", "-o"}};
    for (const auto& args : mistakes) {
        // Cleared for each run so that the count below proves exactly one error per mistake, not a
        // running total.
        messages.errors.clear();
        // Status 2 sets a wrong command line apart from the 1 given for bad files. The empty list
        // needs its own label, as it has no args[0].
        EXPECT_EQ(Foundry(args), 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(messages.errors.size(), 1u);
    }
}

}  // namespace
