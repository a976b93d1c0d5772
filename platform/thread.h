#pragma once
// A thread of the program's own. A thread started AwayFromParent starts, on a
// system where a new thread's cores can be chosen, on another core than the
// thread that starts it: some schedulers put a new thread on its parent's
// core and run it first, and the parent, which has work of its own to do,
// then waits for a core until it is moved (a millisecond or more). That costs
// a few system calls and a move of its own, so it is for a long-lived thread
// beside a busy parent; a pool's workers start where the system puts them.
// Once started, either thread may run on every core its parent may.
#include <functional>
#include <memory>

namespace platform {

class Thread {
public:
    // What the system keeps of a started thread.
    struct State;

    enum class Start { Anywhere, AwayFromParent };

    Thread() noexcept;
    // Starts body on a thread of its own; throws std::system_error when no
    // thread can be started. An exception that leaves body ends the program,
    // as it does from any thread.
    explicit Thread(std::function<void()> body, Start start = Start::Anywhere);
    Thread(Thread&& other) noexcept;
    // Waits for the thread held before, if any.
    Thread& operator=(Thread&& other) noexcept;
    // Waits for the thread, if it was not waited for.
    ~Thread();

    // Whether the object holds a thread not yet waited for.
    bool Joinable() const noexcept { return state_ != nullptr; }
    // Waits until the thread's body has returned.
    void Join() noexcept;

private:
    // Lets go of a state (in the system's half, where it is whole).
    struct Free {
        void operator()(State* state) const noexcept;
    };
    std::unique_ptr<State, Free> state_;
};

}  // namespace platform
