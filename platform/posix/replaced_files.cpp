#include "platform/posix/replaced_files.h"

#include <unistd.h>

#include <atomic>

namespace platform::replaced_files {

namespace {
// Each slot holds a descriptor plus one; 0 is a free slot (so that the
// slots are free before any code runs). A slot is emptied before its
// descriptor is closed, so a descriptor in a slot is always open and kept.
constexpr int SLOTS = 64;
std::atomic<int> kept[SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "a forked child reads the slots");
}  // namespace

void Keep(int fd) {
    for (std::atomic<int>& slot : kept) {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1)) return;
    }
    ::close(fd);
}

void Release() {
    for (std::atomic<int>& slot : kept) {
        const int held = slot.exchange(0);
        if (held > 0) ::close(held - 1);
    }
}

void ReleaseCopies() {
    for (std::atomic<int>& slot : kept) {
        const int held = slot.load();
        if (held > 0) ::close(held - 1);
    }
}

}  // namespace platform::replaced_files
