#include "platform/memory.h"

namespace platform {

// The Windows heap has no such setting.
void KeepFreedMemoryForTheRun() {}

}  // namespace platform
