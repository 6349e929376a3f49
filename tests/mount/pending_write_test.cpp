// A file's new bytes on a mount, in memory and past the bound in a temporary file: against a
// plain vector doing the same writes and cuts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "mount/pending_write.h"
#include "support.h"

namespace {

using podmount::PendingWrite;

struct Step {
    enum { write, resize } kind;
    int64_t at;    // offset of a write, or the new length
    size_t count;  // bytes written
};

TEST(PendingWrite, MatchesAPlainVectorInMemoryAndInItsFile) {
    const int64_t bound = static_cast<int64_t>(PendingWrite::kMemoryBound);
    const std::vector<std::vector<Step>> runs = {
        {{Step::write, 0, 100}, {Step::write, 50, 100}},
        // A gap reads as zero bytes, in memory and in the file.
        {{Step::write, 1000, 10}, {Step::write, bound + 10, 20}},
        // Over the bound by one write, then by a cut that extends.
        {{Step::write, 0, static_cast<size_t>(bound)}, {Step::write, bound - 5, 10}},
        {{Step::write, 0, 10}, {Step::resize, bound + 100, 0}, {Step::write, 5, 10}},
        // Cut back below the bound once in the file, then written again.
        {{Step::write, 0, static_cast<size_t>(bound) + 1},
         {Step::resize, 10, 0},
         {Step::write, 20, 5}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        PendingWrite pending;
        std::vector<uint8_t> model;
        uint8_t seed = 1;
        for (const Step& step : runs[r]) {
            if (step.kind == Step::write) {
                const podtest::Bytes bytes = podtest::pattern(step.count, seed++);
                ASSERT_EQ(pending.write(step.at, bytes.data(), bytes.size()), 0);
                if (model.size() < step.at + step.count) model.resize(step.at + step.count);
                std::copy(bytes.begin(), bytes.end(), model.begin() + step.at);
            } else {
                ASSERT_EQ(pending.resize(step.at), 0);
                model.resize(static_cast<size_t>(step.at));
            }
        }
        EXPECT_EQ(pending.length(), static_cast<int64_t>(model.size()));
        // Once in its file, the bytes stay there.
        EXPECT_EQ(pending.spilled(), r >= 1);
        std::vector<uint8_t> all;
        ASSERT_EQ(pending.take_all(all), 0);
        EXPECT_TRUE(all == model);
        // A read across the end gives what is there.
        std::vector<uint8_t> tail(64);
        const int64_t from = pending.length() > 10 ? pending.length() - 10 : 0;
        EXPECT_EQ(pending.read(from, tail.data(), tail.size()), pending.length() - from);
    }
}

TEST(PendingWrite, RefusesMoreThanAnEntryTakes) {
    PendingWrite pending;
    const uint8_t byte = 1;
    EXPECT_EQ(pending.write(PendingWrite::kMaxLength, &byte, 1), -EFBIG);
    EXPECT_EQ(pending.resize(PendingWrite::kMaxLength + 1), -EFBIG);
    EXPECT_EQ(pending.write(PendingWrite::kMaxLength - 1, &byte, 1), 0);
    EXPECT_EQ(pending.length(), PendingWrite::kMaxLength);
    EXPECT_EQ(pending.write(-1, &byte, 1), -EINVAL);
}

}  // namespace
