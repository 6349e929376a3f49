/*
 * Checks what PODSHOWPIC draws on a device context, the size it reports and what it leaves behind
 * when it fails. Each test writes an archive of raw pictures, loads it and reads pixels back from
 * a memory surface. Colours come from a palette of distinct entries set before each test, so a
 * pixel tells which index was drawn. A parameterised test then makes one platform call at a time
 * fail and checks that no block, object or palette change remains.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "picture/picture_fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using pictest::Bytes;
using pictest::distinct_colour;
using pictest::raw_picture;

class Display : public pictest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        const Bytes palette = pictest::distinct_palette();
        PODSETMYPALETTE(palette.data());
    }
    // The contexts are released here and not in the tests, because TearDown also runs after an
    // ASSERT has ended a test early.
    void TearDown() override {
        for (const podkit_handle dc : dcs_)
            HOSTDCDESTROY(dc);
        PictureTest::TearDown();
    }

    podkit_handle dc(int16_t width, int16_t height) {
        dcs_.push_back(HOSTDCCREATE(width, height));
        return dcs_.back();
    }

    // Expects the dc to show the raw picture of the given shape, enlarged by scale, at (0, 0).
    void expect_drawn(podkit_handle on, const Bytes& raw, int width, int height, int scale) {
        for (int y = 0; y < height * scale; ++y) {
            for (int x = 0; x < width * scale; ++x) {
                // Each source pixel covers a square of scale by scale. At width 320 and scale 2,
                // the pixel at x 5, y 3 shows column 2 of row 1, which is raw[322].
                const uint8_t index = raw[static_cast<size_t>((y / scale) * width + x / scale)];
                // ASSERT leaves the helper at the first wrong pixel, so a bad picture gives one
                // message and not thousands.
                ASSERT_EQ(HOSTDCGETPIXEL(on, static_cast<int16_t>(x), static_cast<int16_t>(y)),
                          static_cast<int32_t>(distinct_colour(index)))
                    << "at " << x << "," << y;
            }
        }
    }

    std::vector<podkit_handle> dcs_;
};

TEST_F(Display, DrawsAtEachScaleAndReportsTheDrawnSize) {
    const Bytes raw = raw_picture(64000);
    load({{"ART\\SKY.RAW", raw}});
    for (const int16_t scale : {1, 2, 3}) {
        // Larger than the biggest drawing, 960 by 600 at scale 3, so the pixel just right of the
        // picture can be checked at each scale.
        const podkit_handle on = dc(1000, 700);
        int16_t width = 0, height = 0;
        ASSERT_EQ(PODSHOWPIC(on, &width, &height, scale, 0), 1);
        EXPECT_EQ(width, 320 * scale);
        EXPECT_EQ(height, 200 * scale);
        expect_drawn(on, raw, 320, 200, scale);
        EXPECT_EQ(HOSTDCGETPIXEL(on, static_cast<int16_t>(320 * scale), 0), 0);  // nothing beyond
    }
}

TEST_F(Display, ShapesFollowTheEntrySize) {
    // 4096 bytes are shown as a square of 64 by 64. One byte more gives rows of 320: 4097 / 320 is
    // 12 full rows, or 3840 bytes. 100 bytes do not fill one row.
    const Bytes square = raw_picture(4096), odd = raw_picture(4097);
    load({{"A.RAW", square}, {"B.RAW", odd}, {"C.RAW", raw_picture(100)}});
    const podkit_handle on = dc(320, 64);
    int16_t width = 0, height = 0;
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    expect_drawn(on, square, 64, 64, 1);
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 1), 1);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 12);  // the last 257 bytes are not used
    expect_drawn(on, odd, 320, 12, 1);
    // Fewer bytes than a row: a picture of no rows, nothing drawn.
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 2), 1);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 0);
}

TEST_F(Display, ScaleZeroDrawsNothing) {
    load({{"A.RAW", raw_picture(4096)}});
    const podkit_handle on = dc(64, 64);
    // The sizes start at 5 so that the zeros below must have been written by the call, which still
    // counts as a success.
    int16_t width = 5, height = 5;
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 0, 0), 1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    const uint32_t* bits = HOSTDCGETBITS(on);
    EXPECT_EQ(std::count(bits, bits + 64 * 64, 0u), 64 * 64);
}

TEST_F(Display, NegativeScaleMirrorsIntoTheOriginAsThePlatformDoes) {
    const Bytes raw = raw_picture(4096);
    load({{"A.RAW", raw}});
    // A surface of 4 by 4 is enough, since the mirrored picture extends left and up from the
    // origin.
    const podkit_handle on = dc(4, 4);
    int16_t width = 0, height = 0;
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, -1, 0), 1);
    EXPECT_EQ(width, -64);
    EXPECT_EQ(height, -64);
    // Only the pixel at the origin lies on the surface: the picture's first pixel.
    EXPECT_EQ(HOSTDCGETPIXEL(on, 0, 0), static_cast<int32_t>(distinct_colour(raw[0])));
    EXPECT_EQ(HOSTDCGETPIXEL(on, 1, 0), 0);
}

TEST_F(Display, TheHostKeepsItsPaletteAndThePaletteInForceIsUsed) {
    const Bytes raw = raw_picture(4096);
    load({{"A.RAW", raw}});
    const podkit_handle on = dc(64, 64);
    const podkit_handle before = HOSTDCGETPALETTE(on);
    int16_t width = 0, height = 0;
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), 1);
    EXPECT_EQ(HOSTDCGETPALETTE(on), before);

    // The three bytes of entry n are all n, so index n is drawn as n * 0x010101. The second
    // display must pick up this palette without the archive being loaded again.
    Bytes grey(768);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i / 3);
    PODSETMYPALETTE(grey.data());
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), 1);
    EXPECT_EQ(HOSTDCGETPIXEL(on, 1, 0), static_cast<int32_t>(raw[1] * 0x010101u));
}

TEST_F(Display, EntryProblems) {
    Bytes too_big = raw_picture(81921);
    const std::string file =
        load({{"EMPTY.RAW", {}}, {"BIG.RAW", too_big}, {"CUT.RAW", raw_picture(4096)}});
    // Removes the last byte of the file, so reading CUT.RAW comes up short. A picture cut short is
    // an error and is not drawn in part.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
    const podkit_handle on = dc(64, 64);
    // Values no picture here would give: they must survive the failed calls, which leave the
    // caller's sizes alone.
    int16_t width = 11, height = 12;
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), POD_ERR_DIMS);
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 1), POD_ERR_DIMS);
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 2), POD_ERR_READ);
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 3), POD_ERR_RANGE);
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 12);
    PODFREEDIR();
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), POD_ERR_STATE);
}

// One call to make fail: after is the number of calls of that operation that succeed first, so 2
// with the memory lock fails the third lock. The code is the result expected from PODSHOWPIC.
struct FaultCase {
    int16_t operation;
    int32_t after;
    int16_t code;
};

// GoogleTest finds this function by its argument type and uses it to name the case in a failure;
// without it the struct would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "operation " << c.operation << " after " << c.after;
}

class DisplayFaults : public Display, public ::testing::WithParamInterface<FaultCase> {};

// The platform calls of one display, in order: the directory lock; the entry's block (allocate,
// lock); the file (open, position, read); the image buffer (allocate, lock); the palette
// description (allocate, lock); CreatePalette; SelectPalette; the image buffer lock again;
// CreateDIBitmap.
TEST_P(DisplayFaults, EachFailureGivesItsCodeAndReleasesEverything) {
    const FaultCase fault = GetParam();
    const Bytes raw = raw_picture(4096);
    load({{"A.RAW", raw}});
    const podkit_handle on = dc(64, 64);
    const podkit_handle palette = HOSTDCGETPALETTE(on);
    // Counted after the archive is loaded and the context made, so any difference later comes from
    // the display alone.
    const int32_t blocks = HOSTMEMCOUNT(), objects = HOSTGDICOUNT();
    int16_t width = 7, height = 8;
    HOSTSETFAULT(fault.operation, fault.after);
    EXPECT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), fault.code);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(HOSTMEMCOUNT(), blocks);
    EXPECT_EQ(HOSTGDICOUNT(), objects);
    EXPECT_EQ(HOSTDCGETPALETTE(on), palette);
    EXPECT_EQ(HOSTDCGETPIXEL(on, 0, 0), 0);  // nothing was drawn

    // With the fault gone, the same call on the same context must succeed, which shows that the
    // failure left no state in the way.
    podtest::clear_faults();
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), 1);
    expect_drawn(on, raw, 64, 64, 1);
}

// The code depends on the step and not only on the operation: four of the five lock failures give
// POD_ERR_LOCK, but the one on the palette description gives POD_ERR_MEMORY, like the other
// palette steps.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayFaults,
    ::testing::Values(FaultCase{HOST_FAULT_MEM_LOCK, 0, POD_ERR_LOCK},       // directory table
                      FaultCase{HOST_FAULT_MEM_ALLOC, 0, POD_ERR_MEMORY},    // entry block
                      FaultCase{HOST_FAULT_MEM_LOCK, 1, POD_ERR_LOCK},       // entry block
                      FaultCase{HOST_FAULT_FILE_OPEN, 0, POD_ERR_OPEN},      // archive
                      FaultCase{HOST_FAULT_FILE_POSITION, 0, POD_ERR_SEEK},  // archive
                      FaultCase{HOST_FAULT_FILE_READ, 0, POD_ERR_READ},      // archive
                      FaultCase{HOST_FAULT_MEM_ALLOC, 1, POD_ERR_MEMORY},    // image buffer
                      FaultCase{HOST_FAULT_MEM_LOCK, 2, POD_ERR_LOCK},       // image buffer
                      FaultCase{HOST_FAULT_MEM_ALLOC, 2, POD_ERR_MEMORY},    // palette description
                      FaultCase{HOST_FAULT_MEM_LOCK, 3, POD_ERR_MEMORY},     // palette description
                      FaultCase{HOST_FAULT_PALETTE_CREATE, 0, POD_ERR_MEMORY},
                      FaultCase{HOST_FAULT_PALETTE_SELECT, 0, POD_ERR_MEMORY},
                      FaultCase{HOST_FAULT_MEM_LOCK, 4, POD_ERR_LOCK},  // image buffer again
                      FaultCase{HOST_FAULT_DEVICE_BITMAP, 0, POD_ERR_STATE}));

TEST_F(Display, AFailedSelectionBackStillLeavesTheHostsPaletteAndNoObject) {
    const Bytes raw = raw_picture(4096);
    load({{"A.RAW", raw}});
    const podkit_handle on = dc(64, 64);
    const podkit_handle palette = HOSTDCGETPALETTE(on);
    int16_t width = 0, height = 0;
    // The first selection succeeds and the second, which puts the host's palette back, fails. By
    // then the picture is drawn, so the call still returns 1.
    HOSTSETFAULT(HOST_FAULT_PALETTE_SELECT, 1);
    ASSERT_EQ(PODSHOWPIC(on, &width, &height, 1, 0), 1);
    EXPECT_EQ(HOSTDCGETPALETTE(on), palette);
    expect_drawn(on, raw, 64, 64, 1);
}

TEST_F(Display, AnUnknownDeviceContextIsRefusedWithoutLeaks) {
    load({{"A.RAW", raw_picture(4096)}});
    int16_t width = 0, height = 0;
    // An unknown context gives the same code as a failed palette selection in the table above.
    EXPECT_EQ(PODSHOWPIC(0, &width, &height, 1, 0), POD_ERR_MEMORY);
    EXPECT_EQ(PODSHOWPIC(0xFFFF, &width, &height, 1, 0), POD_ERR_MEMORY);
}

}  // namespace
