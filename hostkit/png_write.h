// Writing PNG files row by row: 8-bit RGB for drawn pictures, or 8-bit indexed (with a palette)
// so that a raw picture's indices come out exactly as stored. Rows go to a sink as they are
// made, so a large picture never has to be whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/picture_convert.h"

namespace hostkit {

// Takes the next bytes of the file; false when they cannot be written (errno tells why).
using PngSink = bool (*)(void* context, const uint8_t* data, size_t size);

// A sink that writes to a stdio stream (context: the FILE*).
bool file_sink(void* context, const uint8_t* data, size_t size);
// A sink that appends to a byte vector (context: the std::vector<uint8_t>*).
bool bytes_sink(void* context, const uint8_t* data, size_t size);

class PngWriter {
public:
    PngWriter();
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Called before begin: a quicker compression for large drawn pictures (zlib's level 3 and
    // no row filter). On contact sheets of 100 pictures it took a fifth of the default's time
    // (165 against 800 ms) for 1.5 times its bytes.
    void favour_speed() { quick_ = true; }

    // Starts a file of width x height pixels: RGB when `palette` is null, else indexed with
    // the first `colours` (1 to 256) colours of the palette.
    bool begin(PngSink sink, void* context, int32_t width, int32_t height,
               const Palette* palette = nullptr, int colours = 256);
    // The next row, top row first: width bytes of indices, or 3 x width bytes of red, green,
    // blue.
    bool write_row(const uint8_t* row);
    // Ends the file once every row has been written.
    bool finish();
    // Why the last call failed.
    const std::string& error() const;

    struct State;  // libpng's objects and the sink, kept out of this header

private:
    std::unique_ptr<State> state_;
    bool quick_ = false;
};

// The indexed PNG of an 8-bit picture, each pixel enlarged to scale x scale; false with
// `error` set when the sink fails.
bool write_indexed_png(PngSink sink, void* context, const IndexedPicture& picture, int scale,
                       std::string& error);

}  // namespace hostkit
