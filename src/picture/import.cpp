// BMP files accepted by the import, little-endian; fields not listed are not consulted:
//
//   offset     size              field           requirement (result when not met)
//   0          2                 bfType          "BM" (-30)
//   10         4                 bfOffBits       where the pixel rows start
//   14         4                 biSize          40 (-30)
//   18         4                 biWidth         1 to 512 (-31)
//   22         4                 biHeight        1 to 256: bottom row first (-31)
//   28         2                 biBitCount      8 (-32)
//   30         4                 biCompression   0 (-30)
//   54         1024              colour table    256 entries, whatever biClrUsed says (-30)
//   bfOffBits  height * stride   pixel rows      bottom row first, rows padded to 4 (-21)
#include "picture/import.h"

#include <cstring>

#include "fileio/transfer.h"
#include "frame/block.h"
#include "frame/bytes.h"
#include "frame/frame.h"
#include "picture/image.h"
#include "picture/palette.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "pod/directory.h"
#include "pod/edit.h"
#include "pod/lock.h"

namespace {

constexpr int32_t kMaxWidth = 512;
constexpr int32_t kMaxHeight = 256;

uint8_t g_remap[256];  // colour table index -> palette index, rebuilt by every remap

int16_t close_with(std::FILE* stream, int16_t code) {
    platform::FileClose(stream);
    return code;
}

bool read_whole(std::FILE* stream, uint8_t* into, size_t count) {
    return platform::FileRead(stream, into, count) == count;
}

// Reads and checks the headers and the colour table; 1, or the code of the first check failed.
int16_t read_heads(std::FILE* stream) {
    using picture::g_image;
    uint8_t* h = g_image.header;
    if (!read_whole(stream, h, picture::kFileHeaderSize) || h[0] != 'B' || h[1] != 'M') {
        return POD_ERR_BITMAP;
    }
    if (!read_whole(stream, h + picture::kInfoHeader, picture::kInfoHeaderSize)) {
        return POD_ERR_BITMAP;
    }
    if (frame::get_le32(h + picture::kInfoCompression) != 0 ||
        frame::get_le32(h + picture::kInfoSize) != picture::kInfoHeaderSize) {
        return POD_ERR_BITMAP;
    }
    const int32_t width = frame::get_le32(h + picture::kInfoWidth);
    const int32_t height = frame::get_le32(h + picture::kInfoHeight);
    if (width < 1 || height < 1 || width > kMaxWidth || height > kMaxHeight) return POD_ERR_DIMS;
    if (frame::get_le16(h + picture::kInfoBitCount) != 8) return POD_ERR_DEPTH;
    if (!read_whole(stream, h + picture::kColourTable, picture::kColourTableSize)) {
        return POD_ERR_BITMAP;
    }
    return 1;
}

}  // namespace

int16_t PICLOADBMP(const char* path) {
    using picture::g_image;
    if (g_image.state != 0) return POD_ERR_STATE;
    std::FILE* stream = platform::FileOpen(path, platform::OpenMode::read);
    if (!stream) return POD_ERR_OPEN;
    const int16_t heads = read_heads(stream);
    if (heads < 0) return close_with(stream, heads);

    // Signed, as every 32-bit field the library reads: a negative one cannot be reached.
    const int32_t off_bits = frame::get_le32(g_image.header + picture::kFileOffBits);
    const auto width = static_cast<int16_t>(frame::get_le32(g_image.header + picture::kInfoWidth));
    const auto height =
        static_cast<int16_t>(frame::get_le32(g_image.header + picture::kInfoHeight));
    const int32_t created = PICCREATE(width, height);
    if (created < 0) return close_with(stream, static_cast<int16_t>(created));
    uint8_t* pixels = PICLOCK();
    if (!pixels) {
        PICFREE();
        return close_with(stream, POD_ERR_LOCK);
    }
    // Where the positioning fails, the rows are read from 1078, where the colour table ended:
    // the stream stands there already on some systems, not on all after a failed positioning.
    if (!platform::FileSeek(stream, off_bits))
        platform::FileSeek(stream, picture::kHeaderBlockSize);
    const auto stride = static_cast<size_t>(g_image.stride);
    for (int32_t row = 0; row < height; ++row) {
        if (!read_whole(stream, pixels + stride * static_cast<size_t>(row), stride)) {
            PICUNLOCK();
            PICFREE();
            return close_with(stream, POD_ERR_READ);
        }
    }
    PICUNLOCK();
    return close_with(stream, 1);
}

