#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/bytes.h"
#include "frame/frame.h"
#include "platform/fault.h"
#include "podkit/host.h"

namespace platform {
namespace {

enum class Kind { host_dc, memory_dc, palette, bitmap };

// Leaves new elements as the heap gives them, for what is filled at once: a picture's indices
// and the pixels drawn from them are written whole, and zeroing them first would cost as much
// again.
template <typename T>
struct Unfilled : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Unfilled<U>;
    };
    Unfilled() = default;
    template <typename U>
    explicit Unfilled(const Unfilled<U>&) {}
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(place)) U;
        } else {
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
        }
    }
};

using Pixels = std::vector<uint32_t, Unfilled<uint32_t>>;
using Indices = std::vector<uint8_t, Unfilled<uint8_t>>;

// One drawing object; which fields matter depends on its kind.
struct Object {
    Kind kind = Kind::palette;
    bool stock = false;
    int32_t width = 0, height = 0;  // surface of a host dc, or a bitmap
    Pixels pixels;                  // 0x00RRGGBB, top row first
    std::vector<uint32_t> colours;  // palette entries, or an indexed bitmap's colours; 0x00RRGGBB
    // A bitmap made from a DIB keeps the DIB's colour indices (top row first) and its colours
    // until its pixels are wanted: an enlarging blit looks the colours up as it goes, and the
    // picture is never written out in true colour at its own size.
    Indices indices;
    HPALETTE palette = 0;  // a dc's selected palette
    HBITMAP bitmap = 0;    // a memory dc's selected bitmap
};

constexpr HPALETTE kDefaultPalette = 1;
constexpr HBITMAP kStockBitmap = 2;
constexpr uint32_t kFirstHandle = 3;
constexpr uint32_t kHandles = 65536;
constexpr int64_t kMaxPixels = int64_t{1} << 26;  // 256 MiB of surface

// The stock objects are there from the start.
std::map<uint16_t, Object>& objects() {
    static std::map<uint16_t, Object> table = [] {
        std::map<uint16_t, Object> made;
        Object palette;
        palette.kind = Kind::palette;
        palette.stock = true;
        palette.colours.assign(20, 0);  // black, as the system colours it stands for matter not
        made.emplace(kDefaultPalette, std::move(palette));
        Object bitmap;
        bitmap.kind = Kind::bitmap;
        bitmap.stock = true;
        bitmap.width = bitmap.height = 1;
        bitmap.pixels.assign(1, 0);
        made.emplace(kStockBitmap, std::move(bitmap));
        return made;
    }();
    return table;
}

uint32_t g_next = kFirstHandle;

