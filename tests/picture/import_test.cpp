#include "picture/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/bytes.h"
#include "picture/image.h"
#include "picture/palette.h"
#include "picture/picture_fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using pictest::Bytes;
using picture::g_image;
using podtest::read_all;
using podtest::write_all;

// What a test BMP file holds; the defaults make a good 8-bit file.
struct BmpSpec {
    // A negative height is BMP's way of saying that the rows run top first; make_bmp then still
    // writes that many rows.
    int32_t width = 64, height = 64;
    int16_t bits = 8;
    int32_t compression = 0;
    // Only the size field changes; the header written is 40 bytes long whatever this says.
    int32_t info_size = 40;
    // 0 stands for the full 256 colours at 8 bits.
    int32_t clr_used = 0;
    int32_t table_bytes = 1024;  // colour table bytes behind the info header
    int32_t gap = 0;             // bytes between the table and the rows (bfOffBits moves)
    // -1 keeps the whole file, while 0 really gives an empty one.
    int32_t keep = -1;           // cut the file to this many bytes
};

// Table entry i is (blue, green, red) = (i, 255 - i, 3i); pixel (x, row) is (x + 3 * row) % 256,
// rows in file order; row padding bytes are 0xEE.
Bytes make_bmp(const BmpSpec& which) {
    const int32_t rows = which.height < 0 ? -which.height : which.height;
    // Rows are padded to whole groups of 32 bits: 61 pixels of 8 bits give (488 + 31) / 32 = 16
    // groups, 64 bytes. Width 0 gives a stride of 0 and so no row bytes.
    const int32_t stride = ((which.width * which.bits + 31) / 32) * 4;
    const int32_t off_bits = 54 + which.table_bytes + which.gap;
    Bytes bmp(static_cast<size_t>(off_bits), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    frame::put_le32(&bmp[2], off_bits + rows * stride);
    frame::put_le32(&bmp[10], off_bits);
    frame::put_le32(&bmp[14], which.info_size);
    frame::put_le32(&bmp[18], which.width);
    frame::put_le32(&bmp[22], which.height);
    frame::put_le16(&bmp[26], 1);
    frame::put_le16(&bmp[28], which.bits);
    frame::put_le32(&bmp[30], which.compression);
    frame::put_le32(&bmp[34], rows * stride);
    frame::put_le32(&bmp[46], which.clr_used);
    for (int32_t i = 0; i < which.table_bytes / 4; ++i) {
        bmp[54 + 4 * i] = static_cast<uint8_t>(i);
        bmp[55 + 4 * i] = static_cast<uint8_t>(255 - i);
        bmp[56 + 4 * i] = static_cast<uint8_t>(3 * i);
    }
    for (int32_t i = 54 + which.table_bytes; i < off_bits; ++i)
        bmp[static_cast<size_t>(i)] = 0x77;  // a gap that must not be read as pixels
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t x = 0; x < stride; ++x) {
            // At depths other than 8 bits the rows are only filler of the right length, as those
            // files are to be refused before their pixels matter.
            const bool pixel = which.bits == 8 && x < which.width;
            bmp.push_back(pixel ? static_cast<uint8_t>(x + 3 * row) : 0xEE);
        }
    }
    // The cut comes last, so the header still announces the full size and the rows' original
    // place.
    if (which.keep >= 0) bmp.resize(static_cast<size_t>(which.keep));
    return bmp;
}

class Import : public pictest::PictureTest {
protected:
    // Calls with the default name share one path, so a second call in a test replaces the first
    // file.
    std::string bmp(const BmpSpec& which, const std::string& name = "in.bmp") {
        const std::string file = path(name);
        write_all(file, make_bmp(which));
        return file;
    }
};

