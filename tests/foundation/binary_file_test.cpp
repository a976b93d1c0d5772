// The binary record file: its encodings, and atomic replacement in write modes.
#include "foundation/binary_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text_file.h"
#include "tests/foundation/bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::TempDir;

using test_support::Bytes;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

// Writes through a fresh BinaryFile and returns the bytes that reached the disk.
template <typename F>
std::string Written(const TempDir& dir, F write) {
    // Each call reuses the one name, so the second call in a test starts from an output file that
    // already exists, and only the bytes of the latest write are returned.
    const std::string path = dir / "out.bin";
    {
        BinaryFile f;
        EXPECT_TRUE(f.Open(path, "wb"));
        write(f);
        // Close() has to come before ReadBytes(), because the bytes written appear under path only
        // once Close() has committed them.
        EXPECT_EQ(f.Close(), 0);
    }
    return ReadBytes(path);
}

TEST(BinaryFile, StringEncoding) {
    TempDir dir;
    // An empty string still takes five bytes: the count 1, which covers the NUL, as a
    // little-endian int32, then the NUL itself. "abc" gives count 4 and eight bytes in all. The
    // expected strings carry explicit lengths because a plain literal would end at its first NUL.
    EXPECT_EQ(Written(dir, [](BinaryFile& f) { EXPECT_TRUE(f.WriteString("")); }),
              std::string("\x01\x00\x00\x00\x00", 5));
    EXPECT_EQ(Written(dir, [](BinaryFile& f) { EXPECT_TRUE(f.WriteString("abc")); }),
              std::string("\x04\x00\x00\x00"
                          "abc\x00",
                          8));
}

TEST(BinaryFile, Int32Encoding) {
    TempDir dir;
    // 0x01020304 shows the byte order, coming out as 04 03 02 01, and -1 shows that negatives are
    // stored as two's complement, four FF bytes.
    const std::int32_t v[3] = {1, -1, 0x01020304};
    EXPECT_EQ(Written(dir, [&](BinaryFile& f) { EXPECT_TRUE(f.WriteInt32x3(v)); }),
              std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x04\x03\x02\x01", 12));
}

struct ReadStringCase {
    const char* what;
    std::string bytes;
    bool ok;
    std::string out;  // expected text; "unchanged" when the read fails
};

TEST(BinaryFile, ReadStringTable) {
    // The count says how many bytes belong to the string, and the text ends at the first NUL among
    // them: count 5 over "ab\0cd" gives "ab". A count larger than the bytes left, 0x7FFFFFFF
    // included, must fail instead of returning a shortened text.
    const ReadStringCase cases[] = {
        {"empty string", Bytes().Str("").str(), true, ""},
        {"text", Bytes().Str("abc").str(), true, "abc"},
        {"count 0", Bytes().I32(0).str(), true, ""},
        {"text stops at the first NUL", Bytes().I32(5).Raw(std::string("ab\0cd", 5)).str(), true,
         "ab"},
        {"no NUL: all n bytes", Bytes().I32(3).Raw("abc").str(), true, "abc"},
        {"count 5, only 3 bytes", Bytes().I32(5).Raw("abc").str(), false, "unchanged"},
        {"count cut short", std::string("\x04\x00", 2), false, "unchanged"},
        {"negative count", Bytes().I32(-1).Raw("abcdef").str(), false, "unchanged"},
        {"huge count", Bytes().I32(0x7FFFFFFF).Raw("abc").str(), false, "unchanged"},
        {"nothing at all", "", false, "unchanged"},
    };
    TempDir dir;
    for (const ReadStringCase& c : cases) {
        const std::string path = dir / "in.bin";
        WriteBytes(path, c.bytes);
        BinaryFile f;
        ASSERT_TRUE(f.Open(path, "rb")) << c.what;
        // The preset text makes a failed read visible: ReadString may not clear or partly fill out
        // when it returns false.
        std::string out = "unchanged";
        EXPECT_EQ(f.ReadString(out), c.ok) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(BinaryFile, ReadInt32x3KeepsValuesNotRead) {
    TempDir dir;
    // Five bytes hold one whole int32 and a quarter of the next. The read still reports success,
    // and the stray 07 must not leak into v[1], which keeps 22.
    WriteBytes(dir / "in.bin", Bytes().I32(-5).Raw("\x07").str());
    BinaryFile f;
    ASSERT_TRUE(f.Open(dir / "in.bin", "rb"));
    std::int32_t v[3] = {11, 22, 33};
    EXPECT_TRUE(f.ReadInt32x3(v));
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[1], 22);
    EXPECT_EQ(v[2], 33);
}

TEST(BinaryFile, CloseAndFailedOpen) {
    BinaryFile never;
    EXPECT_EQ(never.Close(), 0);
    EXPECT_EQ(never.Close(), 0);

    TempDir dir;
    BinaryFile f;
    // A failure names the file given and what the system said.
    const Status absent = f.Open(dir / "absent.bin", "rb");
    EXPECT_TRUE(absent.Failed());
    EXPECT_EQ(absent.File(), dir / "absent.bin");
    EXPECT_FALSE(absent.SystemError().empty());
    // This text is fixed, unlike the system's wording for an absent file above, which is only
    // required not to be empty.
    EXPECT_EQ(f.Open(dir.path(), "rb").SystemError(), "is a directory");
    const Status no_dir = f.Open(dir / "no/dir/out.bin", "wb");
    EXPECT_TRUE(no_dir.Failed());
    EXPECT_EQ(no_dir.Text(), no_dir.File() + ": " + no_dir.SystemError());
    EXPECT_EQ(f.Close(), 0);
    // The failed open for writing may leave neither a temporary file nor a newly made "no" folder
    // behind.
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(BinaryFile, WriteLineWritesTextAsItStands) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    {
        TextFile f;
        ASSERT_TRUE(f.Open(path, "wt"));
        // The percent signs would be conversions if the text ever reached a printf function as its
        // format; %n would even write to memory.
        EXPECT_TRUE(f.WriteLine("100% sure: %s %d %n"));
        EXPECT_TRUE(f.WriteLine(""));
        EXPECT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(ReadBytes(path), test_support::NativeText("100% sure: %s %d %n\n\n"));
}

// A file being written replaces the old one only when Close() commits it.
class Replacement : public ::testing::Test {
   protected:
    void SetUp() override { WriteBytes(path_, "old content"); }
    TempDir dir_;
    // Members are initialised in the order of declaration, so path_ has to stay below dir_, from
    // which it is built.
    std::string path_ = dir_ / "f.bin";
};

TEST_F(Replacement, CloseReplacesAndLeavesNoTemporary) {
    BinaryFile f;
    ASSERT_TRUE(f.Open(path_, "wb"));
    EXPECT_TRUE(f.WriteString("new"));
    EXPECT_EQ(ReadBytes(path_), "old content");  // nobody sees a half-written file
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadBytes(path_), Bytes().Str("new").str());
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"f.bin"});
}

