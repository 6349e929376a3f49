#include <gtest/gtest.h>

#include <string>

#include "demo_archive.h"
#include "png_io.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

// The demo entries, made once.
const std::vector<podtool::PackEntry>& demo() {
    static const std::vector<podtool::PackEntry> entries = podtool::demo_entries();
    return entries;
}

// The demo archive's palette colour of an index, as 0x00RRGGBB.
uint32_t demo_colour(uint8_t index) {
    const Bytes& palette = demo()[0].data;
    return static_cast<uint32_t>(palette[3 * index]) << 16 |
           static_cast<uint32_t>(palette[3 * index + 1]) << 8 | palette[3 * index + 2];
}

// True when the picture appears in the sheet with its top left corner somewhere.
bool contains(const podtool::RgbPicture& sheet, const podtool::RgbPicture& picture) {
    for (int y = 0; y + picture.height <= sheet.height; ++y) {
        for (int x = 0; x + picture.width <= sheet.width; ++x) {
            bool same = true;
            for (int row = 0; same && row < picture.height; ++row) {
                for (int col = 0; same && col < picture.width; ++col) {
                    same = sheet.pixels[static_cast<size_t>((y + row) * sheet.width + x + col)] ==
                           picture.pixels[static_cast<size_t>(row * picture.width + col)];
                }
            }
            if (same) return true;
        }
    }
    return false;
}

class PictureCli : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        demo_ = path("demo.pod");
        write_all(demo_, podtool::demo_archive());
    }

    podtool::RgbPicture png(const std::string& file) {
        podtool::RgbPicture picture;
        std::string error;
        EXPECT_TRUE(podtool::read_png(file, picture, error)) << error;
        return picture;
    }

    std::string demo_;
};

TEST_F(PictureCli, PicWritesTheLibrarysBmp) {
    const std::string out = path("sky.bmp");
    const auto result = run_cli({"pic", demo_, "ART/sky.raw", "-o", out});
    ASSERT_EQ(result.status, 0) << result.err;

    ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
    ASSERT_EQ(PODSETPALETTE(0), 768);
    const std::string direct = path("direct.bmp");
    ASSERT_EQ(PODSAVEPIC(direct.c_str(), 1), 1);
    EXPECT_EQ(read_all(out), read_all(direct));
    EXPECT_EQ(read_all(out).size(), 65078u);
}

TEST_F(PictureCli, PicDrawsAScaledPng) {
    const std::string out = path("brick.png");
    const auto result = run_cli({"pic", demo_, "ART\\TEX\\BRICK.RAW", "-o", out, "--scale", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    const podtool::RgbPicture picture = png(out);
    ASSERT_EQ(picture.width, 192);
    ASSERT_EQ(picture.height, 192);
    const Bytes& raw = demo()[4].data;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 192; ++x) {
            ASSERT_EQ(picture.pixels[static_cast<size_t>(y * 192 + x)],
                      demo_colour(raw[static_cast<size_t>((y / 3) * 64 + x / 3)]))
                << x << "," << y;
        }
    }
}

TEST_F(PictureCli, PaletteChoices) {
    // A palette file of greys instead of the archive's palette entry.
    Bytes grey(768);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i / 3);
    write_all(path("grey.pal"), grey);
    const std::string out = path("grey.png");
    auto result = run_cli({"pic", demo_, "@5", "-o", out, "--palette-file", path("grey.pal")});
    ASSERT_EQ(result.status, 0) << result.err;
    const Bytes& raw = demo()[5].data;
    EXPECT_EQ(png(out).pixels[0], raw[0] * 0x010101u);

    // An archive without an entry of 768 bytes.
    std::string error;
    const std::string bare = path("bare.pod");
    write_all(bare, podtool::build_archive("x", {{"A.RAW", Bytes(4096, 1)}}, error));
    result = run_cli({"pic", bare, "@0", "-o", path("a.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no palette entry"), std::string::npos) << result.err;
    result = run_cli({"pic", bare, "@0", "-o", path("a.png"), "--palette", "A.RAW"});
    EXPECT_EQ(result.status, 0) << result.err;  // any entry of 768 bytes or more serves
    result = run_cli({"pic", demo_, "@1", "-o", path("b.png"), "--palette", "@1", "--palette-file",
                      path("grey.pal")});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("c.png"), "--palette-file", demo_ + "x"});
    EXPECT_EQ(result.status, 1);
}

