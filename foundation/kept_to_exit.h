#pragma once
// An object a one-shot command builds for its single task (foundry check-map,
// check-walk: a map, its brushes, a tree of tens of thousands of polygons).
// Once the program has said it ends after that task (KeepToExit::Start), such
// an object is not freed where its scope ends but left to the program's end,
// which hands all its memory back at once: freeing a large tree polygon by
// polygon costs milliseconds the user waits for. Before that, and in every
// program that does not say so (the server, the tests), it is freed as usual.
#include <memory>
#include <utility>

namespace KeepToExit {
// From now on, KeptToExit objects are left to the program's end.
void Start();
bool Started();
// Holds the object until the program ends.
void Hold(std::shared_ptr<void> object);
}  // namespace KeepToExit

template <class T>
class KeptToExit {
   public:
    template <class... Args>
    explicit KeptToExit(Args&&... args) : object_(std::make_unique<T>(std::forward<Args>(args)...)) {}
    KeptToExit(const KeptToExit&) = delete;
    KeptToExit& operator=(const KeptToExit&) = delete;
    ~KeptToExit() {
        if (!object_ || !KeepToExit::Started()) return;
        try {
            KeepToExit::Hold(std::shared_ptr<T>(std::move(object_)));
        } catch (...) {  // no room to hold it: freed here after all
        }
    }

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

   private:
    std::unique_ptr<T> object_;
};
