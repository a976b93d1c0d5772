/*
 * Gives the tests a few POSIX calls on top of the Win32 API, reporting most failures through errno
 * as POSIX code expects.
 */
#include "tests/support/win32/posix_compat.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Process id, tick count and a per-call counter are mixed so that parallel programs and
        // quick repeated calls get different names; six base-36 digits of the result are used.
        unsigned long long n = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                               GetTickCount64() ^ (++counter * 2654435761ull);
        for (std::size_t i = length - 6; i < length; ++i) {
            pattern[i] = digits[n % 36];
            n /= 36;
        }
        if (CreateDirectoryA(pattern, nullptr)) return pattern;
        // Only a name already taken is worth another attempt; other failures would repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            errno = EACCES;
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}

extern "C" int mkfifo(const char*, int) {
    errno = ENOSYS;
    return -1;
}

extern "C" std::FILE* fmemopen(void* buffer, std::size_t size, const char* mode) {
    if (mode[0] != 'r' || std::strchr(mode, '+')) {
        errno = EINVAL;
        return nullptr;
    }
    char directory[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathA(sizeof directory, directory) ||
        !GetTempFileNameA(directory, "vlm", 0, name)) {
        errno = EACCES;
        return nullptr;
    }
    // GetTempFileNameA has already created the file, so it is overwritten here, and deleted by
    // hand if this open fails.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        errno = EACCES;
        return nullptr;
    }
    DWORD written = 0;
    if (size > 0 && (!WriteFile(h, buffer, static_cast<DWORD>(size), &written, nullptr) ||
                     written != size)) {
        CloseHandle(h);
        errno = EIO;
        return nullptr;
    }
    // Writing left the position at the end; without the rewind the first read would find nothing.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    // From here the descriptor owns the handle: closing it closes the handle, which also deletes
    // the file.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (!stream) _close(fd);
    return stream;
}
