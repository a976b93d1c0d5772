#include "platform/memory.h"

#include <cstdlib>  // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemoryForTheRun() {
#if defined(__GLIBC__)
    // The pad is address space only until it is used.
    constexpr int PAD = 64 << 20;
    mallopt(M_TOP_PAD, PAD);
#endif
}

}  // namespace platform
