/*
 * Draws small 8-bit bitmaps through the GDI calls and compares the resulting pixels with colours
 * worked out independently. make_dib builds a picture in memory, the fixture turns it into a
 * bitmap and blits it through a temporary memory context onto a host context, and the pixels are
 * read back and checked against dib_colour. The fixture owns the host contexts and compares the
 * count of drawing objects before and after each test, so a test must delete each bitmap, palette
 * and memory context it makes. Bitmaps and palettes have to be deselected before they are deleted
 * or selected elsewhere.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/bytes.h"
#include "podkit/host.h"
#include "support.h"

namespace {

using namespace platform;

// An 8-bit DIB: info header, a colour table of `colours` entries (index i is 0x00i0i0i0 spread
// over red, green and blue as i, 2i, 3i) and rows padded to 4 bytes.
struct Dib {
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
};

// A negative height makes the rows top-down, as in any DIB. A clr_used of 0 stands for the full
// 256 entries at 8 bits, so a shorter table needs its own count passed in both colours and
// clr_used.
Dib make_dib(int32_t width, int32_t height, int colours, int32_t clr_used) {
    Dib dib;
    // The zero fill also sets the header fields not written below, among them the compression
    // field, where 0 means plain uncompressed rows.
    dib.info.assign(40 + 4 * static_cast<size_t>(colours), 0);
    frame::put_le32(dib.info.data(), 40);
    frame::put_le32(dib.info.data() + 4, width);
    frame::put_le32(dib.info.data() + 8, height);
    frame::put_le16(dib.info.data() + 12, 1);
    frame::put_le16(dib.info.data() + 14, 8);
    frame::put_le32(dib.info.data() + 32, clr_used);
    for (int i = 0; i < colours; ++i) {
        // Table entries are stored blue, green, red, unused, so the 3i share comes first in memory
        // although it is the lowest byte of the colour dib_colour gives.
        dib.info[40 + 4 * i] = static_cast<uint8_t>(3 * i);
        dib.info[41 + 4 * i] = static_cast<uint8_t>(2 * i);
        dib.info[42 + 4 * i] = static_cast<uint8_t>(i);
    }
    const int32_t rows = height < 0 ? -height : height;
    // Rounds up to a multiple of 4: width 3 gives 4, width 7 gives 8, and width 4 stays 4.
    const int32_t stride = (width + 3) & ~3;
    dib.bits.assign(static_cast<size_t>(stride * rows), 0xEE);  // padding never shows
    // Each pixel's index is 10 * r + x, with r counted in memory order. Index 12 is therefore row
    // 1, column 2; this stays unambiguous while the width is at most 10.
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < width; ++x)
            dib.bits[static_cast<size_t>(r * stride + x)] = static_cast<uint8_t>(10 * r + x);
    }
    return dib;
}

// Gives the pixel value 0x00RRGGBB expected for a table index. The masks repeat the wrap of the
// byte casts in make_dib: index 10 gives 0x0A141E, and index 255 gives 0xFFFEFD.
uint32_t dib_colour(int index) {
    const auto i = static_cast<uint32_t>(index);
    return (i & 0xFF) << 16 | ((2 * i) & 0xFF) << 8 | ((3 * i) & 0xFF);
}

class Gdi : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        // Read after the base class has set up, so that whatever its set-up creates belongs to the
        // baseline.
        gdi_before_ = HOSTGDICOUNT();
    }
    void TearDown() override {
        for (const podkit_handle dc : host_dcs_)
            HOSTDCDESTROY(dc);
        EXPECT_EQ(HOSTGDICOUNT(), gdi_before_) << "a drawing object leaked";
        PodTest::TearDown();
    }

    // The fixture keeps the handle and destroys it in TearDown, so tests must not destroy it
    // themselves. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    podkit_handle host_dc(int16_t width, int16_t height) {
        const podkit_handle dc = HOSTDCCREATE(width, height);
        EXPECT_NE(dc, 0);
        host_dcs_.push_back(dc);
        return dc;
    }

    HBITMAP bitmap(const Dib& dib) {
        // The info block is passed twice: once as the header of the bitmap to create, once as the
        // description of the bits, whose colour table follows that header.
        return CreateDIBitmap(0, dib.info.data(), kCbmInit, dib.bits.data(), dib.info.data(),
                              kDibRgbColors);
    }

    // Blits the bitmap through a memory dc, the way the picture display does.
    bool blit(podkit_handle dc, HBITMAP from, int32_t x, int32_t y, int32_t w, int32_t h,
              int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ kept = SelectObject(memory, from);
        // The result is held back so that the clean-up below also runs when the blit fails.
        const bool done = StretchBlt(dc, x, y, w, h, memory, sx, sy, sw, sh, kSrcCopy);
        // Puts the context's first bitmap back, which frees the drawn one to be deleted or
        // selected into another context.
        SelectObject(memory, kept);
        DeleteDC(memory);
        return done;
    }

    int32_t gdi_before_ = 0;
    std::vector<podkit_handle> host_dcs_;
};

TEST_F(Gdi, HostDeviceContextsStartBlackWithTheDefaultPalette) {
    const podkit_handle dc = host_dc(3, 2);
    EXPECT_EQ(HOSTGDICOUNT(), gdi_before_);  // a host's dc does not count
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 0, 0), 0);
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 2, 1), 0);
    // Points outside the surface answer -1, which keeps them apart from black, which is 0. Column
    // 3 is the first one past a width of 3.
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 3, 0), -1);
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 0, -1), -1);
    EXPECT_NE(HOSTDCGETBITS(dc), nullptr);
    EXPECT_NE(HOSTDCGETPALETTE(dc), 0);
    // Separate contexts start with the same palette handle, so it is shared and not made per
    // context.
    EXPECT_EQ(HOSTDCGETPALETTE(host_dc(1, 1)), HOSTDCGETPALETTE(dc));

    EXPECT_EQ(HOSTDCCREATE(-1, 5), 0);
    EXPECT_EQ(HOSTDCCREATE(4, 0), 0);
    EXPECT_EQ(HOSTDCDESTROY(0), 0);
    EXPECT_EQ(HOSTDCGETPIXEL(0, 0, 0), -1);
    EXPECT_EQ(HOSTDCGETBITS(0), nullptr);
    EXPECT_EQ(HOSTDCGETPALETTE(0), 0);
    // Created directly and not through host_dc, because this test destroys the handle itself and
    // checks that a second destroy is refused.
    const podkit_handle gone = HOSTDCCREATE(1, 1);
    EXPECT_EQ(HOSTDCDESTROY(gone), 1);
    EXPECT_EQ(HOSTDCDESTROY(gone), 0);
}

TEST_F(Gdi, PalettesSelectAndDelete) {
    PODTEST_LINUX_LAYER_ONLY(
        "RealizePalette maps nothing on a true-colour dc, and a selected palette can be deleted");
    // A logical palette: a version word, an entry count word, then 4 bytes for each of the 256
    // entries.
    std::vector<uint8_t> log(4 + 4 * 256, 0);
    frame::put_le16(log.data(), 0x300);
    frame::put_le16(log.data() + 2, 256);
    const podkit_handle dc = host_dc(1, 1);
    const HPALETTE stock = HOSTDCGETPALETTE(dc);
    const HPALETTE palette = CreatePalette(log.data());
    ASSERT_NE(palette, 0);
    EXPECT_EQ(HOSTGDICOUNT(), gdi_before_ + 1);
    EXPECT_EQ(SelectPalette(dc, palette, false), stock);
    EXPECT_EQ(HOSTDCGETPALETTE(dc), palette);
    EXPECT_EQ(RealizePalette(dc), 256u);
    EXPECT_FALSE(DeleteObject(palette));  // still selected
    // Selecting the stock palette again releases the test's own one, which the delete two lines
    // down depends on.
    EXPECT_EQ(SelectPalette(dc, stock, false), palette);
    EXPECT_FALSE(DeleteObject(stock));
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_FALSE(DeleteObject(palette));
    EXPECT_EQ(SelectPalette(dc, palette, false), 0);  // deleted
    EXPECT_EQ(SelectPalette(0, stock, false), 0);

    // The same block is refused once its version is not 0x300, and below once its entry count is
    // 0.
    frame::put_le16(log.data(), 0x200);
    EXPECT_EQ(CreatePalette(log.data()), 0);
    frame::put_le16(log.data(), 0x300);
    frame::put_le16(log.data() + 2, 0);
    EXPECT_EQ(CreatePalette(log.data()), 0);
}

TEST_F(Gdi, FaultsFailTheirOperationOnce) {
    std::vector<uint8_t> log(4 + 4 * 256, 0);
    frame::put_le16(log.data(), 0x300);
    frame::put_le16(log.data() + 2, 256);
    // The number is how many calls still succeed before the one that fails. With 1, the first
    // palette is made, the second is refused, and the third succeeds because the fault is spent.
    HOSTSETFAULT(HOST_FAULT_PALETTE_CREATE, 1);
    const HPALETTE first = CreatePalette(log.data());
    EXPECT_NE(first, 0);
    EXPECT_EQ(CreatePalette(log.data()), 0);
    const HPALETTE third = CreatePalette(log.data());
    EXPECT_NE(third, 0);

    const podkit_handle dc = host_dc(1, 1);
    HOSTSETFAULT(HOST_FAULT_PALETTE_SELECT, 0);
    // A failed select answers 0 and leaves the context's palette as it was, so the palette is not
    // in use and can be deleted below.
    EXPECT_EQ(SelectPalette(dc, first, false), 0);
    EXPECT_NE(HOSTDCGETPALETTE(dc), first);
    DeleteObject(first);
    DeleteObject(third);

    const Dib dib = make_dib(2, 2, 256, 0);
    HOSTSETFAULT(HOST_FAULT_DEVICE_BITMAP, 0);
    EXPECT_EQ(bitmap(dib), 0);
    const HBITMAP made = bitmap(dib);
    EXPECT_NE(made, 0);
    DeleteObject(made);
}

TEST_F(Gdi, DibRowsAndColourTable) {
    // Bottom-up: the first row in memory is the bottom row. Width 3 pads each row to 4 bytes.
    const podkit_handle dc = host_dc(3, 2);
    const HBITMAP up = bitmap(make_dib(3, 2, 256, 0));
    ASSERT_NE(up, 0);
    EXPECT_TRUE(blit(dc, up, 0, 0, 3, 2, 0, 0, 3, 2));
    // The surface has no row padding, so 3 by 2 pixels are six values in a row, top row first.
    // Memory row 1 (10, 11, 12) therefore comes before memory row 0.
    const uint32_t* bits = HOSTDCGETBITS(dc);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + 6),
              (std::vector<uint32_t>{dib_colour(10), dib_colour(11), dib_colour(12), dib_colour(0),
                                     dib_colour(1), dib_colour(2)}));
    EXPECT_TRUE(DeleteObject(up));

    // Top-down, with a colour table of biClrUsed entries.
    const HBITMAP down = bitmap(make_dib(3, -2, 16, 16));
    ASSERT_NE(down, 0);
    EXPECT_TRUE(blit(dc, down, 0, 0, 3, 2, 0, 0, 3, 2));
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 0, 0), static_cast<int32_t>(dib_colour(0)));
    // Top-down, the last pixel is memory row 1, column 2, index 12, which still lies within the 16
    // table entries.
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 2, 1), static_cast<int32_t>(dib_colour(12)));
    EXPECT_TRUE(DeleteObject(down));

    Dib other = make_dib(3, 2, 256, 0);
    // Changes only the bit count, to 24; a bitmap of that depth is refused.
    frame::put_le16(other.info.data() + 14, 24);
    EXPECT_EQ(bitmap(other), 0);
    other = make_dib(3, 2, 256, 0);
    EXPECT_EQ(CreateDIBitmap(0, other.info.data(), kCbmInit, other.bits.data(), other.info.data(),
                             1 /* DIB_PAL_COLORS */),
              0);
}

