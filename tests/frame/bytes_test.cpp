/*
 * Checks the helpers that store integers low byte first, and the working block that is taken,
 * locked and released as one. The integer tests compare single bytes as well as the values read
 * back, so that a writer and a reader with the same wrong order cannot agree unnoticed. The block
 * test watches HOSTMEMCOUNT to see that nothing stays allocated.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/block.h"
#include "frame/bytes.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

// Each value's bytes on disk, low byte first, and what the signed readings make of them.
TEST(Bytes, ThirtyTwoBitFieldsRoundTripThroughTheirBytes) {
    struct Case {
        int32_t value;
        uint8_t bytes[4];
    };
    // The value 0x000000FF catches a reader that extends the sign of a single byte, which would
    // make it -1; INT32_MIN has only the top bit set.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {0x24061968, {0x68, 0x19, 0x06, 0x24}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
        {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x000000FF, {0xFF, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // The field is written one byte into the array, leaving a marker on either side that shows
        // a write of the wrong width.
        uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        frame::put_le32(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA) << c.value << ": nothing written in front";
        EXPECT_EQ(out[5], 0xAA) << c.value << ": nothing written behind";
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[1 + i], c.bytes[i]) << c.value << " byte " << i;
        EXPECT_EQ(frame::get_le32(c.bytes), c.value);
        // The same bytes read without a sign: -1 becomes 4294967295.
        EXPECT_EQ(frame::get_u32(c.bytes), static_cast<uint32_t>(c.value));
    }
}

TEST(Bytes, SixteenBitFieldsRoundTripThroughTheirBytes) {
    struct Case {
        int16_t value;
        uint8_t bytes[2];
    };
    const Case cases[] = {
        {0, {0, 0}},
        {0x0666, {0x66, 0x06}},
        {-1, {0xFF, 0xFF}},
        {INT16_MIN, {0x00, 0x80}},
        {INT16_MAX, {0xFF, 0x7F}},
        {0x00FF, {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        frame::put_le16(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[3], 0xAA);
        EXPECT_EQ(out[1], c.bytes[0]) << c.value;
        EXPECT_EQ(out[2], c.bytes[1]) << c.value;
        EXPECT_EQ(frame::get_le16(c.bytes), c.value);
        // For INT16_MIN the bytes 00 80 read as 32768 here.
        EXPECT_EQ(frame::get_u16(c.bytes), static_cast<uint16_t>(c.value));
    }
}

// The working block is all zero and locked; a failure of either step leaves no block behind.
TEST(Block, TakeAndReleaseLeaveNoBlockBehind) {
    // Blocks held from elsewhere are part of the count, so later checks compare with this start
    // value, not with zero.
    const int32_t before = HOSTMEMCOUNT();
    frame::Block block;
    ASSERT_EQ(frame::take_block(16, block), 1);
    ASSERT_NE(block.bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block.bytes[i], 0);
    EXPECT_EQ(HOSTMEMCOUNT(), before + 1);
    frame::release_block(block);
    EXPECT_EQ(block.handle, 0);
    EXPECT_EQ(block.bytes, nullptr);
    EXPECT_EQ(HOSTMEMCOUNT(), before);
    frame::release_block(block);  // an empty block is left alone
    EXPECT_EQ(HOSTMEMCOUNT(), before);

    struct Case {
        int16_t fault;
        int16_t result;
    };
    for (const Case c :
         {Case{HOST_FAULT_MEM_ALLOC, POD_ERR_MEMORY}, Case{HOST_FAULT_MEM_LOCK, POD_ERR_LOCK}}) {
        ASSERT_EQ(HOSTSETFAULT(c.fault, 0), 1);
        EXPECT_EQ(frame::take_block(16, block), c.result);
        EXPECT_EQ(block.handle, 0);
        EXPECT_EQ(block.bytes, nullptr);
        // When the lock fails, the memory has already been allocated, so the count returns to its
        // start only if take_block frees it again.
        EXPECT_EQ(HOSTMEMCOUNT(), before) << "fault " << c.fault;
    }
}

}  // namespace
