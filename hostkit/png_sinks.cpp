// What every PngWriter serves, whichever encoder stands behind it: the two sinks and the
// indexed picture written row by row.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hostkit/png_write.h"

namespace hostkit {

// With an element size of 1, fwrite returns the number of bytes taken, so a partial write counts
// as a failure.
bool file_sink(void* context, const uint8_t* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(context)) == size;
}

bool bytes_sink(void* context, const uint8_t* data, size_t size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), data, data + size);
    return true;
}

bool write_indexed_png(PngSink sink, void* context, const IndexedPicture& picture, int scale,
                       std::string& error) {
    PngWriter writer;
    // The products are taken in 64 bits so that the check below sees their true values: 65536
    // pixels at scale 65536 make 2^32, which an int32_t cannot hold.
    const int64_t width = int64_t{picture.width} * scale, height = int64_t{picture.height} * scale;
    if (scale < 1 || width > INT32_MAX || height > INT32_MAX) {
        error = "the enlarged picture is too large";
        return false;
    }
    bool good = writer.begin(sink, context, static_cast<int32_t>(width),
                             static_cast<int32_t>(height), &picture.colours, 256);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; good && y < picture.height; ++y) {
        const uint8_t* source = picture.indices.data() + static_cast<size_t>(y) * picture.width;
        // Each index is repeated scale times: at scale 3 the source 5 9 becomes 5 5 5 9 9 9, and
        // the loop below writes that row three times.
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = source[x / static_cast<size_t>(scale)];
        for (int repeat = 0; good && repeat < scale; ++repeat)
            good = writer.write_row(row.data());
    }
    if (good) good = writer.finish();
    // Once a call fails, `good` skips the later ones, so the writer still holds the first reason.
    if (!good) error = writer.error();
    return good;
}

}  // namespace hostkit
