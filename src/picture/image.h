// The image buffer: the one 8-bit picture that a picture operation works on, with the bitmap
// headers and the colour table that make it at the same time a BMP file and a device-independent
// bitmap. It lives for one picture operation; every picture export leaves it absent.
//
// Header block, 1078 bytes, little-endian, no gaps:
//
//   offset  size  field              value while the buffer is present
//   0       2     bfType             "BM"
//   2       4     bfSize             1078 + height * stride
//   6       2     bfReserved1        0
//   8       2     bfReserved2        0
//   10      4     bfOffBits          1078
//   14      4     biSize             40
//   18      4     biWidth            width
//   22      4     biHeight           height, positive: the bottom row is stored first
//   26      2     biPlanes           1
//   28      2     biBitCount         8
//   30      4     biCompression      0 (uncompressed)
//   34      4     biSizeImage        height * stride
//   38      4     biXPelsPerMeter    0
//   42      4     biYPelsPerMeter    0
//   46      4     biClrUsed          0
//   50      4     biClrImportant     0
//   54      1024  colour table       256 entries of blue, green, red, 0
//
// The pixel block holds height rows of stride bytes (width rounded up to a multiple of 4), the
// bottom picture row first.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace picture {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;
constexpr int32_t kColourTableSize = 1024;
constexpr int32_t kHeaderBlockSize = POD_BMP_HEADER_SIZE;

constexpr int32_t kFileType = 0;
constexpr int32_t kFileSize = 2;
constexpr int32_t kFileReserved1 = 6;
constexpr int32_t kFileReserved2 = 8;
constexpr int32_t kFileOffBits = 10;
constexpr int32_t kInfoHeader = kFileHeaderSize;  // where the info header starts
constexpr int32_t kInfoSize = 14;
constexpr int32_t kInfoWidth = 18;
constexpr int32_t kInfoHeight = 22;
constexpr int32_t kInfoPlanes = 26;
constexpr int32_t kInfoBitCount = 28;
constexpr int32_t kInfoCompression = 30;
constexpr int32_t kInfoSizeImage = 34;
constexpr int32_t kInfoXPels = 38;
constexpr int32_t kInfoYPels = 42;
constexpr int32_t kInfoClrUsed = 46;
constexpr int32_t kInfoClrImportant = 50;
constexpr int32_t kColourTable = kFileHeaderSize + kInfoHeaderSize;

// Raw picture entries are at most this long (320 x 256).
constexpr int32_t kMaxRawSize = 81920;

// The image buffer, one instance.
struct ImageBuffer {
    int16_t state = 0;          // 0 absent, 1 present
    podkit_handle block = 0;    // the pixel block; 0 while absent
    uint8_t* locked = nullptr;  // the pixel block's address while locked
    int16_t width = 0;          // pixels per row
    int16_t height = 0;         // rows
    int32_t stride = 0;         // bytes per row in the pixel block
    uint8_t header[kHeaderBlockSize] = {};
};

extern ImageBuffer g_image;

// Colour table entry i: blue, green, red, reserved.
inline uint8_t* colour_entry(int i) {
    return g_image.header + kColourTable + 4 * i;
}

// Bytes per row for a width: rounded up to a multiple of 4, in unsigned 32-bit arithmetic.
inline int32_t stride_of(int16_t width) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(width)) + 3u) & ~3u);
}

}  // namespace picture

// A raw picture's width and height from its byte size alone: 0, or -31 for a size outside 1 to
// 81,920 (nothing is written then). Sizes below 320 give a height of 0.
int16_t PICGETDIMS(int16_t* width, int16_t* height, int32_t size);

// Makes the image buffer present with a pixel block of height x stride bytes (contents not set)
// and writes the file and info headers; the colour table is left alone. 1, -4 when the buffer is
// present already, -3 when no block can be had (also for a negative width or height).
int32_t PICCREATE(int16_t width, int16_t height);

// The pixel block's first byte, or null when the buffer is absent, locked already or the lock
// fails.
uint8_t* PICLOCK();

// 1, or -4 when the buffer is absent or not locked.
int16_t PICUNLOCK();

// Frees the pixel block and makes the buffer absent: 1, or -4 when it is absent already.
int16_t PICFREE();
