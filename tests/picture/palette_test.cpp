/*
 * Checks how the global palette is filled, turned into a colour table and searched. Tests load an
 * archive entry or copy 768 bytes from memory, then compare a snapshot of the array. The
 * conversion and the searches read that same array, so its contents must be in place first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "picture/image.h"
#include "picture/palette.h"
#include "picture/picture_fixture.h"
#include "podkit/host.h"

namespace {

using pictest::Bytes;
using picture::g_palette;

class Palette : public pictest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // The array is global and outlives each test; the all-black search below relies on these
        // zeros.
        std::memset(g_palette, 0, sizeof g_palette);
    }

    Bytes palette() const { return Bytes(g_palette, g_palette + sizeof g_palette); }
};

TEST_F(Palette, SetPaletteReadsTheFirst768BytesOfAnEntry) {
    Bytes longer = podtest::pattern(800, 5);
    // The sizes sit around the limit: exact, 32 bytes over, and one byte short, which is refused.
    load({{"A.PAL", podtest::pattern(768, 1)}, {"B.PAL", longer}, {"C.PAL", Bytes(767, 9)}});
    EXPECT_EQ(PODSETPALETTE(0), 768);
    EXPECT_EQ(palette(), podtest::pattern(768, 1));
    EXPECT_EQ(PODSETPALETTE(1), 768);
    longer.resize(768);
    EXPECT_EQ(palette(), longer);
    EXPECT_EQ(PODSETPALETTE(2), POD_ERR_INVALID);
    EXPECT_EQ(palette(), longer);
}

TEST_F(Palette, SetPaletteFailuresLeaveThePalette) {
    // Differs from the zeros of SetUp, so a failing call that cleared the palette would show.
    const Bytes before = pictest::distinct_palette();
    PODSETMYPALETTE(before.data());
    EXPECT_EQ(PODSETPALETTE(0), POD_ERR_STATE);
    const std::string file = load({{"A.PAL", podtest::pattern(768, 1)}});
    EXPECT_EQ(PODSETPALETTE(1), POD_ERR_RANGE);
    EXPECT_EQ(PODSETPALETTE(-1), POD_ERR_RANGE);
    // A count of 0 fails the very next call of that operation.
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0);
    EXPECT_EQ(PODSETPALETTE(0), POD_ERR_LOCK);
    HOSTSETFAULT(HOST_FAULT_FILE_OPEN, 0);
    EXPECT_EQ(PODSETPALETTE(0), POD_ERR_OPEN);
    HOSTSETFAULT(HOST_FAULT_FILE_POSITION, 0);
    EXPECT_EQ(PODSETPALETTE(0), POD_ERR_SEEK);
    EXPECT_EQ(palette(), before);
    // An offset beyond what a ranged read accepts.
    EXPECT_EQ(PALLOADENTRY(POD_MAX_OFFSET + 1, 768, file.c_str()), POD_ERR_RANGE);
    EXPECT_EQ(palette(), before);
}

TEST_F(Palette, EntryRunningPastTheFileEndGivesZeroAndKeepsTheRest) {
    const Bytes before = pictest::distinct_palette();
    PODSETMYPALETTE(before.data());
    const std::string file = load({{"A.PAL", podtest::pattern(768, 1)}});
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 100);
    EXPECT_EQ(PODSETPALETTE(0), 0);
    Bytes expected = podtest::pattern(668, 1);
    // The read goes straight into the palette: 768 - 100 = 668 bytes are new and the last 100
    // stay, although the result is 0.
    expected.insert(expected.end(), before.end() - 100, before.end());
    EXPECT_EQ(palette(), expected);

    // A size that reads as negative is a large unsigned one, so the entry is read.
    int32_t offset = 0, size = 0;
    PODGETDIRENTRY(&offset, &size, 0);
    // Starting 100 bytes earlier makes up for the 100 cut off, so a full 768 bytes lie before the
    // file end.
    EXPECT_EQ(PALLOADENTRY(offset - 100, -1, file.c_str()), 768);
}

TEST_F(Palette, MyPaletteAndTheColourTable) {
    Bytes mine = pictest::distinct_palette();
    mine[0] = 10;
    mine[1] = 20;
    mine[2] = 30;
    mine[3] = 63;
    EXPECT_EQ(PODSETMYPALETTE(mine.data()), 1);
    EXPECT_EQ(palette(), mine);
    PALTOCOLORTABLE();
    const uint8_t* table = picture::colour_entry(0);
    // Entries are blue, green, red, zero, with values unscaled: 10, 20, 30 becomes 30, 20, 10, 0.
    EXPECT_EQ(Bytes(table, table + 8), (Bytes{30, 20, 10, 0, mine[5], mine[4], 63, 0}));
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = picture::colour_entry(i);
        ASSERT_EQ(entry[2], mine[3 * i]);
        ASSERT_EQ(entry[1], mine[3 * i + 1]);
        ASSERT_EQ(entry[0], mine[3 * i + 2]);
        ASSERT_EQ(entry[3], 0);
    }
}

TEST_F(Palette, NearestIndexVisitsFromTheStart) {
    // All black: every colour is found at the start index.
    for (const int start : {0, 1, 128, 255})
        EXPECT_EQ(PALNEARESTINDEX(static_cast<int16_t>(start), 200, 10, 99), start);

    // A colour at 10 and 200, grey everywhere else.
    Bytes colours(768, 128);
    for (const int at : {10, 200}) {
        colours[3 * at] = 1;
        colours[3 * at + 1] = 2;
        colours[3 * at + 2] = 3;
    }
    // Two colours at the same distance (3) from (50, 50, 50), at 5 and 7.
    colours[15] = 53, colours[16] = 50, colours[17] = 50;
    colours[21] = 50, colours[22] = 47, colours[23] = 50;
    PODSETMYPALETTE(colours.data());
    EXPECT_EQ(PALNEARESTINDEX(200, 1, 2, 3), 200);
    EXPECT_EQ(PALNEARESTINDEX(11, 1, 2, 3), 200);
    // Past 255 the search wraps to 0, so from 201 it meets 10 before 200.
    EXPECT_EQ(PALNEARESTINDEX(201, 1, 2, 3), 10);
    EXPECT_EQ(PALNEARESTINDEX(10, 1, 2, 3), 10);
    // On a tie the first one visited wins: from 6 that is 7, from 0 it is 5.
    EXPECT_EQ(PALNEARESTINDEX(6, 50, 50, 50), 7);
    EXPECT_EQ(PALNEARESTINDEX(0, 50, 50, 50), 5);
    // Nearest by the sum of absolute differences, not by any one channel.
    EXPECT_EQ(PALNEARESTINDEX(0, 2, 2, 2), 10);
}

}  // namespace
