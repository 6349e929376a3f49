// Arbitrary bytes as a picture file (PNG or BMP) through the reader the tool and the editor
// share, and what it reads through the conversion to the library's 8-bit BMP: whatever is read
// is whole, and the 8-bit file reads back with the same indices.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hostkit/picture_convert.h"
#include "hostkit/picture_read.h"

namespace {

// Conversion and dithering take time per pixel; larger pictures stop after the reading.
constexpr int64_t kConvertedPixels = int64_t{1} << 16;

hostkit::Palette test_palette() {
    hostkit::Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 37);
    return palette;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostkit::Picture picture;
    std::string error;
    if (!hostkit::decode_picture(data, size, "input", picture, error)) {
        podfuzz::check(!error.empty(), "a refusal without a reason");
        return 0;
    }
    const int64_t pixels = int64_t{picture.width} * picture.height;
    podfuzz::check(picture.width > 0 && picture.height > 0, "a picture without pixels");
    podfuzz::check(pixels <= hostkit::kMaxPicturePixels, "a picture beyond the bound");
    podfuzz::check(picture.rgb.size() == static_cast<size_t>(pixels), "colours missing");
    if (picture.indexed) {
        podfuzz::check(picture.indices.size() == picture.rgb.size(), "indices missing");
        podfuzz::check(picture.table.size() <= 768 && picture.table.size() % 3 == 0,
                       "a colour table out of shape");
    }
    if (pixels > kConvertedPixels) return 0;
    static const hostkit::Palette palette = test_palette();
    for (const bool dither : {false, true}) {
        const hostkit::IndexedPicture indexed = hostkit::to_indexed(picture, palette, dither);
        podfuzz::check(indexed.indices.size() == picture.rgb.size(), "a conversion lost pixels");
        const podfuzz::Bytes bmp = hostkit::encode_bmp8(indexed);
        hostkit::Picture back;
        podfuzz::check(hostkit::decode_picture(bmp.data(), bmp.size(), "bmp", back, error),
                       "the 8-bit BMP written does not read");
        podfuzz::check(back.indexed && back.indices == indexed.indices,
                       "the 8-bit BMP reads back with other indices");
    }
    return 0;
}
