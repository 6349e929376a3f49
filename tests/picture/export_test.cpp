/*
 * Saves raw pictures with PODSAVEPIC and compares the files with BMPs that expected_bmp builds on
 * its own from the same raw bytes and palette. The fixture sets that palette before each test, and
 * load() supplies the entries the tests then address by index. Failures come from bad paths and
 * indices and from HOSTSETFAULT, whose second argument is how many calls still succeed before one
 * fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/bytes.h"
#include "picture/picture_fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using pictest::Bytes;
using pictest::raw_picture;
using podtest::read_all;

class Export : public pictest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        palette_ = pictest::distinct_palette();
        PODSETMYPALETTE(palette_.data());
    }
    Bytes palette_;
};

// The file PODSAVEPIC must write for a raw picture of the given shape.
Bytes expected_bmp(const Bytes& raw, int32_t width, int32_t height, const Bytes& palette) {
    // Pixels start at 14 + 40 + 1024 = 1078. The sizes below are width times height without row
    // padding, so this helper suits only widths that are multiples of four, such as 64 and 320.
    Bytes bmp(1078, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    frame::put_le32(&bmp[2], 1078 + width * height);
    frame::put_le32(&bmp[10], 1078);
    frame::put_le32(&bmp[14], 40);
    frame::put_le32(&bmp[18], width);
    frame::put_le32(&bmp[22], height);
    frame::put_le16(&bmp[26], 1);
    frame::put_le16(&bmp[28], 8);
    frame::put_le32(&bmp[34], width * height);
    // Palette triples run red, green, blue; table entries run blue, green, red, with the fourth
    // byte left zero.
    for (int i = 0; i < 256; ++i) {
        bmp[54 + 4 * i] = palette[3 * i + 2];
        bmp[55 + 4 * i] = palette[3 * i + 1];
        bmp[56 + 4 * i] = palette[3 * i];
    }
    // Raw data has its top row first. With height 0 the loop never runs, so raw may be empty.
    for (int32_t row = height - 1; row >= 0; --row) {
        const auto at = raw.begin() + row * width;
        bmp.insert(bmp.end(), at, at + width);
    }
    return bmp;
}

TEST_F(Export, WritesTheWholeFileBottomRowFirst) {
    const Bytes small = raw_picture(4096), large = raw_picture(64000), tall = raw_picture(4160);
    load({{"A.RAW", small}, {"B.RAW", large}, {"C.RAW", tall}});
    const std::string out = path("out.bmp");
    ASSERT_EQ(PODSAVEPIC(out.c_str(), 0), 1);
    const Bytes written = read_all(out);
    EXPECT_EQ(written.size(), 5174u);
    EXPECT_EQ(written, expected_bmp(small, 64, 64, palette_));

    // An existing, longer file is replaced, not overwritten in part.
    ASSERT_EQ(PODSAVEPIC(out.c_str(), 1), 1);
    EXPECT_EQ(read_all(out).size(), 65078u);
    EXPECT_EQ(read_all(out), expected_bmp(large, 320, 200, palette_));
    // Here the file shrinks from 65078 to 1078 + 4160 = 5238 bytes; a tail left from the larger
    // picture would fail the comparison.
    ASSERT_EQ(PODSAVEPIC(out.c_str(), 2), 1);
    EXPECT_EQ(read_all(out), expected_bmp(tall, 64, 65, palette_));
}

TEST_F(Export, APictureWithoutRowsIsTheHeadAlone) {
    load({{"A.RAW", raw_picture(200)}});
    const std::string out = path("out.bmp");
    ASSERT_EQ(PODSAVEPIC(out.c_str(), 0), 1);
    EXPECT_EQ(read_all(out), expected_bmp({}, 320, 0, palette_));
}

TEST_F(Export, FailuresAndTheNextExportWorks) {
    load({{"A.RAW", raw_picture(4096)}, {"B.RAW", Bytes(5, 1)}});
    const std::string out = path("out.bmp");
    EXPECT_EQ(PODSAVEPIC(path("no/such/folder/x.bmp").c_str(), 0), POD_ERR_OPEN);
    EXPECT_EQ(PODSAVEPIC(out.c_str(), 2), POD_ERR_RANGE);
    EXPECT_EQ(PODSAVEPIC(out.c_str(), 1), 1);  // 320 x 0
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 2);      // the image buffer's lock for the write
    EXPECT_EQ(PODSAVEPIC(out.c_str(), 0), POD_ERR_LOCK);
    HOSTSETFAULT(HOST_FAULT_MEM_ALLOC, 1);
    EXPECT_EQ(PODSAVEPIC(out.c_str(), 0), POD_ERR_MEMORY);
    // A fault fires once, so this export needs no clearing first.
    ASSERT_EQ(PODSAVEPIC(out.c_str(), 0), 1);
    EXPECT_EQ(read_all(out).size(), 5174u);
}

TEST_F(Export, AFileNotWrittenCompletelyIsAFailure) {
    load({{"A.RAW", raw_picture(64000)}});
    // The device takes nothing; the buffered stream notices at the latest when it is closed.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(PODSAVEPIC("/dev/full", 0), POD_ERR_SEEK);
    }
    const std::string out = path("out.bmp");
    for (int32_t after = 0; after < 3; ++after) {
        HOSTSETFAULT(HOST_FAULT_FILE_WRITE, after);  // header, info and table, the first row
        EXPECT_EQ(PODSAVEPIC(out.c_str(), 0), POD_ERR_SEEK) << after;
    }
    podtest::clear_faults();
    EXPECT_EQ(PODSAVEPIC(out.c_str(), 0), 1);
}

}  // namespace
