// Internal to hostkit: the PNG and BMP decoders behind decode_picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostkit/picture_read.h"

namespace hostkit {

// Each fills the picture or sets `error` to the reason (without the file's name).
bool decode_png(const uint8_t* data, size_t size, Picture& picture, std::string& error);
bool decode_bmp(const uint8_t* data, size_t size, Picture& picture, std::string& error);

}  // namespace hostkit
