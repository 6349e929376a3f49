/*
 * Handle and locked address are set together only once both steps succeed, and are undone in
 * reverse order, unlock before free.
 */
#include "frame/block.h"

#include "platform/memory.h"
#include "podkit/podkit.h"

namespace frame {

int16_t take_block(int32_t size, Block& block) {
    // Drops any old handle without freeing it, so a block still held must be released first.
    block = {};
    const podkit_handle handle = platform::GlobalAlloc(size);
    if (!handle) return POD_ERR_MEMORY;
    auto* bytes = static_cast<uint8_t*>(platform::GlobalLock(handle));
    if (!bytes) {
        platform::GlobalFree(handle);
        return POD_ERR_LOCK;
    }
    block = {handle, bytes};
    return 1;
}

void release_block(Block& block) {
    if (!block.handle) return;
    platform::GlobalUnlock(block.handle);
    platform::GlobalFree(block.handle);
    // A second release then stops at the handle test.
    block = {};
}

}  // namespace frame
