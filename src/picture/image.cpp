/*
 * Keeps one 8-bit picture in the shared g_image, whose state and locked fields decide which call
 * may come next. Creating needs an absent buffer and fills in the fields and BMP headers; locking
 * and unlocking then bracket access to the pixels, and freeing makes the buffer absent again.
 * Working out dimensions from a byte count touches none of this, so it can come before a buffer
 * exists.
 */
#include "picture/image.h"

#include "frame/bytes.h"
#include "platform/memory.h"

namespace picture {

ImageBuffer g_image;

namespace {

struct SizeRow {
    int32_t size;
    int16_t width, height;
};

// Sizes with a shape of their own, looked up in this order; every other size is 320 wide.
constexpr SizeRow kSizes[] = {
    {4096, 64, 64},    {4160, 64, 65},    {8000, 320, 25},   {20480, 320, 64},
    {27648, 256, 108}, {64000, 320, 200}, {65536, 256, 256},
};

// Integer division drops any remainder: 1000 bytes give 320 x 3, which covers 960 and leaves 40
// outside the picture.
constexpr int16_t kFallbackWidth = 320;

// Takes its numbers from g_image, so width, height and stride must be set first. For 320 x 200 the
// image size is 64000 and the file size 65078.
void write_headers() {
    uint8_t* h = g_image.header;
    const int32_t image_size = g_image.height * g_image.stride;
    h[kFileType] = 'B';
    h[kFileType + 1] = 'M';
    frame::put_le32(h + kFileSize, kHeaderBlockSize + image_size);
    frame::put_le16(h + kFileReserved1, 0);
    frame::put_le16(h + kFileReserved2, 0);
    frame::put_le32(h + kFileOffBits, kHeaderBlockSize);
    frame::put_le32(h + kInfoSize, kInfoHeaderSize);
    frame::put_le32(h + kInfoWidth, g_image.width);
    frame::put_le32(h + kInfoHeight, g_image.height);
    frame::put_le16(h + kInfoPlanes, 1);
    frame::put_le16(h + kInfoBitCount, 8);
    frame::put_le32(h + kInfoCompression, 0);
    frame::put_le32(h + kInfoSizeImage, image_size);
    frame::put_le32(h + kInfoXPels, 0);
    frame::put_le32(h + kInfoYPels, 0);
    frame::put_le32(h + kInfoClrUsed, 0);
    frame::put_le32(h + kInfoClrImportant, 0);
}

}  // namespace
}  // namespace picture

using picture::g_image;

int16_t PICGETDIMS(int16_t* width, int16_t* height, int32_t size) {
    // The upper bound also keeps the fallback height within 16 bits: 81920 / 320 is 256.
    if (size > picture::kMaxRawSize || size <= 0) return POD_ERR_DIMS;
    for (const picture::SizeRow& row : picture::kSizes) {
        if (row.size == size) {
            *width = row.width;
            *height = row.height;
            return 0;
        }
    }
    *width = picture::kFallbackWidth;
    *height = static_cast<int16_t>(size / picture::kFallbackWidth);
    return 0;
}

int32_t PICCREATE(int16_t width, int16_t height) {
    if (g_image.state != 0) return POD_ERR_STATE;
    // Every caller passes checked dimensions; a negative one must still not reach the product.
    if (width < 0 || height < 0) return POD_ERR_MEMORY;
    const int32_t stride = picture::stride_of(width);
    const int32_t block_size = height * stride;  // at most 32767 * 32768: no overflow
    const podkit_handle block = platform::GlobalAlloc(block_size);
    // Nothing in g_image has changed yet, so after this failure the buffer is still absent and
    // needs no PICFREE.
    if (block == 0) return POD_ERR_MEMORY;
    g_image.block = block;
    g_image.locked = nullptr;
    g_image.state = 1;
    g_image.width = width;
    g_image.height = height;
    g_image.stride = stride;
    picture::write_headers();
    return 1;
}

uint8_t* PICLOCK() {
    if (g_image.state == 0 || g_image.locked) return nullptr;
    // A failed lock stores null, which leaves the buffer counted as unlocked, so PICLOCK may be
    // tried again.
    g_image.locked = static_cast<uint8_t*>(platform::GlobalLock(g_image.block));
    return g_image.locked;
}

int16_t PICUNLOCK() {
    if (g_image.state == 0 || !g_image.locked) return POD_ERR_STATE;
    platform::GlobalUnlock(g_image.block);
    g_image.locked = nullptr;
    return 1;
}

// Works whether or not the block is locked, and a pointer obtained from PICLOCK must not be used
// afterwards. Dimensions and header bytes keep their old values.
int16_t PICFREE() {
    if (g_image.state == 0) return POD_ERR_STATE;
    platform::GlobalFree(g_image.block);
    g_image.block = 0;
    g_image.locked = nullptr;
    g_image.state = 0;
    return 1;
}