Object* find(uint16_t handle, Kind kind) {
    auto& table = objects();
    const auto it = table.find(handle);
    if (it == table.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

Object* find_dc(HDC dc) {
    Object* object = find(dc, Kind::host_dc);
    return object ? object : find(dc, Kind::memory_dc);
}

// Files the object under a free handle; 0 when every handle is taken or memory runs out.
uint16_t add(Object&& object) {
    auto& table = objects();
    for (uint32_t tries = kFirstHandle; tries < kHandles; ++tries) {
        const auto handle = static_cast<uint16_t>(g_next);
        g_next = g_next + 1 < kHandles ? g_next + 1 : kFirstHandle;
        if (table.count(handle) != 0) continue;
        try {
            table.emplace(handle, std::move(object));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return handle;
    }
    return 0;
}

// Black pixels for a surface; false when the size is refused or memory runs out.
bool make_surface(Object& object, int32_t width, int32_t height) {
    if (width < 0 || height < 0 || int64_t{width} * height > kMaxPixels) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        object.pixels.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    object.width = width;
    object.height = height;
    return true;
}

bool indexed(const Object& object) {
    return !object.indices.empty();
}

// Looks the colours of count indices up: four indices read at once and, where the processor
// has them, their four colours stored at once (left to itself, the compiler packs the look-ups
// into vector lanes one by one, which costs more than it saves).
void look_up(uint32_t* out, const uint8_t* in, size_t count, const uint32_t* colours) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t four = frame::get_u32(in + i);
#if defined(__SSE2__)
        const __m128i quad = _mm_setr_epi32(
            static_cast<int>(colours[four & 0xFF]), static_cast<int>(colours[(four >> 8) & 0xFF]),
            static_cast<int>(colours[(four >> 16) & 0xFF]), static_cast<int>(colours[four >> 24]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), quad);
#else
        out[i] = colours[four & 0xFF];
        out[i + 1] = colours[(four >> 8) & 0xFF];
        out[i + 2] = colours[(four >> 16) & 0xFF];
        out[i + 3] = colours[four >> 24];
#endif
    }
    for (; i < count; ++i)
        out[i] = colours[in[i]];
}

// Gives an indexed bitmap its pixels; false when memory runs out.
bool draw_in_colour(Object& bitmap) {
    if (!indexed(bitmap)) return true;
    try {
        bitmap.pixels.resize(bitmap.indices.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    look_up(bitmap.pixels.data(), bitmap.indices.data(), bitmap.indices.size(),
            bitmap.colours.data());
    Indices().swap(bitmap.indices);
    return true;
}

// The surface a dc draws on, as it stands: its own for a host dc, the selected bitmap for a
// memory dc, which may still be indexed.
Object* find_surface(HDC dc) {
    Object* object = find_dc(dc);
    if (!object) return nullptr;
    if (object->kind == Kind::host_dc) return object;
    return find(object->bitmap, Kind::bitmap);
}

// The surface a dc draws on, with its pixels; null when there is none or memory runs out.
Object* surface_of(HDC dc) {
    Object* object = find_surface(dc);
    return object && draw_in_colour(*object) ? object : nullptr;
}

bool selected_anywhere(HGDIOBJ handle) {
    for (const auto& [key, object] : objects()) {
        if (object.kind != Kind::host_dc && object.kind != Kind::memory_dc) continue;
        if (object.palette == handle || object.bitmap == handle) return true;
    }
    return false;
}

// One direction of a blit: the destination origin and extent, the source origin and extent.
// An extent of -n covers the n pixels ending at the origin.
struct Axis {
    int32_t origin, extent, source_origin, source_extent;

    int64_t dest_at(int32_t k) const { return int64_t{origin} + (extent < 0 ? -int64_t{k} : k); }

    // The source pixel under the centre of destination step k.
    int64_t source_at(int32_t k) const {
        const int64_t steps = std::abs(int64_t{source_extent});
        const int64_t j = (2 * int64_t{k} + 1) * steps / (2 * std::abs(int64_t{extent}));
        return int64_t{source_origin} + (source_extent < 0 ? -j : j);
    }
};

// The steps first .. end - 1 of the axis whose destination pixel lies in 0 .. limit - 1.
void visible_steps(const Axis& axis, int32_t limit, int32_t& first, int32_t& end) {
    const int64_t count = std::abs(int64_t{axis.extent});
    int64_t low = 0, high = 0;
    if (axis.extent > 0) {
        low = -int64_t{axis.origin};
        high = int64_t{limit} - axis.origin;
    } else {
        low = int64_t{axis.origin} - limit + 1;
        high = int64_t{axis.origin} + 1;
    }
    low = std::max<int64_t>(low, 0);
    high = std::min<int64_t>(high, count);
    first = static_cast<int32_t>(low);
    end = static_cast<int32_t>(std::max(high, low));
}

// Writes each of the count pixels at in `Scale` times from out on: a whole-number enlargement of
// one row. A scale known when compiling lets the writes go several pixels at once.
template <int32_t Scale>
void widen(uint32_t* out, const uint32_t* in, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t r = 0; r < Scale; ++r)
            out[Scale * j + r] = in[j];
    }
}

// Kept out of line: inlined into the blit beside the look-ups, its loop spilled a register
// and stored once more for every four pixels.
[[gnu::noinline]] void widen(uint32_t* out, const uint32_t* in, int32_t count, int32_t scale) {
    switch (scale) {
        case 1:
            std::memcpy(out, in, static_cast<size_t>(count) * sizeof(uint32_t));
            return;
        case 2:
            return widen<2>(out, in, count);
        case 3:
            return widen<3>(out, in, count);
        case 4:
            return widen<4>(out, in, count);
        default:
            for (int32_t j = 0; j < count; ++j)
                std::fill_n(out + static_cast<ptrdiff_t>(scale) * j, scale, in[j]);
    }
}

// Writes the colour of each of the count indices at in `scale` times from out on. The stores
// are what this costs; the look-ups fit in between them. Out of line as widen is: inlined into
// the blit, its loop kept its counter and bounds on the stack: four memory accesses more
// for every four pixels.
[[gnu::noinline]] void widen_indices(uint32_t* out, const uint8_t* in, const uint32_t* colours,
                                     int32_t count, int32_t scale) {
    if (scale == 1) return look_up(out, in, static_cast<size_t>(count), colours);
#if defined(__SSE2__)
    const auto colour = [&](uint32_t index) { return static_cast<int>(colours[index]); };
    const auto store = [](uint32_t* at, __m128i four) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
    };
    if (scale == 2 || scale == 4) {
        int32_t j = 0;
        for (; j + 4 <= count; j += 4) {
            const uint32_t four = frame::get_u32(in + j);
            const int a = colour(four & 0xFF), b = colour((four >> 8) & 0xFF),
                      c = colour((four >> 16) & 0xFF), d = colour(four >> 24);
            uint32_t* at = out + scale * j;
            if (scale == 2) {
                store(at, _mm_setr_epi32(a, a, b, b));
                store(at + 4, _mm_setr_epi32(c, c, d, d));
            } else {
                store(at, _mm_set1_epi32(a));
                store(at + 4, _mm_set1_epi32(b));
                store(at + 8, _mm_set1_epi32(c));
                store(at + 12, _mm_set1_epi32(d));
            }
        }
        for (; j < count; ++j)
            std::fill_n(out + scale * j, scale, colours[in[j]]);
        return;
    }
#endif
    for (int32_t j = 0; j < count; ++j)
        std::fill_n(out + static_cast<ptrdiff_t>(scale) * j, scale, colours[in[j]]);
}

