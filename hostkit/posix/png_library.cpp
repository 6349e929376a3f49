/*
 * Loads libpng at run time and fills one shared table with the addresses of its functions. The
 * first call to png_library does the work under a once flag, and later calls return the same
 * table. A load error or a missing function leaves a text in `failure`, which callers have to
 * check before they call through a pointer.
 */
#include "hostkit/png_library.h"

#include <dlfcn.h>

#include <mutex>

namespace hostkit {
namespace {

// The library of the headers this is built with.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the headers are of another libpng than kPngLibrary");
// The number in this name is the one asserted above; both change together, since the pointer types
// come from the headers.
constexpr const char* kPngLibrary = "libpng16.so.16";

// Function is deduced from the field, so the cast gives the address that field's type. Only the
// first missing name is recorded; later ones leave their field null without replacing the text.
template <typename Function>
void bind(void* library, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty()) failure = std::string(kPngLibrary) + " lacks " + name;
}

}  // namespace

const PngLibrary& png_library() {
    static PngLibrary loaded;
    static std::once_flag once;
    // call_once makes threads that arrive during the loading wait, so none sees a half-filled
    // table. A failed load is not tried again, because the lambda returns normally and the flag
    // counts as done.
    std::call_once(once, [] {
        // Never closed: a PNG may be read or written again at any time.
        void* library = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may return null, and building a std::string from null is undefined, hence
            // the fallback to the library name.
            const char* why = dlerror();
            loaded.failure = std::string("PNG files need libpng: ") + (why ? why : kPngLibrary);
            return;
        }
        std::string& failure = loaded.failure;
        // Each name must match its field: the cast accepts any address, so the compiler cannot
        // notice a swapped pair. A further libpng function needs a field in PngLibrary and a line
        // here.
        bind(library, "png_create_read_struct", loaded.create_read_struct, failure);
        bind(library, "png_create_write_struct", loaded.create_write_struct, failure);
        bind(library, "png_create_info_struct", loaded.create_info_struct, failure);
        bind(library, "png_destroy_read_struct", loaded.destroy_read_struct, failure);
        bind(library, "png_destroy_write_struct", loaded.destroy_write_struct, failure);
        // PngLibrary::jump_buffer goes through this pointer, so the error handling of both reader
        // and writer rests on it.
        bind(library, "png_set_longjmp_fn", loaded.set_longjmp_fn, failure);
        bind(library, "png_error", loaded.error, failure);
        bind(library, "png_get_error_ptr", loaded.get_error_ptr, failure);
        bind(library, "png_get_io_ptr", loaded.get_io_ptr, failure);
        bind(library, "png_set_read_fn", loaded.set_read_fn, failure);
        bind(library, "png_set_write_fn", loaded.set_write_fn, failure);
        bind(library, "png_set_user_limits", loaded.set_user_limits, failure);
        bind(library, "png_read_info", loaded.read_info, failure);
        bind(library, "png_get_IHDR", loaded.get_IHDR, failure);
        bind(library, "png_get_PLTE", loaded.get_PLTE, failure);
        bind(library, "png_set_packing", loaded.set_packing, failure);
        bind(library, "png_set_expand_gray_1_2_4_to_8", loaded.set_expand_gray_1_2_4_to_8, failure);
        bind(library, "png_set_strip_16", loaded.set_strip_16, failure);
        bind(library, "png_set_strip_alpha", loaded.set_strip_alpha, failure);
        bind(library, "png_set_gray_to_rgb", loaded.set_gray_to_rgb, failure);
        bind(library, "png_set_interlace_handling", loaded.set_interlace_handling, failure);
        bind(library, "png_read_update_info", loaded.read_update_info, failure);
        bind(library, "png_get_rowbytes", loaded.get_rowbytes, failure);
        bind(library, "png_read_image", loaded.read_image, failure);
        bind(library, "png_set_IHDR", loaded.set_IHDR, failure);
        bind(library, "png_set_PLTE", loaded.set_PLTE, failure);
        bind(library, "png_set_compression_level", loaded.set_compression_level, failure);
        bind(library, "png_set_filter", loaded.set_filter, failure);
        bind(library, "png_write_info", loaded.write_info, failure);
        bind(library, "png_write_row", loaded.write_row, failure);
        bind(library, "png_write_end", loaded.write_end, failure);
    });
    return loaded;
}

}  // namespace hostkit
