#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "frame/frame.h"
#include "platform/fault.h"
#include "podkit/host.h"

namespace platform {
namespace {

struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

struct Block {
    std::unique_ptr<uint8_t, FreeBytes> bytes;
    int32_t size = 0;
    int32_t locks = 0;
    bool alive = false;
};

constexpr uint32_t kHandles = 65536;  // handle 0 is never given out

// The sound player frees finished blocks from its own thread, so the table is guarded.
std::mutex g_mutex;
// Grown as handles are first handed out: a program that makes few blocks never builds (nor
// pages in, nor tears down at exit) a table for all 65535.
std::vector<Block> g_blocks;
uint32_t g_next = 1;  // handles are handed out round the table so a stale one is not reused soon
int32_t g_alive = 0;

Block* find(uint16_t handle) {
    if (handle == 0 || handle >= g_blocks.size() || !g_blocks[handle].alive) return nullptr;
    return &g_blocks[handle];
}

}  // namespace

podkit_handle GlobalAlloc(int32_t size) {
    if (fault_hit(Fault::mem_alloc) || size < 0 || size > kMaxBlockSize) return 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    for (uint32_t tries = 1; tries < kHandles; ++tries) {
        const uint32_t handle = g_next;
        g_next = g_next + 1 < kHandles ? g_next + 1 : 1;
        if (handle >= g_blocks.size()) {
            try {
                g_blocks.resize(std::min<size_t>(kHandles, std::max<size_t>(64, handle * 2)));
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        Block& block = g_blocks[handle];
        if (block.alive) continue;
        // Zero-filled: a large block then comes straight from the system's zero pages, and
        // bytes a short read leaves undelivered never show what the heap held before. One
        // spare byte, so that an empty block still has a first byte to point at.
        block.bytes.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + 1, 1)));
        if (!block.bytes) return 0;
        block.size = size;
        block.locks = 0;
        block.alive = true;
        ++g_alive;
        return static_cast<uint16_t>(handle);
    }
    return 0;
}

void* GlobalLock(podkit_handle handle) {
    if (fault_hit(Fault::mem_lock)) return nullptr;
    std::lock_guard<std::mutex> guard(g_mutex);
    Block* block = find(handle);
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

bool GlobalUnlock(podkit_handle handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block* block = find(handle);
    if (!block || block->locks == 0) return false;
    --block->locks;
    return true;
}

bool GlobalFree(podkit_handle handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block* block = find(handle);
    if (!block) return false;
    block->bytes.reset();
    block->alive = false;
    block->size = 0;
    block->locks = 0;
    --g_alive;
    return true;
}

int32_t GlobalSize(podkit_handle handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    Block* block = find(handle);
    return block ? block->size : -1;
}

int32_t GlobalCount() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_alive;
}

}  // namespace platform
