// Working memory as the library takes it: a movable block, allocated and locked in one step and
// released in one step, so that no caller forgets to free a block whose lock failed.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace frame {

// A block and its address while it is locked; both are empty when nothing is held.
struct Block {
    podkit_handle handle = 0;
    uint8_t* bytes = nullptr;
};

// Allocates size bytes, all zero, and locks them: 1, or -3 (no block) or -6 (the block cannot be
// locked; it is freed again). On failure `block` is left empty.
int16_t take_block(int32_t size, Block& block);

// Unlocks and frees the block and empties `block`; an empty block is left alone.
void release_block(Block& block);

}  // namespace frame
