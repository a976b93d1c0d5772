#include "platform/thread.h"

#include <thread>
#include <utility>

namespace platform {

// Windows places a new thread on an idle core of its own accord.
struct Thread::State {
    std::thread thread;
};

void Thread::Free::operator()(State* state) const noexcept { delete state; }

Thread::Thread(std::function<void()> body, Start) : state_(new State) {
    state_->thread = std::thread(std::move(body));
}

void Thread::Join() noexcept {
    if (!state_) return;
    state_->thread.join();
    state_.reset();
}

}  // namespace platform
