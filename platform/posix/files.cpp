// File-system operations on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/files.h"
#include "platform/posix/replaced_files.h"

namespace platform {

char Separator() { return '/'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

Status ExecutablePath(std::string& path) {
    path.clear();
    // A link that fills the buffer may have been cut: read again, larger.
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminating zero, so the length comes from n alone.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return Status::Failure("", {}, LastErrorText());
        if (static_cast<std::size_t>(n) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(n));
            return Status::Ok();
        }
        // The buffer doubles from 4096 bytes, and 1 MiB (eight doublings) is still tried before
        // the path counts as too long.
        if (buffer.size() >= (1u << 20)) return Status::Failure("", {}, std::strerror(ENAMETOOLONG));
        buffer.resize(buffer.size() * 2);
    }
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t RegularFileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

namespace {
// Gives "size mtime device:inode ctime". Nanoseconds are not padded with zeros (5 ns after second
// 12 reads "12.5"), so the text serves to test equality, not to order or parse times.
std::string VersionText(const struct stat& st) {
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_dev) + ":" +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}
}  // namespace

std::string FileVersion(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::string();
    return VersionText(st);
}

std::string SettledFileVersion(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::string();
    constexpr std::int64_t NS = 1000000000;
    const std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * NS + st.st_ctim.tv_nsec;
    // A change at 10.4 s seen at 11.3 s is 0.9 s old and gives no version. A change time ahead of
    // the clock makes the difference negative and is turned down by the same test.
    if (static_cast<std::int64_t>(now.tv_sec) * NS + now.tv_nsec - changed < NS) return std::string();
    return VersionText(st);
}

namespace {
// Resolves path to an absolute one without links; an empty path means the current directory. Every
// part must exist, and out is untouched on failure.
bool RealPath(const std::string& path, std::string& out) {
    // Freed however the copy ends: it may run out of memory.
    const std::unique_ptr<char, void (*)(void*)> real(
        ::realpath(path.empty() ? "." : path.c_str(), nullptr), std::free);
    if (!real) return false;
    out = real.get();
    return true;
}
}  // namespace

bool ResolvesInside(const std::string& path, const std::string& directory, std::string* resolved) {
    std::string file, dir;
    if (!RealPath(path, file) || !RealPath(directory, dir)) return false;
    // Set before the containment test, so a caller also learns where a path outside directory
    // leads.
    if (resolved) *resolved = file;
    if (file == dir) return true;
    // The separator keeps "/q2/maps2/a" from counting as inside "/q2/maps". The root already ends
    // in one, and a second would match nothing.
    if (dir.size() > 1) dir += '/';
    return file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0;
}

// Walks relative part by part, looking at each level itself. Directory is put in front as it
// stands, so it must end in a separator or be empty. Links within directory itself are not looked
// for.
bool MayLeadOut(const std::string& directory, const std::string& relative) {
    if (relative.empty() || IsSeparator(relative[0])) return true;
    std::string path = directory;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        const std::string part = relative.substr(start, end - start);
        if (part == "..") return true;
        path += relative.substr(start, end - start);
        struct stat st;
        // lstat looks at the link itself where stat would follow it. A part that does not exist
        // also gives true, so false implies that the whole path was there.
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
        path += '/';
        start = end + 1;
    }
    return false;
}

Status CreateDirectory(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    // The loop above leaves one character, so "/" reaches mkdir and fails there with the system's
    // words; just an empty path ends here.
    if (p.empty()) return Status::Failure("", path, "no folder is named");
    if (::mkdir(p.c_str(), 0777) != 0) return Status::Failure("", path, LastErrorText());
    return Status::Ok();
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> FindFiles(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    // Closed also when an allocation fails on the way.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!dir) return names;
    while (struct dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // At least one character must precede the extension: a file named just ".mmd" is skipped.
        // This also keeps the pointer arithmetic below within the name.
        if (name.size() < extension.size() + 1) continue;
        if (strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
            continue;
        // The entry's type as the directory tells it; a link, or a file
        // system that does not tell, is asked about.
        if (entry->d_type != DT_REG) {
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            struct stat st;
            const std::string full = directory + name;
            if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        // Names that differ only in case fall back to byte order, so the result does not depend on
        // the order readdir gives.
        return c != 0 ? c < 0 : a < b;
    });
    for (std::string& name : names) name = directory + name;
    return names;
}

Status IsWritableTarget(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Status::Ok();  // a new file
    if (S_ISDIR(st.st_mode)) return Status::Failure("", path, "is a directory");
    // A file without any write permission is read-only to us too, even for root.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        return Status::Failure("", path, "file is read-only");
    return Status::Ok();
}

std::string ReplacementTarget(const std::string& path) {
    std::string at = path;
    // (A loop of links ends after as many as the system follows.)
    for (int i = 0; i < 40; ++i) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // One byte more than the link's stated size: a read that fills the buffer shows that the
        // link grew since lstat, and the walk stops there. Some file systems state a size of 0,
        // hence the 255.
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return at;
        std::string to(buffer.data(), static_cast<std::size_t>(n));
        if (to.empty()) return at;
        // A relative link counts from the folder that holds it: "/a/b" leading to "c" becomes
        // "/a/c".
        if (to[0] != '/') {
            const std::size_t slash = at.rfind('/');
            to = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + to;
        }
        at = to;
    }
    return at;
}

void StartWriteback(std::FILE* stream, std::int64_t offset, std::int64_t length) {
#ifdef __linux__
    // A length of 0 would mean "to the end of the file" to sync_file_range, so it is kept out
    // here. The result is ignored, as this is only a request.
    if (stream && length > 0)
        ::sync_file_range(::fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
    (void)stream;
    (void)offset;
    (void)length;
#endif
}

Status ReplaceFile(const std::string& temporary, const std::string& target) {
    // The file replaced is kept a while by a descriptor that only names it
    // (nothing is opened, whatever it is), so that freeing it is put off
    // (replaced_files.h).
#ifdef O_PATH
    int held = ::open(target.c_str(), O_PATH | O_CLOEXEC);
#else
    int held = -1;
#endif
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    // With a descriptor, the permissions come from the very file that is held, even if the name
    // changes meanwhile.
    const bool there = held >= 0 ? ::fstat(held, &st) == 0 : ::stat(target.c_str(), &st) == 0;
    // Done before the rename, so the new file never stands under target's name with other
    // permissions. The mask drops the file type bits and keeps the set-id and sticky ones.
    if (there) ::chmod(temporary.c_str(), st.st_mode & 07777);
    // Only a regular file is worth holding; for anything else the descriptor goes before the
    // rename.
    if (held >= 0 && (!there || !S_ISREG(st.st_mode))) {
        ::close(held);
        held = -1;
    }
    if (::rename(temporary.c_str(), target.c_str()) == 0) {
        // The descriptor is handed over here and must not be closed in this function afterwards.
        if (held >= 0) replaced_files::Keep(held);
        return Status::Ok();
    }
    // The text is taken first, because close and unlink may overwrite errno.
    Status failed = Status::Failure("", target, LastErrorText());
    if (held >= 0) ::close(held);
    ::unlink(temporary.c_str());
    return failed;
}

}  // namespace platform

namespace platform {
std::string ProgramName(const std::string& base) { return base; }
std::string DefaultTargetDirectory(const std::string& settings_directory) {
    // Plain joining, so settings_directory must end in a separator: "/q2/tools/velloran/bin/"
    // leads three levels up to "/q2/baseq2/maps", with the ".." parts left in the text.
    return settings_directory + "../../../baseq2/maps";
}
}  // namespace platform
