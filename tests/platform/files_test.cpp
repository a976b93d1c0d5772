// Directory search and whole-file replacement.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

// A file counts when its last extension equals the one asked for, letter case aside. So "x.mmdx"
// (longer extension), "mmd" (no dot) and "readme.mmd.txt" (ends in .txt) must all stay out.
TEST(FindFiles, MatchesExtensionWithoutCaseSortedWithoutCaseRegularFilesOnly) {
    TempDir dir;
    for (const char* name :
         {"zed.mmd", "b.MMD", "A.mmd", "c.Mmd", "notes.txt", "x.mmdx", "mmd", "readme.mmd.txt"})
        WriteBytes(dir / name, "x");
    // A folder whose own name matches is not listed, and the search does not go down into it, so
    // inner.mmd must not appear either.
    std::filesystem::create_directory(dir / "sub.mmd");
    WriteBytes(dir / "sub.mmd/inner.mmd", "x");

    // Results carry the folder's path, not bare names. The files are written in the order zed, b,
    // A, c, so a list left in creation order would fail this comparison.
    const std::vector<std::string> expected = {dir / "A.mmd", dir / "b.MMD", dir / "c.Mmd",
                                               dir / "zed.mmd"};
    EXPECT_EQ(platform::FindFiles(dir.path(), ".mmd"), expected);
}

TEST(FindFiles, FollowsLinksToRegularFiles) {
    VELLORAN_SKIP_ON_WINDOWS("symbolic links need a privilege there");
    TempDir dir;
    namespace fs = std::filesystem;
    WriteBytes(dir / "a.mmd", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "a.mmd", dir / "b.mmd");          // a link to a file counts
    fs::create_symlink(dir / "folder", dir / "c.mmd");         // a link to a folder does not
    fs::create_symlink(dir / "absent.mmd", dir / "d.mmd");     // nor one that leads nowhere
    // The link is reported under its own name, b.mmd, not under the name of the file it leads to.
    const std::vector<std::string> expected = {dir / "a.mmd", dir / "b.mmd"};
    EXPECT_EQ(platform::FindFiles(dir.path(), ".mmd"), expected);
}

TEST(FindFiles, MissingOrEmptyDirectoryGivesNothing) {
    TempDir dir;
    EXPECT_TRUE(platform::FindFiles(dir.path(), ".mmd").empty());
    // A folder that does not exist gives the same empty list as an empty one, so a caller cannot
    // tell the two apart from the result.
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
    // The failure names the file and says why.
    const Status directory = platform::WriteFileAtomically(dir.path(), "x");
    EXPECT_TRUE(directory.Failed());
    EXPECT_EQ(directory.Text(), dir.path() + ": is a directory");
    // Here the parent folder is absent. The failure must name the path the caller asked for, not a
    // temporary path used on the way.
    const Status missing = platform::WriteFileAtomically(dir / "missing/f", "x");
    EXPECT_TRUE(missing.Failed());
    EXPECT_EQ(missing.File(), dir / "missing/f");
    EXPECT_FALSE(missing.SystemError().empty());
    // Neither failure may leave anything behind: no temporary file, and no "missing" folder
    // created to make the write possible.
    EXPECT_TRUE(dir.Entries().empty());
}

// A folder given where a file was read gave "cannot read: Success". The
// failure names the file and keeps the system's words apart, whatever errno
// holds afterwards.
TEST(ReadFile, FailureNamesTheFileAndTheReason) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    // Filled beforehand so that a failed read which clears or partly fills its output shows up in
    // the loop's last check.
    std::string bytes = "kept";
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{dir / "sub", "Is a directory"}, {dir / "none.map", "No such file or directory"}};
    for (const auto& c : cases) {
        const Status read = platform::ReadFile(c.path, bytes);
        // Cleared after the read and before the status is asked, so a status that looked up its
        // reason only now would report errno 0 instead of the real cause.
        errno = 0;
        EXPECT_TRUE(read.Failed()) << c.path;
        EXPECT_EQ(read.File(), c.path);
        EXPECT_EQ(read.SystemError(), c.reason) << c.path;
        EXPECT_EQ(read.Text(), c.path + ": " + c.reason);
        EXPECT_EQ(bytes, "kept");
    }
    dir.Write("whole.txt", "ab\ncd");
    EXPECT_TRUE(platform::ReadFile(dir / "whole.txt", bytes));
    EXPECT_EQ(bytes, "ab\ncd");
}

TEST(Paths, PosixDefaults) {
    VELLORAN_SKIP_ON_WINDOWS("the Windows defaults are checked by win32_platform_test");
    EXPECT_EQ(platform::Separator(), '/');
    EXPECT_TRUE(platform::IsSeparator('/'));
    EXPECT_TRUE(platform::IsSeparator('\\'));
    EXPECT_EQ(platform::JoinRelative({"..", "maps", "S2"}), "../maps/S2");
    // The parts leading upwards are left in the result as they are. Resolved, the three steps from
    // /q/tools/v reach the root, which makes it /baseq2/maps.
    EXPECT_EQ(platform::DefaultTargetDirectory("/q/tools/v/"), "/q/tools/v/../../../baseq2/maps");
    std::string self;
    EXPECT_TRUE(platform::ExecutablePath(self));
    EXPECT_FALSE(self.empty());
}

