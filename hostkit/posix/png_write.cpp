// PNG encoding with libpng. libpng reports errors by longjmp, so every call into it happens in
// a function that holds no object with a destructor.
#include "hostkit/png_write.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "hostkit/png_library.h"
#include "hostkit/system_reason.h"

namespace hostkit {

// Both callbacks reach this through the pointers given to libpng. `message` is a plain array so
// that it can be filled just before a jump; begin, write_row and finish copy it into `error`
// afterwards. Once `failed` is set, rows and finish are refused.
struct PngWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSink sink = nullptr;
    void* context = nullptr;
    int32_t rows_left = 0;
    bool failed = false;
    char message[200] = {};
    std::string error;
};

namespace {

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriter::State*>(png_library().get_error_ptr(png));
    // The first message is kept. on_write passes state->message itself to error(), and this test
    // also avoids printing the array onto itself.
    if (!state->message[0]) std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(png_library().jump_buffer(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t size) {
    auto* state = static_cast<PngWriter::State*>(png_library().get_io_ptr(png));
    if (!state->sink(state->context, data, size)) {
        // The string from system_reason is gone by the end of this statement, before error()
        // jumps; a jump over a live std::string would skip its destructor. errno is 0 when the
        // sink gave no reason, as the public methods clear it before each libpng call.
        std::snprintf(state->message, sizeof state->message, "%s",
                      errno ? system_reason(errno).c_str() : "cannot be written");
        png_library().error(png, state->message);
    }
}

// Does nothing, but has to be given: with a null flush function libpng would use its own, which
// treats the io pointer as a FILE*.
void on_flush(png_structp) {}

// Colours and compression have to be set before write_info, which sends the header and palette to
// the sink. begin can therefore already fail for want of space.
bool write_head(PngWriter::State& state, int32_t width, int32_t height, const Palette* palette,
                int colours, bool quick) {
    if (setjmp(png_library().jump_buffer(state.png))) return false;
    png_library().set_write_fn(state.png, &state, on_write, on_flush);
    png_library().set_IHDR(
        state.png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color table[256];
        for (int i = 0; i < colours; ++i) {
            // The palette holds three bytes per colour, so colour 2 is read from bytes 6, 7 and 8.
            table[i].red = (*palette)[3 * static_cast<size_t>(i)];
            table[i].green = (*palette)[3 * static_cast<size_t>(i) + 1];
            table[i].blue = (*palette)[3 * static_cast<size_t>(i) + 2];
        }
        // libpng copies the colours, so the local table may end with this function.
        png_library().set_PLTE(state.png, state.info, table, colours);
    }
    if (quick) {
        png_library().set_compression_level(state.png, 3);
        png_library().set_filter(state.png, 0, PNG_FILTER_NONE);
    }
    png_library().write_info(state.png, state.info);
    return true;
}

bool write_one_row(PngWriter::State& state, const uint8_t* row) {
    if (setjmp(png_library().jump_buffer(state.png))) return false;
    png_library().write_row(state.png, row);
    return true;
}

bool write_end(PngWriter::State& state) {
    if (setjmp(png_library().jump_buffer(state.png))) return false;
    // The null info means that no further metadata is written after the pixels.
    png_library().write_end(state.png, nullptr);
    return true;
}

}  // namespace

PngWriter::PngWriter() : state_(std::make_unique<State>()) {}

// png is null if begin never got as far as creating it. Destroying the writer frees memory but
// does not end the file, so finish has to be called first.
PngWriter::~PngWriter() {
    if (state_->png) png_library().destroy_write_struct(&state_->png, &state_->info);
}

const std::string& PngWriter::error() const {
    return state_->error;
}

// A writer makes one file: png stays set until destruction, so a second begin is refused. That
// refusal leaves `failed` alone, and the file under way can go on.
bool PngWriter::begin(PngSink sink, void* context, int32_t width, int32_t height,
                      const Palette* palette, int colours) {
    State& state = *state_;
    if (state.png || width <= 0 || height <= 0 || colours < 1 || colours > 256) {
        state.error = state.png ? "a PNG is being written already" : "a PNG needs pixels";
        return false;
    }
    if (!png_library().failure.empty()) {
        state.error = png_library().failure;
        state.failed = true;
        return false;
    }
    state.png =
        png_library().create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (state.png) state.info = png_library().create_info_struct(state.png);
    if (!state.png || !state.info) {
        state.error = "out of memory";
        state.failed = true;
        return false;
    }
    // These are set before write_head, because on_write already uses the sink there.
    state.sink = sink;
    state.context = context;
    state.rows_left = height;
    errno = 0;
    if (!write_head(state, width, height, palette, colours, quick_)) {
        state.failed = true;
        state.error = state.message;
        return false;
    }
    return true;
}

bool PngWriter::write_row(const uint8_t* row) {
    State& state = *state_;
    if (!state.png || state.failed || state.rows_left == 0) {
        // An earlier reason is kept, so a caller that goes on after a failure still reads the
        // original cause.
        if (state.error.empty()) state.error = "no row of the PNG is due";
        return false;
    }
    errno = 0;
    if (!write_one_row(state, row)) {
        state.failed = true;
        state.error = state.message;
        return false;
    }
    // Counted only after success; at 0, further rows are refused and finish becomes possible.
    --state.rows_left;
    return true;
}

// Needs exactly `height` rows written and no failure before it.
bool PngWriter::finish() {
    State& state = *state_;
    if (!state.png || state.failed || state.rows_left != 0) {
        if (state.error.empty()) state.error = "the PNG lacks rows";
        return false;
    }
    errno = 0;
    if (!write_end(state)) {
        state.failed = true;
        state.error = state.message;
        return false;
    }
    return true;
}

}  // namespace hostkit
