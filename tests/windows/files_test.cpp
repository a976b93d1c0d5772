// Windows paths and defaults, and the directory search through FindFirstFileA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Pins down how the platform layer behaves on Windows. The path tests cover separators, program
// names and the choice of the default map folder, which depends on what lies above the tool's
// directory. The file tests work in temporary directories and cover searching, creating, replacing
// and deleting, including the calls that must fail.
TEST(Win32Paths, WindowsDefaults) {
    EXPECT_EQ(platform::Separator(), '\\');
    EXPECT_TRUE(platform::IsSeparator('/'));
    EXPECT_TRUE(platform::IsSeparator('\\'));
    EXPECT_EQ(platform::JoinRelative({"..", "maps", "S2"}), "..\\maps\\S2");
    EXPECT_EQ(platform::DefaultTargetDirectory("D:\\q\\tools\\v\\"), "C:\\Quake2\\baseq2\\maps");
    for (const char* tool : {"client", "qbsp3", "qvis3", "qrad3", "qbsp", "light", "vis"})
        EXPECT_EQ(platform::ProgramName(tool), std::string(tool) + ".exe");
    std::string self;
    ASSERT_TRUE(platform::ExecutablePath(self));
    // Guards the substr below, where size() - 4 would wrap round for a shorter string.
    ASSERT_GT(self.size(), 4u);
    EXPECT_EQ(self.substr(self.size() - 4), ".exe");
    EXPECT_TRUE(platform::FileExists(self));
}

// Three folders above bin, a game folder with baseq2 names its own map
// folder; without baseq2 there the default stays C:\Quake2's.
TEST(Win32Paths, DefaultTargetIsTheGameThreeFoldersUp) {
    TempDir dir;
    // The file itself is not used; writing it creates the bin folder and those above it.
    dir.Write("Quake 2/tools/velloran/bin/x", "");
    const std::string bin = dir.Path("Quake 2\\tools\\velloran\\bin\\");
    EXPECT_EQ(platform::DefaultTargetDirectory(bin), "C:\\Quake2\\baseq2\\maps");
    // Creates the baseq2 folder, which is enough to change the answer. The maps folder in it need
    // not exist.
    dir.Write("Quake 2/baseq2/pak0.pak", "");
    EXPECT_EQ(platform::DefaultTargetDirectory(bin),
              platform::DisplayPath(dir.Path("Quake 2\\baseq2\\maps")));
    // The three steps up must be resolved in the result, not left in it as dots.
    EXPECT_EQ(platform::DefaultTargetDirectory(bin).find(".."), std::string::npos);
}

TEST(Win32Files, SearchMatchesLongNamesOnlySortedWithoutCase) {
    TempDir dir;
    // notes.mmdx is the trap: its 8.3 short name can end in .MMD, and a Windows wildcard search
    // matches short names too. sub.mmd/x makes a folder whose name fits but which is no file.
    for (const char* name : {"b.MMD", "A.mmd", "c.mmd", "notes.mmdx", "a.mmd.txt", "sub.mmd/x"})
        dir.Write(name, "x");
    const std::string d = dir.Dir();
    EXPECT_EQ(platform::FindFiles(d, ".mmd"),
              (std::vector<std::string>{d + "A.mmd", d + "b.MMD", d + "c.mmd"}));
    EXPECT_TRUE(platform::FindFiles(d + "absent\\", ".mmd").empty());
}

TEST(Win32Files, DirectoriesAndReplacement) {
    TempDir dir;
    EXPECT_TRUE(platform::CreateDirectory(dir.Path("made\\")));
    EXPECT_TRUE(platform::IsDirectory(dir.Path("made")));
    EXPECT_FALSE(platform::CreateDirectory(dir.Path("made")));  // exists already
    // Missing parent folders are not created along the way.
    EXPECT_FALSE(platform::CreateDirectory(dir.Path("no\\such\\made")));

    const std::string path = dir.Path("made\\f.txt");
    EXPECT_TRUE(platform::WriteFileAtomically(path, "one"));
    // The second write must replace an existing file, which a plain rename on Windows may refuse.
    EXPECT_TRUE(platform::WriteFileAtomically(path, "two, longer"));
    EXPECT_EQ(TempDir::ReadFile(path), "two, longer");
    const Status directory = platform::WriteFileAtomically(dir.Path("made"), "x");
    EXPECT_TRUE(directory.Failed());
    EXPECT_EQ(directory.SystemError(), "is a directory");
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_FALSE(platform::DeleteFile(path));
}

}  // namespace
