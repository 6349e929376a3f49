// Reading pictures that people make with image editors: PNG of every colour type, and BMP of
// 1, 4, 8, 24 and 32 bits with any of the info headers (40-byte, v4, v5), bottom-up or
// top-down. PNG is decoded by libpng; BMP by SDL2's BMP reader, loaded at the first BMP so that
// a program that reads none never loads SDL2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

// The largest picture read, in pixels: far above any raw picture, and a bound on the memory a
// hostile file can ask for.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;
// The largest picture file read, in bytes.
constexpr int64_t kMaxPictureFileBytes = int64_t{256} << 20;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgb;  // width x height pixels 0x00RRGGBB, top row first
    // A picture stored with a colour table (a PNG with a palette, a BMP of 1, 4 or 8 bits)
    // keeps its own indices, so that it converts without a change of index.
    bool indexed = false;
    std::vector<uint8_t> indices;  // width x height table indices, top row first
    std::vector<uint8_t> table;    // red, green, blue of each table colour (at most 256)
};

// Reads a PNG or BMP file, told apart by its first bytes. Transparency is dropped: every pixel
// keeps its colour. False with `error` set ("FILE: reason") when the file cannot be read, is
// of another kind, is damaged, or is larger than the bounds above.
bool read_picture(const std::string& path, Picture& picture, std::string& error);

// The same for a file's bytes already in memory; `name` starts the error.
bool decode_picture(const uint8_t* data, size_t size, const std::string& name, Picture& picture,
                    std::string& error);

}  // namespace hostkit
