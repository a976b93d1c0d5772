// The records file: what was put comes back in the next run; a file that is
// torn, altered, foreign or of another build is not trusted; a folder it
// cannot be written to means no records, never an error.
#include "foundation/piece_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

const ContentHash::Digest ONE = ContentHash().Add("one").Result();
const ContentHash::Digest TWO = ContentHash().Add("two").Result();

std::string SavedFile(const TempDir& dir) {
    PieceRecords records(dir.Path(PieceRecords::FILE_NAME));
    records.Put(ONE, "first");
    records.Put(TWO, std::string("sec\0nd", 6));
    EXPECT_TRUE(records.Save());
    return dir.Read(PieceRecords::FILE_NAME);
}

// A record's key tells a piece's map from any other: a long map (read
// through the hash's lanes) that differs in one byte anywhere, or whose
// parts trade places, gets a key of its own.
TEST(ContentHash, LongBytesThatDifferAnywhereGetOtherDigests) {
    std::string map;
    for (int i = 0; map.size() < 1000; ++i) map += "( " + std::to_string(i * 7) + " 0 64 ) ";
    const ContentHash::Digest base = ContentHash().Add(map).Result();
    EXPECT_EQ(ContentHash().Add(map).Result(), base);
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{500},
                                 map.size() - 9, map.size() - 1}) {
        std::string changed = map;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_NE(ContentHash().Add(changed).Result(), base) << "byte " << at;
    }
    // The first two stripes of 32 bytes swapped; one byte more.
    const std::string swapped = map.substr(32, 32) + map.substr(0, 32) + map.substr(64);
    EXPECT_NE(ContentHash().Add(swapped).Result(), base);
    EXPECT_NE(ContentHash().Add(map + " ").Result(), base);
}

TEST(PieceRecords, WhatWasPutIsFoundByTheNextRun) {
    TempDir dir;
    SavedFile(dir);
    PieceRecords again(dir.Path(PieceRecords::FILE_NAME));
    EXPECT_EQ(again.Find(ONE), "first");
    EXPECT_EQ(again.Find(TWO), std::string("sec\0nd", 6));
    EXPECT_FALSE(again.Find(ContentHash().Add("three").Result()));
    EXPECT_EQ(again.Hits(), 2u);
    // Nothing new: the file is not written again.
    std::filesystem::remove(dir.Path(PieceRecords::FILE_NAME));
    EXPECT_TRUE(again.Save());
    EXPECT_FALSE(std::filesystem::exists(dir.Path(PieceRecords::FILE_NAME)));
}

// The file with its checksum made again, as a sound file of another make.
std::string Resealed(const std::string& text) {
    const std::string body = text.substr(0, text.size() - 16);
    const ContentHash::Digest sum = ContentHash().Add(body).Result();
    RecordBytes end;
    end.PutInt(static_cast<std::int64_t>(sum.a));
    end.PutInt(static_cast<std::int64_t>(sum.b));
    return body + end.Text();
}

TEST(PieceRecords, AFileItCannotTrustHoldsNothingAndIsWrittenAfresh) {
    const struct {
        const char* what;
        std::function<std::string(std::string)> spoil;
    } cases[] = {
        {"torn", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"one byte short", [](std::string t) { return t.substr(0, t.size() - 1); }},
        {"a byte changed", [](std::string t) { t[t.size() / 2] ^= 1; return t; }},
        {"empty", [](std::string) { return std::string(); }},
        {"foreign", [](std::string) { return std::string("[globals]\nx=4\n"); }},
        {"another build's", [](std::string t) {
             const std::size_t stamp = t.find(PieceRecords::CodeStamp());
             t[stamp] = t[stamp] == '0' ? '1' : '0';
             return Resealed(t);
         }},
        {"a count past its end", [](std::string t) {
             t[t.find(PieceRecords::CodeStamp()) + std::string(PieceRecords::CodeStamp()).size()] = 3;
             return Resealed(t);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write(PieceRecords::FILE_NAME, c.spoil(SavedFile(dir)));
        PieceRecords spoilt(dir.Path(PieceRecords::FILE_NAME));
        EXPECT_EQ(spoilt.Size(), 0u);
        EXPECT_FALSE(spoilt.Find(ONE));
        spoilt.Put(ONE, "again");
        ASSERT_TRUE(spoilt.Save());
        EXPECT_EQ(PieceRecords(dir.Path(PieceRecords::FILE_NAME)).Find(ONE), "again");
    }
}

TEST(PieceRecords, AFolderItCannotWriteToMeansNoRecords) {
    TempDir dir;
    dir.Write(std::string("taken/") + PieceRecords::FILE_NAME + "/x", "");  // a folder in its place
    for (const std::string& path : {dir.Path("missing/") + PieceRecords::FILE_NAME,
                                    dir.Path("taken/") + PieceRecords::FILE_NAME}) {
        SCOPED_TRACE(path);
        PieceRecords records(path);
        EXPECT_EQ(records.Size(), 0u);
        records.Put(ONE, "kept nowhere");
        const Status saved = records.Save();
        EXPECT_TRUE(saved.Failed());
        EXPECT_EQ(saved.File(), path);  // and why, in the system's words
        EXPECT_FALSE(saved.SystemError().empty());
        EXPECT_EQ(records.Find(ONE), "kept nowhere");  // for the rest of the run
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST(PieceRecords, TheRecordsThisRunUsedAreKeptFirst) {
    TempDir dir;
    const std::string path = dir.Path(PieceRecords::FILE_NAME);
    {
        PieceRecords full(path);
        for (std::size_t i = 0; i < PieceRecords::MAX_RECORDS; ++i)
            full.Put(ContentHash().Add(static_cast<std::int64_t>(i)).Result(), "old");
        ASSERT_TRUE(full.Save());
    }
    PieceRecords next(path);
    const ContentHash::Digest used = ContentHash().Add(std::int64_t{7}).Result();
    ASSERT_TRUE(next.Find(used));
    next.Put(ONE, "new");
    ASSERT_TRUE(next.Save());
    PieceRecords after(path);
    EXPECT_EQ(after.Size(), PieceRecords::MAX_RECORDS);
    EXPECT_EQ(after.Find(ONE), "new");
    EXPECT_EQ(after.Find(used), "old");
}

}  // namespace
