#include "foundation/kept_to_exit.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace KeepToExit {
namespace {

std::atomic<bool> started{false};

// Never destroyed, so that what it holds stays reachable to the end and is
// never freed piece by piece.
struct Held {
    std::mutex mutex;
    std::vector<std::shared_ptr<void>> objects;
};
Held& TheHeld() {
    static Held* const held = new Held;
    return *held;
}

}  // namespace

void Start() {
    TheHeld();
    started = true;
}

bool Started() { return started; }

void Hold(std::shared_ptr<void> object) {
    Held& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.objects.push_back(std::move(object));
}

}  // namespace KeepToExit
