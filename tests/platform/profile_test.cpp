// Profile (INI) files: lookup, update that keeps every other byte, integer
// reading, and the file-level functions.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::TempDir;

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

// Checks the profile functions at two levels: the text functions run over tables of in-memory
// input, and the file functions run on a real file in a temporary directory. Each table row holds
// its input and its expected result, and its description is printed on a mismatch, so a failing
// row names itself. The update table also feeds its results back through the lookup, so the two
// must agree on sections, keys and line ends. The file tests place and inspect raw bytes with
// helpers that bypass the functions under test.
struct LookupCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    // Holds nullopt when the key is not found, which differs from an empty value: "x=" must give
    // "", not nullopt.
    std::optional<std::string> expected;
};

TEST(ProfileLookup, Table) {
    // The rows with CR fix what ends a line. In "[a]\nx=1\r[g]\ny=2\n" the value of x must stop at
    // the lone CR, and with CR CR LF neither CR may stay in the value.
    const LookupCase cases[] = {
        {"plain", "[globals]\nx=1\n", "globals", "x", "1"},
        {"section and key without regard to case", "[GloBals]\nGame_Type=2\n", "globals",
         "game_type", "2"},
        {"blanks around names and value trimmed", "  [ globals ]  \n  x \t=  a b  \t\n", "globals",
         "x", "a b"},
        {"CR LF file", "[g]\r\nx=1\r\ny=two\r\n", "g", "y", "two"},
        {"last line without line ending", "[g]\nx=1", "g", "x", "1"},
        {"value holding '='", "[g]\nx=a=b\n", "g", "x", "a=b"},
        {"empty value", "[g]\nx=\n", "g", "x", ""},
        {"key of another section", "[a]\nx=1\n[b]\ny=2\n", "b", "x", std::nullopt},
        {"section absent", "[a]\nx=1\n", "b", "x", std::nullopt},
        {"key absent", "[a]\nx=1\n", "a", "y", std::nullopt},
        {"key before any section", "x=1\n[a]\n", "a", "x", std::nullopt},
        {"commented-out key", "[a]\n;x=1\n", "a", "x", std::nullopt},
        {"prefix of a key is no match", "[a]\nxy=1\n", "a", "x", std::nullopt},
        {"empty file", "", "a", "x", std::nullopt},
        {"byte-order mark before the first section", "\xEF\xBB\xBF[globals]\r\nx=1\r\n",
         "globals", "x", "1"},
        {"CR-only line ends", "; c\r[a]\rx=1\r[g]\ry=2\r", "g", "y", "2"},
        {"a lone CR ends a line among LF ones", "[a]\nx=1\r[g]\ny=2\n", "a", "x", "1"},
        {"CR CR LF", "[g]\r\r\nx=1\r\r\n", "g", "x", "1"},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(platform::ProfileLookup(c.text, c.section, c.key), c.expected) << c.what;
    }
}

TEST(ProfileLookup, LfAndCrLfFilesReadAlike) {
    const std::string lf =
        "; comment\n[globals]\ntemplate_directory=/a/b/\n\n[template_settings]\n"
        "x=4\npercent_to_fill=0.60\n";
    std::string crlf;
    // Both branches build a std::string because the conditional needs one common type; each LF
    // becomes CR LF and other characters are copied as they are.
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const char* key : {"x", "percent_to_fill", "template_directory"}) {
        // Of the three keys only template_directory stands under [globals] in the text above.
        const char* section =
            std::string(key) == "template_directory" ? "globals" : "template_settings";
        EXPECT_EQ(platform::ProfileLookup(lf, section, key),
                  platform::ProfileLookup(crlf, section, key))
            << key;
        // Two lookups that both found nothing would compare equal above, so the key must also be
        // present.
        EXPECT_TRUE(platform::ProfileLookup(crlf, section, key).has_value()) << key;
    }
}

// Both text and expected are whole file contents, so a row also catches a change to bytes outside
// the edited line.
struct UpdateCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
};

