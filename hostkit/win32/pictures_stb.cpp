// Windows: PNG and BMP with stb's header-only coder (libpng and SDL2 are not part of the
// Windows build). stb gives every picture as RGB, so a picture with a colour table does not
// keep its indices here: it converts through the palette rule like any true-colour picture.
// PNG files are written here chunk by chunk around stb's deflate, as stb writes no indexed
// PNG and a raw picture's indices must come out exactly as stored; the rows are kept until
// finish(), as one deflate stream holds them all.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS_MESSAGES
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdlib>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostkit/decoders.h"
#include "hostkit/png_write.h"

namespace hostkit {
namespace {

// The CRC that ends each PNG chunk. Passing an earlier result as crc continues it over more bytes,
// because the first inversion undoes the last one.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The bracketed subtraction is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores numbers with the high byte first: 13 becomes 00 00 00 0D.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data; hence start is taken after
// the length is written. An empty chunk such as IEND takes 12 bytes.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    put_u32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

// The header is asked for the dimensions first, so that an oversized picture is refused before its
// pixels are decoded. picture is left untouched until decoding has succeeded.
bool decode_rgb(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    if (size > static_cast<size_t>(kMaxPictureFileBytes)) {
        error = "larger than a picture file may be";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
        error = std::string("damaged or unsupported (") + stbi_failure_reason() + ")";
        return false;
    }
    // The product is formed in 64 bits: 65536 x 65536 is 2^32, which would overflow an int.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPicturePixels) {
        error = "larger than a picture may be";
        return false;
    }
    // The final 3 makes stb deliver three bytes a pixel whatever the file holds, which the loop
    // below relies on; channels still reports the file's own number.
    unsigned char* pixels =
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 3);
    if (!pixels) {
        error = std::string("damaged or unsupported (") + stbi_failure_reason() + ")";
        return false;
    }
    picture = Picture{};
    picture.width = width;
    picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    picture.rgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + 3 * i;
        // Red 0x12, green 0x34 and blue 0x56 pack into 0x123456.
        picture.rgb[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    stbi_image_free(pixels);
    return true;
}

}  // namespace

// stb recognises the format from the bytes, so PNG and BMP share one path.
bool decode_png(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    return decode_rgb(data, size, picture, error);
}

bool decode_bmp(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    return decode_rgb(data, size, picture, error);
}

// Carries one PNG through begin, one write_row for each row, then finish. Nothing reaches the sink
// before finish, so sink and context must stay valid until then.
struct PngWriter::State {
    PngSink sink = nullptr;
    void* context = nullptr;
    int32_t rows_left = 0;
    size_t row_bytes = 0;
    std::vector<uint8_t> head;  // IHDR and PLTE chunk data
    std::vector<uint8_t> rows;  // each row after its filter byte (0: none)
    bool started = false;
    bool failed = false;
    std::string error;
};

PngWriter::PngWriter() : state_(std::make_unique<State>()) {}
PngWriter::~PngWriter() = default;

const std::string& PngWriter::error() const {
    return state_->error;
}

// With a palette each pixel is one index byte, without one three RGB bytes. colours must be 1 to
// 256 in both cases, though it is used only with a palette.
bool PngWriter::begin(PngSink sink, void* context, int32_t width, int32_t height,
                      const Palette* palette, int colours) {
    State& state = *state_;
    if (state.started || width <= 0 || height <= 0 || colours < 1 || colours > 256) {
        state.error = state.started ? "a PNG is being written already" : "a PNG needs pixels";
        return false;
    }
    const size_t row_bytes = static_cast<size_t>(width) * (palette ? 1 : 3);
    // finish passes the length of all rows to stb as an int, one filter byte per row included. An
    // RGB picture of 20000 x 40000 needs 60001 x 40000 = 2,400,040,000 bytes and is refused; with
    // a palette it needs 800,040,000 and fits.
    if (int64_t{height} * static_cast<int64_t>(row_bytes + 1) > INT32_MAX) {
        state.error = "the picture is too large for a PNG here";
        return false;
    }
    state.sink = sink;
    state.context = context;
    state.rows_left = height;
    state.row_bytes = row_bytes;
    state.started = true;
    put_u32(state.head, static_cast<uint32_t>(width));
    put_u32(state.head, static_cast<uint32_t>(height));
    // 8 bits, indexed (3) or RGB (2), deflate, adaptive filters, no interlace.
    const uint8_t rest[5] = {8, static_cast<uint8_t>(palette ? 3 : 2), 0, 0, 0};
    // Two 4-byte sizes and these 5 bytes make the 13 of IHDR; finish splits head at that point, so
    // the palette must come after them.
    state.head.insert(state.head.end(), rest, rest + 5);
    if (palette)
        state.head.insert(state.head.end(), palette->begin(), palette->begin() + 3 * colours);
    state.rows.reserve(static_cast<size_t>(height) * (row_bytes + 1));
    return true;
}

// Reads row_bytes bytes from row and copies them, so the caller may reuse its buffer.
bool PngWriter::write_row(const uint8_t* row) {
    State& state = *state_;
    if (!state.started || state.failed || state.rows_left == 0) {
        if (state.error.empty()) state.error = "no row of the PNG is due";
        return false;
    }
    state.rows.push_back(0);
    state.rows.insert(state.rows.end(), row, row + state.row_bytes);
    --state.rows_left;
    return true;
}

bool PngWriter::finish() {
    State& state = *state_;
    // A missing row would leave the image data shorter than the height in IHDR promises.
    if (!state.started || state.failed || state.rows_left != 0) {
        if (state.error.empty()) state.error = "the PNG lacks rows";
        return false;
    }
    int packed_size = 0;
    unsigned char* packed =
        stbi_zlib_compress(state.rows.data(), static_cast<int>(state.rows.size()), &packed_size, 8);
    if (!packed) {
        state.failed = true;
        state.error = "out of memory";
        return false;
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(kSignature, kSignature + 8);
    put_chunk(file, "IHDR", state.head.data(), 13);
    // PLTE is present only for indexed pictures and has to precede IDAT.
    if (state.head.size() > 13)
        put_chunk(file, "PLTE", state.head.data() + 13, state.head.size() - 13);
    put_chunk(file, "IDAT", packed, static_cast<size_t>(packed_size));
    std::free(packed);
    put_chunk(file, "IEND", nullptr, 0);
    // Cleared so that a sink that fails without setting errno is not blamed on an older error.
    errno = 0;
    if (!state.sink(state.context, file.data(), file.size())) {
        state.failed = true;
        state.error = errno ? std::strerror(errno) : "the PNG cannot be written";
        return false;
    }
    return true;
}

}  // namespace hostkit
