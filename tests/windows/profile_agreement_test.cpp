// The Win32 profile functions and the shared text functions must read every
// settings file alike, and a write through the system must read back as the
// text function's write does.
#include <gtest/gtest.h>
#include <io.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// Each case serves twice: the read test looks up its key in its own text, and the write test also
// uses its section and key as a probe into the files written for the other cases. A new row
// therefore widens both tests.
struct Case {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
};

const std::vector<Case>& Cases() {
    // Built on the first call and kept for the whole run, so the reference stays valid. The write
    // test relies on this, as it walks the same list inside itself.
    static const std::vector<Case> cases = {
        {"plain", "[globals]\nx=1\n", "globals", "x"},
        {"names without regard to case", "[GloBals]\nGame_Type=2\n", "globals", "game_type"},
        {"blanks around names and value", "  [ globals ]  \n  x \t=  a b  \t\n", "globals", "x"},
        {"CR LF file", "[g]\r\nx=1\r\ny=two\r\n", "g", "y"},
        {"last line without line ending", "[g]\nx=1", "g", "x"},
        {"value holding '='", "[g]\nx=a=b\n", "g", "x"},
        {"empty value", "[g]\nx=\n", "g", "x"},
        {"key of another section", "[a]\nx=1\n[b]\ny=2\n", "b", "x"},
        {"section absent", "[a]\nx=1\n", "b", "x"},
        {"key before any section", "x=1\n[a]\n", "a", "x"},
        {"commented-out key", "[a]\n;x=1\n", "a", "x"},
        {"prefix of a key", "[a]\nxy=1\n", "a", "x"},
        {"empty file", "", "a", "x"},
        {"second section of the same name", "[a]\nx=1\n[A]\ny=2\n", "a", "y"},
        {"first key of two", "[a]\nx=1\nx=2\n", "a", "x"},
        {"double quotes", "[a]\nx=\"q v\"\n", "a", "x"},
        {"single quotes", "[a]\nx='q v'\n", "a", "x"},
        {"one quote only", "[a]\nx=\"q v\n", "a", "x"},
        {"quotes inside blanks", "[a]\nx= \" q \" \n", "a", "x"},
        {"header without ']'", "[a\nx=1\n", "a", "x"},
        {"text after the header", "[a] junk\nx=1\n", "a", "x"},
        {"key without '='", "[a]\n x\n", "a", "x"},
        {"a Windows path", "[globals]\r\nsource_directory=C:\\Q2\\maps\\S2\\\r\n", "globals",
         "source_directory"},
    };
    return cases;
}

TEST(Win32Profile, ReadsEveryCaseAsTheTextFunctions) {
    TempDir dir;
    const std::string path = dir.Path("case.ini");
    for (const Case& c : Cases()) {
        dir.Write("case.ini", c.text);
        const std::optional<std::string> expected =
            platform::ProfileLookup(c.text, c.section, c.key);
        EXPECT_EQ(platform::GetPrivateProfileString(c.section, c.key, "<absent>", path),
                  expected.value_or("<absent>"))
            << c.what;
    }
}

// A write through the system keeps what every key reads, ours included.
TEST(Win32Profile, WriteReadsBackAsTheTextFunctionsWrite) {
    TempDir dir;
    const std::string path = dir.Path("case.ini");
    for (const Case& c : Cases()) {
        // The file is put back to the case's text on each round, so the write of one case cannot
        // reach the next.
        dir.Write("case.ini", c.text);
        ASSERT_TRUE(platform::WritePrivateProfileString(c.section, c.key, "new value", path))
            << c.what;
        const std::string written = TempDir::ReadFile(path);
        // Worked out from the case's text and not from the file on disk, so the two writers start
        // alike and neither sees the other's result.
        const std::string ours = platform::ProfileUpdate(c.text, c.section, c.key, "new value");
        EXPECT_EQ(platform::ProfileLookup(written, c.section, c.key), "new value") << c.what;
        // Compares what can be read and not the bytes, so the two writers may lay the file out
        // differently. Probing with the keys of all cases shows whether a write disturbed another
        // key or section.
        for (const Case& other : Cases()) {
            EXPECT_EQ(platform::ProfileLookup(written, other.section, other.key),
                      platform::ProfileLookup(ours, other.section, other.key))
                << c.what << ": [" << other.section << "] " << other.key;
        }
    }
}

