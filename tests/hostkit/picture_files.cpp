/*
 * Builds whole BMP and PNG files in memory from a small table picture. The BMP is written by hand,
 * so the order of the calls is the layout of the file: file header, info header, colour table,
 * then rows. The PNG side only arranges samples and colour map as the format flags ask and leaves
 * the encoding to libpng, whose failures are reported as failed expectations of the running test.
 */
#include "hostkit/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace picfiles {
namespace {

// Appends the low `bytes` bytes of the value, lowest first, as BMP stores its numbers: 0x1234 in
// two bytes becomes 0x34, 0x12.
void put(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes bmp_file(const TablePicture& picture, int bits, uint32_t header, bool top_down) {
    const uint32_t colours = bits <= 8 ? static_cast<uint32_t>(picture.table.size()) : 0;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes.
    const uint32_t stride = ((static_cast<uint32_t>(picture.width * bits) + 31) / 32) * 4;
    const uint32_t offset = 14 + header + 4 * colours;
    const uint32_t height = static_cast<uint32_t>(picture.height);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put(out, offset + stride * height, 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, header, 4);
    put(out, static_cast<uint32_t>(picture.width), 4);
    // A negative height marks rows stored top first. The unsigned subtraction wraps to the same
    // bits: 3 becomes 0xFFFFFFFD, which reads as -3.
    put(out, top_down ? 0u - height : height, 4);
    put(out, 1, 2);
    put(out, static_cast<uint32_t>(bits), 2);
    put(out, 0, 4);  // no compression
    put(out, stride * height, 4);
    put(out, 2835, 4);
    put(out, 2835, 4);
    put(out, colours, 4);
    put(out, 0, 4);
    // The fields above make 14 + 40 bytes, so a 40-byte header gets no filling and a 108-byte one
    // gets 68 zeros.
    while (out.size() < 14 + header)
        out.push_back(0);  // v4 and v5 fields: masks and colour space, unused without bit fields
    for (uint32_t i = 0; i < colours; ++i)
        put(out, picture.table[i], 4);  // blue, green, red, 0
    // Capping the depth at 8 keeps the mask within a byte; 4 bits give 15. True-colour rows do not
    // use it.
    const uint8_t mask = static_cast<uint8_t>((1 << std::min(bits, 8)) - 1);
    for (int row = 0; row < picture.height; ++row) {
        const int y = top_down ? row : picture.height - 1 - row;
        Bytes line(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const size_t at = static_cast<size_t>(y * picture.width + x);
            if (bits <= 8) {
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0, both into byte 0; the line starts as zeros, so OR is enough.
                line[static_cast<size_t>(bit / 8)] |=
                    static_cast<uint8_t>((picture.indices[at] & mask) << (8 - bits - bit % 8));
            } else {
                const uint32_t rgb = picture.rgb(at);
                const size_t p = static_cast<size_t>(x * bits / 8);
                line[p] = static_cast<uint8_t>(rgb);
                line[p + 1] = static_cast<uint8_t>(rgb >> 8);
                line[p + 2] = static_cast<uint8_t>(rgb >> 16);
                if (bits == 32) line[p + 3] = 0xFF;
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Bytes png_file(const TablePicture& picture, png_uint_32 format, int entries) {
    png_image image;
    // libpng expects the structure cleared, with its version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(entries);
    const bool wide = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
    const bool alpha = (format & PNG_FORMAT_FLAG_ALPHA) != 0;
    Bytes colormap;
    for (int i = 0; i < entries; ++i) {
        // Cycling fills a map longer than the table; the pixels keep their indices, so the added
        // colours go unused.
        const uint32_t c = picture.table[static_cast<size_t>(i) % picture.table.size()];
        for (const int shift : {16, 8, 0})
            colormap.push_back(static_cast<uint8_t>(c >> shift));
        if (alpha) colormap.push_back(i == 3 ? 0 : 255);  // one transparent colour
    }
    std::vector<uint16_t> samples;
    for (size_t at = 0; at < static_cast<size_t>(picture.width * picture.height); ++at) {
        if (format & PNG_FORMAT_FLAG_COLORMAP) {
            samples.push_back(picture.indices[at]);
            continue;
        }
        const uint32_t c = picture.rgb(at);
        std::vector<uint16_t> values;
        if (format & PNG_FORMAT_FLAG_COLOR) {
            values = {static_cast<uint16_t>(c >> 16 & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                      static_cast<uint16_t>(c & 0xFF)};
        } else {
            values = {static_cast<uint16_t>(picture.rgb(at) == 0 ? 0 : 255)};
        }
        if (alpha) values.push_back(255);
        for (const uint16_t v : values)
            samples.push_back(wide ? static_cast<uint16_t>(v * 257) : v);
    }
    const Bytes narrow(samples.begin(), samples.end());
    const void* buffer = wide ? static_cast<const void*>(samples.data()) : narrow.data();
    png_alloc_size_t size = 0;
    // The first call only measures, so that the buffer can be allocated before the second one
    // writes. A row stride of 0 means rows without gaps.
    EXPECT_NE(png_image_write_get_memory_size(image, size, 0, buffer, 0, colormap.data()), 0)
        << image.message;
    Bytes out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0, colormap.data()),
              0)
        << image.message;
    out.resize(size);
    return out;
}

}  // namespace picfiles
