// Drawing through the platform's own GDI. The handles are the HDC, HPALETTE and HBITMAP values
// themselves, so a host passes the device context of its window directly. The objects made
// here are counted for HOSTGDICOUNT and are the only ones DeleteObject and DeleteDC give up.
//
// A host dc of HOSTDCCREATE is a memory dc holding a 32-bit top-down DIB section: a fresh
// memory dc would hold a 1 x 1 monochrome bitmap, and the section's bits are what
// HOSTDCGETBITS shows.
#include "platform/gdi.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "frame/bytes.h"
#include "frame/frame.h"
#include "platform/fault.h"
#include "podkit/host.h"

namespace platform {
namespace {

struct HostDc {
    HBITMAP section = 0;   // the DIB section the dc draws on
    HGDIOBJ original = 0;  // the bitmap the dc held when it was made
    const uint32_t* bits = nullptr;
    int32_t width = 0, height = 0;
};

// Only the host's thread draws; the lock is for a host that draws from several.
std::mutex g_mutex;
std::set<podkit_handle> g_made;  // palettes, bitmaps and memory dcs made here, alive
std::map<podkit_handle, HostDc> g_host_dcs;

template <typename T>
T native(podkit_handle handle) {
    return reinterpret_cast<T>(handle);
}

template <typename T>
podkit_handle ours(T object) {
    return reinterpret_cast<podkit_handle>(object);
}

podkit_handle track(podkit_handle made) {
    if (made == 0) return 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_made.insert(made);
    return made;
}

// Removes an object made here from the table; false when it was not made here.
bool untrack(podkit_handle object) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_made.erase(object) != 0;
}

bool made_here(podkit_handle object) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_made.count(object) != 0;
}

// The BITMAPINFO the platform takes, from the bytes the library passes in their file layout:
// a BITMAPINFOHEADER and up to 256 RGBQUADs, read field by field.
struct Info {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

bool read_info(const uint8_t* bytes, bool with_colours, Info& info) {
    std::memset(&info, 0, sizeof info);
    BITMAPINFOHEADER& h = info.header;
    h.biSize = frame::get_u32(bytes);
    h.biWidth = static_cast<LONG>(frame::get_u32(bytes + 4));
    h.biHeight = static_cast<LONG>(frame::get_u32(bytes + 8));
    h.biPlanes = frame::get_u16(bytes + 12);
    h.biBitCount = frame::get_u16(bytes + 14);
    h.biCompression = frame::get_u32(bytes + 16);
    h.biSizeImage = frame::get_u32(bytes + 20);
    h.biXPelsPerMeter = static_cast<LONG>(frame::get_u32(bytes + 24));
    h.biYPelsPerMeter = static_cast<LONG>(frame::get_u32(bytes + 28));
    h.biClrUsed = frame::get_u32(bytes + 32);
    h.biClrImportant = frame::get_u32(bytes + 36);
    if (h.biSize != 40 || h.biWidth < 0 || h.biHeight == INT32_MIN) return false;
    if (!with_colours) return true;
    if (h.biBitCount != 8 || h.biCompression != BI_RGB || h.biClrUsed > 256) return false;
    const uint32_t count = h.biClrUsed == 0 ? 256 : h.biClrUsed;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* quad = bytes + 40 + 4 * i;
        info.colours[i] = RGBQUAD{quad[0], quad[1], quad[2], quad[3]};
    }
    return true;
}

}  // namespace

HPALETTE CreatePalette(const void* log_palette) {
    if (fault_hit(Fault::palette_create)) return 0;
    const uint16_t count = PaletteEntryCount(log_palette);
    if (count == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(log_palette);
    struct {
        WORD version, entries;
        PALETTEENTRY colours[256];
    } log{};
    log.version = kPaletteVersion;
    log.entries = count;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + 4 + 4 * i;
        log.colours[i] = PALETTEENTRY{entry[0], entry[1], entry[2], entry[3]};
    }
    return track(ours(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&log))));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool force_background) {
    if (fault_hit(Fault::palette_select)) return 0;
    return ours(::SelectPalette(native<::HDC>(dc), native<::HPALETTE>(palette),
                                force_background ? TRUE : FALSE));
}

uint32_t RealizePalette(HDC dc) {
    return ::RealizePalette(native<::HDC>(dc));
}

