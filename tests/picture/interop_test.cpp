// The BMP files of this library against ImageMagick and netpbm: what we write they read with
// exactly our pixels, and what they write as 8-bit files we import, or refuse with the code
// their content calls for. The tools are run directly, without a shell; a test whose tool is
// not installed is skipped.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/bytes.h"
#include "picture/picture_fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "tools/run_cli.h"

namespace {

using pictest::Bytes;
using podtest::read_all;
using podtest::write_all;

// Runs the program found on PATH with the arguments, its output into `out` when not empty;
// true when it exited with status 0.
bool run(const std::vector<std::string>& words, const std::string& out = "") {
    podtest::Redirect io;
    if (!out.empty()) io.out = out;
    return podtest::run_program(words, io) == 0;
}

#define REQUIRE_TOOL(name) PODTEST_NEEDS_PROGRAM(name, "scripts/deps.sh test installs it")

// A binary PPM of the pixels (0x00RRGGBB, top row first).
void write_ppm(const std::string& file, int width, int height, const std::vector<uint32_t>& rgb) {
    const std::string head =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes bytes(head.begin(), head.end());
    for (const uint32_t pixel : rgb) {
        bytes.push_back(static_cast<uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<uint8_t>(pixel));
    }
    write_all(file, bytes);
}

class Interop : public pictest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        palette_ = pictest::distinct_palette();
        PODSETMYPALETTE(palette_.data());
    }

    // A 320 x 200 picture of 40 palette colours, the colour of pixel i being palette index
    // used(i); more than 16 colours, so that the tools write 8 bits per pixel.
    static uint8_t used(size_t i) {
        return static_cast<uint8_t>(7 * ((i % 320 / 8 + i / 2560) % 40));
    }

    std::vector<uint32_t> picture_rgb() const {
        std::vector<uint32_t> rgb(64000);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = pictest::distinct_colour(used(i));
        return rgb;
    }

    // Imports the file into a 64,000-byte entry and gives the code; the entry's bytes in `raw`.
    int16_t import(const std::string& bmp, Bytes& raw) {
        const std::string archive = load({{"PAL.PAL", palette_}, {"SKY.RAW", Bytes(64000, 0)}});
        const int16_t result = PODREPLACEENTRYPIC(bmp.c_str(), 1);
        int32_t offset = 0, size = 0;
        PODGETDIRENTRY(&offset, &size, 1);
        raw.resize(static_cast<size_t>(size));
        FILEREADSTRING(raw.data(), offset, size, archive.c_str());
        PODFREEDIR();
        return result;
    }

    Bytes palette_;
};

TEST_F(Interop, ImageMagickReadsOurPixelsExactly) {
    REQUIRE_TOOL("convert");
    for (const size_t size : {4096u, 4160u, 64000u, 27648u}) {
        const Bytes raw = pictest::raw_picture(size);
        load({{"A.RAW", raw}});
        const std::string bmp = path("out.bmp"), rgb = path("out.rgb");
        ASSERT_EQ(PODSAVEPIC(bmp.c_str(), 0), 1);
        PODFREEDIR();
        ASSERT_TRUE(run({"convert", bmp, "-depth", "8", "rgb:" + rgb}));
        const Bytes seen = read_all(rgb);
        ASSERT_EQ(seen.size(), 3 * size);
        for (size_t i = 0; i < size; ++i) {
            const uint32_t colour = pictest::distinct_colour(raw[i]);
            ASSERT_EQ(seen[3 * i], static_cast<uint8_t>(colour >> 16)) << size << " at " << i;
            ASSERT_EQ(seen[3 * i + 1], static_cast<uint8_t>(colour >> 8));
            ASSERT_EQ(seen[3 * i + 2], static_cast<uint8_t>(colour));
        }
    }
}