TEST(ProfileUpdate, Table) {
    // A replaced line is written anew as key=value in the caller's spelling, so "  X = 1" becomes
    // "x=5", but it keeps its own line ending. An added key goes right after the last key of its
    // section, or after the header if there is none, ahead of the comments and blank lines that
    // follow. A last line without an ending gets one first, so "[g]\na=1" plus b=2 gives
    // "[g]\na=1\nb=2\n".
    const UpdateCase cases[] = {
        {"replaces only the key's line", "; top\n[g]\n; note\nx=1\ny=2\n[h]\nx=9\n", "g", "x", "5",
         "; top\n[g]\n; note\nx=5\ny=2\n[h]\nx=9\n"},
        {"matches the key without regard to case", "[G]\n  X = 1\nz=3\n", "g", "x", "5",
         "[G]\nx=5\nz=3\n"},
        {"missing key goes after the last key of its section", "[g]\na=1\n; about h\n\n[h]\nb=2\n",
         "g", "c", "3", "[g]\na=1\nc=3\n; about h\n\n[h]\nb=2\n"},
        {"missing key in a section without keys", "[g]\n[h]\nb=2\n", "g", "a", "1",
         "[g]\na=1\n[h]\nb=2\n"},
        {"missing section goes at the end of the file", "[g]\na=1\n", "h", "b", "2",
         "[g]\na=1\n[h]\nb=2\n"},
        {"last line without line ending, key added", "[g]\na=1", "g", "b", "2", "[g]\na=1\nb=2\n"},
        {"last line without line ending, section added", "[g]\na=1", "h", "b", "2",
         "[g]\na=1\n[h]\nb=2\n"},
        {"empty file", "", "g", "a", "1", "[g]\na=1\n"},
        {"CR LF file stays CR LF", "[g]\r\na=1\r\n", "g", "b", "2", "[g]\r\na=1\r\nb=2\r\n"},
        {"CR LF line replaced keeps its ending", "[g]\r\na=1\r\nb=2\r\n", "g", "a", "7",
         "[g]\r\na=7\r\nb=2\r\n"},
        {"commented-out key is left alone", "[g]\n;a=1\nb=2\n", "g", "a", "3",
         "[g]\n;a=1\nb=2\na=3\n"},
        {"same key in a later section untouched", "[h]\na=1\n[g]\nb=2\n", "g", "a", "3",
         "[h]\na=1\n[g]\nb=2\na=3\n"},
        {"value with blanks and separators", "[g]\n", "g", "p", "/a b/c\\d/",
         "[g]\np=/a b/c\\d/\n"},
        // The section a byte-order mark or CR-only line ends hid was appended
        // a second time, which then hid the user's own.
        {"byte-order mark kept, key replaced in its section", "\xEF\xBB\xBF[globals]\nx=1\n",
         "globals", "x", "2", "\xEF\xBB\xBF[globals]\nx=2\n"},
        {"byte-order mark kept, key added to its section", "\xEF\xBB\xBF[globals]\nx=1\n",
         "globals", "y", "2", "\xEF\xBB\xBF[globals]\nx=1\ny=2\n"},
        {"byte-order mark only", "\xEF\xBB\xBF", "g", "a", "1", "\xEF\xBB\xBF[g]\na=1\n"},
        {"CR-only file: key replaced", "[g]\ra=1\rb=2\r", "g", "a", "7", "[g]\ra=7\rb=2\r"},
        {"CR-only file: key added in its ending", "[g]\ra=1\r[h]\r", "g", "b", "2",
         "[g]\ra=1\rb=2\r[h]\r"},
        {"CR-only file: section added", "[g]\ra=1\r", "h", "b", "2", "[g]\ra=1\r[h]\rb=2\r"},
        {"CR CR LF line replaced keeps its ends", "[g]\r\r\na=1\r\r\n", "g", "a", "3",
         "[g]\r\r\na=3\r\r\n"},
    };
    for (const UpdateCase& c : cases) {
        EXPECT_EQ(platform::ProfileUpdate(c.text, c.section, c.key, c.value), c.expected) << c.what;
        // Whatever was written reads back.
        EXPECT_EQ(platform::ProfileLookup(
                      platform::ProfileUpdate(c.text, c.section, c.key, c.value), c.section, c.key),
                  std::string(c.value))
            << c.what;
    }
}