// A blit whose destination columns run left to right, each source column shown by the same
// whole number of them: every source pixel then covers exactly `scale` columns.
bool whole_enlargement(const Axis& across) {
    return across.extent > 0 && across.source_extent > 0 &&
           across.extent % across.source_extent == 0;
}

// The whole-number enlargement across: each visible source pixel of a row written `scale`
// times, and a row that shows the same source row as the row above copied from the row drawn
// for it (not from the copy just made, whose lines may still be on their way in). Only the
// columns whose pixel lies on both surfaces are written, as by the general blit.
bool enlarge(Object& to, const Object& from, const Axis& across, const Axis& down) {
    const int64_t scale = across.extent / across.source_extent;
    // Destination steps k show source column source_origin + k / scale; keep the k whose
    // destination column and source column both exist, in whole source pixels where they can.
    int64_t first = std::max<int64_t>(0, -int64_t{across.origin});
    int64_t end = std::min<int64_t>(across.extent, int64_t{to.width} - across.origin);
    first = std::max(first, -int64_t{across.source_origin} * scale);
    end = std::min(end, (int64_t{from.width} - across.source_origin) * scale);
    if (first >= end) return true;
    // A partly visible first or last source pixel is written pixel by pixel.
    const int64_t whole_first = (first + scale - 1) / scale * scale;
    const int64_t whole_end = std::max(whole_first, end / scale * scale);

    int32_t row_first = 0, row_end = 0;
    visible_steps(down, to.height, row_first, row_end);
    int64_t last_sy = -1;
    const uint32_t* last_row = nullptr;
    const auto count = static_cast<size_t>(end - first);
    const int64_t left = across.origin + first;  // the first column written
    for (int32_t k = row_first; k < row_end; ++k) {
        const int64_t sy = down.source_at(k);
        if (sy < 0 || sy >= from.height) continue;
        uint32_t* out = to.pixels.data() + static_cast<size_t>(down.dest_at(k)) * to.width;
        if (sy == last_sy && (scale > 4 || indexed(from))) {
            std::memcpy(out + left, last_row + left, count * sizeof(uint32_t));
        } else {
            const size_t row_start = static_cast<size_t>(sy) * static_cast<size_t>(from.width);
            const auto pixel = [&](int64_t c) {
                const size_t at = row_start + static_cast<size_t>(across.source_origin + c / scale);
                out[across.origin + c] =
                    indexed(from) ? from.colours[from.indices[at]] : from.pixels[at];
            };
            for (int64_t c = first; c < std::min(whole_first, end); ++c)
                pixel(c);
            if (whole_end > whole_first) {
                uint32_t* run = out + across.origin + whole_first;
                const size_t at =
                    row_start + static_cast<size_t>(across.source_origin + whole_first / scale);
                const auto run_count = static_cast<int32_t>((whole_end - whole_first) / scale);
                if (indexed(from)) {
                    widen_indices(run, from.indices.data() + at, from.colours.data(), run_count,
                                  static_cast<int32_t>(scale));
                } else {
                    widen(run, from.pixels.data() + at, run_count, static_cast<int32_t>(scale));
                }
            }
            for (int64_t c = std::max(whole_end, whole_first); c < end; ++c)
                pixel(c);
            last_row = out;
        }
        last_sy = sy;
    }
    return true;
}

}  // namespace