struct Refused {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    BmpSpec which;
    int16_t code;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// Import is a plain fixture, so the parameter support is added through WithParamInterface.
class ImportRefused : public Import, public ::testing::WithParamInterface<Refused> {};

// Where a file has several faults, the code tells which check runs first: 600 x 400 at 24 bits
// gives POD_ERR_DIMS, so the dimensions are judged before the depth.
TEST_P(ImportRefused, LoadGivesTheFirstFailingCheck) {
    const Refused refused = GetParam();
    EXPECT_EQ(PICLOADBMP(bmp(refused.which).c_str()), refused.code);
    EXPECT_EQ(g_image.state, 0);
}

// i12 is 54 + 64 + 16 * 16 = 374 bytes long, too short for the 1024 table bytes that are read
// whatever the colour count says. i13 keeps 63 whole rows and 10 bytes of the last, so only the
// reading of the rows fails.
INSTANTIATE_TEST_SUITE_P(
    Numbered, ImportRefused,
    ::testing::Values(
        Refused{"i01_empty_file", BmpSpec{.keep = 0}, POD_ERR_BITMAP},
        Refused{"i02_file_header_short", BmpSpec{.keep = 13}, POD_ERR_BITMAP},
        Refused{"i03_info_header_short", BmpSpec{.keep = 53}, POD_ERR_BITMAP},
        Refused{"i04_info_header_of_124_bytes", BmpSpec{.info_size = 124}, POD_ERR_BITMAP},
        Refused{"i05_run_length_encoded", BmpSpec{.width = 100, .height = 100, .compression = 1},
                POD_ERR_BITMAP},
        Refused{"i06_width_0", BmpSpec{.width = 0}, POD_ERR_DIMS},
        Refused{"i07_width_513", BmpSpec{.width = 513}, POD_ERR_DIMS},
        Refused{"i08_height_257", BmpSpec{.height = 257}, POD_ERR_DIMS},
        Refused{"i09_rows_top_first", BmpSpec{.width = 320, .height = -200}, POD_ERR_DIMS},
        Refused{"i10_24_bits_600_by_400", BmpSpec{.width = 600, .height = 400, .bits = 24},
                POD_ERR_DIMS},
        Refused{"i11_24_bits", BmpSpec{.width = 100, .height = 100, .bits = 24, .table_bytes = 0},
                POD_ERR_DEPTH},
        Refused{"i12_16_colour_table_374_bytes",
                BmpSpec{.width = 16, .height = 16, .clr_used = 16, .table_bytes = 64},
                POD_ERR_BITMAP},
        Refused{"i13_rows_cut_short", BmpSpec{.keep = 1078 + 64 * 63 + 10}, POD_ERR_READ},
        Refused{"i14_table_cut_short", BmpSpec{.keep = 1000}, POD_ERR_BITMAP},
        Refused{"i15_width_0_before_4_bits", BmpSpec{.width = 0, .bits = 4}, POD_ERR_DIMS}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(Import, LoadTakesTheRowsAndTheTableAsTheFileHasThem) {
    // Width 61 leaves three padding bytes in each row, so a loader that mistook width for stride
    // would shift the second row.
    ASSERT_EQ(PICLOADBMP(bmp({.width = 61, .height = 3}).c_str()), 1);
    const Bytes file = make_bmp({.width = 61, .height = 3});
    EXPECT_EQ(g_image.width, 61);
    EXPECT_EQ(g_image.stride, 64);
    // The header block is PICCREATE's again; the colour table is the file's.
    EXPECT_EQ(frame::get_le32(g_image.header + picture::kFileSize), 1078 + 3 * 64);
    EXPECT_EQ(Bytes(g_image.header + 54, g_image.header + 1078),
              Bytes(file.begin() + 54, file.begin() + 1078));
    const uint8_t* pixels = PICLOCK();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels, pixels + 192), Bytes(file.begin() + 1078, file.end()));  // padding too
    PICUNLOCK();
    PICFREE();
    EXPECT_EQ(PICLOADBMP(path("missing.bmp").c_str()), POD_ERR_OPEN);
}

TEST_F(Import, LoadReadsRowsWhereTheHeaderPutsThem) {
    ASSERT_EQ(PICLOADBMP(bmp({.gap = 922}).c_str()), 1);  // bfOffBits 2000
    uint8_t* pixels = PICLOCK();
    EXPECT_EQ(pixels[0], 0);
    // Byte 64 is the first pixel of file row 1, 0 + 3 * 1 = 3; the buffer keeps the rows in file
    // order.
    EXPECT_EQ(pixels[64], 3);  // no 0x77 of the gap
    PICUNLOCK();
    PICFREE();

    // 16 colours behind the info header, and what follows read as the rest of the table.
    const Bytes file = make_bmp({.clr_used = 16, .table_bytes = 64});
    write_all(path("short.bmp"), file);
    // The rows start at 54 + 64 = 118, so the table read takes in 960 bytes of them. It succeeds
    // because the file, at 118 + 4096 bytes, reaches past 1078, unlike the 374-byte file that is
    // refused.
    ASSERT_EQ(PICLOADBMP(path("short.bmp").c_str()), 1);
    EXPECT_EQ(Bytes(g_image.header + 54, g_image.header + 1078),
              Bytes(file.begin() + 54, file.begin() + 1078));
    pixels = PICLOCK();
    // The loader has to go back to 118 for the rows, although the table read has already passed
    // that point.
    EXPECT_EQ(Bytes(pixels, pixels + 64), Bytes(file.begin() + 118, file.begin() + 182));
    PICUNLOCK();
    PICFREE();

    ASSERT_EQ(PICLOADBMP(bmp({.width = 512, .height = 256}).c_str()), 1);  // the largest
    PICFREE();
    // The file ends exactly where the rows should begin, so the failure is reported by the read,
    // not by the positioning.
    ASSERT_EQ(PICLOADBMP(bmp({.gap = 1 << 20, .keep = 1078 + (1 << 20)}).c_str()), POD_ERR_READ);
}

TEST_F(Import, LoadPlatformFailures) {
    const std::string file = bmp({});
    const struct {
        int16_t operation;
        int32_t after;
        int16_t code;
    } faults[] = {
        {HOST_FAULT_FILE_OPEN, 0, POD_ERR_OPEN},
        {HOST_FAULT_FILE_READ, 0, POD_ERR_BITMAP},
        {HOST_FAULT_FILE_READ, 1, POD_ERR_BITMAP},
        {HOST_FAULT_FILE_READ, 2, POD_ERR_BITMAP},
        {HOST_FAULT_FILE_READ, 3, POD_ERR_READ},
        {HOST_FAULT_MEM_ALLOC, 0, POD_ERR_MEMORY},
        {HOST_FAULT_MEM_LOCK, 0, POD_ERR_LOCK},
        // The rows follow the table: a failed positioning does not matter.
        {HOST_FAULT_FILE_POSITION, 0, 1},
    };
    for (const auto& fault : faults) {
        HOSTSETFAULT(fault.operation, fault.after);
        EXPECT_EQ(PICLOADBMP(file.c_str()), fault.code) << fault.operation << "/" << fault.after;
        podtest::clear_faults();
        PICFREE();
    }
}

// The positioning at bfOffBits is not asked for its outcome: where it fails (a negative
// bfOffBits, which a signed field can hold, or a failing system), the rows are read from 1078,
// where the colour table ended, gap bytes and all.
TEST_F(Import, LoadReadsRowsFrom1078WherePositioningFails) {
    Bytes negative = make_bmp({});
    frame::put_le32(&negative[10], -1);
    write_all(path("negative.bmp"), negative);
    const struct {
        const char* name;
        std::string file;
        bool fault;
        uint8_t first, second_row;  // pixels 0 and 64 as read
    } cases[] = {
        {"negative bfOffBits", path("negative.bmp"), false, 0, 3},
        {"failed positioning, rows at 1078", bmp({}, "plain.bmp"), true, 0, 3},
        {"failed positioning, a gap in front", bmp({.gap = 100}, "gap.bmp"), true, 0x77, 0x77},
    };
    for (const auto& c : cases) {
        if (c.fault) HOSTSETFAULT(HOST_FAULT_FILE_POSITION, 0);
        ASSERT_EQ(PICLOADBMP(c.file.c_str()), 1) << c.name;
        podtest::clear_faults();
        const uint8_t* pixels = PICLOCK();
        EXPECT_EQ(pixels[0], c.first) << c.name;
        EXPECT_EQ(pixels[64], c.second_row) << c.name;
        PICUNLOCK();
        PICFREE();
    }
}

TEST_F(Import, RemapFitsEachColourToThePalette) {
    const Bytes palette = pictest::distinct_palette();
    PODSETMYPALETTE(palette.data());
    EXPECT_EQ(PICREMAP(), POD_ERR_STATE);
    // One row of 256 pixels in which pixel x is x uses each index once, so the remapped row shows
    // the whole mapping.
    ASSERT_EQ(PICLOADBMP(bmp({.width = 256, .height = 1}).c_str()), 1);
    // Table colour i = (red 3i, green 255 - i, blue i); the palette's colour j is
    // (j, 255 - j, 7j + 3): the nearest by the sum of absolute differences, searched from i.
    uint8_t expected[256];
    // Works out the mapping independently. Entry 1 is (3, 254, 1): palette colour 1, (1, 254, 10),
    // is 11 away, but colour 0, (0, 255, 3), only 6, so the answer is 0, reached at the last step
    // after wrapping past 255.
    for (int i = 0; i < 256; ++i) {
        const int red = (3 * i) & 0xFF, green = 255 - i, blue = i;
        // The largest possible distance is 3 * 255 = 765, so the first candidate is always taken.
        int best = 0, best_distance = 1 << 14;
        for (int step = 0; step < 256; ++step) {
            const int j = (i + step) & 0xFF;
            const int distance = std::abs(palette[3 * j] - red) +
                                 std::abs(palette[3 * j + 1] - green) +
                                 std::abs(palette[3 * j + 2] - blue);
            // The strict comparison keeps the first of equally near colours, so a tie goes to the
            // one met soonest when counting up from i.
            if (distance < best_distance) best = j, best_distance = distance;
        }
        expected[i] = static_cast<uint8_t>(best);
    }
    ASSERT_EQ(PICREMAP(), 1);
    const uint8_t* pixels = PICLOCK();
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(pixels[x], expected[x]) << x;
    // PICREMAP takes the lock itself, so the test's own lock must be released before the next
    // call.
    PICUNLOCK();
    // Table entries run blue, green, red, so byte 2 is compared with the first byte of the palette
    // triple.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(picture::colour_entry(i)[2], palette[3 * i]);  // the palette's colours now
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0);
    EXPECT_EQ(PICREMAP(), POD_ERR_LOCK);
    PICFREE();
}

