#include "platform/thread.h"

#include <thread>
#include <utility>

namespace platform {

// Windows places a new thread on an idle core of its own accord.
struct Thread::State {
    std::thread thread;
};

Thread::Thread() noexcept = default;

Thread::Thread(std::function<void()> body) : state_(std::make_unique<State>()) {
    state_->thread = std::thread(std::move(body));
}

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        Join();
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() { Join(); }

void Thread::Join() noexcept {
    if (!state_) return;
    state_->thread.join();
    state_.reset();
}

}  // namespace platform