HPALETTE CreatePalette(const void* log_palette) {
    if (fault_hit(Fault::palette_create)) return 0;
    const uint16_t count = PaletteEntryCount(log_palette);
    if (count == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(log_palette);
    Object palette;
    palette.kind = Kind::palette;
    try {
        palette.colours.resize(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + 4 + 4 * i;
        palette.colours[i] =
            static_cast<uint32_t>(entry[0]) << 16 | static_cast<uint32_t>(entry[1]) << 8 | entry[2];
    }
    return add(std::move(palette));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool /*force_background*/) {
    if (fault_hit(Fault::palette_select)) return 0;
    Object* context = find_dc(dc);
    if (!context || !find(palette, Kind::palette)) return 0;
    const HPALETTE previous = context->palette;
    context->palette = palette;
    return previous;
}

uint32_t RealizePalette(HDC dc) {
    const Object* context = find_dc(dc);
    if (!context) return kGdiError;
    const Object* palette = find(context->palette, Kind::palette);
    return palette ? static_cast<uint32_t>(palette->colours.size()) : kGdiError;
}

HBITMAP CreateDIBitmap(HDC dc, const void* info_header, uint32_t init, const void* bits,
                       const void* info, uint32_t usage) {
    if (fault_hit(Fault::device_bitmap) || !info_header) return 0;
    if (dc != 0 && !find_dc(dc)) return 0;
    const auto* header = static_cast<const uint8_t*>(info_header);
    if (frame::get_u32(header) != 40) return 0;
    const auto width = static_cast<int32_t>(frame::get_u32(header + 4));
    const auto raw_height = static_cast<int32_t>(frame::get_u32(header + 8));
    if (width < 0 || raw_height == INT32_MIN) return 0;
    const int32_t height = raw_height < 0 ? -raw_height : raw_height;

    Object bitmap;
    bitmap.kind = Kind::bitmap;
    if ((init & kCbmInit) == 0) {
        if (!make_surface(bitmap, width, height)) return 0;
        return add(std::move(bitmap));
    }
    if (!bits || !info || usage != kDibRgbColors) return 0;
    const auto* dib = static_cast<const uint8_t*>(info);
    const uint32_t used = frame::get_u32(dib + 32);
    if (frame::get_u16(dib + 14) != 8 || frame::get_u32(dib + 16) != 0 || used > 256) return 0;
    if (int64_t{width} * height > kMaxPixels) return 0;
    const uint32_t colours = used == 0 ? 256 : used;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        bitmap.colours.assign(256, 0);  // an index past the table shows black
        bitmap.indices.resize(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* quad = dib + 40 + 4 * i;  // blue, green, red, reserved
        bitmap.colours[i] =
            static_cast<uint32_t>(quad[2]) << 16 | static_cast<uint32_t>(quad[1]) << 8 | quad[0];
    }
    const auto* pixels = static_cast<const uint8_t*>(bits);
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    for (int32_t row = 0; row < height; ++row) {
        const int32_t y = raw_height > 0 ? height - 1 - row : row;
        std::memcpy(bitmap.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    pixels + stride * static_cast<size_t>(row), static_cast<size_t>(width));
    }
    bitmap.width = width;
    bitmap.height = height;
    return add(std::move(bitmap));
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc != 0 && !find_dc(dc)) return 0;
    Object context;
    context.kind = Kind::memory_dc;
    context.palette = kDefaultPalette;
    context.bitmap = kStockBitmap;
    return add(std::move(context));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Object* context = find(dc, Kind::memory_dc);
    Object* bitmap = find(object, Kind::bitmap);
    if (!context || !bitmap) return 0;
    if (context->bitmap == object) return object;
    // A bitmap can be selected into one memory dc at a time; the stock one into any.
    if (!bitmap->stock && selected_anywhere(object)) return 0;
    const HBITMAP previous = context->bitmap;
    context->bitmap = object;
    return previous;
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                uint32_t rop) {
    Object* to = surface_of(dest);
    Object* from = find_surface(source);
    if (!to || !from || rop != kSrcCopy) return false;
    if (width == 0 || height == 0) return true;
    if (source_width == 0 || source_height == 0) return false;

    const Axis across{x, width, source_x, source_width};
    const Axis down{y, height, source_y, source_height};
    if (whole_enlargement(across)) return enlarge(*to, *from, across, down);
    if (!draw_in_colour(*from)) return false;

    // The visible destination columns and the source column each one shows.
    std::vector<int32_t> dest_column, source_column;
    int32_t first = 0, end = 0;
    visible_steps(across, to->width, first, end);
    try {
        dest_column.reserve(static_cast<size_t>(end - first));
        source_column.reserve(static_cast<size_t>(end - first));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t k = first; k < end; ++k) {
        const int64_t sx = across.source_at(k);
        if (sx < 0 || sx >= from->width) continue;
        dest_column.push_back(static_cast<int32_t>(across.dest_at(k)));
        source_column.push_back(static_cast<int32_t>(sx));
    }
    if (dest_column.empty()) return true;
    const size_t count = dest_column.size();
    // Without a mirror and without gaps the destination columns are one run, so rows can be
    // written through one index table, repeated rows copied whole and an unscaled row copied
    // straight from the source.
    const bool run = dest_column.back() - dest_column.front() + 1 == static_cast<int32_t>(count);
    const bool unscaled =
        run && source_column.back() - source_column.front() + 1 == static_cast<int32_t>(count);
    const int32_t left = dest_column.front();

    visible_steps(down, to->height, first, end);
    int64_t last_sy = -1;
    const uint32_t* last_row = nullptr;
    for (int32_t k = first; k < end; ++k) {
        const int64_t sy = down.source_at(k);
        if (sy < 0 || sy >= from->height) continue;
        uint32_t* out = to->pixels.data() + static_cast<size_t>(down.dest_at(k)) * to->width;
        const uint32_t* in = from->pixels.data() + static_cast<size_t>(sy) * from->width;
        if (sy == last_sy && run) {
            // The same source row again, as in every enlargement: repeat the row just drawn.
            std::memcpy(out + left, last_row + left, count * sizeof(uint32_t));
        } else if (unscaled) {
            std::memcpy(out + left, in + source_column.front(), count * sizeof(uint32_t));
        } else if (run) {
            uint32_t* to_run = out + left;
            for (size_t i = 0; i < count; ++i)
                to_run[i] = in[source_column[i]];
        } else {
            for (size_t i = 0; i < count; ++i)
                out[dest_column[i]] = in[source_column[i]];
        }
        last_sy = sy;
        last_row = out;
    }
    return true;
}

bool DeleteDC(HDC dc) {
    if (!find(dc, Kind::memory_dc)) return false;
    objects().erase(dc);
    return true;
}

bool DeleteObject(HGDIOBJ object) {
    auto& table = objects();
    const auto it = table.find(object);
    if (it == table.end() || it->second.stock) return false;
    if (it->second.kind != Kind::palette && it->second.kind != Kind::bitmap) return false;
    if (selected_anywhere(object)) return false;
    table.erase(it);
    return true;
}

}  // namespace platform

