// Reading pictures of every kind people make, and converting them to the 8-bit BMP that the
// library's import takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/picture_convert.h"
#include "hostkit/picture_files.h"
#include "hostkit/picture_read.h"
#include "hostkit/png_write.h"

namespace {

using picfiles::Bytes;

// The picture most files below hold: 5 x 3 pixels (an odd width, so rows are padded), four
// colours.
constexpr int kWidth = 5, kHeight = 3;
const uint32_t kColours[4] = {0x000000, 0xFF0000, 0x00FF80, 0x2040FF};
const uint8_t kIndices[kWidth * kHeight] = {0, 1, 2, 3, 0,  //
                                            1, 1, 3, 3, 2,  //
                                            2, 0, 0, 1, 3};

const picfiles::TablePicture& test_picture() {
    static const picfiles::TablePicture picture{kWidth,
                                                kHeight,
                                                {kColours, kColours + 4},
                                                Bytes(kIndices, kIndices + kWidth * kHeight),
                                                {}};
    return picture;
}

uint32_t pixel(int at) {
    return kColours[kIndices[at]];
}

Bytes bmp(int bits, uint32_t header, bool top_down) {
    return picfiles::bmp_file(test_picture(), bits, header, top_down);
}

Bytes png(png_uint_32 format, int entries = 0) {
    return picfiles::png_file(test_picture(), format, entries);
}

hostkit::Picture decode(const Bytes& bytes) {
    hostkit::Picture picture;
    std::string error;
    EXPECT_TRUE(hostkit::decode_picture(bytes.data(), bytes.size(), "test", picture, error))
        << error;
    return picture;
}

void expect_the_test_picture(const hostkit::Picture& picture, const std::string& what,
                             bool grey = false) {
    ASSERT_EQ(picture.width, kWidth) << what;
    ASSERT_EQ(picture.height, kHeight) << what;
    ASSERT_EQ(picture.rgb.size(), size_t{kWidth * kHeight}) << what;
    for (int at = 0; at < kWidth * kHeight; ++at) {
        const uint32_t wanted = grey ? (pixel(at) == 0 ? 0 : 0xFFFFFF) : pixel(at);
        EXPECT_EQ(picture.rgb[static_cast<size_t>(at)], wanted) << what << " pixel " << at;
    }
}

TEST(PictureRead, BmpOfEveryDepthHeaderAndRowOrder) {
    for (const int bits : {1, 4, 8, 24, 32}) {
        if (bits == 1) continue;  // four colours need two bits at least; see below
        for (const uint32_t header : {40u, 108u, 124u}) {
            for (const bool top_down : {false, true}) {
                const std::string what = std::to_string(bits) + " bits, header " +
                                         std::to_string(header) + (top_down ? ", top-down" : "");
                const hostkit::Picture picture = decode(bmp(bits, header, top_down));
                expect_the_test_picture(picture, what);
                EXPECT_EQ(picture.indexed, bits <= 8) << what;
                if (bits <= 8) {
                    EXPECT_EQ(picture.indices, Bytes(kIndices, kIndices + kWidth * kHeight))
                        << what;
                }
            }
        }
    }
}

TEST(PictureRead, OneBitBmp) {
    // Only indices 0 and 1 in a 1-bit file: the test picture's pixels taken modulo 2.
    Bytes file = bmp(1, 40, false);
    const hostkit::Picture picture = decode(file);
    ASSERT_TRUE(picture.indexed);
    for (int at = 0; at < kWidth * kHeight; ++at)
        EXPECT_EQ(picture.indices[static_cast<size_t>(at)], kIndices[at] & 1) << at;
    EXPECT_EQ(picture.rgb[1], kColours[1]);
}

TEST(PictureRead, PngOfEveryColourType) {
    struct Case {
        png_uint_32 format;
        int entries;
        bool grey;
        const char* what;
    };
    const Case cases[] = {
        {PNG_FORMAT_GRAY, 0, true, "grey"},
        {PNG_FORMAT_GA, 0, true, "grey with alpha"},
        {PNG_FORMAT_RGB, 0, false, "RGB"},
        {PNG_FORMAT_RGBA, 0, false, "RGBA"},
        {PNG_FORMAT_LINEAR_RGB, 0, false, "16-bit RGB"},
        {PNG_FORMAT_RGB_COLORMAP, 4, false, "palette of 4 (2 bits)"},
        {PNG_FORMAT_RGB_COLORMAP, 16, false, "palette of 16 (4 bits)"},
        {PNG_FORMAT_RGB_COLORMAP, 200, false, "palette of 200 (8 bits)"},
        {PNG_FORMAT_RGBA_COLORMAP, 4, false, "palette with transparency"},
    };
    for (const Case& c : cases) {
        const hostkit::Picture picture = decode(png(c.format, c.entries));
        if (c.format == PNG_FORMAT_LINEAR_RGB) {
            // libpng writes linear light with a gamma of 1; the colours are its business, the
            // shape is ours.
            EXPECT_EQ(picture.width, kWidth);
            EXPECT_EQ(picture.height, kHeight);
            continue;
        }
        expect_the_test_picture(picture, c.what, c.grey);
        const bool mapped = (c.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
        EXPECT_EQ(picture.indexed, mapped) << c.what;
        if (mapped) {
            EXPECT_EQ(picture.indices, Bytes(kIndices, kIndices + kWidth * kHeight)) << c.what;
            EXPECT_EQ(picture.table.size(), 3u * static_cast<size_t>(c.entries)) << c.what;
        }
    }
}

TEST(PictureRead, RefusesWhatItCannotRead) {
    struct Case {
        Bytes bytes;
        const char* error;
    };
    Bytes truncated_png = png(PNG_FORMAT_RGB);
    truncated_png.resize(truncated_png.size() / 2);
    Bytes truncated_bmp = bmp(24, 40, false);
    truncated_bmp.resize(60);
    Bytes huge_png = png(PNG_FORMAT_RGB);
    // IHDR width and height (at 16 and 20) of 60000 x 60000; the CRC no longer fits, but the
    // size is refused first or the CRC is: either way nothing of that size is allocated.
    for (const size_t at : {16u, 20u}) {
        huge_png[at] = 0;
        huge_png[at + 1] = 0;
        huge_png[at + 2] = 0xEA;
        huge_png[at + 3] = 0x60;
    }
    // A BMP header that claims 60000 x -60000 pixels: refused before anything of that size is
    // allocated.
    Bytes huge_bmp = bmp(8, 40, false);
    for (const size_t at : {18u, 22u}) {
        huge_bmp[at] = 0x60;
        huge_bmp[at + 1] = 0xEA;
        huge_bmp[at + 2] = 0;
        huge_bmp[at + 3] = 0;
    }
    huge_bmp[25] = 0xFF;  // the height negative: rows top first
    huge_bmp[22] = 0xA0;
    huge_bmp[23] = 0x15;
    huge_bmp[24] = 0xFF;
    const Case cases[] = {
        {{}, "neither a PNG nor a BMP"},
        {huge_bmp, "test: 60000 x 60000 pixels, more than the 16777216 pixels"},
        {{'G', 'I', 'F', '8', '9', 'a'}, "neither a PNG nor a BMP"},
        {truncated_png, "test: "},
        {truncated_bmp, "test: "},
        {huge_png, "test: "},
    };
    for (const Case& c : cases) {
        hostkit::Picture picture;
        std::string error;
        EXPECT_FALSE(
            hostkit::decode_picture(c.bytes.data(), c.bytes.size(), "test", picture, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    hostkit::Picture picture;
    std::string error;
    EXPECT_FALSE(hostkit::read_picture("/nonexistent/x.png", picture, error));
    EXPECT_NE(error.find("/nonexistent/x.png: "), std::string::npos) << error;
    EXPECT_FALSE(hostkit::read_picture("/tmp", picture, error));
}

// A palette of 256 greys, with index 255 repeating index 10's grey.
hostkit::Palette greys() {
    hostkit::Palette palette{};
    for (size_t i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
    palette[765] = palette[766] = palette[767] = 10;
    return palette;
}

hostkit::Picture true_colour(int width, int height, const std::vector<uint32_t>& rgb) {
    hostkit::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb = rgb;
    return picture;
}

TEST(PictureConvert, NearestColourAndItsTies) {
    const hostkit::Palette palette = greys();
    EXPECT_EQ(hostkit::nearest_index(palette, 0x0A0A0A), 10);  // exact, the first of two
    EXPECT_EQ(hostkit::nearest_index(palette, 0x0B0B0C), 11);
    // The sum of the differences: pure red (255 from black) is nearer black than any grey.
    EXPECT_EQ(hostkit::nearest_index(palette, 0xFF0000), 0);
    EXPECT_EQ(hostkit::nearest_index(palette, 0xFF4020), 64);  // the median channel
    hostkit::Palette two{};
    two[3] = 2;                                           // index 1 is (2, 0, 0)
    EXPECT_EQ(hostkit::nearest_index(two, 0x010000), 0);  // a tie: the lower index
}

TEST(PictureConvert, ChoosesOwnColoursNearestOrDither) {
    const hostkit::Palette palette = greys();
    // An indexed picture keeps its table and indices.
    const hostkit::Picture file = decode(bmp(8, 40, false));
    hostkit::IndexedPicture out = hostkit::to_indexed(file, palette, false);
    EXPECT_EQ(out.source, hostkit::ColourSource::own);
    EXPECT_EQ(out.indices, file.indices);
    EXPECT_EQ(out.colours[3], 0xFF);  // table colour 1 is red
    EXPECT_EQ(out.colours[4], 0);

    // A few true colours: a table of its own, palette colours at the palette's first index.
    out = hostkit::to_indexed(true_colour(4, 1, {0x0A0A0A, 0x123456, 0x141414, 0x123456}), palette,
                              false);
    EXPECT_EQ(out.source, hostkit::ColourSource::own);
    ASSERT_EQ(out.indices.size(), 4u);
    EXPECT_EQ(out.indices[0], 10);
    EXPECT_EQ(out.indices[2], 20);
    EXPECT_EQ(out.indices[1], out.indices[3]);
    EXPECT_NE(out.indices[1], 10);
    EXPECT_NE(out.indices[1], 20);
    const size_t stranger = out.indices[1];
    EXPECT_EQ(out.colours[3 * stranger], 0x12);
    EXPECT_EQ(out.colours[3 * stranger + 2], 0x56);

    // More than 256 colours: each pixel its nearest grey.
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 300; ++i)
        many.push_back(i << 8);  // green 0..255, then blue
    out = hostkit::to_indexed(true_colour(300, 1, many), palette, false);
    EXPECT_EQ(out.source, hostkit::ColourSource::nearest);
    EXPECT_EQ(out.colours, palette);
    for (size_t x = 0; x < many.size(); ++x)
        EXPECT_EQ(out.indices[x], hostkit::nearest_index(palette, many[x])) << x;

    // Dithering a flat colour between two palette colours mixes them to its average.
    hostkit::Palette black_white{};
    black_white[3] = black_white[4] = black_white[5] = 255;
    out = hostkit::to_indexed(true_colour(32, 32, std::vector<uint32_t>(1024, 0x404040)),
                              black_white, true);
    EXPECT_EQ(out.source, hostkit::ColourSource::dithered);
    size_t white = 0;
    for (const uint8_t index : out.indices)
        white += index == 1;
    EXPECT_NEAR(static_cast<double>(white) / 1024, 64.0 / 255, 0.02);
    // Without dithering the same picture is all black.
    out = hostkit::to_indexed(true_colour(32, 32, std::vector<uint32_t>(1024, 0x404040)),
                              black_white, false);
    EXPECT_EQ(out.indices, Bytes(1024, 0));
}

TEST(PictureConvert, Bmp8ReadsBackAsWritten) {
    const hostkit::Picture file = decode(bmp(24, 124, true));
    const hostkit::IndexedPicture indexed = hostkit::to_indexed(file, greys(), false);
    const Bytes written = hostkit::encode_bmp8(indexed);
    const size_t stride = 8;  // 5 rounded up to a multiple of 4
    ASSERT_EQ(written.size(), 1078 + stride * kHeight);
    EXPECT_EQ(written[14], 40);  // the info header the library reads
    EXPECT_EQ(written[28], 8);
    const hostkit::Picture back = decode(written);
    expect_the_test_picture(back, "8-bit BMP written");
    EXPECT_EQ(back.indices, indexed.indices);
    // The bottom row comes first in the file.
    EXPECT_EQ(written[1078], indexed.indices[2 * kWidth]);
}

TEST(PictureWrite, IndexedPngKeepsIndicesAndEnlarges) {
    hostkit::IndexedPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.indices = {0, 7, 255, 7, 7, 0};
    picture.colours = greys();
    picture.colours[3 * 7] = 0xAB;  // 7 = (0xAB, 7, 7)
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(hostkit::write_indexed_png(hostkit::bytes_sink, &bytes, picture, 2, error))
        << error;
    const hostkit::Picture back = decode(bytes);
    ASSERT_TRUE(back.indexed);
    ASSERT_EQ(back.width, 6);
    ASSERT_EQ(back.height, 4);
    const Bytes wanted = {0, 0, 7, 7, 255, 255, 0, 0, 7, 7, 255, 255,
                          7, 7, 7, 7, 0,   0,   7, 7, 7, 7, 0,   0};
    EXPECT_EQ(back.indices, wanted);  // 255 stays 255 although it repeats index 10's colour
    EXPECT_EQ(back.table.size(), 768u);
    EXPECT_EQ(back.rgb[2], 0xAB0707u);

    // A sink that fails ends the file with the reason.
    const auto refuse = [](void*, const uint8_t*, size_t) {
        errno = ENOSPC;
        return false;
    };
    EXPECT_FALSE(hostkit::write_indexed_png(refuse, nullptr, picture, 1, error));
    EXPECT_NE(error.find("no space left on device"), std::string::npos) << error;
    hostkit::PngWriter writer;
    ASSERT_TRUE(writer.begin(hostkit::bytes_sink, &bytes, 2, 2));
    EXPECT_FALSE(writer.finish());  // no rows yet
}

}  // namespace
