#pragma once
// An exclusive lock on a directory, held while the object lives or until
// Release. A second process asking for the same directory waits until the
// first lets go. The lock orders runs of this system only; it keeps nobody
// else out, and programs started meanwhile do not inherit it.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock() { Release(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock on an existing directory. When another process holds it,
    // calls on_wait once and then waits. False, with *error saying why, when
    // the directory cannot be locked (it does not exist, for instance).
    bool Acquire(const std::string& directory, const std::function<void()>& on_wait,
                 std::string* error = nullptr);
    void Release();
    bool Held() const { return handle_ != NONE; }

private:
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE;
};

}  // namespace platform
