/*
 * Exercises the handle-based memory block calls of the host layer: allocating, locking to get an
 * address, unlocking, freeing, and counting live blocks. A test gets a handle from the allocation,
 * locks it to reach the bytes, and unlocks and frees it again, with 0 or a null pointer as the
 * sign of refusal. The later tests arm faults that make a chosen call fail, and check which
 * operation numbers the fault switch accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "podkit/host.h"
#include "support.h"

namespace {

class MemoryBlocks : public podtest::PodTest {};

TEST_F(MemoryBlocks, AllocateLockUnlockFree) {
    // Counts are compared with this starting value, so blocks that are already live do not disturb
    // the test.
    const int32_t before = HOSTMEMCOUNT();
    const podkit_handle block = HOSTMEMALLOC(100);
    ASSERT_NE(block, 0);
    EXPECT_EQ(HOSTMEMCOUNT(), before + 1);

    auto* bytes = static_cast<uint8_t*>(HOSTMEMLOCK(block));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xAB, 100);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 1);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 0) << "not locked any more";

    // The address is stable: a block is never moved while the library holds it.
    EXPECT_EQ(HOSTMEMLOCK(block), bytes);
    EXPECT_EQ(bytes[99], 0xAB);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 1);

    EXPECT_EQ(HOSTMEMFREE(block), 1);
    EXPECT_EQ(HOSTMEMFREE(block), 0);
    EXPECT_EQ(HOSTMEMLOCK(block), nullptr);
    EXPECT_EQ(HOSTMEMCOUNT(), before);
}

TEST_F(MemoryBlocks, LocksNestAndFreeingLockedBlockFreesIt) {
    const podkit_handle block = HOSTMEMALLOC(8);
    ASSERT_NE(HOSTMEMLOCK(block), nullptr);
    ASSERT_NE(HOSTMEMLOCK(block), nullptr);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 1);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 1);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 0);
    // The two locks above are used up by two unlocks and the third gives 0. This new lock is left
    // open on purpose, so the free below meets a block that is still locked.
    ASSERT_NE(HOSTMEMLOCK(block), nullptr);
    EXPECT_EQ(HOSTMEMFREE(block), 1);
}

TEST_F(MemoryBlocks, EmptyAndLargeBlocks) {
    // A size of zero is a valid request: it gives a real handle and an address, while 0 is kept
    // for failure.
    const podkit_handle empty = HOSTMEMALLOC(0);
    ASSERT_NE(empty, 0);
    EXPECT_NE(HOSTMEMLOCK(empty), nullptr);
    HOSTMEMUNLOCK(empty);
    HOSTMEMFREE(empty);

    const int32_t size = 20 * 1024 * 1024;
    const podkit_handle large = HOSTMEMALLOC(size);
    ASSERT_NE(large, 0);
    auto* bytes = static_cast<uint8_t*>(HOSTMEMLOCK(large));
    // Touching the first and last byte, offsets 0 and 20,971,519, shows that the whole size can be
    // written.
    bytes[0] = 1;
    bytes[size - 1] = 2;
    HOSTMEMUNLOCK(large);
    HOSTMEMFREE(large);

    EXPECT_EQ(HOSTMEMALLOC(-1), 0);
    // A size read from a damaged file must not reserve gigabytes.
    EXPECT_EQ(HOSTMEMALLOC(64 * 1024 * 1024 + 1), 0);
    EXPECT_EQ(HOSTMEMALLOC(INT32_MAX), 0);
}

TEST_F(MemoryBlocks, NewBlocksAreZero) {
    // A freed block's bytes must not show through a new one: readers rely on it where a
    // short read leaves part of a block undelivered.
    const podkit_handle used = HOSTMEMALLOC(4096);
    std::memset(HOSTMEMLOCK(used), 0xCC, 4096);
    HOSTMEMUNLOCK(used);
    HOSTMEMFREE(used);
    const podkit_handle block = HOSTMEMALLOC(4096);
    const auto* bytes = static_cast<const uint8_t*>(HOSTMEMLOCK(block));
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](uint8_t b) { return b == 0; }));
    HOSTMEMUNLOCK(block);
    HOSTMEMFREE(block);
}

TEST_F(MemoryBlocks, UnknownHandlesAreRefused) {
    EXPECT_EQ(HOSTMEMLOCK(0), nullptr);
    EXPECT_EQ(HOSTMEMUNLOCK(0), 0);
    EXPECT_EQ(HOSTMEMFREE(0), 0);
    EXPECT_EQ(HOSTMEMLOCK(65535), nullptr);
}

TEST_F(MemoryBlocks, FreedHandlesAreNotReusedAtOnce) {
    PODTEST_LINUX_LAYER_ONLY("the platform hands a freed HGLOBAL out again at once");
    const podkit_handle first = HOSTMEMALLOC(1);
    HOSTMEMFREE(first);
    const podkit_handle second = HOSTMEMALLOC(1);
    EXPECT_NE(first, second) << "a stale handle would reach the new block";
    HOSTMEMFREE(second);
}

TEST_F(MemoryBlocks, FaultsFailExactlyTheArmedCall) {
    // The number is how many calls pass before the failure: with 1 the first allocation succeeds,
    // the second fails, and the third succeeds because the fault fires once. With 0 the very next
    // call fails, and -1 disarms.
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_MEM_ALLOC, 1), 1);
    const podkit_handle first = HOSTMEMALLOC(4);
    EXPECT_NE(first, 0);
    EXPECT_EQ(HOSTMEMALLOC(4), 0);
    const podkit_handle third = HOSTMEMALLOC(4);
    EXPECT_NE(third, 0);

    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0), 1);
    EXPECT_EQ(HOSTMEMLOCK(first), nullptr);
    EXPECT_NE(HOSTMEMLOCK(first), nullptr);
    HOSTMEMUNLOCK(first);

    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0), 1);
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_MEM_LOCK, -1), 1);
    EXPECT_NE(HOSTMEMLOCK(first), nullptr) << "a cleared fault does not fire";
    HOSTMEMUNLOCK(first);

    HOSTMEMFREE(first);
    HOSTMEMFREE(third);
}

TEST_F(MemoryBlocks, UnknownFaultOperations) {
    EXPECT_EQ(HOSTSETFAULT(0, 0), 0);
    EXPECT_EQ(HOSTSETFAULT(17, 0), 0);
    EXPECT_EQ(HOSTSETFAULT(-1, 0), 0);
    // Passing -1 checks that each number is accepted without leaving a fault armed.
    for (int16_t op = 1; op <= HOST_FAULT_ARCHIVE_LOCK; ++op)
        EXPECT_EQ(HOSTSETFAULT(op, -1), 1) << op;
}

}  // namespace
