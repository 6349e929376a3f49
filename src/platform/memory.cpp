// The host's memory calls, the same over every back end's blocks.
#include "platform/memory.h"

#include "frame/frame.h"
#include "podkit/host.h"

// A size of 0 still gives a lockable block; a negative one gives handle 0.
PODKIT_EXPORT podkit_handle HOSTMEMALLOC(int32_t size) {
    return platform::GlobalAlloc(size);
}

PODKIT_EXPORT void* HOSTMEMLOCK(podkit_handle block) {
    return platform::GlobalLock(block);
}

PODKIT_EXPORT int16_t HOSTMEMUNLOCK(podkit_handle block) {
    return platform::GlobalUnlock(block) ? 1 : 0;
}

// Frees even a locked block, so addresses from HOSTMEMLOCK end here.
PODKIT_EXPORT int16_t HOSTMEMFREE(podkit_handle block) {
    return platform::GlobalFree(block) ? 1 : 0;
}

// Includes the library's own live blocks.
PODKIT_EXPORT int32_t HOSTMEMCOUNT(void) {
    return platform::GlobalCount();
}
