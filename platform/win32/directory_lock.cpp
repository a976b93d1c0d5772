// Directory locks on Win32: a named mutex per directory (its full path in
// lower case), which the system releases when the holder ends.
#include "platform/win32/windows_api.h"

#include "platform/directory_lock.h"

namespace platform {
namespace {

// A mutex name for the directory: a hash of its full path without regard to
// case, since mutex names cannot hold backslashes.
std::string MutexName(const std::string& directory) {
    std::string full = win32::FullPath(directory);
    while (!full.empty() && (full.back() == '\\' || full.back() == '/')) full.pop_back();
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : full) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return "Local\\velloran-directory-" + std::to_string(hash);
}

}  // namespace

Status DirectoryLock::Acquire(const std::string& directory, const std::function<void()>& on_wait) {
    Release();
    const DWORD attributes =
        GetFileAttributesA(directory.empty() ? "." : directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::Failure("", directory,
                               attributes == INVALID_FILE_ATTRIBUTES ? win32::ErrorText(GetLastError())
                                                                     : std::string("not a directory"));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName(directory).c_str());
    if (!mutex) return Status::Failure("", directory, win32::ErrorText(GetLastError()));
    DWORD r = WaitForSingleObject(mutex, 0);
    if (r == WAIT_TIMEOUT) {
        if (on_wait) on_wait();
        r = WaitForSingleObject(mutex, INFINITE);
    }
    // An abandoned mutex was held by a run that ended without letting go: ours now.
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
        Status failed = Status::Failure("", directory, win32::ErrorText(GetLastError()));
        CloseHandle(mutex);
        return failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return Status::Ok();
}

void DirectoryLock::Release() {
    if (handle_ == NONE) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    handle_ = NONE;
}

}  // namespace platform
