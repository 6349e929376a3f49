// The drawing layer: the few GDI operations the picture display relies on, over 16-bit handles,
// and the device contexts a host makes to draw on (HOSTDCCREATE and friends in host.h).
//
// Every surface is true colour, pixels 0x00RRGGBB, top row first. A device context has a
// palette selected at all times (the stock default palette when it is made) and a memory device
// context a bitmap (a stock 1 x 1 black one when it is made). Stock objects cannot be deleted
// and are not counted by HOSTGDICOUNT. Structures are passed as bytes in their platform layout
// (little-endian, packed) and read field by field.
#pragma once

#include <cstdint>

#include "podkit/podkit.h"

namespace platform {

using HGDIOBJ = podkit_handle;
using HDC = podkit_handle;
using HPALETTE = podkit_handle;
using HBITMAP = podkit_handle;

constexpr uint32_t kCbmInit = 4;
constexpr uint32_t kDibRgbColors = 0;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint16_t kPaletteVersion = 0x300;  // palVersion of a LOGPALETTE
constexpr uint32_t kGdiError = 0xFFFFFFFF;

// The entry count of a LOGPALETTE a palette can be made of; 0 for any other (or none).
uint16_t PaletteEntryCount(const void* log_palette);

// A logical palette from a LOGPALETTE (palVersion 0x300, palNumEntries 1 to 256, then per entry
// peRed, peGreen, peBlue, peFlags); 0 on failure. Honours the palette-create fault.
HPALETTE CreatePalette(const void* log_palette);

// Selects the palette into the device context and gives the one selected before; 0 when either
// handle is unknown. Honours the palette-select fault.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool force_background);

// Maps the selected palette into the device's colours. A true-colour device shows every colour
// exactly, so nothing changes on the surface; the count of entries mapped, or kGdiError.
uint32_t RealizePalette(HDC dc);

// A device bitmap of the DIB's size, drawn from its pixels through its colour table when init
// has kCbmInit. Supported: BITMAPINFOHEADER (biSize 40), 8 bits per pixel, uncompressed,
// kDibRgbColors, a colour table of biClrUsed entries (256 when 0); rows bottom first for a
// positive biHeight, top first for a negative one, each padded to 4 bytes. 0 on failure.
// Honours the device-bitmap fault.
HBITMAP CreateDIBitmap(HDC dc, const void* info_header, uint32_t init, const void* bits,
                       const void* info, uint32_t usage);

// A memory device context compatible with dc (or with the screen for 0); 0 on failure.
HDC CreateCompatibleDC(HDC dc);

// Selects a bitmap into a memory device context and gives the one selected before; 0 when the
// handles do not fit (a bitmap selected elsewhere already, a palette, a host's dc).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Copies the source rectangle onto the destination rectangle, each pixel from the nearest source
// pixel (the one under its centre). An extent of -n covers the n pixels ending at the origin;
// source and destination extents of different signs mirror. Only kSrcCopy is supported. Pixels
// outside either surface are left alone. False for unknown handles or another operation.
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                int32_t source_x, int32_t source_y, int32_t source_width, int32_t source_height,
                uint32_t rop);

// Deletes a memory device context; false for an unknown handle or a host's dc.
bool DeleteDC(HDC dc);

// Deletes a palette or a bitmap; false for an unknown handle, a stock object or an object that
// is still selected into a device context.
bool DeleteObject(HGDIOBJ object);

}  // namespace platform
