// Test helpers: a private temporary folder per test, whole-file reads and writes, and a guard
// that leaves the library with no directory loaded and no fault armed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Skips a test of what only the Linux platform layer does; on Windows the platform's own
// services answer, and docs/platforms.md says how they differ.
#if defined(_WIN32)
#define PODTEST_LINUX_LAYER_ONLY(why) GTEST_SKIP() << (why)
#else
#define PODTEST_LINUX_LAYER_ONLY(why) static_cast<void>(0)
#endif

namespace podtest {

using Bytes = std::vector<uint8_t>;

Bytes read_all(const std::filesystem::path& path);
void write_all(const std::filesystem::path& path, const Bytes& bytes);

// Bytes 0, 1, 2, ... wrapping at 251, so that shifted ranges never compare equal by accident.
Bytes pattern(size_t size, uint8_t seed = 0);

// The text's lines, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The names in a folder (not below it), sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A fixture with a fresh folder; it frees any loaded directory and clears every fault before
// and after each test, and checks that the test left no memory block behind.
class PodTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    int32_t blocks_before_ = 0;
    bool check_blocks_ = true;
};

void clear_faults();

}  // namespace podtest
