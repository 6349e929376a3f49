/*
 * Covers the mapping from a byte count to a picture shape (PICGETDIMS) and the life of the one
 * image buffer described by the global g_image. The buffer goes through PICCREATE, PICLOCK,
 * PICUNLOCK and PICFREE in that order, and calls out of order are refused. Since PICCREATE refuses
 * while a buffer exists, a test that creates one has to free it before creating the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/bytes.h"
#include "picture/image.h"
#include "picture/picture_fixture.h"
#include "podkit/host.h"

namespace {

using picture::g_image;

// The size is the input; width and height are the expected answer.
struct DimsCase {
    int32_t size;
    int16_t width, height;
};

void PrintTo(const DimsCase& c, std::ostream* os) {
    *os << "size " << c.size;
}

class PictureDims : public ::testing::TestWithParam<DimsCase> {};

TEST_P(PictureDims, GivesTheShapeOfASize) {
    const DimsCase expected = GetParam();
    // No expected dimension is negative, so an output that was never written fails the comparison.
    int16_t width = -1, height = -1;
    ASSERT_EQ(PICGETDIMS(&width, &height, expected.size), 0);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
}

// 4096, 4160, 27648 and 65536 have shapes of their own; the other sizes are 320 wide with size /
// 320 rows, rounded down. So 4097 gives 12 rows and 27647 gives 86, the remainder being dropped,
// and anything below 320 gives no rows.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureDims,
                         ::testing::Values(DimsCase{4096, 64, 64}, DimsCase{4160, 64, 65},
                                           DimsCase{8000, 320, 25}, DimsCase{20480, 320, 64},
                                           DimsCase{27648, 256, 108}, DimsCase{64000, 320, 200},
                                           DimsCase{65536, 256, 256}, DimsCase{4097, 320, 12},
                                           DimsCase{64001, 320, 200}, DimsCase{81920, 320, 256},
                                           DimsCase{320, 320, 1}, DimsCase{1, 320, 0},
                                           DimsCase{319, 320, 0}, DimsCase{27647, 320, 86}));

TEST(PictureDimsRefused, OutsideOneTo81920LeavesTheOutputs) {
    // The upper limit is 320 x 256 = 81920, so 81921 is the first size too large.
    for (const int32_t size : {81921, 0, -1, INT32_MIN}) {
        int16_t width = 7, height = 9;
        EXPECT_EQ(PICGETDIMS(&width, &height, size), POD_ERR_DIMS) << size;
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 9);
    }
}

class ImageBuffer : public pictest::PictureTest {};

TEST_F(ImageBuffer, CreateWritesTheHeaderBlockByteForByte) {
    ASSERT_EQ(PICCREATE(320, 200), 1);
    // Numbers are little-endian: 36 FE 00 00 is 0xFE36 = 65078 = 1078 + 64000, and 36 04 is 1078,
    // where the pixels start. The colour table from byte 54 on is left out because PICCREATE does
    // not set it.
    const uint8_t expected[54] = {
        'B', 'M', 0x36, 0xFE, 0x00, 0x00, 0, 0, 0,    0,    0x36, 0x04, 0, 0,  // file header
        40,  0,   0,    0,    0x40, 0x01, 0, 0, 200,  0,    0,    0,  // size, width, height
        1,   0,   8,    0,    0,    0,    0, 0, 0x00, 0xFA, 0,    0,  // planes .. size image
        0,   0,   0,    0,    0,    0,    0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(g_image.header, expected, sizeof expected), 0);
    EXPECT_EQ(g_image.stride, 320);
    EXPECT_EQ(HOSTMEMCOUNT(), blocks_before_ + 1);
    EXPECT_EQ(PICFREE(), 1);
}

TEST_F(ImageBuffer, StrideRoundsTheWidthUpToFour) {
    for (const auto& [width, stride] :
         {std::pair<int16_t, int32_t>{61, 64}, {320, 320}, {321, 324}, {1, 4}, {512, 512}}) {
        ASSERT_EQ(PICCREATE(width, 3), 1);
        EXPECT_EQ(g_image.stride, stride);
        // Both size fields count padded rows: width 61 gives 1078 + 3 * 64 = 1270 and 192.
        EXPECT_EQ(frame::get_le32(g_image.header + picture::kFileSize), 1078 + 3 * stride);
        EXPECT_EQ(frame::get_le32(g_image.header + picture::kInfoSizeImage), 3 * stride);
        uint8_t* pixels = PICLOCK();
        ASSERT_NE(pixels, nullptr);
        std::memset(pixels, 0xAB, static_cast<size_t>(3 * stride));  // the whole block is there
        PICUNLOCK();
        PICFREE();
    }
}

TEST_F(ImageBuffer, StatesRefuseWhatDoesNotFit) {
    EXPECT_EQ(PICLOCK(), nullptr);
    EXPECT_EQ(PICUNLOCK(), POD_ERR_STATE);
    EXPECT_EQ(PICFREE(), POD_ERR_STATE);

    ASSERT_EQ(PICCREATE(64, 64), 1);
    uint8_t header[1078];
    // The copy shows that a refused PICCREATE changes no header byte; otherwise the header would
    // stop matching the live buffer.
    std::memcpy(header, g_image.header, sizeof header);
    EXPECT_EQ(PICCREATE(320, 200), POD_ERR_STATE);
    EXPECT_EQ(g_image.width, 64);
    EXPECT_EQ(g_image.height, 64);
    EXPECT_EQ(std::memcmp(header, g_image.header, sizeof header), 0);

    EXPECT_EQ(PICUNLOCK(), POD_ERR_STATE);
    ASSERT_NE(PICLOCK(), nullptr);
    // Locks do not nest: the second is refused, and a single unlock releases the first.
    EXPECT_EQ(PICLOCK(), nullptr);
    EXPECT_EQ(PICUNLOCK(), 1);
    EXPECT_EQ(PICUNLOCK(), POD_ERR_STATE);
    EXPECT_EQ(PICFREE(), 1);
    EXPECT_EQ(PICFREE(), POD_ERR_STATE);
}

TEST_F(ImageBuffer, ColourTableOutlivesTheBuffer) {
    // The table belongs to the header block, not to a buffer, so it can be filled while none
    // exists. The pattern wraps at 256, for example 86 * 3 = 258 is stored as 2.
    for (int i = 0; i < 1024; ++i)
        g_image.header[picture::kColourTable + i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(PICCREATE(64, 65), 1);
    PICFREE();
    ASSERT_EQ(PICCREATE(256, 108), 1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(g_image.header[picture::kColourTable + i], static_cast<uint8_t>(i * 3)) << i;
    PICFREE();
}

TEST_F(ImageBuffer, PlatformFailuresLeaveNothingBehind) {
    HOSTSETFAULT(HOST_FAULT_MEM_ALLOC, 0);
    EXPECT_EQ(PICCREATE(64, 64), POD_ERR_MEMORY);
    // State 0 means no buffer, which is why the next PICCREATE can succeed.
    EXPECT_EQ(g_image.state, 0);

    ASSERT_EQ(PICCREATE(64, 64), 1);
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0);
    EXPECT_EQ(PICLOCK(), nullptr);
    EXPECT_EQ(PICUNLOCK(), POD_ERR_STATE);  // the failed lock left it unlocked
    EXPECT_NE(PICLOCK(), nullptr);
    PICUNLOCK();
    PICFREE();
}

TEST_F(ImageBuffer, HeightZeroGivesAnEmptyLockableBuffer) {
    ASSERT_EQ(PICCREATE(320, 0), 1);
    EXPECT_EQ(frame::get_le32(g_image.header + picture::kFileSize), 1078);
    EXPECT_NE(PICLOCK(), nullptr);
    PICUNLOCK();
    PICFREE();
    // Negative dimensions get the memory code, not POD_ERR_DIMS.
    EXPECT_EQ(PICCREATE(-4, 10), POD_ERR_MEMORY);
    EXPECT_EQ(PICCREATE(10, -4), POD_ERR_MEMORY);
}

}  // namespace
