// A piece's map file is read once for every reader of the run: its bytes,
// handed to a reader of its own, and its parse come from that one read.
#include "mapfile/piece_maps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(PieceMaps, TheBytesAndTheParseComeFromOneRead) {
    TempDir dir;
    const std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
    dir.Write("a.map", text);
    PieceMaps maps(dir.Dir());
    const std::shared_ptr<const std::string> bytes = maps.Bytes("a.map");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, text);
    std::filesystem::remove(dir.Dir() + "a.map");
    // The parse takes the bytes read before the file went; the bytes handed
    // out stay whole.
    const PieceMaps::Result parsed = maps.Get("a.map");
    ASSERT_TRUE(parsed.map) << parsed.status.Text();
    EXPECT_EQ(parsed.map->entities.size(), 1u);
    EXPECT_EQ(*bytes, text);
    // After the parse they are read again: the file is gone now.
    EXPECT_FALSE(maps.Bytes("a.map"));
    EXPECT_FALSE(maps.Bytes("missing.map"));
    EXPECT_FALSE(maps.Get("missing.map").map);
}

}  // namespace