TEST_F(Gdi, StretchScalesClipsAndMirrors) {
    PODTEST_LINUX_LAYER_ONLY(
        "a reduction keeps the first source pixel of each step, not the one under the centre");
    const HBITMAP source = bitmap(make_dib(2, -2, 256, 0));  // rows top first: 0 1 / 10 11
    ASSERT_NE(source, 0);
    const uint32_t a = dib_colour(0), b = dib_colour(1), c = dib_colour(10), d = dib_colour(11);
    // Draws the source onto a fresh black surface and returns all its pixels, top row first. A
    // negative source extent starts at column or row 1, the far edge of the 2 by 2 source, and
    // runs back from there.
    const auto draw = [&](int16_t w, int16_t h, int32_t x, int32_t y, int32_t dw, int32_t dh,
                          int32_t sw, int32_t sh) {
        const podkit_handle dc = host_dc(w, h);
        EXPECT_TRUE(blit(dc, source, x, y, dw, dh, sw < 0 ? 1 : 0, sh < 0 ? 1 : 0, sw, sh));
        const uint32_t* bits = HOSTDCGETBITS(dc);
        return std::vector<uint32_t>(bits, bits + w * h);
    };
    // Doubled, then cut by a surface smaller than the drawing.
    EXPECT_EQ(draw(4, 4, 0, 0, 4, 4, 2, 2),
              (std::vector<uint32_t>{a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}));
    // The scale stays 2 although only 3 by 3 pixels fit: the fourth column and row are cut off,
    // not squeezed in.
    EXPECT_EQ(draw(3, 3, 0, 0, 4, 4, 2, 2), (std::vector<uint32_t>{a, a, b, a, a, b, c, c, d}));
    // Placed off the origin, partly outside on the left and the top.
    EXPECT_EQ(draw(2, 2, -1, -1, 2, 2, 2, 2), (std::vector<uint32_t>{d, 0, 0, 0}));
    // A negative destination width covers the pixels ending at the origin, mirrored.
    EXPECT_EQ(draw(2, 2, 1, 0, -2, 2, 2, 2), (std::vector<uint32_t>{b, a, d, c}));
    // A negative source height mirrors top and bottom.
    EXPECT_EQ(draw(2, 2, 0, 0, 2, 2, 2, -2), (std::vector<uint32_t>{c, d, a, b}));
    // Halved: each destination pixel takes the source pixel under its centre.
    EXPECT_EQ(draw(1, 1, 0, 0, 1, 1, 2, 2), (std::vector<uint32_t>{d}));
    // Nothing to draw.
    EXPECT_EQ(draw(2, 2, 0, 0, 0, 0, 2, 2), (std::vector<uint32_t>{0, 0, 0, 0}));

    const podkit_handle dc = host_dc(2, 2);
    const HDC memory = CreateCompatibleDC(dc);
    // Raster operations other than a plain copy are refused, and so is a source context of 0 on
    // the next line.
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 2, 2, memory, 0, 0, 1, 1, 0x00EE0086 /* SRCPAINT */));
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 2, 2, 0, 0, 0, 1, 1, kSrcCopy));
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(source));
}

