#pragma once
// An exclusive lock on a directory, held while the object lives or until
// Release. A second process asking for the same directory waits until the
// first lets go. The lock orders runs of this system only; it keeps nobody
// else out, and programs started meanwhile do not inherit it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"

namespace platform {

class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock() { Release(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock on an existing directory. When another process holds it,
    // calls on_wait once and then waits. Fails, naming the directory and
    // with the system's text, when it cannot be locked (it does not exist).
    Status Acquire(const std::string& directory, const std::function<void()>& on_wait);
    void Release();
    bool Held() const { return handle_ != NONE; }

private:
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE;
};

}  // namespace platform