HBITMAP CreateDIBitmap(HDC dc, const void* info_header, uint32_t init, const void* bits,
                       const void* info, uint32_t usage) {
    if (fault_hit(Fault::device_bitmap) || !info_header) return 0;
    Info header;
    if (!read_info(static_cast<const uint8_t*>(info_header), false, header)) return 0;
    Info colours;
    const bool initialise = (init & kCbmInit) != 0;
    if (initialise) {
        if (!bits || !info || usage != kDibRgbColors) return 0;
        if (!read_info(static_cast<const uint8_t*>(info), true, colours)) return 0;
    }
    ::HDC reference = dc ? native<::HDC>(dc) : ::GetDC(nullptr);
    if (!reference) return 0;
    ::HBITMAP made = ::CreateDIBitmap(
        reference, &header.header, initialise ? CBM_INIT : 0, initialise ? bits : nullptr,
        reinterpret_cast<const BITMAPINFO*>(&colours), DIB_RGB_COLORS);
    if (!dc) ::ReleaseDC(nullptr, reference);
    return track(ours(made));
}

HDC CreateCompatibleDC(HDC dc) {
    return track(ours(::CreateCompatibleDC(native<::HDC>(dc))));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    const HGDIOBJ previous = ours(::SelectObject(native<::HDC>(dc), native<::HGDIOBJ>(object)));
    return previous == ours(HGDI_ERROR) ? 0 : previous;
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                uint32_t rop) {
    if (rop != kSrcCopy) return false;
    // Each destination pixel from one source pixel, as the library's pictures need; the
    // default mode would merge the rows a reduction drops. The dc is the host's: its own mode
    // is put back.
    const ::HDC target = native<::HDC>(dest);
    const int previous = ::SetStretchBltMode(target, COLORONCOLOR);
    const BOOL drawn = ::StretchBlt(target, x, y, width, height, native<::HDC>(source), source_x,
                                    source_y, source_width, source_height, SRCCOPY);
    if (previous != 0) ::SetStretchBltMode(target, previous);
    return drawn != FALSE;
}

bool DeleteDC(HDC dc) {
    if (!made_here(dc) || !::DeleteDC(native<::HDC>(dc))) return false;
    return untrack(dc);
}

bool DeleteObject(HGDIOBJ object) {
    if (!made_here(object) || !::DeleteObject(native<::HGDIOBJ>(object))) return false;
    return untrack(object);
}

}  // namespace platform

using platform::g_host_dcs;
using platform::g_made;
using platform::g_mutex;
using platform::HostDc;
using platform::native;
using platform::ours;

PODKIT_EXPORT podkit_handle HOSTDCCREATE(int16_t width, int16_t height) {
    if (width < 1 || height < 1) return 0;
    ::HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ::HBITMAP section = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) ::DeleteObject(section);
        ::DeleteDC(dc);
        return 0;
    }
    const podkit_handle original = ours(::SelectObject(dc, section));
    std::lock_guard<std::mutex> guard(g_mutex);
    try {
        g_host_dcs[ours(dc)] =
            HostDc{ours(section), original, static_cast<const uint32_t*>(bits), width, height};
    } catch (...) {
        ::DeleteDC(dc);
        ::DeleteObject(section);
        return 0;
    }
    return ours(dc);
}

PODKIT_EXPORT int16_t HOSTDCDESTROY(podkit_handle dc) {
    HostDc host;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        const auto it = g_host_dcs.find(dc);
        if (it == g_host_dcs.end()) return 0;
        host = it->second;
        g_host_dcs.erase(it);
    }
    ::SelectObject(native<::HDC>(dc), native<::HGDIOBJ>(host.original));
    ::SelectPalette(native<::HDC>(dc), static_cast<::HPALETTE>(::GetStockObject(DEFAULT_PALETTE)),
                    FALSE);
    ::DeleteDC(native<::HDC>(dc));
    ::DeleteObject(native<::HGDIOBJ>(host.section));
    return 1;
}

namespace {

// The host dc's surface, its drawing finished; null for an unknown dc.
const HostDc* host_surface(podkit_handle dc) {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto it = g_host_dcs.find(dc);
    if (it == g_host_dcs.end()) return nullptr;
    ::GdiFlush();
    return &it->second;
}

}  // namespace

PODKIT_EXPORT int32_t HOSTDCGETPIXEL(podkit_handle dc, int16_t x, int16_t y) {
    const HostDc* surface = host_surface(dc);
    if (!surface || x < 0 || y < 0 || x >= surface->width || y >= surface->height) return -1;
    return static_cast<int32_t>(surface->bits[static_cast<size_t>(y) * surface->width + x] &
                                0x00FFFFFFu);
}

PODKIT_EXPORT const uint32_t* HOSTDCGETBITS(podkit_handle dc) {
    const HostDc* surface = host_surface(dc);
    return surface ? surface->bits : nullptr;
}

PODKIT_EXPORT podkit_handle HOSTDCGETPALETTE(podkit_handle dc) {
    return ours(::GetCurrentObject(native<::HDC>(dc), OBJ_PAL));
}

PODKIT_EXPORT int32_t HOSTGDICOUNT(void) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return static_cast<int32_t>(g_made.size());
}
