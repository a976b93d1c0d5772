// Splitting a path into drive, directory, name and extension, and composing it.
#include "foundation/path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    std::string path, drive, dir, name, ext;
};

// Either slash ends the directory, and the last dot after it starts the extension: a.b\c has no
// extension, archive.tar.gz has .gz, and .hidden is all extension with an empty name.
TEST(PathParts, SplitTable) {
    const SplitCase cases[] = {
        {"C:\\Games\\Tools\\run.exe", "C:", "\\Games\\Tools\\", "run", ".exe"},
        {"/usr/local/bin/server", "", "/usr/local/bin/", "server", ""},
        {"C:/mixed\\seps/file.txt", "C:", "/mixed\\seps/", "file", ".txt"},
        {"run.exe", "", "", "run", ".exe"},
        {"archive.tar.gz", "", "", "archive.tar", ".gz"},
        {"/a.b/c", "", "/a.b/", "c", ""},
        {"a.b\\c", "", "a.b\\", "c", ""},
        {"dir/", "", "dir/", "", ""},
        {"/", "", "/", "", ""},
        {".hidden", "", "", "", ".hidden"},
        {"name.", "", "", "name", "."},
        {"C:", "C:", "", "", ""},
        {"C:run.exe", "C:", "", "run", ".exe"},
        {"", "", "", "", ""},
        {"../maps/S2/summary.INI", "", "../maps/S2/", "summary", ".INI"},
    };
    for (const SplitCase& c : cases) {
        PathParts p;
        p.Split(c.path);
        EXPECT_EQ(p.drive(), c.drive) << c.path;
        EXPECT_EQ(p.dir(), c.dir) << c.path;
        EXPECT_EQ(p.name(), c.name) << c.path;
        EXPECT_EQ(p.ext(), c.ext) << c.path;
        // Separators, colon and dot stay inside the parts, so joining all four gives back the
        // exact input, mixed slashes included.
        EXPECT_EQ(p.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name | PathParts::Ext),
                  c.path);
    }
}

TEST(PathParts, ComposeSelectsComponentsRepeatedly) {
    PathParts p;
    // Composing before any Split gives an empty string.
    EXPECT_EQ(p.Compose(PathParts::Drive | PathParts::Dir), "");
    p.Split("C:\\Games\\Tools\\run.exe");
    // The second round shows that Compose leaves the stored parts unchanged.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(p.Compose(PathParts::Drive | PathParts::Dir), "C:\\Games\\Tools\\");
        EXPECT_EQ(p.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name),
                  "C:\\Games\\Tools\\run");
        EXPECT_EQ(p.Compose(PathParts::Name | PathParts::Ext), "run.exe");
        EXPECT_EQ(p.Compose(PathParts::Ext), ".exe");
    }
    // A new Split must clear parts the new path lacks; a leftover drive or directory would show
    // here.
    p.Split("run.exe");
    EXPECT_EQ(p.Compose(PathParts::Drive | PathParts::Dir), "");
}

}  // namespace
