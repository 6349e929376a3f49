// Windows: PNG and BMP decoding with stb's header-only reader (libpng and SDL2 are not part of
// the Windows build). stb gives every picture as RGB, so a picture with a colour table does not
// keep its indices here: it converts through the palette rule like any true-colour picture.
// PNG output is not available: stb writes no indexed PNG, and a raw picture's indices must come
// out exactly as stored.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS_MESSAGES
#include <stb/stb_image.h>

#include <cstdio>
#include <vector>

#include "hostkit/decoders.h"
#include "hostkit/png_write.h"

namespace hostkit {
namespace {

constexpr const char* kNoPngOutput = "PNG output is not available in the Windows build";

bool decode_rgb(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    // Tested before the size is narrowed to the int that stb takes.
    if (size > static_cast<size_t>(kMaxPictureFileBytes)) {
        error = "larger than a picture file may be";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // Reads only the header, so that the dimensions can be bounded before stb allocates and
    // decodes the pixels.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
        error = std::string("damaged or unsupported (") + stbi_failure_reason() + ")";
        return false;
    }
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels) {
        error = "larger than a picture may be";
        return false;
    }
    // The last argument makes stb deliver three bytes a pixel whatever the file holds; `channels`
    // still reports the file's own number, so it must not be used to step through the pixels.
    unsigned char* pixels =
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 3);
    if (!pixels) {
        error = std::string("damaged or unsupported (") + stbi_failure_reason() + ")";
        return false;
    }
    // Reached only after a successful decode, so the failures above leave the caller's picture as
    // it was.
    picture = Picture{};
    picture.width = width;
    picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    picture.rgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + 3 * i;
        // Packed as 0xRRGGBB: the bytes 255, 128, 0 become 0xFF8000.
        picture.rgb[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    stbi_image_free(pixels);
    return true;
}

}  // namespace

// stb tells the format from the bytes, not from the function called, so this and decode_bmp accept
// the same files.
bool decode_png(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    return decode_rgb(data, size, picture, error);
}

bool decode_bmp(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    return decode_rgb(data, size, picture, error);
}

struct PngWriter::State {
    std::string error = kNoPngOutput;
};

PngWriter::PngWriter() : state_(std::make_unique<State>()) {}
PngWriter::~PngWriter() = default;

bool PngWriter::begin(PngSink, void*, int32_t, int32_t, const Palette*, int) {
    return false;
}
bool PngWriter::write_row(const uint8_t*) {
    return false;
}
bool PngWriter::finish() {
    return false;
}
const std::string& PngWriter::error() const {
    return state_->error;
}

bool file_sink(void* context, const uint8_t* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(context)) == size;
}

bool bytes_sink(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

bool write_indexed_png(PngSink, void*, const IndexedPicture&, int, std::string& error) {
    error = kNoPngOutput;
    return false;
}

}  // namespace hostkit