TEST_F(Interop, ImportsAnUncompressedEightBitFileFromImageMagick) {
    REQUIRE_TOOL("convert");
    const std::string ppm = path("in.ppm"), bmp = path("im.bmp");
    write_ppm(ppm, 320, 200, picture_rgb());
    // ImageMagick's 8-bit files carry a full table of 256 colours behind the info header.
    ASSERT_TRUE(run({"convert", ppm, "-type", "Palette", "-compress", "None", "BMP3:" + bmp}));
    const Bytes head = read_all(bmp);
    ASSERT_GE(head.size(), 54u);
    ASSERT_EQ(frame::get_le16(&head[28]), 8);
    ASSERT_EQ(frame::get_le32(&head[10]), 1078);

    Bytes raw;
    ASSERT_EQ(import(bmp, raw), 1);
    ASSERT_EQ(raw.size(), 64000u);
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(raw[i], used(i)) << "at " << i;
}

TEST_F(Interop, RefusesWhatImageMagickWritesByDefault) {
    REQUIRE_TOOL("convert");
    const std::string ppm = path("in.ppm");
    write_ppm(ppm, 320, 200, picture_rgb());
    struct Case {
        std::vector<std::string> options;
        int16_t code;
    };
    const Case cases[] = {
        {{"-type", "Palette", "BMP3:"}, POD_ERR_BITMAP},                      // run-length encoded
        {{"-type", "Palette", "-compress", "None", "BMP:"}, POD_ERR_BITMAP},  // 124-byte header
        {{"-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:"},
         POD_ERR_DEPTH},                                                        // 4 bits per pixel
        {{"-type", "TrueColor", "-compress", "None", "BMP3:"}, POD_ERR_DEPTH},  // 24 bits
    };
    for (const Case& c : cases) {
        const std::string bmp = path("refused.bmp");
        std::vector<std::string> words{"convert", ppm};
        words.insert(words.end(), c.options.begin(), c.options.end() - 1);
        words.push_back(c.options.back() + bmp);
        ASSERT_TRUE(run(words));
        Bytes raw;
        EXPECT_EQ(import(bmp, raw), c.code) << c.options.back();
        EXPECT_EQ(raw, Bytes(64000, 0));
    }
}

TEST_F(Interop, ImportsWhatNetpbmWritesWithEightBits) {
    REQUIRE_TOOL("ppmtobmp");
    const std::string ppm = path("in.ppm"), bmp = path("netpbm.bmp");
    write_ppm(ppm, 320, 200, picture_rgb());
    ASSERT_TRUE(run({"ppmtobmp", "-bpp", "8", ppm}, bmp));
    // netpbm, too, writes all 256 table entries (biClrUsed 0) and the rows right behind them.
    const Bytes head = read_all(bmp);
    ASSERT_GE(head.size(), 54u);
    ASSERT_EQ(frame::get_le32(&head[10]), 1078);
    ASSERT_EQ(frame::get_le32(&head[46]), 0);

    Bytes raw;
    ASSERT_EQ(import(bmp, raw), 1);
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(raw[i], used(i)) << "at " << i;
}

TEST_F(Interop, SavedAndReimportedThroughImageMagickKeepsTheEntry) {
    REQUIRE_TOOL("convert");
    const Bytes raw = pictest::raw_picture(64000);
    const std::string archive = load({{"PAL.PAL", palette_}, {"SKY.RAW", raw}});
    const std::string ours = path("ours.bmp"), theirs = path("theirs.bmp");
    ASSERT_EQ(PODSAVEPIC(ours.c_str(), 1), 1);
    ASSERT_TRUE(run({"convert", ours, "-compress", "None", "BMP3:" + theirs}));
    ASSERT_EQ(PODREPLACEENTRYPIC(theirs.c_str(), 1), 1);
    int32_t offset = 0, size = 0;
    PODGETDIRENTRY(&offset, &size, 1);
    Bytes stored(64000);
    ASSERT_EQ(FILEREADSTRING(stored.data(), offset, size, archive.c_str()), 64000);
    EXPECT_EQ(stored, raw);
}

}  // namespace