// The files the programs write themselves (CR LF, one key=value a line, no
// blank lines) come out of a system write byte for byte as from the text function.
TEST(Win32Profile, WriteOfAProgramsOwnFileKeepsEveryOtherByte) {
    TempDir dir;
    const std::string path = dir.Path("Velloran.INI");
    const std::string original =
        "; This INI file is utilized by the programs\r\n[globals]\r\n;\r\n"
        "template_directory=C:\\Q2\\tools\\bin\\..\\maps\\templates\\\r\ngame_type=2\r\n"
        "[template_settings]\r\nx=4\r\npercent_to_fill=0.600000\r\n";
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // In turn: a value replaced, a value replaced through a section name in other case, a new key
    // in a section that exists, and a new key in a section that does not.
    const Write writes[] = {{"globals", "game_type", "1"},
                            {"GLOBALS", "template_directory", "D:\\t\\"},
                            {"globals", "client_path", "C:\\Q2\\tools\\bin\\client.exe"},
                            {"other", "k", "v"}};
    // Carried from one write to the next and never reset, like the file itself, so the fourth
    // comparison covers the sum of four writes.
    std::string expected = original;
    dir.Write("Velloran.INI", original);
    for (const Write& w : writes) {
        ASSERT_TRUE(platform::WritePrivateProfileString(w.section, w.key, w.value, path));
        expected = platform::ProfileUpdate(expected, w.section, w.key, w.value);
        EXPECT_EQ(TempDir::ReadFile(path), expected) << w.key;
    }
}

TEST(Win32Profile, IntegersAreDecimalAsOnEveryPlatform) {
    TempDir dir;
    const std::string path = dir.Write("int.ini", "[g]\nhex=0x10\nneg=-7\nhuge=99999999999\nempty=\n");
    // Digits are read up to the first other character, so 0x10 gives 0 and not 16. A number too
    // large stops at 2147483647, the largest 32-bit value. An empty value gives 0, and the default
    // 5 comes back when the key is missing.
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "hex", 5, path), 0);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "neg", 5, path), -7);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "huge", 5, path), 2147483647);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "empty", 5, path), 0);
    EXPECT_EQ(platform::GetPrivateProfileInt("g", "absent", 5, path), 5);
}

// A bare file name is the file in the current directory, never one in the
// Windows directory, and a long value is read whole.
TEST(Win32Profile, RelativeNameAndLongValue) {
    TempDir dir;
    const std::string value(100000, 'v');
    dir.Write("long.ini", "[g]\nk=" + value + "\n");
    EXPECT_EQ(platform::GetPrivateProfileString("g", "k", "", dir.Path("long.ini")), value);
    EXPECT_EQ(platform::GetPrivateProfileString("g", "k", "absent", "no-such-velloran.ini"),
              "absent");
}

TEST(Win32Profile, WriteRefusesAReadOnlyFileAndLeavesIt) {
    TempDir dir;
    const std::string path = dir.Write("ro.ini", "[g]\nk=1\n");
    // Shows that this file can be written at first, so the refusal below must come from the
    // read-only mark.
    ASSERT_TRUE(platform::WritePrivateProfileString("g", "k", "2", path));
    // A read-only file: the system refuses, and nothing beside it is left.
    const std::string before = TempDir::ReadFile(path);
    ASSERT_EQ(::_chmod(path.c_str(), 0444), 0);
    const Status refused = platform::WritePrivateProfileString("g", "k", "3", path);
    EXPECT_TRUE(refused.Failed());
    EXPECT_EQ(refused.SystemError(), "file is read-only");
    EXPECT_EQ(TempDir::ReadFile(path), before);
    ::_chmod(path.c_str(), 0666);
    // One entry means ro.ini alone: a temporary file left behind by the refused write would make
    // it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