TEST_F(Import, StoreWritesTopRowFirstAndNeverUnmappedIndices) {
    const Bytes palette = pictest::distinct_palette();
    PODSETMYPALETTE(palette.data());
    const std::string target = path("target.raw");
    // The filler shows whether a failed store touched the target.
    write_all(target, Bytes(4096, 0xCD));
    // A 64 x 64 file whose table is the palette itself: indices stay as they are.
    Bytes file = make_bmp({});
    // With equal colours the distance at i is 0, and the search starts at i, so even a duplicate
    // colour could not move an index.
    for (int i = 0; i < 256; ++i) {
        file[54 + 4 * i] = palette[3 * i + 2];
        file[55 + 4 * i] = palette[3 * i + 1];
        file[56 + 4 * i] = palette[3 * i];
    }
    write_all(path("in.bmp"), file);

    // The remap cannot lock the image buffer (the raw block's lock comes first): the store ends
    // there and writes nothing.
    ASSERT_EQ(PICLOADBMP(path("in.bmp").c_str()), 1);
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 1);
    EXPECT_EQ(PICSTORERAW(0, 4096, target.c_str()), POD_ERR_LOCK);
    EXPECT_EQ(read_all(target), Bytes(4096, 0xCD));
    EXPECT_EQ(g_image.state, 0);

    const struct {
        int16_t operation;
        int32_t after;
        int16_t code;
    } faults[] = {{HOST_FAULT_MEM_ALLOC, 0, POD_ERR_MEMORY},
                  {HOST_FAULT_MEM_LOCK, 0, POD_ERR_LOCK},
                  {HOST_FAULT_MEM_LOCK, 2, POD_ERR_LOCK},
                  {HOST_FAULT_FILE_OPEN, 0, POD_ERR_SEEK},
                  {HOST_FAULT_FILE_WRITE, 0, POD_ERR_SEEK}};
    // A failed store gives up the buffer, so each round needs a fresh load. Lock 0 is the raw
    // block's and lock 1 the remap's, tested above; lock 2 comes after the remap. A target that
    // cannot be opened is reported as POD_ERR_SEEK, like a failed write.
    for (const auto& fault : faults) {
        ASSERT_EQ(PICLOADBMP(path("in.bmp").c_str()), 1);
        HOSTSETFAULT(fault.operation, fault.after);
        EXPECT_EQ(PICSTORERAW(0, 4096, target.c_str()), fault.code)
            << fault.operation << "/" << fault.after;
        podtest::clear_faults();
        EXPECT_EQ(g_image.state, 0);
    }
    EXPECT_EQ(read_all(target), Bytes(4096, 0xCD));

    ASSERT_EQ(PICLOADBMP(path("in.bmp").c_str()), 1);
    // The image must have the shape that belongs to the size: 64 x 64 does not fit 4097 bytes.
    EXPECT_EQ(PICSTORERAW(0, 4097, target.c_str()), POD_ERR_DIMS);  // 320 x 12
    EXPECT_EQ(g_image.state, 0);
    // The refusal above has already dropped the image, so the right size no longer helps.
    EXPECT_EQ(PICSTORERAW(0, 4096, target.c_str()), POD_ERR_STATE);

    ASSERT_EQ(PICLOADBMP(path("in.bmp").c_str()), 1);
    ASSERT_EQ(PICSTORERAW(0, 4096, target.c_str()), 1);
    const Bytes stored = read_all(target);
    // The rows are turned over: the first stored byte comes from file row 63 and is 3 * 63 = 189.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // File row 63 - y is picture row y.
            ASSERT_EQ(stored[static_cast<size_t>(64 * y + x)], (x + 3 * (63 - y)) & 0xFF);
        }
    }
}

TEST_F(Import, StoreFillsBytesWithoutPictureWithZeros) {
    const std::string target = path("target.raw");
    write_all(target, Bytes(64001, 0xCD));
    ASSERT_EQ(PICLOADBMP(bmp({.width = 320, .height = 200}).c_str()), 1);
    // 320 x 200 covers 64000 bytes, which leaves one byte without a pixel. It held 0xCD before, so
    // a zero there must come from the store.
    ASSERT_EQ(PICSTORERAW(0, 64001, target.c_str()), 1);
    EXPECT_EQ(read_all(target).back(), 0);
}

}  // namespace
