#pragma once
// The real Quake II map compiler that .ci/run builds from shared/ext: its
// path comes in VELLORAN_Q2TOOL. Tests that compare a verdict of ours with
// the compiler's skip their compiler half when it is not there.
#include <cstdlib>
#include <string>

namespace test_support {

// The compiler's path, or the empty text when this run has none (never on Windows).
inline std::string Q2ToolPath() {
#ifdef VELLORAN_WINDOWS
    return {};
#else
    const char* path = std::getenv("VELLORAN_Q2TOOL");
    return path ? std::string(path) : std::string();
#endif
}

}  // namespace test_support

// Inside a test: skips the rest of it, saying why, when there is no compiler.
#define VELLORAN_REQUIRE_Q2TOOL()                                                         \
    do {                                                                                  \
        if (test_support::Q2ToolPath().empty())                                           \
            GTEST_SKIP() << "no real compiler: set VELLORAN_Q2TOOL (.ci/run builds it)"; \
    } while (0)
