// File-system operations on Win32.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace win32 {

// The text goes into larger messages, so the line break and full stop that system messages end
// with are trimmed. A code the system has no text for, or one whose text trims to nothing, gives
// "error " and its number instead, so the result is not empty.
std::string ErrorText(DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, which is
    // why the address of the pointer is passed under a cast and LocalFree follows. IGNORE_INSERTS
    // leaves placeholders such as %1 in the text, as no arguments are given for them; RunProcess
    // fills that one in itself.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text),
        0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                            out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

// An empty path, or one the system cannot expand, comes back as given, so callers get no sign of a
// failure. The file need not exist.
std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                                         buffer.data(), nullptr);
        if (n == 0) return path;
        // On success n leaves out the terminating null; when the buffer is too small, n is the
        // size needed with it. So n below the buffer's size means a complete path, and otherwise
        // the loop tries again with enough room.
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

}  // namespace win32

namespace {

// ASCII-only comparison without regard to case, the same order on every platform.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        // Bytes compare as unsigned, so those above 127 sort after ASCII whatever the sign of
        // char. Letters compare in lower case, which puts '_' (95) before 'x' (120) and also
        // before 'X'.
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty path counts as one that does not exist, and so do paths whose attributes cannot be
// read.
DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
}

}  // namespace

char Separator() { return '\\'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string HomeDirectory() { return std::string(); }

Status ExecutablePath(std::string& path) {
    path.clear();
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD n =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return Status::Failure("", {}, win32::ErrorText(GetLastError()));
        // A path that does not fit is cut and n equals the buffer's size, so only a smaller n is a
        // whole path. The buffer doubles from 261 characters; 33408 is the last size tried before
        // the call fails, with path left empty.
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            return Status::Ok();
        }
        if (buffer.size() > 32768)
            return Status::Failure("", {}, win32::ErrorText(ERROR_FILENAME_EXCED_RANGE));
        buffer.resize(buffer.size() * 2);
    }
}

// Follows one link. A relative link counts from the folder that holds it: C:\maps\a.map linked to
// ..\src\a.map gives C:\maps\..\src\a.map. A path that is no link, or whose link cannot be read,
// is returned unchanged.
std::string ReplacementTarget(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::path(path), ec)) return path;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    return (to.is_absolute() ? to : std::filesystem::path(path).parent_path() / to).string();
}

// True for directories too; callers that need a file must also ask IsDirectory or use
// IsRegularFile.
bool FileExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path) {
    const DWORD attributes = Attributes(path);
    // The invalid value has every bit set, so without the first test a missing path would pass as
    // a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::int64_t RegularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return -1;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301. An empty file gives 0, distinct from the -1 for no regular
    // file.
    return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Joins size, last write time and creation time, so a change in one of them gives a different
// string. Directories get a version too; an unreadable path gives an empty one.
std::string FileVersion(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return std::string();
    const auto join = [](DWORD high, DWORD low) {
        return std::to_string((static_cast<unsigned long long>(high) << 32) | low);
    };
    return join(data.nFileSizeHigh, data.nFileSizeLow) + " " +
           join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime) + " " +
           join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
}

// Write and creation times can be set to any value here, so no version
// stands for a file's bytes.
std::string SettledFileVersion(const std::string&) { return std::string(); }

