// The bundled demo archive, generated in code so that nothing binary is checked in.
#pragma once

#include <cstdint>
#include <vector>

#include "archive_writer.h"

namespace podtool {

constexpr const char* kDemoComment = "podkit demo archive";

// The demo entries in directory order: a palette (ART\PALETTE.PAL, index 0), raw pictures of
// 320x200, 256x256, 320x25, 64x64 and 64x65 pixels, a WAVE sound, and two texts, one of them
// with a name of exactly 32 characters.
std::vector<PackEntry> demo_entries();

// The demo archive's bytes.
std::vector<uint8_t> demo_archive();

}  // namespace podtool
