// The 8-bit BMP file written for the library's import, little-endian:
//   offset  size  field
//        0     2  "BM"
//        2     4  file size: 1078 + height x stride
//        6     4  reserved, 0
//       10     4  offset of the pixel rows: 1078
//       14     4  info header size: 40
//       18     4  width
//       22     4  height, positive: the bottom row comes first
//       26     2  planes: 1
//       28     2  bits per pixel: 8
//       30     4  compression: 0 (none)
//       34     4  size of the pixel rows: height x stride
//       38    16  resolution and colour counts: 0 (all 256 table colours)
//       54  1024  colour table: 256 x blue, green, red, 0
//     1078        rows of stride bytes (width rounded up to a multiple of 4)
#include "hostkit/picture_convert.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "frame/bytes.h"

namespace hostkit {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kTableOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr size_t kPixelOffset = kTableOffset + 256 * 4;
constexpr size_t kFileSizeField = 2, kPixelOffsetField = 10, kInfoSizeField = 14, kWidthField = 18,
                 kHeightField = 22, kPlanesField = 26, kBitsField = 28, kImageSizeField = 34;

// Writes in place, so `out` must already reach past the field. The cast to a signed type only
// suits the parameter of put_le16; the low 16 bits are kept.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    frame::put_le16(out.data() + at, static_cast<int16_t>(value));
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    frame::put_le32(out.data() + at, static_cast<int32_t>(value));
}

// A colour takes three bytes, so index 2 starts at byte 6. The index must be below 256.
uint32_t colour_of(const Palette& palette, size_t index) {
    return uint32_t{palette[3 * index]} << 16 | uint32_t{palette[3 * index + 1]} << 8 |
           palette[3 * index + 2];
}

void set_colour(Palette& palette, size_t index, uint32_t rgb) {
    palette[3 * index] = static_cast<uint8_t>(rgb >> 16);
    palette[3 * index + 1] = static_cast<uint8_t>(rgb >> 8);
    palette[3 * index + 2] = static_cast<uint8_t>(rgb);
}

// A table of the picture's own colours; a colour that the palette holds goes to the
// palette's first index of it.
void own_table(const Picture& picture, const Palette& palette, IndexedPicture& out) {
    // Walking down from 255 lets a lower index overwrite a higher one: a colour at both 9 and 5
    // ends up at 5.
    std::unordered_map<uint32_t, int> first_in_palette;
    for (int i = 255; i >= 0; --i)
        first_in_palette[colour_of(palette, static_cast<size_t>(i))] = i;
    std::unordered_map<uint32_t, int> slot;
    bool taken[256] = {};
    std::vector<uint32_t> strangers;  // colours the palette lacks, in order of appearance
    // Colours found in the palette claim their slots in this first pass. If strangers were placed
    // at once, one could take a slot that a colour met later needs to keep.
    for (const uint32_t rgb : picture.rgb) {
        if (slot.count(rgb)) continue;
        const auto found = first_in_palette.find(rgb);
        if (found != first_in_palette.end()) {
            slot[rgb] = found->second;
            taken[found->second] = true;
        } else {
            // The -1 marks the colour as seen, so that it is queued once; the next loop replaces
            // it with a real slot.
            slot[rgb] = -1;
            strangers.push_back(rgb);
        }
    }
    int free_slot = 0;
    // Strangers fill the lowest free slots: with 0 and 2 taken, two strangers get 1 and 3. The
    // picture must have at most 256 different colours, which to_indexed checks first; with more,
    // the search would run past the end of taken.
    for (const uint32_t rgb : strangers) {
        while (taken[free_slot])
            ++free_slot;
        taken[free_slot] = true;
        slot[rgb] = free_slot;
    }
    // Slots that no colour uses stay black.
    out.colours.fill(0);
    for (const auto& [rgb, index] : slot)
        set_colour(out.colours, static_cast<size_t>(index), rgb);
    out.indices.resize(picture.rgb.size());
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        out.indices[i] = static_cast<uint8_t>(slot[picture.rgb[i]]);
}

// Looks each different colour up once and remembers the answer, because nearest_index may walk all
// 256 palette colours and pictures repeat colours a lot.
void nearest_colours(const Picture& picture, const Palette& palette, IndexedPicture& out) {
    std::unordered_map<uint32_t, uint8_t> known;
    out.indices.resize(picture.rgb.size());
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        const uint32_t rgb = picture.rgb[i];
        auto found = known.find(rgb);
        if (found == known.end()) found = known.emplace(rgb, nearest_index(palette, rgb)).first;
        out.indices[i] = found->second;
    }
}

