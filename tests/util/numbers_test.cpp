// The little-endian number readers: byte order, unsigned bytes, and positions that wrap at
// 65536.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "podkit/podkit.h"

namespace {

TEST(NumbersTest, ReadLittleEndianUnsignedBytes) {
    const uint8_t data[] = {0x34, 0x12, 0xFE, 0xFF, 0x80};
    EXPECT_EQ(NUMGETCHAR(data, 2), 254);
    EXPECT_EQ(NUMGETCHAR(data, 4), 128);
    EXPECT_EQ(NUMGETSHORT(data, 0), 0x1234);
    EXPECT_EQ(NUMGETSHORT(data, 2), -2);  // 0xFFFE read as signed
    EXPECT_EQ(NUMGETSHORT(data, 3), static_cast<int16_t>(0x80FF));
    EXPECT_EQ(static_cast<uint32_t>(NUMGETLONG(data, 0)), 0xFFFE1234u);
    EXPECT_LT(NUMGETLONG(data, 0), 0);
    EXPECT_EQ(NUMGETLONG(data, 1), static_cast<int32_t>(0x80FFFE12u));
}

// Only the position's low 16 bits count, and every further byte wraps around too.
TEST(NumbersTest, PositionsWrapAt65536) {
    std::vector<uint8_t> data(65536);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_EQ(NUMGETCHAR(data.data(), 65536), data[0]);
    EXPECT_EQ(NUMGETCHAR(data.data(), 65537), data[1]);
    EXPECT_EQ(NUMGETCHAR(data.data(), -1), data[65535]);
    EXPECT_EQ(NUMGETCHAR(data.data(), 0x7FFF0003), data[3]);
    EXPECT_EQ(static_cast<uint16_t>(NUMGETSHORT(data.data(), 65535)), data[65535] | data[0] << 8);
    const uint32_t expected =
        data[65534] | data[65535] << 8 | data[0] << 16 | static_cast<uint32_t>(data[1]) << 24;
    EXPECT_EQ(static_cast<uint32_t>(NUMGETLONG(data.data(), 65534)), expected);
    EXPECT_EQ(static_cast<uint32_t>(NUMGETLONG(data.data(), 65534 + 65536 * 3)), expected);
}

}  // namespace
