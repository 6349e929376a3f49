// BMP decoding with SDL2's BMP reader. SDL2 is opened with dlopen at the first BMP: a program
// that links hostkit and reads no BMP (the tool's `--help`, `ls`) never loads it and the many
// libraries it pulls in.
#include <SDL_error.h>
#include <SDL_rwops.h>
#include <SDL_surface.h>
#include <dlfcn.h>

#include <mutex>

#include "frame/bytes.h"
#include "hostkit/decoders.h"

namespace hostkit {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct Sdl {
    decltype(&SDL_RWFromConstMem) rw_from_const_mem = nullptr;
    decltype(&SDL_LoadBMP_RW) load_bmp_rw = nullptr;
    decltype(&SDL_ConvertSurfaceFormat) convert_surface_format = nullptr;
    decltype(&SDL_FreeSurface) free_surface = nullptr;
    decltype(&SDL_GetError) get_error = nullptr;
    std::string failure;  // why SDL2 could not be had, when a function is missing
};

template <typename Function>
void bind(void* library, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty()) failure = std::string(kSdlLibrary) + " lacks " + name;
}

// Opened once for the life of the program; never closed, as SDL2 keeps global state.
const Sdl& sdl() {
    static Sdl loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            loaded.failure = std::string("BMP files need SDL2: ") + (why ? why : kSdlLibrary);
            return;
        }
        bind(library, "SDL_RWFromConstMem", loaded.rw_from_const_mem, loaded.failure);
        bind(library, "SDL_LoadBMP_RW", loaded.load_bmp_rw, loaded.failure);
        bind(library, "SDL_ConvertSurfaceFormat", loaded.convert_surface_format, loaded.failure);
        bind(library, "SDL_FreeSurface", loaded.free_surface, loaded.failure);
        bind(library, "SDL_GetError", loaded.get_error, loaded.failure);
    });
    return loaded;
}

// A surface freed on every way out.
struct Surface {
    const Sdl& library;
    SDL_Surface* surface;
    ~Surface() {
        if (surface) library.free_surface(surface);
    }
};

// SDL allocates the whole surface from the header's width and height before it reads a pixel,
// so the header's claim is bounded first. The info header starts with its own size at 14; the
// 12-byte header of OS/2 has 16-bit dimensions at 18 and 20, the others 32-bit ones at 18 and
// 22 (a negative height: rows top first).
bool dimensions_bounded(const uint8_t* data, size_t size, std::string& error) {
    constexpr size_t kInfoSize = 14, kWidth = 18, kCoreHeight = 20, kHeight = 22;
    if (size < kInfoSize + 4) return true;  // too short: SDL says so
    const uint32_t info = frame::get_u32(data + kInfoSize);
    int64_t width = 0, height = 0;
    if (info == 12 && size >= kCoreHeight + 2) {
        width = frame::get_u16(data + kWidth);
        height = frame::get_u16(data + kCoreHeight);
    } else if (size >= kHeight + 4) {
        width = frame::get_le32(data + kWidth);
        height = frame::get_le32(data + kHeight);
    } else {
        return true;
    }
    if (height < 0) height = -height;
    if (width * height > kMaxPicturePixels) {
        error = std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                std::to_string(kMaxPicturePixels) + " pixels a picture may have";
        return false;
    }
    return true;
}

}  // namespace

bool decode_bmp(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
    const Sdl& library = sdl();
    if (!library.failure.empty()) {
        error = library.failure;
        return false;
    }
    if (size > static_cast<size_t>(kMaxPictureFileBytes)) {
        error = "larger than a picture file may be";
        return false;
    }
    if (!dimensions_bounded(data, size, error)) return false;
    SDL_RWops* stream = library.rw_from_const_mem(data, static_cast<int>(size));
    const Surface loaded{library, stream ? library.load_bmp_rw(stream, 1) : nullptr};
    if (!loaded.surface) {
        error = library.get_error();
        if (error.empty()) error = "not a readable BMP file";
        return false;
    }
    const SDL_Surface& s = *loaded.surface;
    const int64_t pixels = int64_t{s.w} * s.h;
    if (s.w <= 0 || s.h <= 0 || pixels > kMaxPicturePixels) {
        error = std::to_string(s.w) + " x " + std::to_string(s.h) + " pixels, outside 1 to " +
                std::to_string(kMaxPicturePixels) + " pixels";
        return false;
    }
    Picture read;
    read.width = s.w;
    read.height = s.h;
    read.rgb.resize(static_cast<size_t>(pixels));
    const SDL_Palette* palette = s.format->palette;
    if (s.format->BitsPerPixel == 8 && palette) {
        // 1-, 4- and 8-bit files arrive as one table index per byte.
        read.indexed = true;
        for (int i = 0; i < palette->ncolors && i < 256; ++i) {
            read.table.push_back(palette->colors[i].r);
            read.table.push_back(palette->colors[i].g);
            read.table.push_back(palette->colors[i].b);
        }
        const size_t colours = read.table.size() / 3;
        read.indices.resize(read.rgb.size());
        for (int y = 0; y < s.h; ++y) {
            const auto* row = static_cast<const uint8_t*>(s.pixels) + ptrdiff_t{y} * s.pitch;
            for (int x = 0; x < s.w; ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.w) + x;
                const uint8_t index = row[x];
                read.indices[at] = index;
                const uint8_t* c = index < colours ? &read.table[3 * size_t{index}] : nullptr;
                read.rgb[at] = c ? uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2] : 0;
            }
        }
    } else {
        const Surface rgb{
            library, library.convert_surface_format(loaded.surface, SDL_PIXELFORMAT_RGB888, 0)};
        if (!rgb.surface) {
            error = library.get_error();
            return false;
        }
        for (int y = 0; y < s.h; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb.surface->pixels) +
                                                  ptrdiff_t{y} * rgb.surface->pitch);
            for (int x = 0; x < s.w; ++x)
                read.rgb[static_cast<size_t>(y) * static_cast<size_t>(s.w) + x] = row[x] & 0xFFFFFF;
        }
    }
    picture = std::move(read);
    return true;
}

}  // namespace hostkit
