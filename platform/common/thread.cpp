/*
 * Ties a thread handle's state to Join, which runs before that state is destroyed or replaced by
 * move assignment.
 */
#include "platform/thread.h"

#include <utility>

namespace platform {

Thread::Thread() noexcept = default;

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        Join();
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() { Join(); }

}  // namespace platform