uint8_t clamp_channel(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Floyd-Steinberg: each pixel's error goes 7/16 to the right, 3/16 below left, 5/16 below and
// 1/16 below right.
void dither_colours(const Picture& picture, const Palette& palette, IndexedPicture& out) {
    const size_t width = static_cast<size_t>(picture.width);
    // Errors of this row and the next, three channels per pixel, one pixel of margin each side.
    std::vector<int> here((width + 2) * 3, 0), below((width + 2) * 3, 0);
    out.indices.resize(picture.rgb.size());
    for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
        // After the swap this buffer holds the errors of the row just finished, which must not
        // leak into the row after next.
        std::fill(below.begin(), below.end(), 0);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t rgb = picture.rgb[y * width + x];
            int wanted[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                             static_cast<int>(rgb & 0xFF)};
            // Pixel x lives at slot x + 1, which leaves a margin slot on each side. Errors are
            // stored in sixteenths and divided only here, so shares from several neighbours add up
            // before the fraction is cut off: 70 gives 4.
            for (int c = 0; c < 3; ++c)
                wanted[c] += here[(x + 1) * 3 + c] / 16;
            const uint32_t adjusted = uint32_t{clamp_channel(wanted[0])} << 16 |
                                      uint32_t{clamp_channel(wanted[1])} << 8 |
                                      clamp_channel(wanted[2]);
            const uint8_t index = nearest_index(palette, adjusted);
            out.indices[y * width + x] = index;
            for (int c = 0; c < 3; ++c) {
                // The error is measured from the unclamped value, though the lookup used the
                // clamped one. A wanted 270 that is matched with 255 passes on 15.
                const int error = wanted[c] - palette[3 * size_t{index} + static_cast<size_t>(c)];
                // The weights 7, 3, 5 and 1 add up to 16, so the whole error is handed on. At the
                // left and right edges some shares fall into the margin slots, which are never
                // read, so the loop needs no edge tests.
                here[(x + 2) * 3 + c] += error * 7;
                below[x * 3 + c] += error * 3;
                below[(x + 1) * 3 + c] += error * 5;
                below[(x + 2) * 3 + c] += error;
            }
        }
        // The errors gathered for the next row become the current ones without a copy.
        std::swap(here, below);
    }
}

}  // namespace

uint8_t nearest_index(const Palette& palette, uint32_t rgb) {
    const int red = static_cast<int>(rgb >> 16 & 0xFF), green = static_cast<int>(rgb >> 8 & 0xFF),
              blue = static_cast<int>(rgb & 0xFF);
    // The largest possible distance is 3 x 255 = 765, so index 0 always beats this starting value.
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 256 && best_distance > 0; ++i) {
        const int distance = std::abs(palette[3 * static_cast<size_t>(i)] - red) +
                             std::abs(palette[3 * static_cast<size_t>(i) + 1] - green) +
                             std::abs(palette[3 * static_cast<size_t>(i) + 2] - blue);
        // The strict comparison leaves a tie with the lower index, and the loop ends early at an
        // exact match.
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

int32_t count_colours(const Picture& picture, int32_t limit) {
    std::unordered_map<uint32_t, bool> seen;
    for (const uint32_t rgb : picture.rgb) {
        seen.emplace(rgb, true);
        // Stopping just past the limit keeps the map small for a picture of many colours: with a
        // limit of 256 it never holds more than 257.
        if (static_cast<int32_t>(seen.size()) > limit) break;
    }
    return static_cast<int32_t>(seen.size());
}

IndexedPicture to_indexed(const Picture& picture, const Palette& palette, bool dither) {
    IndexedPicture out;
    out.width = picture.width;
    out.height = picture.height;
    // Dithering is tested first, so it applies even to a picture that has its own table or few
    // colours.
    if (dither) {
        out.source = ColourSource::dithered;
        out.colours = palette;
        dither_colours(picture, palette, out);
    } else if (picture.indexed) {
        out.source = ColourSource::own;
        out.colours.fill(0);
        // A shorter table fills only the front: 16 colours copy 48 bytes and the other 240 entries
        // stay black. The indices are taken over unchanged.
        std::copy_n(picture.table.begin(), std::min<size_t>(picture.table.size(), 768),
                    out.colours.begin());
        out.indices = picture.indices;
    } else if (count_colours(picture, 256) <= 256) {
        out.source = ColourSource::own;
        own_table(picture, palette, out);
    } else {
        out.source = ColourSource::nearest;
        out.colours = palette;
        nearest_colours(picture, palette, out);
    }
    return out;
}

// Expects width x height indices and dimensions that are not negative, since both are cast to
// size_t and the rows are copied without a check.
std::vector<uint8_t> encode_bmp8(const IndexedPicture& picture) {
    const size_t width = static_cast<size_t>(picture.width);
    const size_t height = static_cast<size_t>(picture.height);
    // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8.
    const size_t stride = (width + 3) & ~size_t{3};
    // The zero fill also supplies the reserved, compression and resolution fields, the fourth byte
    // of each table colour and the row padding, so only the other fields are written below.
    std::vector<uint8_t> out(kPixelOffset + height * stride, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, kFileSizeField, static_cast<uint32_t>(out.size()));
    put32(out, kPixelOffsetField, kPixelOffset);
    put32(out, kInfoSizeField, kInfoHeaderSize);
    put32(out, kWidthField, static_cast<uint32_t>(width));
    put32(out, kHeightField, static_cast<uint32_t>(height));
    put16(out, kPlanesField, 1);
    put16(out, kBitsField, 8);
    put32(out, kImageSizeField, static_cast<uint32_t>(height * stride));
    for (size_t i = 0; i < 256; ++i) {
        // The table stores blue first while the palette stores red first, so the outer two bytes
        // change places.
        out[kTableOffset + 4 * i] = picture.colours[3 * i + 2];
        out[kTableOffset + 4 * i + 1] = picture.colours[3 * i + 1];
        out[kTableOffset + 4 * i + 2] = picture.colours[3 * i];
    }
    for (size_t y = 0; y < height; ++y) {
        // File row y comes from picture row height - 1 - y: of three rows, the file's first is
        // picture row 2.
        std::copy_n(picture.indices.begin() + static_cast<ptrdiff_t>((height - 1 - y) * width),
                    width, out.begin() + static_cast<ptrdiff_t>(kPixelOffset + y * stride));
    }
    return out;
}

}  // namespace hostkit
