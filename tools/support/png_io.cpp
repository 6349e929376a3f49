/*
 * Converts between 0x00RRGGBB pixels and packed RGB bytes and leaves the PNG coding to libpng's
 * simplified API. Writing packs the pixels and encodes them to a stdio stream; reading decodes
 * into a packed buffer and then assembles the pixels. The two functions share no state, and both
 * report a failure as a message that starts with the path.
 */
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace podtool {

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() !=
            static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        error = path + ": a PNG needs at least one pixel";
        return false;
    }
    std::vector<uint8_t> rgb(picture.pixels.size() * 3);
    // Each cast keeps only the low eight bits, so 0x00FF8040 becomes the bytes FF 80 40 and the
    // top byte of a pixel is dropped.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(picture.pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;

    // Our own stream, so that a file that was not written whole is reported and never removed
    // behind the user's back (the path may name a device).
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A row stride of 0 tells libpng that the rows are tightly packed, as rgb is.
    const bool encoded = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    const std::string message = image.message;
    png_image_free(&image);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    // Saved here because fclose may overwrite errno, and the close must happen whether or not the
    // earlier steps worked.
    const int flush_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded) {
        error = path + ": " + message;
        return false;
    }
    if (!flushed || !closed) {
        error = path + ": " + std::strerror(flushed ? errno : flush_errno);
        return false;
    }
    return true;
}

bool read_png(const std::string& path, RgbPicture& picture, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path + ": " + image.message;
        return false;
    }
    // Set between the two read calls: it makes PNG_IMAGE_SIZE count three bytes per pixel, so a
    // 4x2 picture needs 24.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return true;
}

}  // namespace podtool
