// The new bytes of a file open for writing on a mount, collected until its last close makes
// them one replacement: in memory up to kMemoryBound, beyond that in a temporary file that no
// name reaches (it is removed at once and goes with its handle).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace podmount {

class PendingWrite {
public:
    static constexpr size_t kMemoryBound = size_t{1} << 20;
    // The most an entry takes: writes and lengths beyond it are refused (EFBIG).
    static constexpr int64_t kMaxLength = int64_t{16} << 20;

    PendingWrite() = default;
    ~PendingWrite();
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;

    int64_t length() const { return length_; }
    bool spilled() const { return fd_ >= 0; }

    // Each gives 0 or -errno; a failure leaves the bytes as they were.
    int write(int64_t offset, const void* data, size_t count);
    int resize(int64_t length);  // cut, or extended with zero bytes
    // Reads up to `count` bytes at `offset`: the count read, or -errno.
    ssize_t read(int64_t offset, void* buffer, size_t count) const;
    // All the bytes, for the replacement.
    int take_all(std::vector<uint8_t>& bytes) const;

private:
    int spill(int64_t length_after);

    std::vector<uint8_t> memory_;
    int fd_ = -1;
    int64_t length_ = 0;
};

}  // namespace podmount
