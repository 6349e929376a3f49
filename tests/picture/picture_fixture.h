// Shared pieces of the picture tests: an archive of given entries, a palette whose 256 colours
// all differ, and a fixture that also checks that no drawing object and no image buffer is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "support.h"

namespace pictest {

using podtest::Bytes;

// Colour i of distinct_palette(), as 0x00RRGGBB.
uint32_t distinct_colour(int index);

// 768 bytes: 256 colours, no two alike.
Bytes distinct_palette();

// A raw picture of size bytes whose pixel at byte i is index (i * 7 + i / 320) % 256.
Bytes raw_picture(size_t size);

class PictureTest : public podtest::PodTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an archive of the entries to a.pod and loads it; returns its path.
    std::string load(const std::vector<podtool::PackEntry>& entries);

    int32_t gdi_before_ = 0;
};

}  // namespace pictest
