// PNG files of true-colour pictures, for the tool's output and for tests that read it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace podtool {

// A picture of width x height pixels 0x00RRGGBB, top row first.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Writes an 8-bit RGB PNG; false with `error` set when the file cannot be written completely.
bool write_png(const std::string& path, const RgbPicture& picture, std::string& error);

// Reads any PNG as 8-bit RGB; false with `error` set when it cannot be read.
bool read_png(const std::string& path, RgbPicture& picture, std::string& error);

}  // namespace podtool
