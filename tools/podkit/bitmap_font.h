// A tiny built-in bitmap font (5 x 7 pixels in a 6 x 8 cell) for labels on pictures the tool
// makes. It knows upper-case letters, digits and the characters of entry names; lower case is
// drawn as upper case and anything else as '?'.
#pragma once

#include <cstdint>
#include <string>

#include "png_io.h"

namespace podcli {

constexpr int kGlyphWidth = 6;   // advance per character, including the gap
constexpr int kGlyphHeight = 8;  // line height, including the gap

// Width in pixels of the text at the given scale.
int text_width(const std::string& text, int scale);

// Draws the text with its top left corner at (x, y), each font pixel scale x scale pixels;
// whatever falls outside the picture is left out.
void draw_text(podtool::RgbPicture& picture, int x, int y, const std::string& text, int scale,
               uint32_t colour);

}  // namespace podcli
