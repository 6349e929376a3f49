// The PNG reader and writer where libpng is not at hand (the Windows build): stb's header-only
// coder, same interface and messages.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_io.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace podtool {
namespace {

struct Sink {
    std::FILE* file;
    bool failed;
};

// The encoder's callback returns nothing, so a short write can only be passed back through the
// Sink. The flag is never cleared, and one failed piece therefore fails the whole file.
void write_to(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (size > 0 &&
        std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size)) {
        sink->failed = true;
    }
}

}  // namespace

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
    // The product is taken in size_t, so large dimensions are not multiplied as 32-bit ints before
    // the comparison with the pixel count.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() !=
            static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        error = path + ": a PNG needs at least one pixel";
        return false;
    }
    std::vector<uint8_t> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(picture.pixels[i]);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    Sink sink{file, false};
    // The last argument is the row stride in bytes: 320 pixels give 960, with no padding between
    // rows.
    const bool encoded = stbi_write_png_to_func(write_to, &sink, picture.width, picture.height, 3,
                                                rgb.data(), picture.width * 3) != 0;
    // The encoder's result does not reflect failed writes, so the sink's flag is checked here;
    // when it is set, the flush is skipped.
    const bool flushed = !sink.failed && std::fflush(file) == 0 && std::ferror(file) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded) {
        error = path + ": the picture cannot be encoded";
        return false;
    }
    if (!flushed || !closed) {
        // When the flush succeeded, the close was what failed and errno is still its own;
        // otherwise the value saved before fclose is used.
        error = path + ": " + std::strerror(flushed ? errno : flush_errno);
        return false;
    }
    return true;
}

bool read_png(const std::string& path, RgbPicture& picture, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // A file of 150000 bytes arrives as 65536, 65536 and 18928; the next fread returns 0 and ends
    // the loop.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error, so the stream has to be asked
    // before it is closed.
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    // The decoder takes its length as an int, so anything above 2147483647 bytes is refused before
    // the cast.
    if (read_error || bytes.size() > 0x7FFFFFFF) {
        error = path + ": cannot be read";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The final 3 forces RGB output whatever the file holds; channels receives the file's own
    // count and does not describe the buffer.
    stbi_uc* rgb = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                         &height, &channels, 3);
    if (!rgb) {
        error = path + ": " + stbi_failure_reason();
        return false;
    }
    // The caller's picture is first changed here, after decoding has succeeded, so each failure
    // above leaves it as it was.
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    // The decoder allocated this buffer, so it is released through stb once the pixels have been
    // copied out.
    stbi_image_free(rgb);
    return true;
}

}  // namespace podtool
