/*
 * Fills the shared 768-byte palette from an archive entry or from a caller's block, and reads it
 * back to build the image buffer's colour table or to match a colour. Replacing the palette does
 * not alter a colour table already built; PALTOCOLORTABLE has to run again for that. Matching
 * reads the palette directly, so it does not depend on the table.
 */
#include "picture/palette.h"

#include <cstring>

#include "fileio/transfer.h"
#include "frame/frame.h"
#include "picture/image.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/lock.h"

namespace picture {

uint8_t g_palette[POD_PALETTE_SIZE];

}  // namespace picture

using picture::g_palette;

int32_t PALLOADENTRY(int32_t offset, int32_t size, const char* path) {
    if (static_cast<uint32_t>(size) < POD_PALETTE_SIZE) return POD_ERR_INVALID;
    return FILEREADRANGE(g_palette, offset, POD_PALETTE_SIZE, path);
}

void PALTOCOLORTABLE() {
    for (int i = 0; i < 256; ++i) {
        uint8_t* entry = picture::colour_entry(i);
        // The byte order is reversed: palette bytes 3, 4, 5 of entry 1 land in its table entry as
        // 5, 4, 3.
        entry[0] = g_palette[3 * i + 2];
        entry[1] = g_palette[3 * i + 1];
        entry[2] = g_palette[3 * i];
        entry[3] = 0;
    }
}

uint8_t PALNEARESTINDEX(int16_t start, int16_t red, int16_t green, int16_t blue) {
    uint8_t best = 0;
    int32_t best_distance = 0x4000;  // more than the largest distance, 765
    for (int step = 0; step < 256; ++step) {
        // The mask wraps the search past 255: start 250 at step 10 gives 260, which becomes index
        // 4.
        const auto index = static_cast<uint8_t>(static_cast<uint32_t>(start + step) & 0xFFu);
        const int32_t dr = g_palette[3 * index] - red;
        const int32_t dg = g_palette[3 * index + 1] - green;
        const int32_t db = g_palette[3 * index + 2] - blue;
        if (dr == 0 && dg == 0 && db == 0) return index;
        const int32_t distance = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
        if (distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

PODKIT_EXPORT int16_t PODSETPALETTE(int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::read);
    if (!entry.ok()) return entry.result();
    // A complete read gives 768, which fits 16 bits, so success here is not the 1 of
    // PODSETMYPALETTE.
    return static_cast<int16_t>(PALLOADENTRY(entry.offset(), entry.size(), pod::g_archive_path));
}

PODKIT_EXPORT int16_t PODSETMYPALETTE(const void* data) {
    platform::ClearSystemError();
    if (!data) return 1;  // nothing to copy; the call has no failure to report
    // The caller's block must hold at least 768 bytes.
    std::memcpy(g_palette, data, sizeof g_palette);
    return 1;
}