TEST_F(Replacement, DiscardKeepsOldFile) {
    BinaryFile f;
    ASSERT_TRUE(f.Open(path_, "wb"));
    EXPECT_TRUE(f.WriteString("new"));
    f.Discard();
    // After Discard() there is nothing left to commit, and Close() still reports success.
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadBytes(path_), "old content");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"f.bin"});
}

TEST_F(Replacement, DestroyedWhileWritingKeepsOldFile) {
    {
        // The writer goes out of scope without Close(), so its destructor has to abandon the
        // half-written text.
        auto f = std::make_unique<TextFile>();
        ASSERT_TRUE(f->Open(path_, "wt"));
        EXPECT_TRUE(f->WriteLine("half"));
    }
    EXPECT_EQ(ReadBytes(path_), "old content");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"f.bin"});
}

TEST_F(Replacement, ReopenCommitsThePreviousFile) {
    BinaryFile f;
    ASSERT_TRUE(f.Open(path_, "wb"));
    EXPECT_TRUE(f.WriteInt32(7));
    // Opening a second file on the same object commits the first as Close() would. The Discard()
    // that follows concerns second.bin alone, which therefore never appears in the directory.
    ASSERT_TRUE(f.Open(dir_ / "second.bin", "wb"));
    f.Discard();
    EXPECT_EQ(ReadBytes(path_), Bytes().I32(7).str());
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"f.bin"});
}

TEST_F(Replacement, AppendKeepsOldContent) {
    BinaryFile f;
    ASSERT_TRUE(f.Open(path_, "ab"));
    // WriteText adds the bare characters, without the count and NUL that WriteString would put
    // around them.
    EXPECT_TRUE(f.WriteText(", more"));
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadBytes(path_), "old content, more");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"f.bin"});
}

TEST(TextFile, ReadsLinesOfAnyLength) {
    TempDir dir;
    const std::string long_line(2000, 'x');
    WriteBytes(dir / "in.txt", "a\r\n" + long_line + "\nlast");
    TextFile f;
    ASSERT_TRUE(f.Open(dir / "in.txt", "rt"));
    std::string line;
    ASSERT_TRUE(f.ReadRawLine(line));
    // A text-mode stream on Windows gives CR LF as a line end alone.
    EXPECT_EQ(line, test_support::OnWindows() ? "a\n" : "a\r\n");
    ASSERT_TRUE(f.ReadRawLine(line));
    EXPECT_EQ(line, long_line + "\n");
    // The last line has no line end, and it is returned without one being added.
    ASSERT_TRUE(f.ReadRawLine(line));
    EXPECT_EQ(line, "last");
    // False alone means that no line was read; ReadFailed() tells the plain end of the file from
    // an error.
    EXPECT_FALSE(f.ReadRawLine(line));
    EXPECT_FALSE(f.ReadFailed());
}

TEST(TextFile, LineWithNulByteIsKeptWhole) {
    TempDir dir;
    // Code that measured a line with strlen would cut this one to "a" and take the next, which
    // begins with a NUL, for empty.
    const std::string first("a\0b\n", 4);
    WriteBytes(dir / "in.txt", first + std::string("\0x\n", 3) + "next\n");
    TextFile f;
    ASSERT_TRUE(f.Open(dir / "in.txt", "rt"));
    std::string line;
    ASSERT_TRUE(f.ReadRawLine(line));
    EXPECT_EQ(line, first);
    ASSERT_TRUE(f.ReadRawLine(line));
    EXPECT_EQ(line, std::string("\0x\n", 3));
    ASSERT_TRUE(f.ReadRawLine(line));
    EXPECT_EQ(line, "next\n");
    EXPECT_FALSE(f.ReadRawLine(line));
}

}  // namespace
