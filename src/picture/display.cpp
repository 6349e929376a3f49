// Raw picture loading and display through the drawing layer.
#include "picture/display.h"

#include <cstring>

#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/bytes.h"
#include "frame/frame.h"
#include "picture/image.h"
#include "picture/palette.h"
#include "platform/gdi.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/lock.h"

namespace {

// LOGPALETTE: palVersion (2), palNumEntries (2), then 256 x peRed, peGreen, peBlue, peFlags.
constexpr int32_t kLogPaletteEntries = 4;
constexpr int32_t kLogPaletteSize = kLogPaletteEntries + 4 * 256;

// A platform palette from the colour table; 0 when its description cannot be had in working
// memory or the platform refuses it.
platform::HPALETTE make_palette() {
    frame::Block block;
    if (frame::take_block(kLogPaletteSize, block) < 0) return 0;
    uint8_t* log = block.bytes;
    frame::put_le16(log, static_cast<int16_t>(platform::kPaletteVersion));
    frame::put_le16(log + 2, 256);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* quad = picture::colour_entry(i);  // blue, green, red, reserved
        uint8_t* entry = log + kLogPaletteEntries + 4 * i;
        entry[0] = quad[2];
        entry[1] = quad[1];
        entry[2] = quad[0];
        entry[3] = quad[3];
    }
    const platform::HPALETTE palette = platform::CreatePalette(log);
    frame::release_block(block);
    return palette;
}

// Gives the dc its former palette back and deletes the platform palette. A palette still
// selected into the host's dc could be neither deleted nor left there, so a selection that fails
// is tried once more.
void deselect(platform::HDC dc, platform::HPALETTE previous, platform::HPALETTE palette) {
    if (platform::SelectPalette(dc, previous, false) == 0) {
        platform::SelectPalette(dc, previous, false);
    }
    platform::DeleteObject(palette);
}

}  // namespace

int16_t PICLOADRAW(int32_t offset, int32_t size, const char* path) {
    using picture::g_image;
    if (g_image.state != 0) return POD_ERR_STATE;
    int16_t width = 0, height = 0;
    if (PICGETDIMS(&width, &height, size) < 0) return POD_ERR_DIMS;

    frame::Block block;
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) return taken;
    uint8_t* raw = block.bytes;
    const int32_t got = FILEREADRANGE(raw, offset, size, path);
    if (got < 0 || got < size) {
        frame::release_block(block);
        return got < 0 ? static_cast<int16_t>(got) : POD_ERR_READ;
    }
    const int32_t created = PICCREATE(width, height);
    if (created < 0) {
        frame::release_block(block);
        return static_cast<int16_t>(created);
    }
    uint8_t* pixels = PICLOCK();
    if (!pixels) {
        frame::release_block(block);
        PICFREE();
        return POD_ERR_LOCK;
    }
    const int32_t stride = g_image.stride;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pixels + (height - 1 - y) * stride, raw + y * width,
                    static_cast<size_t>(width));
    }
    PICUNLOCK();
    frame::release_block(block);
    PALTOCOLORTABLE();
    return 1;
}

int16_t PICSHOW(int16_t scale, podkit_handle dc, int16_t* drawn_width, int16_t* drawn_height) {
    using picture::g_image;
    const platform::HPALETTE palette = make_palette();
    if (palette == 0) {
        PICFREE();
        return POD_ERR_MEMORY;
    }
    const platform::HPALETTE previous = platform::SelectPalette(dc, palette, false);
    if (previous == 0) {
        PICFREE();
        platform::DeleteObject(palette);
        return POD_ERR_MEMORY;
    }
    platform::RealizePalette(dc);

    const uint8_t* pixels = PICLOCK();
    if (!pixels) {
        PICFREE();
        deselect(dc, previous, palette);
        return POD_ERR_LOCK;
    }
    const uint8_t* info = g_image.header + picture::kInfoHeader;
    const platform::HBITMAP bitmap = platform::CreateDIBitmap(dc, info, platform::kCbmInit, pixels,
                                                              info, platform::kDibRgbColors);
    if (bitmap == 0) {
        PICUNLOCK();
        PICFREE();
        deselect(dc, previous, palette);
        return POD_ERR_STATE;
    }
    // The device bitmap carries the realised colours: neither the image buffer nor the palette
    // is needed for the blit.
    const int16_t width = g_image.width, height = g_image.height;
    PICUNLOCK();
    PICFREE();
    deselect(dc, previous, palette);

    // 16-bit products, wrapping as the drawn size is reported.
    const auto out_width = static_cast<int16_t>(static_cast<uint16_t>(width * scale));
    const auto out_height = static_cast<int16_t>(static_cast<uint16_t>(height * scale));
    const platform::HDC memory_dc = platform::CreateCompatibleDC(dc);
    const platform::HGDIOBJ kept = platform::SelectObject(memory_dc, bitmap);
    platform::StretchBlt(dc, 0, 0, out_width, out_height, memory_dc, 0, 0, width, height,
                         platform::kSrcCopy);
    platform::SelectObject(memory_dc, kept);
    platform::DeleteDC(memory_dc);
    platform::DeleteObject(bitmap);

    if (drawn_width) *drawn_width = out_width;
    if (drawn_height) *drawn_height = out_height;
    return 1;
}

PODKIT_EXPORT int16_t PODSHOWPIC(podkit_handle dc, int16_t* drawn_width, int16_t* drawn_height,
                                 int16_t scale, int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::read);
    if (!entry.ok()) return entry.result();
    const int16_t loaded = PICLOADRAW(entry.offset(), entry.size(), pod::g_archive_path);
    if (loaded < 0) return loaded;
    const int16_t shown = PICSHOW(scale, dc, drawn_width, drawn_height);
    return shown < 0 ? shown : 1;
}