using namespace platform;

PODKIT_EXPORT podkit_handle HOSTDCCREATE(int16_t width, int16_t height) {
    Object context;
    context.kind = Kind::host_dc;
    context.palette = kDefaultPalette;
    // A surface without pixels would have no bits to show a host.
    if (width < 1 || height < 1 || !make_surface(context, width, height)) return 0;
    return add(std::move(context));
}

PODKIT_EXPORT int16_t HOSTDCDESTROY(podkit_handle dc) {
    if (!find(dc, Kind::host_dc)) return 0;
    objects().erase(dc);
    return 1;
}

PODKIT_EXPORT int32_t HOSTDCGETPIXEL(podkit_handle dc, int16_t x, int16_t y) {
    const Object* surface = surface_of(dc);
    if (!surface || x < 0 || y < 0 || x >= surface->width || y >= surface->height) return -1;
    return static_cast<int32_t>(surface->pixels[static_cast<size_t>(y) * surface->width + x]);
}

PODKIT_EXPORT const uint32_t* HOSTDCGETBITS(podkit_handle dc) {
    const Object* surface = surface_of(dc);
    return surface ? surface->pixels.data() : nullptr;
}

PODKIT_EXPORT podkit_handle HOSTDCGETPALETTE(podkit_handle dc) {
    const Object* context = find_dc(dc);
    return context ? context->palette : 0;
}

PODKIT_EXPORT int32_t HOSTGDICOUNT(void) {
    int32_t count = 0;
    for (const auto& [handle, object] : objects()) {
        if (!object.stock && object.kind != Kind::host_dc) ++count;
    }
    return count;
}
