// Movable memory blocks named by 16-bit handles, reached through an address only while locked.
// The library's large working buffers and the host's sound blocks are such blocks.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace platform {

// The largest block the facility gives: four times the longest file transfer, so that every
// block the library needs fits, while a size read from a damaged file (up to 2 GiB) is refused
// at once instead of reserving that much memory.
constexpr int32_t kMaxBlockSize = 64 * 1024 * 1024;

// A new block of size bytes, all zero; 0 when it cannot be had (also for a negative size or one
// above kMaxBlockSize). A size of 0 gives a block that can be locked and holds no bytes.
podkit_handle GlobalAlloc(int32_t size);

// The block's first byte, stable for the block's life; null for an unknown handle or a failed
// lock. Locks nest.
void* GlobalLock(podkit_handle block);

// True when the block was locked (one lock fewer now).
bool GlobalUnlock(podkit_handle block);

// True when the block existed; it is gone afterwards, locked or not.
bool GlobalFree(podkit_handle block);

// The block's size in bytes, or -1 for an unknown handle.
int32_t GlobalSize(podkit_handle block);

// Blocks alive now.
int32_t GlobalCount();

}  // namespace platform
