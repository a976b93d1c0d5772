// A piece's map file is read once for every reader of the run: its bytes,
// handed to a reader of its own, and its parse come from that one read.
#include "mapfile/piece_maps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/platform_skip.h"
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

// Given the records of earlier runs, a map unchanged for a while has its
// digest from them; a map changed since, even with its size and write time
// kept, or changed lately, is read. Records that hold none (a first run)
// get none.
TEST(PieceMaps, DigestsOfUnchangedMapsAreKeptAndChangedMapsAreReadAgain) {
    VELLORAN_SKIP_ON_WINDOWS(
        "a program can set a file's times back there, so no map's digest is kept");
    TempDir dir;
    const std::string before = "{\n\"classname\" \"worldspawn\"\n}\n";
    const std::string after = "{\n\"classname\" \"worldspawx\"\n}\n";
    const std::string path = dir.Write("a.map", before);
    const std::string records_path = dir.Dir() + PieceRecords::FILE_NAME;
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    const auto digest = [&dir](PieceRecords& records) {
        return PieceMaps(dir.Dir(), std::shared_ptr<PieceRecords>(&records, [](PieceRecords*) {}))
            .Digest("a.map");
    };
    settle();
    PieceRecords none(records_path);
    EXPECT_EQ(digest(none), ContentHash().Add(before).Result());
    EXPECT_EQ(none.Size(), 0u);
    PieceRecords first(records_path);
    first.Put(ContentHash().Add("another piece").Result(), "its figures");
    EXPECT_EQ(digest(first), ContentHash().Add(before).Result());
    EXPECT_EQ(first.Hits(), 0u);
    EXPECT_EQ(first.Size(), 2u);
    ASSERT_TRUE(first.Save());

    PieceRecords second(records_path);
    EXPECT_EQ(digest(second), ContentHash().Add(before).Result());
    EXPECT_EQ(second.Hits(), 1u);
    // Rewritten in place with other bytes of the same size and the old
    // write time: only the change time tells.
    const auto written = std::filesystem::last_write_time(path);
    dir.Write("a.map", after);
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(digest(second), ContentHash().Add(after).Result());  // changed lately: not looked up
    EXPECT_EQ(second.Hits(), 1u);
    settle();
    PieceRecords third(records_path);
    EXPECT_EQ(digest(third), ContentHash().Add(after).Result());
    EXPECT_EQ(third.Hits(), 0u);
    std::filesystem::remove(path);
    EXPECT_EQ(PieceMaps(dir.Dir()).Digest("a.map"), std::nullopt);
    PieceRecords fourth(records_path);
    EXPECT_EQ(digest(fourth), std::nullopt);
}

// Where no version of a file can be trusted, every run reads its maps and
// keeps no digest of them.
TEST(PieceMaps, WithoutAFileVersionEveryRunReadsItsMaps) {
    if (!test_support::OnWindows()) GTEST_SKIP() << "only where files have no version to trust";
    TempDir dir;
    const std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
    dir.Write("a.map", text);
    const std::string records_path = dir.Dir() + PieceRecords::FILE_NAME;
    for (int run = 0; run < 2; ++run) {
        PieceRecords records(records_path);
        records.Put(ContentHash().Add("another piece").Result(), "its figures");
        EXPECT_EQ(PieceMaps(dir.Dir(), std::shared_ptr<PieceRecords>(&records, [](PieceRecords*) {}))
                      .Digest("a.map"),
                  ContentHash().Add(text).Result());
        EXPECT_EQ(records.Hits(), 0u);
        EXPECT_EQ(records.Size(), 1u);
        ASSERT_TRUE(records.Save());
    }
}

}  // namespace
