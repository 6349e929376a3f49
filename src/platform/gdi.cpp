// What the drawing layer reads the same way on every system.
#include "platform/gdi.h"

#include "frame/bytes.h"

namespace platform {

uint16_t PaletteEntryCount(const void* log_palette) {
    if (!log_palette) return 0;
    const auto* bytes = static_cast<const uint8_t*>(log_palette);
    const uint16_t count = frame::get_u16(bytes + 2);
    if (frame::get_u16(bytes) != kPaletteVersion || count > 256) return 0;
    return count;
}

}  // namespace platform