TEST_F(PictureCli, PicRefusals) {
    const std::string out = path("x.png");
    write_all(out, Bytes(3, 1));
    auto result = run_cli({"pic", demo_, "@1", "-o", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("exists already"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(out), Bytes(3, 1));
    EXPECT_EQ(run_cli({"pic", demo_, "@1", "-o", out, "--force"}).status, 0);

    result = run_cli({"pic", demo_, "@1", "-o", path("x.gif")});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("x.bmp"), "--scale", "2"});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("y.png"), "--scale", "0"});
    EXPECT_EQ(result.status, 2);
    // Entries of no drawable size.
    std::string error;
    const std::string odd = path("odd.pod");
    write_all(odd, podtool::build_archive("x",
                                          {{"P.PAL", Bytes(768, 9)},
                                           {"BIG.RAW", Bytes(81921, 1)},
                                           {"TINY.RAW", Bytes(100, 1)}},
                                          error));
    result = run_cli({"pic", odd, "BIG.RAW", "-o", path("z.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("picture dimensions"), std::string::npos) << result.err;
    result = run_cli({"pic", odd, "TINY.RAW", "-o", path("z.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no rows"), std::string::npos) << result.err;
    EXPECT_EQ(run_cli({"pic", odd, "TINY.RAW", "-o", path("z.bmp")}).status, 0);
    EXPECT_EQ(read_all(path("z.bmp")).size(), 1078u);
}

TEST_F(PictureCli, SheetShowsEveryRawPictureOfTheFolder) {
    const std::string out = path("sheet.png");
    auto result = run_cli({"sheet", demo_, "-o", out, "--dir", "ART/TEX"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("4 pictures"), std::string::npos) << result.out;
    const podtool::RgbPicture sheet = png(out);
    for (const size_t entry : {4u, 5u, 6u, 7u}) {
        const podtool::PackEntry& shown = demo()[entry];
        podtool::RgbPicture picture;
        picture.width = 64;
        picture.height = static_cast<int32_t>(shown.data.size() / 64);
        for (const uint8_t index : shown.data)
            picture.pixels.push_back(demo_colour(index));
        EXPECT_TRUE(contains(sheet, picture)) << shown.name;
    }

    result = run_cli({"sheet", demo_, "-o", path("all.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("7 pictures"), std::string::npos) << result.out;

    result = run_cli({"sheet", demo_, "-o", path("none.png"), "--dir", "SOUND"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no raw picture entries"), std::string::npos) << result.err;
    EXPECT_EQ(run_cli({"sheet", demo_, "-o", path("sheet.bmp")}).status, 2);
}

TEST_F(PictureCli, ImportFitsABmpIntoAnEntry) {
    const std::string bmp = path("grass.bmp");
    ASSERT_EQ(run_cli({"pic", demo_, "ART\\TEX\\GRASS.RAW", "-o", bmp}).status, 0);
    auto result = run_cli({"import", demo_, "ART\\TEX\\WATER.RAW", bmp});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
    int32_t offset = 0, size = 0;
    ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 6), 6);
    Bytes stored(static_cast<size_t>(size));
    ASSERT_EQ(FILEREADSTRING(stored.data(), offset, size, demo_.c_str()), size);
    EXPECT_EQ(stored, demo()[5].data);  // the grass, now in the water's place
    PODFREEDIR();

    // A picture of another size: refused, and the archive is as it was.
    const Bytes before = read_all(demo_);
    result = run_cli({"import", demo_, "ART\\SKY.RAW", bmp});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("64000 bytes"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(demo_), before);
    result = run_cli({"import", demo_, "ART\\SKY.RAW", path("missing.bmp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot be opened"), std::string::npos) << result.err;
}

}  // namespace
