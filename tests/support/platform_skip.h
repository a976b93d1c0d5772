#pragma once
// Where the tests run, decided by the build (VELLORAN_WINDOWS is set for the
// Windows build of the tests), and helpers for what differs there.
#include <string>

#include "platform/files.h"

namespace test_support {

constexpr bool OnWindows() {
#ifdef VELLORAN_WINDOWS
    return true;
#else
    return false;
#endif
}

// A relative path written with '/' in this platform's separators.
inline std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = platform::Separator();
    return path;
}

// Text as a text-mode stream writes it: CR LF line ends on Windows.
inline std::string NativeText(const std::string& text) {
    if (!OnWindows()) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace test_support

// Skips the rest of a test that cannot apply to Windows, saying why.
#define VELLORAN_SKIP_ON_WINDOWS(why) \
    if (test_support::OnWindows()) GTEST_SKIP() << "not on Windows: " << why
