// The file operations that stand on the standard library alone, the same on
// every platform.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/files.h"
#include "platform/process.h"

namespace platform {

namespace {
// When this run began, as the file system's clock tells it.
const std::filesystem::file_time_type RUN_START = std::filesystem::file_time_type::clock::now();

constexpr char TEMPORARY_MARK[] = ".velloran-tmp-";

// An empty string fails too. The limit of 9 digits given for a process id keeps std::stol within a
// 32-bit long.
bool AllDigits(const std::string& s, std::size_t most) {
    if (s.empty() || s.size() > most) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The process that made a temporary file named ".NAME.velloran-tmp-PID-N",
// or -1 for any other name.
long TemporaryOwner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return -1;
    const std::size_t mark = name.rfind(TEMPORARY_MARK);
    // At least one character must stand between the leading dot and the mark, which puts the mark
    // at index 2 or later.
    if (mark == std::string::npos || mark < 2) return -1;
    const std::string rest = name.substr(mark + std::strlen(TEMPORARY_MARK));
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos) return -1;
    const std::string pid = rest.substr(0, dash), n = rest.substr(dash + 1);
    if (!AllDigits(pid, 9) || !AllDigits(n, 20)) return -1;
    return std::stol(pid);
}
}  // namespace

// The name lies in the target's own directory, and the process id with a counter shared by all
// threads keeps names apart; for a/b.map, the first call in process 12 gives
// a/.b.map.velloran-tmp-12-0.
std::string TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    std::size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
    const std::string directory = path.substr(0, slash), name = path.substr(slash);
    {
        // insert reports true only for a directory not yet seen, so each is swept once per run;
        // the lock also covers the sweep, so a second thread waits for it.
        std::lock_guard<std::mutex> lock(mutex);
        if (cleaned.insert(directory).second) RemoveStaleTemporaries(directory);
    }
    return directory + "." + name + TEMPORARY_MARK + std::to_string(ProcessId()) + "-" +
           std::to_string(counter++);
}

int RemoveStaleTemporaries(const std::string& directory) {
    namespace fs = std::filesystem;
    // The system's own directory walk, not the standard library's: that one
    // cannot report an allocation failure and ends the program instead.
    std::string dir = directory;
    // The bare file name is cut out below by dir's length, so dir has to include the separator.
    if (!dir.empty() && !IsSeparator(dir.back())) dir += Separator();
    int removed = 0;
    for (const std::string& file : FindFiles(dir, "")) {
        const long owner = TemporaryOwner(file.substr(dir.size()));
        if (owner < 0 || owner == ProcessId()) continue;
        const fs::path path(file);
        std::error_code e;
        // symlink_status does not follow links, so a link with a matching name is left alone.
        if (!fs::is_regular_file(fs::symlink_status(path, e)) || e) continue;
        const fs::file_time_type written = fs::last_write_time(path, e);
        // Only a file older than this run whose maker no longer runs is removed; a failed time
        // query keeps it.
        if (e || written >= RUN_START || ProcessRuns(owner)) continue;
        if (fs::remove(path, e)) ++removed;
    }
    return removed;
}

Status WriteFileAtomically(const std::string& given, const std::string& bytes) {
    const std::string path = ReplacementTarget(given);
    if (Status writable = IsWritableTarget(path); !writable) return writable;
    const std::string temporary = TemporaryPathFor(path);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return Status::Failure("", path, LastErrorText());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    // The first fault the system told of: the write's, or else the close's.
    std::string why = ok ? std::string() : LastErrorText();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (why.empty()) why = LastErrorText();
        DeleteFile(temporary);
        return Status::Failure("", path, why);
    }
    return ReplaceFile(temporary, path);
}

Status ReadFile(const std::string& path, std::string& bytes) {
    // A device or a pipe might never end.
    const std::int64_t size = RegularFileSize(path);
    if (size < 0)
        return Status::Failure("", path,
                               std::strerror(!FileExists(path) ? ENOENT
                                             : IsDirectory(path) ? EISDIR
                                                                 : EINVAL));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Status::Failure("", path, LastErrorText());
    // Read straight into the string, as long as the file was when asked,
    // then on to its end (it may have grown meanwhile).
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string out(static_cast<std::size_t>(size), '\0');
    std::size_t n = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    out.resize(n);
    if (n == static_cast<std::size_t>(size)) {
        char buffer[4096];
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    }
    const bool ok = !std::ferror(f);
    // The read's own fault, before the close can change errno.
    Status read = ok ? Status::Ok() : Status::Failure("", path, LastErrorText());
    std::fclose(f);
    if (ok) bytes = std::move(out);
    return read;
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
