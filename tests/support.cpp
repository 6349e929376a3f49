/*
 * Implements the helpers that tests share: whole-file reads and writes, a recognisable byte
 * pattern and the PodTest fixture. SetUp and TearDown bracket a test with the same reset of faults
 * and loaded directory, so the two memory block counts are taken in the same state.
 */
#include "support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podtest {

Bytes read_all(const std::filesystem::path& path) {
    // Opening at the end makes tellg the file's size. A file that cannot be opened gives an empty
    // result, just like an empty one.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    Bytes bytes(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_all(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i + seed) % 251);
    return bytes;
}

void clear_faults() {
    // Relies on HOST_FAULT_ARCHIVE_LOCK being the highest fault number.
    for (int16_t op = 1; op <= HOST_FAULT_ARCHIVE_LOCK; ++op)
        HOSTSETFAULT(op, -1);
}

void PodTest::SetUp() {
    clear_faults();
    PODFREEDIR();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';  // parameterised tests carry a slash in their names
    }
    // The random suffix keeps parallel runs of the same test apart.
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("podkit-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    // Counted after PODFREEDIR, so a directory left loaded earlier does not raise the baseline and
    // hide a leak.
    blocks_before_ = HOSTMEMCOUNT();
}

void PodTest::TearDown() {
    clear_faults();
    PODFREEDIR();
    if (check_blocks_) {
        EXPECT_EQ(HOSTMEMCOUNT(), blocks_before_) << "a memory block leaked";
    }
    // With an error_code, a failed removal does not throw out of TearDown.
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

}  // namespace podtest
