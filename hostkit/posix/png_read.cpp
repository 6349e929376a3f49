// PNG decoding with libpng's progressive-free reader. libpng reports errors by longjmp, so
// every call into it happens in a function that holds no object with a destructor; what
// outlives a jump lives in the ReadState.
#include "hostkit/decoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostkit/png_library.h"

namespace hostkit {
namespace {

// Shared by decode_png and the libpng callbacks. It lives in decode_png's frame, below the
// functions that call setjmp, so its contents survive a jump. `at` never passes `size`, and
// `palette` points into libpng's own memory, valid until the read struct is destroyed.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char message[200] = {};
    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    size_t row_bytes = 0;
    png_colorp palette = nullptr;
    int palette_size = 0;
};

// The text is copied into the fixed array before the jump, since the message may not outlive it.
// libpng requires that an error handler does not return, so it ends in longjmp.
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_library().get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(png_library().jump_buffer(png), 1);
}

// Warnings are dropped, and decoding goes on.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, size_t count) {
    auto* state = static_cast<ReadState*>(png_library().get_io_ptr(png));
    // Comparing with the bytes left avoids adding count to `at`, which might overflow. error()
    // does not return, so the copy below runs only when enough bytes remain.
    if (state->size - state->at < count) png_library().error(png, "the file ends early");
    std::memcpy(out, state->data + state->at, count);
    state->at += count;
}

// The header, with the transformations that give 8-bit indices (palette) or 8-bit RGB.
bool read_head(ReadState& state) {
    // The jump target is set anew in each function that calls libpng, because a buffer set in a
    // function that has returned must not be jumped to.
    if (setjmp(png_library().jump_buffer(state.png))) return false;
    png_library().set_read_fn(state.png, &state, on_read);
    // The limits are set before read_info, which checks the header against them: a side above
    // 65536 pixels ends in on_error.
    png_library().set_user_limits(state.png, 1u << 16, 1u << 16);
    png_library().read_info(state.png, state.info);
    int bit_depth = 0, interlace = 0;
    png_library().get_IHDR(state.png, state.info, &state.width, &state.height, &bit_depth,
                           &state.colour_type, &interlace, nullptr, nullptr);
    if (state.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // Packed indices of 1, 2 or 4 bits are spread to one byte each, with their values
        // unchanged: one byte of 1-bit pixels becomes eight bytes.
        png_library().set_packing(state.png);
        png_library().get_PLTE(state.png, state.info, &state.palette, &state.palette_size);
    } else {
        // Transparency (an alpha channel or a tRNS colour) is left out: pixels keep their colour.
        png_library().set_expand_gray_1_2_4_to_8(state.png);
        // Together these calls bring the other colour types to three bytes per pixel: a 16-bit
        // RGBA row of 10 pixels shrinks from 80 bytes to 30.
        png_library().set_strip_16(state.png);
        png_library().set_strip_alpha(state.png);
        png_library().set_gray_to_rgb(state.png);
    }
    png_library().set_interlace_handling(state.png);
    // This has to follow the transformations, as it makes get_rowbytes report the size of the
    // transformed row and not of the stored one.
    png_library().read_update_info(state.png, state.info);
    state.row_bytes = png_library().get_rowbytes(state.png, state.info);
    return true;
}

// `rows` needs one pointer per picture row, each to row_bytes writable bytes. read_image goes
// through the interlace passes itself, so one call fills the picture.
bool read_rows(ReadState& state, png_bytepp rows) {
    if (setjmp(png_library().jump_buffer(state.png))) return false;
    png_library().read_image(state.png, rows);
    return true;
}

}  // namespace

// `picture` is replaced only after all rows have been read, and a failure leaves it as it was and
// sets `error`.
bool decode_png(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    if (!png_library().failure.empty()) {
        error = png_library().failure;
        return false;
    }
    ReadState state;
    state.data = data;
    state.size = size;
    state.png =
        png_library().create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (state.png) state.info = png_library().create_info_struct(state.png);
    if (!state.png || !state.info) {
        // Also reached when only the info struct is lacking, so that the read struct is still
        // released.
        png_library().destroy_read_struct(&state.png, &state.info, nullptr);
        error = "out of memory";
        return false;
    }
    bool good = read_head(state);
    const int64_t pixels = int64_t{state.width} * state.height;
    const bool indexed = state.colour_type == PNG_COLOR_TYPE_PALETTE;
    // Only the header has been read so far, so an oversized picture is refused before its pixels
    // are allocated.
    if (good && pixels > kMaxPicturePixels) {
        std::snprintf(state.message, sizeof state.message,
                      "%lu x %lu pixels, more than the %lld pixels a picture may have",
                      static_cast<unsigned long>(state.width),
                      static_cast<unsigned long>(state.height),
                      static_cast<long long>(kMaxPicturePixels));
        good = false;
    }
    // The buffer below is sized from width and channels, while the row pointers step by row_bytes;
    // unless the two agree, libpng would write outside the rows.
    if (good && state.row_bytes != static_cast<size_t>(state.width) * (indexed ? 1 : 3)) {
        std::snprintf(state.message, sizeof state.message, "unexpected row layout");
        good = false;
    }
    std::vector<uint8_t> pixels_read;
    std::vector<png_bytep> rows;
    if (good) {
        pixels_read.resize(static_cast<size_t>(pixels) * (indexed ? 1 : 3));
        // The pointers lead into pixels_read, which must not be resized until read_rows is done.
        for (png_uint_32 y = 0; y < state.height; ++y)
            rows.push_back(pixels_read.data() + y * state.row_bytes);
        good = read_rows(state, rows.data());
    }
    if (good) {
        picture = Picture{};
        picture.width = static_cast<int32_t>(state.width);
        picture.height = static_cast<int32_t>(state.height);
        picture.rgb.resize(static_cast<size_t>(pixels));
        if (indexed) {
            picture.indexed = true;
            // The colours are copied out of libpng's memory here, before destroy_read_struct frees
            // it.
            for (int i = 0; i < state.palette_size && i < 256; ++i) {
                picture.table.push_back(state.palette[i].red);
                picture.table.push_back(state.palette[i].green);
                picture.table.push_back(state.palette[i].blue);
            }
            const size_t colours = picture.table.size() / 3;
            for (size_t i = 0; i < picture.rgb.size(); ++i) {
                const uint8_t index = pixels_read[i];
                // An index past the palette is shown as black but stays as stored in `indices`:
                // with 2 colours, index 5 gives rgb 0.
                const uint8_t* c = index < colours ? &picture.table[3 * size_t{index}] : nullptr;
                picture.rgb[i] = c ? uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2] : 0;
            }
            picture.indices = std::move(pixels_read);
        } else {
            for (size_t i = 0; i < picture.rgb.size(); ++i) {
                const uint8_t* c = &pixels_read[3 * i];
                // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7: the bytes 18,
                // 52, 86 give 0x123456.
                picture.rgb[i] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
            }
        }
    } else {
        error = state.message[0] ? state.message : "not a readable PNG file";
    }
    png_library().destroy_read_struct(&state.png, &state.info, nullptr);
    return good;
}

}  // namespace hostkit
