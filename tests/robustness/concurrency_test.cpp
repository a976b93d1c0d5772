// Two servers started at once on the same installation. Both must finish,
// and the files they leave must be whole and belong together: the build log
// must describe the template file beside it, and every file must be the one
// a run on its own writes for one of the two seeds.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/robustness/installation.h"
#include "tests/support/platform_skip.h"
#include "tests/robustness/output_checks.h"

namespace {

struct Outputs {
    std::string mtf, log, svg, map;
};

Outputs Read(const Installation& w) {
    return {TempDir::ReadFile(w.Templates("sample.mtf")), TempDir::ReadFile(w.Templates("sample.log")),
            TempDir::ReadFile(w.Templates("sample.svg")), TempDir::ReadFile(w.Target("sample.map"))};
}

// Which of the two runs' files this is: 0 or 1, or -1 when neither.
int Which(const std::string& bytes, const Outputs (&alone)[2], std::string Outputs::*file) {
    for (int i = 0; i < 2; ++i)
        if (bytes == alone[i].*file) return i;
    return -1;
}

TEST(TwoServersAtOnce, BothFinishAndLeaveFilesThatBelongTogether) {
    VELLORAN_SKIP_ON_WINDOWS("the two servers are started at once by a POSIX shell");
    Installation w;
    std::string why;
    ASSERT_TRUE(w.Install(&why)) << why;
    const char* seeds[2] = {"1", "2"};
    Outputs alone[2];
    for (int i = 0; i < 2; ++i) {
        const Installation::Result r = w.Server(std::string("--seed ") + seeds[i]);
        ASSERT_EQ(r.status, 0) << r.output;
        alone[i] = Read(w);
    }
    ASSERT_NE(alone[0].log, alone[1].log) << "the two seeds must give different layouts";
    const std::string settings = TempDir::ReadFile(w.Ini());

    // Each round starts both servers and waits for both; the statuses come
    // back on the last line.
    const std::string both = "s=" + w.Bin("server") + "; $s --seed 1 >/dev/null 2>&1 & a=$!; " +
                             "$s --seed 2 >/dev/null 2>&1 & b=$!; wait $a; x=$?; wait $b; " +
                             "echo \"$x $?\"";
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Installation::Result r = Installation::Shell(both);
        ASSERT_EQ(r.output, "0 0\n") << "exit statuses of the two servers";
        const Outputs now = Read(w);
        EXPECT_TRUE(TemplateFileIsWhole(now.mtf));
        EXPECT_TRUE(MapIsWhole(now.map));
        const int mtf = Which(now.mtf, alone, &Outputs::mtf);
        EXPECT_NE(mtf, -1) << "the template file is neither run's";
        EXPECT_EQ(Which(now.log, alone, &Outputs::log), mtf)
            << "the build log does not describe the template file beside it";
        EXPECT_EQ(Which(now.svg, alone, &Outputs::svg), mtf)
            << "the preview does not show the template file beside it";
        EXPECT_EQ(Which(now.map, alone, &Outputs::map), mtf)
            << "the map is not the one of the template file";
        EXPECT_EQ(TempDir::ReadFile(w.Ini()), settings);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
