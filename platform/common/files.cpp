// The file operations that stand on the standard library alone, the same on
// every platform.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace platform {

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    if (!IsWritableTarget(path, error)) return false;
    const std::string temporary = TemporaryPathFor(path);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        if (error) *error = LastErrorText();
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    if (!ok && error) *error = LastErrorText();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (error && error->empty()) *error = LastErrorText();
        DeleteFile(temporary);
        return false;
    }
    return ReplaceFile(temporary, path, error);
}

bool ReadFile(const std::string& path, std::string& bytes) {
    // A device or a pipe might never end.
    if (!IsRegularFile(path)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) bytes = std::move(out);
    return ok;
}

std::string LastErrorText() { return std::strerror(errno); }

std::string JoinRelative(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* p : parts) {
        if (!out.empty()) out += Separator();
        out += p;
    }
    return out;
}

}  // namespace platform
