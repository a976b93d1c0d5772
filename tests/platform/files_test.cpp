// Directory search and whole-file replacement.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::TempDir;

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

TEST(FindFiles, MatchesExtensionWithoutCaseSortedWithoutCaseRegularFilesOnly) {
    TempDir dir;
    for (const char* name :
         {"zed.mmd", "b.MMD", "A.mmd", "c.Mmd", "notes.txt", "x.mmdx", "mmd", "readme.mmd.txt"})
        WriteBytes(dir / name, "x");
    std::filesystem::create_directory(dir / "sub.mmd");
    WriteBytes(dir / "sub.mmd/inner.mmd", "x");

    const std::vector<std::string> expected = {dir / "A.mmd", dir / "b.MMD", dir / "c.Mmd",
                                               dir / "zed.mmd"};
    EXPECT_EQ(platform::FindFiles(dir.path(), ".mmd"), expected);
}

TEST(FindFiles, MissingOrEmptyDirectoryGivesNothing) {
    TempDir dir;
    EXPECT_TRUE(platform::FindFiles(dir.path(), ".mmd").empty());
    EXPECT_TRUE(platform::FindFiles(dir / "absent/", ".mmd").empty());
}

TEST(WriteFileAtomically, ReplacesWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "f.ini";
    EXPECT_TRUE(platform::WriteFileAtomically(path, "first"));
    EXPECT_TRUE(platform::WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(ReadBytes(path), "second, longer");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f.ini"});
}

TEST(WriteFileAtomically, RefusesDirectoryTargetWithReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(platform::WriteFileAtomically(dir.path(), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "missing/f", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(Paths, PosixDefaults) {
    VELLORAN_SKIP_ON_WINDOWS("the Windows defaults are checked by win32_platform_test");
    EXPECT_EQ(platform::Separator(), '/');
    EXPECT_TRUE(platform::IsSeparator('/'));
    EXPECT_TRUE(platform::IsSeparator('\\'));
    EXPECT_EQ(platform::JoinRelative({"..", "maps", "S2"}), "../maps/S2");
    EXPECT_EQ(platform::DefaultTargetDirectory("/q/tools/v/"), "/q/tools/v/../../../baseq2/maps");
    EXPECT_FALSE(platform::ExecutablePath().empty());
}

TEST(DisplayPath, ResolvesDotPartsForShowingOnly) {
    EXPECT_EQ(platform::DisplayPath(test_support::NativePath("/q2/tools/velloran/bin/../maps/S2/")),
              test_support::NativePath("/q2/tools/velloran/maps/S2/"));
    EXPECT_EQ(platform::DisplayPath(test_support::NativePath("/q2/bin/../../../baseq2/maps/sample.map")),
              test_support::NativePath("/baseq2/maps/sample.map"));
    EXPECT_EQ(platform::DisplayPath("sample.map"), "sample.map");
    EXPECT_EQ(platform::DisplayPath(""), "");
}

}  // namespace