// Leading blanks and one sign are accepted, then digits up to the first other character: "3.9"
// gives 3, "0x10" stops at the x and gives 0, and "- 5" gives 0 because a blank follows the sign.
// Numbers out of range are clamped to the nearest int limit. The lowest int is spelled as a
// subtraction because 2147483648 does not fit in an int.
TEST(ProfileParseInt, Table) {
    // clang-format off
    const std::pair<const char*, int> cases[] = {
        {"12", 12}, {"  42", 42}, {"\t-7", -7}, {"+5", 5}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"-", 0}, {"- 5", 0}, {"0x10", 0}, {"007", 7}, {"3.9", 3},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    // clang-format on
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::ProfileParseInt(text), expected) << text;
}

// GoogleTest builds a new fixture object for each test, so no test sees a file left by another.
class ProfileFile : public ::testing::Test {
   protected:
    // Only the name is formed here; the file does not exist until a test writes it.
    void SetUp() override { path_ = dir_ / "test.ini"; }

    // Its destructor deletes the directory with whatever the test left in it.
    TempDir dir_;
    std::string path_;
};

TEST_F(ProfileFile, AbsentFileGivesDefaults) {
    EXPECT_EQ(platform::GetPrivateProfileString("g", "a", "dflt", path_), "dflt");
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "a", -3, path_), -3);
    // Reading a missing file must not create it.
    EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(ProfileFile, GetProfileIntDefaultOnlyWhenKeyAbsent) {
    // The number has blanks on both sides, and the later lookup asks for it in capitals.
    WriteBytes(path_, "[g]\nnum = -12 \nword=abc\nempty=\n");
    EXPECT_EQ(platform::GetPrivateProfileInt("G", "NUM", 5, path_), -12);
    // The default stands in for a missing key, not for a bad number: "abc" is present, so it reads
    // as 0 and not 5.
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "word", 5, path_), 0);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "empty", 5, path_), 0);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "absent", 5, path_), 5);
    EXPECT_EQ(platform::GetPrivateProfileInt("other", "num", 5, path_), 5);
}

TEST_F(ProfileFile, WriteCreatesFileAndKeepsOtherBytes) {
    EXPECT_TRUE(platform::WritePrivateProfileString("globals", "a", "1", path_));
    EXPECT_EQ(ReadBytes(path_), test_support::NativeText("[globals]\na=1\n"));
    VELLORAN_SKIP_ON_WINDOWS(
        "the system's profile write under Wine rewrites the whole file (blank lines go); "
        "win32_platform_test checks the bytes of the files the programs write");

    // The comments, the blank line and the second section are there to show up any byte the two
    // writes below disturb.
    const std::string original =
        "; keep me\r\n[globals]\r\n; about a\r\na=1\r\n\r\n"
        "[template_settings]\r\nx=4\r\n";
    WriteBytes(path_, original);
    // The section must be found despite the capitals; otherwise a second [GLOBALS] would be
    // appended.
    EXPECT_TRUE(platform::WritePrivateProfileString("GLOBALS", "a", "25", path_));
    // The new key belongs after a=25 and before the blank line, with the file's CR LF.
    EXPECT_TRUE(platform::WritePrivateProfileString("globals", "b", "two", path_));
    EXPECT_EQ(ReadBytes(path_),
              "; keep me\r\n[globals]\r\n; about a\r\na=25\r\nb=two\r\n\r\n"
              "[template_settings]\r\nx=4\r\n");
    EXPECT_EQ(platform::GetPrivateProfileInt("globals", "a", 0, path_), 25);
    EXPECT_EQ(platform::GetPrivateProfileString("template_settings", "x", "", path_), "4");
    // The write went through a temporary file that is gone again.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"test.ini"});
}

TEST_F(ProfileFile, WriteIntoMissingDirectoryFailsNamingTheFileAndWhy) {
    // None of the parent directories exist, and the write is expected not to make them.
    const std::string path = dir_ / "no/such/dir/test.ini";
    // The result is kept as a Status, since the checks below need the file name and the system's
    // reason as well as success or failure.
    const Status written = platform::WritePrivateProfileString("g", "a", "1", path);
    EXPECT_TRUE(written.Failed());
    EXPECT_EQ(written.File(), path);
    // Only the presence of a reason is checked, as its wording depends on the system.
    EXPECT_FALSE(written.SystemError().empty());
    // A failed write must leave neither a directory nor a temporary file behind.
    EXPECT_TRUE(dir_.Entries().empty());
}

}  // namespace
