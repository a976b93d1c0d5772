// Directory locks on POSIX: flock on the directory itself, so that no lock
// file is left behind; the descriptor is closed in every program started.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/directory_lock.h"

namespace platform {

Status DirectoryLock::Acquire(const std::string& directory, const std::function<void()>& on_wait) {
    Release();
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::Failure("", directory, std::strerror(errno));
    int r = ::flock(fd, LOCK_EX | LOCK_NB);
    if (r != 0 && errno == EWOULDBLOCK) {
        if (on_wait) on_wait();
        do {
            r = ::flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
    }
    if (r != 0) {
        Status failed = Status::Failure("", directory, std::strerror(errno));
        ::close(fd);
        return failed;
    }
    handle_ = fd;
    return Status::Ok();
}

void DirectoryLock::Release() {
    if (handle_ == NONE) return;
    ::close(static_cast<int>(handle_));  // closing the only descriptor drops the lock
    handle_ = NONE;
}

}  // namespace platform
