// Memory blocks over the platform's movable global memory. The handles are the HGLOBALs
// themselves; a table of the blocks made here answers "unknown handle" without handing the
// system a handle it never gave, and keeps each block's size as asked for.
#include "platform/memory.h"

#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "frame/frame.h"
#include "platform/fault.h"
#include "podkit/host.h"

namespace platform {
namespace {

// The sound player frees finished blocks from its own thread, so the table is guarded.
std::mutex g_mutex;
std::unordered_map<podkit_handle, int32_t>& sizes() {
    static auto* table = new std::unordered_map<podkit_handle, int32_t>;  // lives to the end
    return *table;
}

HGLOBAL native(podkit_handle block) {
    return reinterpret_cast<HGLOBAL>(block);
}

bool known(podkit_handle block) {
    return block != 0 && sizes().count(block) != 0;
}

UINT lock_count(podkit_handle block) {
    return ::GlobalFlags(native(block)) & GMEM_LOCKCOUNT;
}

}  // namespace

podkit_handle GlobalAlloc(int32_t size) {
    if (fault_hit(Fault::mem_alloc) || size < 0 || size > kMaxBlockSize) return 0;
    // A block of 0 bytes would be discarded at once and could not be locked: one byte more.
    HGLOBAL made = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size) + 1);
    if (!made) return 0;
    const auto handle = reinterpret_cast<podkit_handle>(made);
    std::lock_guard<std::mutex> guard(g_mutex);
    try {
        sizes()[handle] = size;
    } catch (...) {
        ::GlobalFree(made);
        return 0;
    }
    return handle;
}

void* GlobalLock(podkit_handle block) {
    if (fault_hit(Fault::mem_lock)) return nullptr;
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!known(block)) return nullptr;
    return ::GlobalLock(native(block));
}

bool GlobalUnlock(podkit_handle block) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The system's own result says whether the block is still locked afterwards, not whether
    // it was locked: the lock count answers that.
    if (!known(block) || lock_count(block) == 0) return false;
    ::GlobalUnlock(native(block));
    return true;
}

bool GlobalFree(podkit_handle block) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!known(block)) return false;
    // A locked block is freed all the same, as the contract says: its locks go first.
    while (lock_count(block) != 0)
        ::GlobalUnlock(native(block));
    ::GlobalFree(native(block));
    sizes().erase(block);
    return true;
}

int32_t GlobalSize(podkit_handle block) {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto it = sizes().find(block);
    return it == sizes().end() ? -1 : it->second;
}

int32_t GlobalCount() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return static_cast<int32_t>(sizes().size());
}

}  // namespace platform