namespace {
// The path an existing file or directory finally names, links followed.
bool FinalPath(const std::string& path, std::string& out) {
    // Zero access asks for no right to read or write the contents, and BACKUP_SEMANTICS is what
    // lets a directory be opened.
    HANDLE h = CreateFileA(path.empty() ? "." : path.c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD n = GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    CloseHandle(h);
    if (n == 0 || n >= buffer.size()) return false;
    out.assign(buffer.data(), n);
    return true;
}
}  // namespace

// Both paths must exist, since each is opened to find where it really leads. The directory counts
// as inside itself. The resolved path is stored even when it lies outside, but not when either
// path fails to open.
bool ResolvesInside(const std::string& path, const std::string& directory, std::string* resolved) {
    std::string file, dir;
    if (!FinalPath(path, file) || !FinalPath(directory, dir)) return false;
    if (resolved) *resolved = file;
    if (CompareNoCase(file, dir) == 0) return true;
    // The separator keeps a sibling with the same beginning out: C:\maps2\a.map starts with
    // C:\maps but not with C:\maps\.
    if (!dir.empty() && !IsSeparator(dir.back())) dir += '\\';
    return file.size() > dir.size() && CompareNoCase(file.substr(0, dir.size()), dir) == 0;
}

bool MayLeadOut(const std::string&, const std::string&) { return true; }

Status CreateDirectory(const std::string& path) {
    std::string p = path;
    // Keep the root of a drive ("C:\") whole; drop any other trailing separator.
    while (p.size() > 1 && IsSeparator(p.back()) && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    // The loop above keeps at least one character, so this is reached only for an empty argument.
    // Parent folders are not made, and a folder that already exists is reported as a failure.
    if (p.empty()) return Status::Failure("", path, "no folder is named");
    if (!CreateDirectoryA(p.c_str(), nullptr)) return Status::Failure("", path, win32::ErrorText(GetLastError()));
    return Status::Ok();
}

bool DeleteFile(const std::string& path) { return !path.empty() && DeleteFileA(path.c_str()) != 0; }

// Lists every entry with "*" and matches the extension here: a pattern such as
// "*.mmd" would also match long names through their short 8.3 aliases
// ("notes.mmdx" is "NOTES~1.MMD").
std::vector<std::string> FindFiles(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    // The directory is joined as it stands, so it must end in a separator. An empty one searches
    // the current folder, yet the names come back without a prefix.
    const std::string pattern = (directory.empty() ? std::string(".\\") : directory) + "*";
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;
        // At least one character must precede the extension: with ".mmd", a name needs five. This
        // also keeps the subtraction below from wrapping.
        if (name.size() < extension.size() + 1) continue;
        if (CompareNoCase(name.substr(name.size() - extension.size()), extension) != 0) continue;
        names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareNoCase(a, b);
        // Names that differ only in case fall back to byte order, so the result does not depend on
        // the order the system lists them in.
        return c != 0 ? c < 0 : a < b;
    });
    for (std::string& name : names) name = directory + name;
    return names;
}

Status IsWritableTarget(const std::string& path) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Status::Ok();  // a new file
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Status::Failure("", path, "is a directory");
    if (attributes & FILE_ATTRIBUTE_READONLY) return Status::Failure("", path, "file is read-only");
    // Access rights and another program's lock show only when opening for writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The code is read at once, before other calls can replace it. OPEN_EXISTING leaves the
        // file's contents untouched by this trial opening.
        const DWORD code = GetLastError();
        return Status::Failure("", path,
                               code == ERROR_ACCESS_DENIED ? std::string("file is read-only")
                                                           : win32::ErrorText(code));
    }
    CloseHandle(h);
    return Status::Ok();
}

// The temporary file is used up either way: moved over the target, or deleted when the move fails.
// Both must be on one volume, because copying between volumes is not allowed here.
Status ReplaceFile(const std::string& temporary, const std::string& target) {
    if (MoveFileExA(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Status::Ok();
    // The error text is taken before the deletion, which could overwrite the last error.
    Status failed = Status::Failure("", target, win32::ErrorText(GetLastError()));
    DeleteFileA(temporary.c_str());
    return failed;
}

}  // namespace platform

namespace platform {
std::string ProgramName(const std::string& base) { return base + ".exe"; }
// Installed where the README puts the programs (<game>\tools\velloran\bin),
// the game's own map folder; otherwise the folder the programs always named.
std::string DefaultTargetDirectory(const std::string& settings_directory) {
    if (!settings_directory.empty()) {
        std::string game = DisplayPath(settings_directory + "..\\..\\..\\");
        if (!game.empty() && !IsSeparator(game.back())) game += '\\';
        // Only baseq2 is checked, so the maps folder returned may not exist yet.
        if (IsDirectory(game + "baseq2")) return game + "baseq2\\maps";
    }
    return "C:\\Quake2\\baseq2\\maps";
}
// The system puts a file on the disk in its own time; a rename over another
// does not wait for it.
void StartWriteback(std::FILE*, std::int64_t, std::int64_t) {}

}  // namespace platform
