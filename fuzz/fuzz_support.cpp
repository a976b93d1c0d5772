/*
 * Gives the fuzz targets a failure report, an input stream, and scratch files removed at normal
 * exit. The stream's bytes and the list of scratch paths are static and unlocked, so calls must
 * not overlap between threads.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

#ifndef VELLORAN_FUZZ_REPLAY
void CheckFailed(const char* condition, const std::string& detail, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n%s\n", file, line, condition,
                 detail.c_str());
    // abort runs no atexit handlers, so a failed run leaves its scratch files behind.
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
    // Calling Scratch() here constructs the list before RemoveScratch is registered; exit work
    // runs in reverse order, so the list still exists when the handler reads it.
    if (Scratch().empty()) std::atexit(RemoveScratch);
    Scratch().push_back(path);
    return path;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    // ferror has to be asked before fclose ends the stream; fclose stands first in the return so a
    // failed read still closes the file.
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

std::string ReadWhole(const std::string& path) {
    std::string bytes;
    return ReadWhole(path, bytes) ? bytes : std::string();
}

}  // namespace fuzz
