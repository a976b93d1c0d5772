#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace fuzz {

#ifndef VELLORAN_FUZZ_REPLAY
void CheckFailed(const char* condition, const std::string& detail, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n%s\n", file, line, condition,
                 detail.c_str());
    std::abort();
}
#endif

std::FILE* OpenBytes(const std::uint8_t* data, std::size_t size) {
    // fmemopen reads the buffer in place, so the copy lives until the next call.
    static std::string buffer;
    static char empty[1] = {0};
    buffer.assign(reinterpret_cast<const char*>(data), size);
    return fmemopen(buffer.empty() ? empty : buffer.data(), buffer.size(), "rb");
}

namespace {
std::vector<std::string>& Scratch() {
    static std::vector<std::string> paths;
    return paths;
}
void RemoveScratch() {
    for (const std::string& p : Scratch()) std::remove(p.c_str());
}
}  // namespace

std::string ScratchPath(const std::string& name) {
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path =
        std::string(dir) + "/velloran-fuzz-" + std::to_string(::getpid()) + "-" + name;
    if (Scratch().empty()) std::atexit(RemoveScratch);
    Scratch().push_back(path);
    return path;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace fuzz
