/*
 * Tests the commands pic, sheet and import, which turn raw picture entries into image files and
 * back. Expected pixels are worked out from the demo entries' own bytes and palette, then compared
 * with the files the tool writes or, after an import, with the entry read back through the
 * library. Small archives built on the spot cover the choice of palette, odd sizes and limits.
 * Reading back follows a fixed order: PODINITDIR loads the directory, PODGETDIRENTRY gives offset
 * and size, FILEREADSTRING reads the bytes and PODFREEDIR releases the directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "frame/bytes.h"
#include "hostkit/picture_convert.h"
#include "hostkit/picture_files.h"
#include "hostkit/picture_read.h"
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
using Strings = std::vector<std::string>;

// The demo entries, made once.
const std::vector<podtool::PackEntry>& demo() {
    // A function-local static is made at the first call, so the references handed out stay valid
    // for the whole run.
    static const std::vector<podtool::PackEntry> entries = podtool::demo_entries();
    return entries;
}

// The demo archive's palette colour of an index, as 0x00RRGGBB.
uint32_t demo_colour(uint8_t index) {
    // Entry 0 is the palette, three bytes per colour in the order red, green, blue: index 2 uses
    // the bytes 6, 7 and 8.
    const Bytes& palette = demo()[0].data;
    return static_cast<uint32_t>(palette[3 * index]) << 16 |
           static_cast<uint32_t>(palette[3 * index + 1]) << 8 | palette[3 * index + 2];
}

// True when the picture appears in the sheet with its top left corner somewhere.
bool contains(const podtool::RgbPicture& sheet, const podtool::RgbPicture& picture) {
    // Tries each position at which the picture fits completely. A picture larger than the sheet
    // has no such position and gives false.
    for (int y = 0; y + picture.height <= sheet.height; ++y) {
        for (int x = 0; x + picture.width <= sheet.width; ++x) {
            bool same = true;
            // The test of same ends both inner loops at the first pixel that differs, which keeps
            // the search short.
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

class PictureCli : public podtest::DemoCliTest {
protected:
    // Reads a PNG as 0x00RRGGBB pixels, the form demo_colour gives. A failed read is reported but
    // does not end the test, as a function with a result cannot use ASSERT.
    podtool::RgbPicture png(const std::string& file) {
        podtool::RgbPicture picture;
        std::string error;
        EXPECT_TRUE(podtool::read_png(file, picture, error)) << error;
        return picture;
    }
};

TEST_F(PictureCli, PicWritesTheLibrarysBmp) {
    const std::string out = path("sky.bmp");
    const auto result = run_cli({"pic", demo_, "ART/sky.raw", "-o", out});
    ASSERT_EQ(result.status, 0) << result.err;

    // The same picture made by the library directly. The directory must be loaded first, because
    // the palette and the picture are both named by their index in it: 0 is the palette, 1 the
    // sky.
    ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
    ASSERT_EQ(PODSETPALETTE(0), 768);
    const std::string direct = path("direct.bmp");
    ASSERT_EQ(PODSAVEPIC(direct.c_str(), 1), 1);
    EXPECT_EQ(read_all(out), read_all(direct));
    // 54 bytes of headers, 1024 of colour table and the 64000 pixels of 320 x 200.
    EXPECT_EQ(read_all(out).size(), 65078u);
}

TEST_F(PictureCli, PicWritesAnIndexedPngOfTheEntrysIndices) {
    const std::string out = path("brick.png");
    const auto result = run_cli({"pic", demo_, "ART\\TEX\\BRICK.RAW", "-o", out, "--scale", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("palette: ART\\PALETTE.PAL (the archive's first palette)"),
              std::string::npos)
        << result.out;
    hostkit::Picture picture;
    std::string error;
    ASSERT_TRUE(hostkit::read_picture(out, picture, error)) << error;
    ASSERT_TRUE(picture.indexed);
    ASSERT_EQ(picture.width, 192);
    ASSERT_EQ(picture.height, 192);
    // The PNG's colour table is the palette entry unchanged, so the indices keep their meaning.
    EXPECT_EQ(Bytes(picture.table.begin(), picture.table.end()), demo()[0].data);
    const Bytes& raw = demo()[4].data;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 192; ++x) {
            const size_t at = static_cast<size_t>(y * 192 + x);
            // Each source pixel becomes a block of 3 x 3. The pixel at x 5, y 7 comes from column
            // 1 of row 2, which is byte 2 * 64 + 1 = 129.
            const uint8_t index = raw[static_cast<size_t>((y / 3) * 64 + x / 3)];
            // A fatal check, so one wrong pixel does not bring up to 36864 messages.
            ASSERT_EQ(picture.indices[at], index) << x << "," << y;
            ASSERT_EQ(picture.rgb[at], demo_colour(index)) << x << "," << y;
        }
    }
}

TEST_F(PictureCli, ThePaletteRuleAndItsOverride) {
    // ART\SKY.RAW has a palette named after it, ART\TEX one palette of its own, GAME none.
    Bytes red(768, 0), green(768, 0), blue(768, 0);
    // Three ramps, one per colour channel. A pixel's colour therefore tells both which palette was
    // used and which index was drawn.
    for (size_t i = 0; i < 256; ++i) {
        red[3 * i] = static_cast<uint8_t>(i);
        green[3 * i + 1] = static_cast<uint8_t>(i);
        blue[3 * i + 2] = static_cast<uint8_t>(i);
    }
    std::string error;
    const std::string archive = path("rule.pod");
    // Each picture is filled with a single index, and MAIN.PAL stands first, so a fallback to the
    // archive's first palette shows up as blue.
    write_all(archive, podtool::build_archive("x",
                                              {{"MAIN.PAL", blue},
                                               {"ART\\SKY.RAW", Bytes(4096, 200)},
                                               {"ART\\SKY.ACT", red},
                                               {"ART\\TEX\\T.PAL", green},
                                               {"ART\\TEX\\WALL.RAW", Bytes(4096, 100)},
                                               {"GAME\\MOON.RAW", Bytes(4096, 50)}},
                                              error));
    // The note is what pic prints about its choice. With the red ramp, index 200 gives 200 << 16;
    // with --palette t.pal the same picture gives 200 << 8.
    struct Case {
        Strings args;
        const char* note;
        uint32_t colour;  // of every pixel
    };
    const Case cases[] = {
        {{"sky.raw"}, "palette: ART\\SKY.ACT (named after the picture)", 200u << 16},
        {{"wall.raw"}, "palette: ART\\TEX\\T.PAL (the only palette in its folder)", 100u << 8},
        {{"moon.raw"}, "palette: MAIN.PAL (the archive's first palette)", 50u},
        {{"sky.raw", "--palette", "t.pal"}, "palette: ART\\TEX\\T.PAL (--palette)", 200u << 8},
    };
    for (const Case& c : cases) {
        Strings args = {"pic", archive};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All cases write the same file, so --force is needed from the second on.
        args.insert(args.end(), {"-o", path("out.png"), "--force"});
        const auto result = run_cli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.note), std::string::npos) << result.out;
        // The picture has one colour throughout, so the first pixel stands for all.
        EXPECT_EQ(png(path("out.png")).pixels[0], c.colour) << c.note;
    }
    // The sheet draws each picture with its own palette and says which it used.
    const auto sheet = run_cli({"sheet", archive, "-o", path("sheet.png")});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(sheet.out.find("ART\\SKY.ACT (named after the picture) for 1 picture"),
              std::string::npos)
        << sheet.out;
    EXPECT_NE(sheet.out.find("MAIN.PAL (the archive's first palette) for 1 picture"),
              std::string::npos)
        << sheet.out;
    const podtool::RgbPicture drawn = png(path("sheet.png"));
    // One colour from each ramp: all three palettes must have been used within the one sheet.
    for (const uint32_t colour : {200u << 16, 100u << 8, 50u}) {
        EXPECT_NE(std::find(drawn.pixels.begin(), drawn.pixels.end(), colour), drawn.pixels.end())
            << std::hex << colour;
    }
}

TEST_F(PictureCli, PaletteChoices) {
    // A palette file of greys instead of the archive's palette entry.
    Bytes grey(768);
    // Dividing by 3 gives the three bytes of a colour the same value: bytes 15, 16 and 17 are all
    // 5, so colour 5 is 0x050505.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i / 3);
    write_all(path("grey.pal"), grey);
    const std::string out = path("grey.png");
    auto result = run_cli({"pic", demo_, "@5", "-o", out, "--palette-file", path("grey.pal")});
    ASSERT_EQ(result.status, 0) << result.err;
    const Bytes& raw = demo()[5].data;
    // Multiplying by 0x010101 repeats the index in all three channels, which is the grey that
    // index has in the file.
    EXPECT_EQ(png(out).pixels[0], raw[0] * 0x010101u);

    // An archive without an entry of 768 bytes.
    std::string error;
    const std::string bare = path("bare.pod");
    // The one entry has 4096 bytes, so the automatic search, which goes by the size of 768 bytes,
    // finds no palette.
    write_all(bare, podtool::build_archive("x", {{"A.RAW", Bytes(4096, 1)}}, error));
    result = run_cli({"pic", bare, "@0", "-o", path("a.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no palette entry"), std::string::npos) << result.err;
    // Runs without --force, so it would also fail if the refused run before it had left a file
    // a.png.
    result = run_cli({"pic", bare, "@0", "-o", path("a.png"), "--palette", "A.RAW"});
    EXPECT_EQ(result.status, 0) << result.err;  // any entry of 768 bytes or more serves
    // Two sources for the palette contradict each other, which is a usage error, status 2. A
    // palette file that does not exist, below, is a failure at run time, status 1.
    result = run_cli({"pic", demo_, "@1", "-o", path("b.png"), "--palette", "@1", "--palette-file",
                      path("grey.pal")});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("c.png"), "--palette-file", demo_ + "x"});
    EXPECT_EQ(result.status, 1);
}

TEST_F(PictureCli, PicRefusals) {
    const std::string out = path("x.png");
    // Three bytes that are no picture: they show after the refusal that the file was left alone.
    write_all(out, Bytes(3, 1));
    auto result = run_cli({"pic", demo_, "@1", "-o", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("exists already"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(out), Bytes(3, 1));
    EXPECT_EQ(run_cli({"pic", demo_, "@1", "-o", out, "--force"}).status, 0);

    // The output's ending selects the format, and .gif is none of those offered. The two cases
    // after it are usage errors too: --scale does not go with BMP, and a scale of 0 is out of
    // range.
    result = run_cli({"pic", demo_, "@1", "-o", path("x.gif")});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("x.bmp"), "--scale", "2"});
    EXPECT_EQ(result.status, 2);
    result = run_cli({"pic", demo_, "@1", "-o", path("y.png"), "--scale", "0"});
    EXPECT_EQ(result.status, 2);
    // Entries of no drawable size.
    std::string error;
    const std::string odd = path("odd.pod");
    // BIG.RAW is one byte more than 320 x 256 = 81920. TINY.RAW has too few bytes for a single
    // row.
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
    // As a BMP the same entry is accepted: the file then holds the 54 bytes of headers and the
    // 1024 of colour table, 1078 together, and no pixels.
    EXPECT_EQ(run_cli({"pic", odd, "TINY.RAW", "-o", path("z.bmp")}).status, 0);
    EXPECT_EQ(read_all(path("z.bmp")).size(), 1078u);
}

TEST_F(PictureCli, SheetShowsEveryRawPictureOfTheFolder) {
    const std::string out = path("sheet.png");
    auto result = run_cli({"sheet", demo_, "-o", out, "--dir", "ART/TEX"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("4 pictures"), std::string::npos) << result.out;
    const podtool::RgbPicture sheet = png(out);
    // The entries 4 to 7 are the four pictures of ART\TEX. Each is drawn here independently of the
    // tool and then searched for in the sheet, so the test does not depend on the layout.
    for (const size_t entry : {4u, 5u, 6u, 7u}) {
        const podtool::PackEntry& shown = demo()[entry];
        podtool::RgbPicture picture;
        picture.width = 64;
        // Rows of 64 pixels: 4096 bytes make 64 rows, and LAVA.RAW with 4160 bytes makes 65.
        picture.height = static_cast<int32_t>(shown.data.size() / 64);
        for (const uint8_t index : shown.data)
            picture.pixels.push_back(demo_colour(index));
        EXPECT_TRUE(contains(sheet, picture)) << shown.name;
    }

    result = run_cli({"sheet", demo_, "-o", path("all.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    // Three pictures in ART and four in ART\TEX; the palette, the sound and the texts are not
    // counted.
    EXPECT_NE(result.out.find("7 pictures"), std::string::npos) << result.out;

    result = run_cli({"sheet", demo_, "-o", path("none.png"), "--dir", "SOUND"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no raw picture entries"), std::string::npos) << result.err;
    EXPECT_EQ(run_cli({"sheet", demo_, "-o", path("sheet.bmp")}).status, 2);
}

TEST_F(PictureCli, ImportFitsABmpIntoAnEntry) {
    const std::string bmp = path("grass.bmp");
    // Exports the grass as the picture to import, so the expected bytes are known: entry 5, going
    // into entry 6.
    ASSERT_EQ(run_cli({"pic", demo_, "ART\\TEX\\GRASS.RAW", "-o", bmp}).status, 0);
    auto result = run_cli({"import", demo_, "ART\\TEX\\WATER.RAW", bmp});
    ASSERT_EQ(result.status, 0) << result.err;
    // The directory is loaded after the import, so offset and size are those the changed archive
    // gives.
    ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
    int32_t offset = 0, size = 0;
    ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 6), 6);
    Bytes stored(static_cast<size_t>(size));
    ASSERT_EQ(FILEREADSTRING(stored.data(), offset, size, demo_.c_str()), size);
    EXPECT_EQ(stored, demo()[5].data);  // the grass, now in the water's place
    PODFREEDIR();

    // A picture of another size: refused, and the archive is as it was.
    const Bytes before = read_all(demo_);
    // The 64 x 64 picture has 4096 pixels, but the sky's entry needs 64000.
    result = run_cli({"import", demo_, "ART\\SKY.RAW", bmp});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("64000 bytes"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(demo_), before);
    result = run_cli({"import", demo_, "ART\\SKY.RAW", path("missing.bmp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("missing.bmp: cannot be opened (no such file or directory)"),
              std::string::npos)
        << result.err;
}

}  // namespace

namespace {

// The demo's brick picture as a table of its colours, for writing it in other file formats.
picfiles::TablePicture brick_picture() {
    picfiles::TablePicture picture;
    picture.width = 64;
    picture.height = 64;
    picture.indices = demo()[4].data;
    // A full table of 256 colours, so that each index byte of the brick has its colour.
    for (int i = 0; i < 256; ++i)
        picture.table.push_back(demo_colour(static_cast<uint8_t>(i)));
    return picture;
}

hostkit::Palette demo_palette() {
    hostkit::Palette palette{};
    std::copy_n(demo()[0].data.begin(), 768, palette.begin());
    return palette;
}

TEST_F(PictureCli, ImportTakesPngAndBmpOfAnyKind) {
    const picfiles::TablePicture brick = brick_picture();
    // What an import of the brick's colours must store: each colour at the palette's first index
    // of it (the demo palette holds some colours twice).
    Bytes wanted(brick.indices.size());
    // Converts the brick through its colours instead of its indices. Where two palette indices
    // share a colour, the result may differ from the brick's own bytes although it looks the same.
    for (size_t i = 0; i < wanted.size(); ++i)
        wanted[i] = hostkit::nearest_index(demo_palette(), brick.rgb(i));
    struct Case {
        const char* file;
        Bytes bytes;
        // Points at one of the two locals above, which outlive the loop over the cases.
        const Bytes* stored;
    };
    // Files with a colour table, the 8-bit BMPs and the palette PNG, must keep the brick's indices
    // exactly. Files with 24 or 32 bits per pixel carry colours alone, so each pixel is matched to
    // the palette and gives wanted. The BMP cases also vary the size of the info header: 40, 108
    // and 124 bytes.
    const Case cases[] = {
        {"brick8.bmp", picfiles::bmp_file(brick, 8, 40, false), &brick.indices},
        {"brick8v5.bmp", picfiles::bmp_file(brick, 8, 124, true), &brick.indices},
        {"brick24.bmp", picfiles::bmp_file(brick, 24, 40, false), &wanted},
        {"brick32v4.bmp", picfiles::bmp_file(brick, 32, 108, true), &wanted},
        {"brick.png", picfiles::png_file(brick, PNG_FORMAT_RGB), &wanted},
        {"brick-rgba.png", picfiles::png_file(brick, PNG_FORMAT_RGBA), &wanted},
        {"brick-palette.png", picfiles::png_file(brick, PNG_FORMAT_RGB_COLORMAP, 256),
         &brick.indices},
    };
    for (const Case& c : cases) {
        write_all(path(c.file), c.bytes);
        const auto result = run_cli({"import", demo_, "ART/TEX/WATER.RAW", path(c.file)});
        ASSERT_EQ(result.status, 0) << c.file << ": " << result.err;
        EXPECT_NE(result.out.find("imported"), std::string::npos) << result.out;
        ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
        int32_t offset = 0, size = 0;
        // Entry 6 is WATER.RAW, which each case overwrites, so the stored bytes are those of the
        // latest import.
        ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 6), 6);
        Bytes stored(static_cast<size_t>(size));
        ASSERT_EQ(FILEREADSTRING(stored.data(), offset, size, demo_.c_str()), size);
        PODFREEDIR();
        EXPECT_EQ(stored, *c.stored) << c.file;
    }
}

TEST_F(PictureCli, ImportOfManyColoursFitsOrDithersToThePalette) {
    // A gradient of 4096 colours: each pixel the nearest palette colour, or dithered.
    hostkit::Picture gradient;
    gradient.width = gradient.height = 64;
    // Red grows by 4 with x and green by 4 with y, while blue stays at 0x80, so no two pixels
    // share a colour.
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x)
            gradient.rgb.push_back((x * 4) << 16 | (y * 4) << 8 | 0x80);
    }
    // A picture of colours alone: with the indices and the table left empty, it is written with 24
    // bits per pixel.
    picfiles::TablePicture file{64, 64, {}, {}, gradient.rgb};
    write_all(path("gradient24.bmp"), picfiles::bmp_file(file, 24, 40, true));
    // The library's own conversion gives the expected bytes, so the test shows which conversion
    // the command applies, not how good it is.
    const hostkit::IndexedPicture nearest = hostkit::to_indexed(gradient, demo_palette(), false);
    const hostkit::IndexedPicture dithered = hostkit::to_indexed(gradient, demo_palette(), true);
    // If both conversions gave the same bytes, the cases below could not tell whether --dither had
    // any effect.
    ASSERT_NE(nearest.indices, dithered.indices);
    struct Case {
        Strings extra;
        const char* note;
        const Bytes* stored;
    };
    const Case cases[] = {
        {{}, "each pixel the nearest palette colour", &nearest.indices},
        {{"--dither"}, "dithered to the palette", &dithered.indices},
    };
    for (const Case& c : cases) {
        // Entry 5 holds 4096 bytes, which is just the gradient's 64 x 64 pixels.
        Strings args = {"import", demo_, "@5", path("gradient24.bmp")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = run_cli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.note), std::string::npos) << result.out;
        ASSERT_GT(PODINITDIR(demo_.c_str()), 0);
        int32_t offset = 0, size = 0;
        ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 5), 5);
        Bytes stored(static_cast<size_t>(size));
        ASSERT_EQ(FILEREADSTRING(stored.data(), offset, size, demo_.c_str()), size);
        PODFREEDIR();
        EXPECT_EQ(stored, *c.stored);
    }
}

TEST_F(PictureCli, ImportRefusalsSayWhatWouldFit) {
    write_all(path("brick.png"), picfiles::png_file(brick_picture(), PNG_FORMAT_RGB));
    write_all(path("note.txt"), Bytes(10, 'x'));
    const Bytes before = read_all(demo_);
    struct Case {
        Strings args;
        const char* error;
    };
    // The size a message offers follows from the entry's length: 64000 bytes are 320 x 200 and
    // 4160 are 64 x 65. The sound's 6659 bytes hold 20 full rows of 320, with 259 bytes over. The
    // last two cases fail on the file itself, before sizes matter.
    const Case cases[] = {
        {{"sky.raw", path("brick.png")},
         "brick.png: 64 x 64 pixels, but ART\\SKY.RAW (64000 bytes) takes a picture of 320 x 200"},
        {{"lava.raw", path("brick.png")},
         "ART\\TEX\\LAVA.RAW (4160 bytes) takes a picture of 64 x 65"},
        {{"chime.wav", path("brick.png")}, "takes a picture of 320 x 20"},
        {{"sky.raw", path("note.txt")}, "note.txt: neither a PNG nor a BMP file"},
        {{"sky.raw", dir_.string()}, "a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        Strings args = {"import", demo_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_cli(args);
        EXPECT_EQ(result.status, 1) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Compared once after all cases, since none of them may have changed the archive.
    EXPECT_EQ(read_all(demo_), before);
}

TEST_F(PictureCli, SheetRowsAreAsTallAsTheirPictures) {
    // One picture a row: the sky's row is 200 tall, the brick's 64, each with a line of names
    // (twice the font's 8 pixels, 6 above it) and the 12-pixel gaps.
    const auto result =
        run_cli({"sheet", demo_, "-o", path("rows.png"), "--columns", "1", "--dir", "ART"});
    ASSERT_EQ(result.status, 0) << result.err;
    const podtool::RgbPicture sheet = png(path("rows.png"));
    // The folder ART gives three rows, 200, 256 and 25 pixels tall. With 22 pixels for the names
    // and a gap of 12 they take 234, 290 and 59, and the gap at the top makes 595.
    EXPECT_EQ(sheet.height, 12 + (200 + 22 + 12) + (256 + 22 + 12) + (25 + 22 + 12));
    EXPECT_EQ(sheet.width, 12 + 320 + 12);
}

TEST_F(PictureCli, SheetIsBounded) {
    // 1,023 entries that all point at one picture of 320 x 256: a 123 KB archive whose sheet
    // would need over 96 million pixels.
    std::vector<podtool::PackEntry> entries = {{"P.PAL", demo()[0].data},
                                               {"PIC.RAW", Bytes(81920, 7)}};
    // These entries are built without data, which keeps the archive small; their directory entries
    // are redirected below.
    for (int i = 2; i < 1023; ++i)
        entries.push_back({"P" + std::to_string(i) + ".RAW", {}});
    std::string error;
    // build_archive returns nothing when it fails, and the pointers below would then lead outside
    // the buffer.
    Bytes archive = podtool::build_archive("x", entries, error);
    ASSERT_FALSE(archive.empty()) << error;
    // Directory entry 1 is PIC.RAW. Its name takes the first 32 bytes, and the 8 bytes after it
    // are what the loop copies.
    const uint8_t* picture = archive.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE + 32;
    for (int i = 2; i < 1023; ++i) {
        uint8_t* entry = archive.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE * i;
        std::copy_n(picture, 8, entry + 32);  // the size and offset of PIC.RAW
    }
    write_all(path("many.pod"), archive);
    const auto result = run_cli({"sheet", path("many.pod"), "-o", path("many.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("more than the 67108864 (8192 x 8192) a sheet may have"),
              std::string::npos)
        << result.err;
    // The limit is checked before any output is made.
    EXPECT_FALSE(std::filesystem::exists(path("many.png")));
}

TEST_F(PictureCli, SheetDrawsWhatItCanAndNamesTheRest) {
    // BIG.RAW is larger than any picture the library shows; CUT.RAW's data are cut off by the
    // archive's end.
    std::string error;
    // CUT.RAW must stay the last entry: data are stored in entry order, so shortening the archive
    // then affects this entry alone.
    Bytes archive = podtool::build_archive("x",
                                           {{"P.PAL", demo()[0].data},
                                            {"GOOD.RAW", Bytes(4096, 9)},
                                            {"BIG.RAW", Bytes(90000, 1)},
                                            {"CUT.RAW", Bytes(4096, 2)}},
                                           error);
    ASSERT_FALSE(archive.empty()) << error;
    // Removes half of CUT.RAW's 4096 bytes, while the directory still gives the full size.
    archive.resize(archive.size() - 2048);
    write_all(path("mixed.pod"), archive);
    const auto result = run_cli({"sheet", path("mixed.pod"), "-o", path("mixed.png")});
    // The status tells of the pictures that failed, although the sheet itself is written.
    EXPECT_EQ(result.status, 1);
    // The palette does not count as a picture, so the total is 3.
    for (const char* told : {"BIG.RAW", "CUT.RAW", "2 of 3 pictures not drawn"})
        EXPECT_NE(result.err.find(told), std::string::npos) << told << " in " << result.err;
    const podtool::RgbPicture sheet = png(path("mixed.png"));
    // GOOD.RAW consists of index 9 alone, so finding that colour shows that it was drawn.
    EXPECT_NE(std::find(sheet.pixels.begin(), sheet.pixels.end(), demo_colour(9)),
              sheet.pixels.end());
    // Neither the one left out nor the one left blank shows a pixel of its own.
    for (const uint8_t index : {1, 2}) {
        // BIG.RAW is filled with index 1 and CUT.RAW with index 2, so either colour would show
        // that part of a refused picture was drawn.
        EXPECT_EQ(std::find(sheet.pixels.begin(), sheet.pixels.end(), demo_colour(index)),
                  sheet.pixels.end())
            << int{index};
    }

    // With nothing drawable there is no sheet.
    write_all(path("big.pod"),
              podtool::build_archive("x", {{"P.PAL", demo()[0].data}, {"BIG.RAW", Bytes(90000, 1)}},
                                     error));
    // The archive does have a raw picture entry, so the message differs from the one for a folder
    // without pictures.
    const auto none = run_cli({"sheet", path("big.pod"), "-o", path("big.png")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("none of the 1 raw picture entries can be drawn"), std::string::npos)
        << none.err;
    EXPECT_FALSE(std::filesystem::exists(path("big.png")));
}

}  // namespace
