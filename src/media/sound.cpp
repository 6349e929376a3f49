// Sound playback: sounds held in memory blocks as complete WAVE file images, played in the
// background, one at a time; a new sound always stops the one before it.
//
// Ownership: a block the host hands to SOUNDPLAYMEM stays the host's (locked only during the
// call, never freed here). The block PODSHOWWAV reads an entry into belongs to playback: the
// player frees it once its sound has ended or was stopped by the next one, and it is freed at
// once when the sound does not start, so that playing sounds leaves no blocks behind.
#include "platform/sound.h"
#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/frame.h"
#include "platform/memory.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/lock.h"
#include "podkit/podkit.h"

namespace {

// Stops the playing sound and starts the block's. A block of the library's own (owned) is
// handed to the player for release, or freed here when its sound does not start.
int16_t play_block(podkit_handle block, bool owned) {
    const void* image = platform::GlobalLock(block);
    if (!image) {
        if (owned) platform::GlobalFree(block);
        return 0;
    }
    platform::SoundStop();
    const int32_t size = platform::GlobalSize(block);
    const bool started =
        platform::SoundStart(image, static_cast<size_t>(size), owned ? block : podkit_handle{0});
    // A short sound may already have ended and its block been freed by the player; unlocking
    // a block that is gone does nothing.
    platform::GlobalUnlock(block);
    if (owned && !started) platform::GlobalFree(block);
    return started ? -1 : 0;
}

}  // namespace

PODKIT_EXPORT int16_t SOUNDPLAYMEM(podkit_handle block) {
    platform::ClearSystemError();
    return play_block(block, false);
}

PODKIT_EXPORT int16_t PODSHOWWAV(int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::read);
    if (!entry.ok()) return entry.result();
    const int32_t offset = entry.offset(), size = entry.size();

    frame::Block block;
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) return taken;
    // An archive that ends inside the entry delivers less than its size; the rest of the new
    // block is handed to the player as the zeros it holds.
    const int32_t read = FILEREADRANGE(block.bytes, offset, size, pod::g_archive_path);
    if (read < 0) {
        frame::release_block(block);
        return static_cast<int16_t>(read);
    }
    // The player takes the block over unlocked.
    platform::GlobalUnlock(block.handle);
    return play_block(block.handle, true);
}
