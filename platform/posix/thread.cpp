/*
 * Runs a callable on a pthread, with its state on the heap until the join. The constructor fills
 * in a State and hands its address to pthread_create, and RunBody works from that address in the
 * new thread. The State must outlive the thread, so Join frees it only after pthread_join returns.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

namespace platform {

struct Thread::State {
    std::function<void()> body;
    pthread_t handle{};
#if defined(__linux__)
    cpu_set_t cores;  // the parent's, given back once the thread runs
    bool away = false;
#endif
};

namespace {

void* RunBody(void* argument) {
    Thread::State& state = *static_cast<Thread::State*>(argument);
#if defined(__linux__)
    // Comes before the body, so that the body and any threads it starts get the parent's full set
    // of cores.
    if (state.away) sched_setaffinity(0, sizeof state.cores, &state.cores);
#endif
    try {
        state.body();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

}  // namespace

void Thread::Free::operator()(State* state) const noexcept { delete state; }

Thread::Thread(std::function<void()> body, Start start) : state_(new State) {
    state_->body = std::move(body);
    pthread_attr_t attributes;
    if (const int failed = pthread_attr_init(&attributes); failed)
        throw std::system_error(failed, std::generic_category(), "pthread_attr_init");
#if defined(__linux__)
    // Every core of the parent's but the one it runs on, when it has another.
    const int here = start == Start::AwayFromParent ? sched_getcpu() : -1;
    // With cores 0, 1 and 2 allowed and the parent on 1, the thread starts on 0 or 2.
    if (here >= 0 && sched_getaffinity(0, sizeof state_->cores, &state_->cores) == 0 &&
        CPU_ISSET(here, &state_->cores) && CPU_COUNT(&state_->cores) > 1) {
        cpu_set_t elsewhere = state_->cores;
        CPU_CLR(here, &elsewhere);
        state_->away = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
#endif
    const int failed = pthread_create(&state_->handle, &attributes, RunBody, state_.get());
    pthread_attr_destroy(&attributes);
    if (failed) {
        state_.reset();
        throw std::system_error(failed, std::generic_category(), "pthread_create");
    }
}

void Thread::Join() noexcept {
    // Nothing is held after an earlier join, so a second call returns at once.
    if (!state_) return;
    pthread_join(state_->handle, nullptr);
    state_.reset();
}

}  // namespace platform
