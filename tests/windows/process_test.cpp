// Process start on Win32: the child gets exactly the words of the command
// line, a program name without extension is found as name.exe beside the
// running program or on PATH, and
// the working directory and exit status pass through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace {

class Win32Process : public ::testing::Test {
   protected:
    std::string Tool(const std::string& name, int status = 0) {
        return WriteStandIn(dir_.Path("tools/" + name), {name, dir_.Path("log.txt"), status, "", ""});
    }
    std::string Log() const { return dir_.Read("log.txt"); }
    TempDir dir_;
};

TEST_F(Win32Process, WordsReachTheProgramUnchanged) {
    const std::string tool = Tool("echo");
    ASSERT_FALSE(tool.empty());
    dir_.Write("work dir/x", "");
    const std::string work = dir_.Path("work dir");
    const platform::ProcessResult r = platform::RunProcess(
        "\"" + tool + "\" plain \"two words\" C:\\trailing\\ \"quoted\\\\\" a\\\"b", work);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Log(), "echo plain two words C:\\trailing\\ quoted\\\\ a\\b @ " +
                         std::filesystem::path(work).make_preferred().string() + "\n");
}

TEST_F(Win32Process, ProgramWithoutExtensionIsFoundOnPath) {
    ASSERT_FALSE(Tool("qbsp3").empty());
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    _putenv_s("PATH", (dir_.Path("tools") + ";" + saved).c_str());
    const platform::ProcessResult r = platform::RunProcess("qbsp3 sample.map", "");
    _putenv_s("PATH", saved.c_str());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(Log().substr(0, 17), "qbsp3 sample.map ");
}

// A bare name is looked for in the folder of the running program first (where
// the server's compile tools are put), as name.exe, before PATH.
TEST_F(Win32Process, BareNameIsFoundBesideTheProgramFirst) {
    std::string self;
    ASSERT_TRUE(platform::ExecutablePath(self));
    const std::string beside = self.substr(0, self.find_last_of("\\/") + 1) + "velloran_beside";
    ASSERT_FALSE(WriteStandIn(beside, {"beside", dir_.Path("log.txt"), 0, "", ""}).empty());
    ASSERT_FALSE(Tool("velloran_beside").empty());  // another one on PATH
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    _putenv_s("PATH", (dir_.Path("tools") + ";" + saved).c_str());
    const platform::ProcessResult r = platform::RunProcess("velloran_beside sample.map", "");
    _putenv_s("PATH", saved.c_str());
    std::remove((beside + ".exe").c_str());
    std::remove((beside + ".stand-in").c_str());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(Log().substr(0, 18), "beside sample.map ");
}

TEST_F(Win32Process, ExitStatusAndFailuresToStart) {
    const std::string tool = Tool("fails", 7);
    platform::ProcessResult r = platform::RunProcess(tool, "");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_status, 7);

    r = platform::RunProcess(dir_.Path("tools/absent.exe"), "");
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, "no such file");
    r = platform::RunProcess("velloran-no-such-program", "");
    std::string self;
    ASSERT_TRUE(platform::ExecutablePath(self));
    EXPECT_EQ(r.error, "not found in " + self.substr(0, self.find_last_of("\\/") + 1) +
                           " nor on PATH");
    r = platform::RunProcess(tool, dir_.Path("absent"));
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("does not exist"), std::string::npos);

    // A file that is no program names the file, not a placeholder.
    const std::string text = dir_.Write("tools/notes.exe", "just text\n");
    r = platform::RunProcess(text, "");
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error.find("%1"), std::string::npos) << r.error;
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
