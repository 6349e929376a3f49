/*
 * Builds the archives, palettes and pictures the tests share, and brackets each test with a count
 * of drawing objects. SetUp records the count and TearDown compares it, then releases a leftover
 * image so the next test starts without one.
 */
#include "picture/picture_fixture.h"

#include "picture/image.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace pictest {

uint32_t distinct_colour(int index) {
    const auto i = static_cast<uint32_t>(index);
    // Red is the index itself, which keeps 0 to 255 apart: index 1 gives 0x01FE0A.
    return i << 16 | (255 - i) << 8 | ((i * 7 + 3) & 0xFF);
}

Bytes distinct_palette() {
    Bytes palette(POD_PALETTE_SIZE);
    for (int i = 0; i < 256; ++i) {
        const uint32_t colour = distinct_colour(i);
        palette[3 * i] = static_cast<uint8_t>(colour >> 16);
        palette[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
        palette[3 * i + 2] = static_cast<uint8_t>(colour);
    }
    return palette;
}

Bytes raw_picture(size_t size) {
    Bytes bytes(size);
    // The i / 320 term shifts each row of a 320-wide picture by one: byte 320 is 193, not 192.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 320) % 256);
    return bytes;
}

void PictureTest::SetUp() {
    PodTest::SetUp();
    gdi_before_ = HOSTGDICOUNT();
}

void PictureTest::TearDown() {
    EXPECT_EQ(HOSTGDICOUNT(), gdi_before_) << "a drawing object leaked";
    EXPECT_EQ(picture::g_image.state, 0) << "the image buffer was left present";
    if (picture::g_image.state != 0) {
        PICUNLOCK();
        PICFREE();
    }
    PodTest::TearDown();
}

std::string PictureTest::load(const std::vector<podtool::PackEntry>& entries) {
    std::string error;
    const std::string file = path("a.pod");
    podtest::write_all(file, podtool::build_archive("pictures", entries, error));
    EXPECT_EQ(PODINITDIR(file.c_str()), static_cast<int16_t>(entries.size())) << error;
    return file;
}

}  // namespace pictest