// Enlargements by a whole number, which repeat each source pixel and row, draw what the centre
// rule gives, also where the drawing leaves the surface or the source rectangle leaves the
// bitmap on any side.
TEST_F(Gdi, WholeEnlargementsFollowTheCentreRule) {
    constexpr int kWidth = 7, kHeight = 5;
    const HBITMAP source = bitmap(make_dib(kWidth, -kHeight, 256, 0));  // top row first
    ASSERT_NE(source, 0);
    // Maps destination pixel k to the source pixel under its centre, (k + 0.5) * source_extent /
    // extent, in whole numbers. With 5 pixels drawn as 10, k = 3 gives 7 * 5 / 20 = 1. The origin
    // is added after the division, so a negative origin does not change the rounding.
    const auto expected_at = [](int32_t k, int32_t extent, int32_t origin, int32_t source_extent) {
        return origin + (2 * k + 1) * source_extent / (2 * extent);  // the centre's source pixel
    };
    // A picture bitmap is drawn from its colour indices until its pixels are wanted, here by a
    // reduction; the second round draws it from those pixels.
    for (const bool coloured : {false, true}) {
        if (coloured) {
            EXPECT_TRUE(blit(host_dc(1, 1), source, 0, 0, 1, 1, 0, 0, 2, 2));
        }
        for (const int scale : {1, 2, 3, 4, 5}) {
            for (const int x : {-3, 0, 2}) {
                for (const int sx : {-1, 0, 2}) {
                    for (const int sy : {-2, 0, 1}) {
                        constexpr int16_t kSurfaceWidth = 20, kSurfaceHeight = 13;
                        // Each combination needs a black surface of its own, since pixels that are
                        // not drawn are expected to be 0. The contexts stay open until TearDown.
                        const podkit_handle dc = host_dc(kSurfaceWidth, kSurfaceHeight);
                        // Integer division truncates towards zero, so x of -3, 0 and 2 give y of
                        // -1, 0 and 1.
                        const int y = x / 2;
                        // At scale 5 these make a drawing of 25 by 20, which overruns the 20 by 13
                        // surface.
                        const int sw = 5, sh = 4;
                        ASSERT_TRUE(blit(dc, source, x, y, sw * scale, sh * scale, sx, sy, sw, sh));
                        for (int16_t py = 0; py < kSurfaceHeight; ++py) {
                            for (int16_t px = 0; px < kSurfaceWidth; ++px) {
                                const int kx = px - x, ky = py - y;
                                int32_t want = 0;
                                if (kx >= 0 && kx < sw * scale && ky >= 0 && ky < sh * scale) {
                                    const int32_t col = expected_at(kx, sw * scale, sx, sw);
                                    const int32_t row = expected_at(ky, sh * scale, sy, sh);
                                    // With sx = -1 the first source column lies left of the
                                    // bitmap: its destination pixels are inside the drawing but
                                    // stay black.
                                    if (col >= 0 && col < kWidth && row >= 0 && row < kHeight) {
                                        want = static_cast<int32_t>(dib_colour(10 * row + col));
                                    }
                                }
                                ASSERT_EQ(HOSTDCGETPIXEL(dc, px, py), want)
                                    << "scale " << scale << " x " << x << " sx " << sx << " sy "
                                    << sy << " at " << px << "," << py
                                    << (coloured ? " coloured" : "");
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(DeleteObject(source));
}

// A picture bitmap drawn onto keeps its picture around what is drawn, whether it is then shown
// enlarged or at its own size.
TEST_F(Gdi, APictureBitmapDrawnOntoShowsItsPictureAndTheDrawing) {
    const HBITMAP picture = bitmap(make_dib(3, -3, 256, 0));  // rows top first: 0 1 2 / 10 ...
    ASSERT_NE(picture, 0);
    Dib white = make_dib(1, 1, 256, 0);
    white.bits[0] = 255;
    const HBITMAP spot = bitmap(white);
    ASSERT_NE(spot, 0);
    const HDC canvas = CreateCompatibleDC(0);
    const HGDIOBJ kept = SelectObject(canvas, picture);
    EXPECT_TRUE(blit(canvas, spot, 1, 1, 1, 1, 0, 0, 1, 1));
    // The picture has to leave the canvas before the loop below, because blit selects it into
    // another memory context and a bitmap can be in only one.
    SelectObject(canvas, kept);
    DeleteDC(canvas);
    for (const int scale : {2, 1}) {
        const podkit_handle dc =
            host_dc(static_cast<int16_t>(3 * scale), static_cast<int16_t>(3 * scale));
        EXPECT_TRUE(blit(dc, picture, 0, 0, 3 * scale, 3 * scale, 0, 0, 3, 3));
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const int index = row == 1 && col == 1 ? 255 : 10 * row + col;
                // Reads the top left pixel of each enlarged block; at scale 1 that is the pixel
                // itself.
                EXPECT_EQ(HOSTDCGETPIXEL(dc, static_cast<int16_t>(col * scale),
                                         static_cast<int16_t>(row * scale)),
                          static_cast<int32_t>(dib_colour(index)))
                    << "scale " << scale << " at " << col << "," << row;
            }
        }
    }
    EXPECT_TRUE(DeleteObject(picture));
    EXPECT_TRUE(DeleteObject(spot));
}

TEST_F(Gdi, BitmapsBelongToOneMemoryContextAtATime) {
    PODTEST_LINUX_LAYER_ONLY("a selected bitmap can be deleted");
    const HBITMAP made = bitmap(make_dib(1, 1, 256, 0));
    const HDC first = CreateCompatibleDC(0), second = CreateCompatibleDC(0);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // The bitmap and the two memory contexts count, one each.
    EXPECT_EQ(HOSTGDICOUNT(), gdi_before_ + 3);
    const HGDIOBJ stock = SelectObject(first, made);
    EXPECT_NE(stock, 0);
    // The refusal answers 0 and leaves the bitmap in the first context, which is why the delete
    // below fails too.
    EXPECT_EQ(SelectObject(second, made), 0);
    EXPECT_FALSE(DeleteObject(made));
    EXPECT_EQ(SelectObject(first, stock), made);
    EXPECT_TRUE(DeleteObject(made));
    // A host's context is not DeleteDC's to delete; it goes through HOSTDCDESTROY, here in
    // TearDown.
    EXPECT_FALSE(DeleteDC(host_dc(1, 1)));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second));
}

}  // namespace