TEST(DisplayPath, ResolvesDotPartsForShowingOnly) {
    // "bin/.." cancels out, and the separator at the end is kept.
    EXPECT_EQ(platform::DisplayPath(test_support::NativePath("/q2/tools/velloran/bin/../maps/S2/")),
              test_support::NativePath("/q2/tools/velloran/maps/S2/"));
    // Two steps up from /q2/bin already reach the root; the third has nowhere to go and is dropped
    // rather than kept or refused.
    EXPECT_EQ(platform::DisplayPath(test_support::NativePath("/q2/bin/../../../baseq2/maps/sample.map")),
              test_support::NativePath("/baseq2/maps/sample.map"));
    EXPECT_EQ(platform::DisplayPath("sample.map"), "sample.map");
    // An empty path stays empty and does not become ".".
    EXPECT_EQ(platform::DisplayPath(""), "");
}

}  // namespace

namespace {
// A process id that no process has.
constexpr long GONE = 999999998;

// Gives the full shape of a leftover's name: for "sample.mtf" and GONE it is
// ".sample.mtf.velloran-tmp-999999998-0". The cases below that must survive each break one part of
// it, or its age or owner.
std::string TemporaryName(const std::string& target, long pid) {
    return "." + target + ".velloran-tmp-" + std::to_string(pid) + "-0";
}
}  // namespace

// A killed run leaves its temporary files; a later run removes those of its
// own programs that are older than it and whose process is gone, and only those.
TEST(TemporaryFiles, LaterRunRemovesItsProgramsLeftoversOnly) {
    TempDir dir;
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
    const struct {
        std::string name;
        bool old;
        bool removed;
    } files[] = {
        {TemporaryName("sample.mtf", GONE), true, true},
        {TemporaryName("Velloran.INI", GONE), true, true},
        {TemporaryName("sample.mtf", platform::ProcessId()), true, false},  // this run's own
        {TemporaryName("sample.map", GONE), false, false},  // written after this run began
        {"sample.mtf.velloran-tmp-" + std::to_string(GONE) + "-0", true, false},  // no dot
        {".sample.mtf.velloran-tmp-12a-0", true, false},
        {".sample.mtf.velloran-tmp-" + std::to_string(GONE), true, false},
        {"sample.mtf.tmp." + std::to_string(GONE) + ".0", true, false},
        {".hidden", true, false},
        {"sample.mtf", true, false},
    };
    for (const auto& f : files) {
        WriteBytes(dir / f.name, "x");
        // The time is set after the write, since writing would set it back to now.
        std::filesystem::last_write_time(dir / f.name, f.old ? hour_ago : later);
    }
    // A directory named like a leftover is no file of ours.
    std::filesystem::create_directory(dir / TemporaryName("dir", GONE));

    // The first temporary path asked for in the directory clears it.
    const std::string temporary = platform::TemporaryPathFor(dir / "sample.mtf");
    // Finding the prefix at position 0 means the name starts with it. What follows the last dash
    // is left open, because only the process id is fixed here.
    EXPECT_EQ(temporary.rfind(dir / ".sample.mtf.velloran-tmp-" +
                                  std::to_string(platform::ProcessId()) + "-", 0),
              0u)
        << temporary;
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / TemporaryName("dir", GONE)));
    // The call above has already removed both leftovers, so a direct clearing finds nothing more
    // to remove and still refuses the rest.
    EXPECT_EQ(platform::RemoveStaleTemporaries(dir.path()), 0);
}

TEST(ResolvesInside, FollowsLinksBeforeJudging) {
    VELLORAN_SKIP_ON_WINDOWS("symbolic links need a privilege there");
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "foundry/sub");
    WriteBytes(dir / "foundry/piece.map", "{\n}\n");
    WriteBytes(dir / "foundry/sub/deep.map", "{\n}\n");
    WriteBytes(dir / "outside.map", "secret\n");
    fs::create_symlink(dir / "outside.map", dir / "foundry/out.map");
    // A relative link target counts from the link's own folder, so this leads to
    // foundry/piece.map.
    fs::create_symlink("piece.map", dir / "foundry/alias.map");
    // Leads to the parent of foundry, so "foundry/up/outside.map" looks inside by its text but
    // ends outside.
    fs::create_symlink(dir.path(), dir / "foundry/up");
    // Makes the directory argument itself a link. Both arguments have to be resolved: piece.map
    // becomes a path under foundry, which does not start with the text "linked-foundry".
    fs::create_symlink(dir / "foundry", dir / "linked-foundry");
    const std::string foundry = dir / "foundry/";
    const struct {
        std::string path, directory;
        bool inside;
    } cases[] = {
        {foundry + "piece.map", foundry, true},
        {foundry + "sub/deep.map", foundry, true},
        {foundry + "alias.map", foundry, true},             // a link within the foundry
        {foundry + "out.map", foundry, false},              // a link out of it
        {foundry + "up/outside.map", foundry, false},       // through a linked directory
        {foundry + "absent.map", foundry, false},           // nothing to resolve
        {foundry, foundry, true},                           // the directory itself
        {foundry + "sub/..", foundry, true},
        {dir / "linked-foundry/piece.map", dir / "linked-foundry/", true},
        {dir / "foundryx/../outside.map", foundry, false},
    };
    // "sub/.." resolves to the foundry itself, so a path equal to the directory has to count as
    // inside, not only those below it.
    for (const auto& c : cases)
        EXPECT_EQ(platform::ResolvesInside(c.path, c.directory), c.inside) << c.path;
    std::string resolved;
    // The optional third argument receives the resolved path even when the answer is false, so a
    // caller can tell where the link led.
    EXPECT_FALSE(platform::ResolvesInside(foundry + "out.map", foundry, &resolved));
    // The expected path is made canonical too, since the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(resolved, fs::canonical(dir / "outside.map").string());
}