int16_t PICREMAP() {
    using picture::g_image;
    if (g_image.state == 0) return POD_ERR_STATE;
    uint8_t* pixels = PICLOCK();
    if (!pixels) return POD_ERR_LOCK;
    // Each colour is searched from its own index first, so a colour the palette holds there
    // keeps its index even where the palette holds it elsewhere too.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* quad = picture::colour_entry(i);  // blue, green, red, reserved
        g_remap[i] = PALNEARESTINDEX(static_cast<int16_t>(i), quad[2], quad[1], quad[0]);
    }
    PALTOCOLORTABLE();
    const auto width = static_cast<size_t>(g_image.width);
    const auto stride = static_cast<size_t>(g_image.stride);
    for (int32_t row = 0; row < g_image.height; ++row) {
        uint8_t* line = pixels + stride * static_cast<size_t>(row);
        for (size_t x = 0; x < width; ++x)
            line[x] = g_remap[line[x]];
    }
    PICUNLOCK();
    return 1;
}

namespace {

// Turns the image buffer into a raw picture of size bytes in a new block, top row first, its
// colours remapped to the palette: 1, or -4, -31 (size does not give the buffer's
// dimensions), -3, -6. The image buffer is absent afterwards, the block held only on 1.
int16_t make_raw(int32_t size, frame::Block& block) {
    using picture::g_image;
    if (g_image.state == 0) return POD_ERR_STATE;
    int16_t width = 0, height = 0;
    if (PICGETDIMS(&width, &height, size) < 0 || width != g_image.width ||
        height != g_image.height) {
        PICFREE();
        return POD_ERR_DIMS;
    }
    const int16_t taken = frame::take_block(size, block);
    if (taken < 0) {
        PICFREE();
        return taken;
    }
    uint8_t* raw = block.bytes;
    // Storing colour table indices as palette indices would corrupt the entry: a remap that
    // could not run ends the store.
    const int16_t remapped = PICREMAP();
    const uint8_t* pixels = remapped < 0 ? nullptr : PICLOCK();
    if (!pixels) {
        frame::release_block(block);
        PICFREE();
        return remapped < 0 ? remapped : POD_ERR_LOCK;
    }
    const int32_t stride = g_image.stride;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(raw + y * width, pixels + (height - 1 - y) * stride,
                    static_cast<size_t>(width));
    }
    // A size that is no multiple of the width leaves bytes without picture content.
    const int32_t used = width * height;
    std::memset(raw + used, 0, static_cast<size_t>(size - used));
    PICUNLOCK();
    PICFREE();
    return 1;
}

}  // namespace

int16_t PICSTORERAW(int32_t offset, int32_t size, const char* path) {
    frame::Block block;
    const int16_t made = make_raw(size, block);
    if (made < 0) return made;
    const int32_t written = FILEWRITERANGE(block.bytes, offset, size, path);
    frame::release_block(block);
    return written < 0 || written < size ? POD_ERR_SEEK : 1;
}

PODKIT_EXPORT int16_t PODREPLACEENTRYPIC(const char* path, int16_t index) {
    platform::ClearSystemError();
    const pod::LockedEntry entry(index, pod::Access::change_with_status);
    if (!entry.ok()) return entry.result();
    const int32_t former_offset = entry.offset(), former_size = entry.size();
    const pod::ArchiveLock& lock = entry.lock();
    const int16_t loaded = PICLOADBMP(frame::to_scratch(path));
    if (loaded < 0) return loaded;

    // Every pixel is made before the archive is touched, so that the replacement can take the
    // crash-safe road of any other: a picture that does not fit the entry, or no memory for
    // it, leaves the archive as it was. The pixels are then written as a replacement's data,
    // and only once they are all there does the entry name them; pixels that do not all reach
    // the archive are the store's failure (-20).
    frame::Block raw;
    const int16_t made = make_raw(former_size, raw);
    if (made < 0) return made;
    const int16_t placed = pod::place_data(lock, index, {former_offset, former_size}, raw.bytes,
                                           former_size, POD_ERR_SEEK);
    frame::release_block(raw);
    return placed < 0 ? placed : int16_t{1};
}
