/*
 * Checks the calls that read and set a file's time and size on small files in the test's own
 * folder, then reads the file back to see what a call really did. The two setters answer in
 * opposite ways: FILESETTIME gives 0 for success and -1 for a missing file, while FILESETSIZE
 * gives -1 for success and 0 for failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::read_all;
using podtest::write_all;

class FileFacts : public podtest::PodTest {};

TEST_F(FileFacts, TimeRoundTrip) {
    const std::string file = path("t.bin");
    write_all(file, pattern(4));
    EXPECT_EQ(FILESETTIME(file.c_str(), 1000000000), 0);
    EXPECT_EQ(FILEGETTIME(file.c_str()), 1000000000);
    const int32_t now = FILEGETTIME(file.c_str());
    EXPECT_EQ(FILESETTIME(file.c_str(), now), 0);
    EXPECT_EQ(FILEGETTIME(file.c_str()), now);
    EXPECT_EQ(FILESETTIME(path("missing").c_str(), 5), -1);
}

struct SizeCase {
    int32_t size;
    size_t length;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "size " << c.size;
}

class FileSetSize : public FileFacts, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSetSize, ExtendsWithZerosOrCuts) {
    const std::string file = path("s.bin");
    const Bytes content = pattern(100, 1);
    write_all(file, content);
    // The result alone cannot tell a cut from no change, as size -1 also answers -1 but leaves all
    // 100 bytes; the length and bytes read back decide.
    EXPECT_EQ(FILESETSIZE(file.c_str(), GetParam().size), -1);
    const Bytes now = read_all(file);
    ASSERT_EQ(now.size(), GetParam().length);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i], i < content.size() ? content[i] : 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSetSize,
                         ::testing::Values(SizeCase{150, 150}, SizeCase{40, 40}, SizeCase{100, 100},
                                           SizeCase{0, 0}, SizeCase{-1, 100}));

TEST_F(FileFacts, SetSizeOfMissingFileCreatesNothing) {
    EXPECT_EQ(FILESETSIZE(path("missing").c_str(), 10), 0);
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    // With a count of 0 the first open fails, so an existing file also gives 0 and keeps its five
    // bytes.
    HOSTSETFAULT(HOST_FAULT_FILE_OPEN, 0);
    write_all(path("present"), pattern(5));
    EXPECT_EQ(FILESETSIZE(path("present").c_str(), 1), 0);
    EXPECT_EQ(std::filesystem::file_size(path("present")), 5u);
}

TEST_F(FileFacts, GetSize) {
    write_all(path("empty"), {});
    write_all(path("some"), pattern(12345));
    EXPECT_EQ(FILEGETSIZE(path("empty").c_str()), 0);
    EXPECT_EQ(FILEGETSIZE(path("some").c_str()), 12345);
    EXPECT_EQ(FILEGETSIZE(path("missing").c_str()), POD_ERR_INVALID);
    // A file that opens but cannot be positioned gives another error than a missing one.
    HOSTSETFAULT(HOST_FAULT_FILE_POSITION, 0);
    EXPECT_EQ(FILEGETSIZE(path("some").c_str()), POD_ERR_READ);
}

TEST_F(FileFacts, PathsAreCutTo255Characters) {
    const std::string base = dir_.string() + "/";
    // The fill brings the whole path, folder included, to 255 characters: a base of 30 gets 225.
    // The base must be shorter than 255, or the unsigned subtraction wraps.
    const std::string name255 = base + std::string(255 - base.size(), 'q');
    const std::string name300 = name255 + std::string(45, 'z');
    write_all(name255, pattern(7));
    EXPECT_EQ(FILEGETSIZE(name300.c_str()), 7);
    EXPECT_EQ(FILESETSIZE(name300.c_str(), 3), -1);
    EXPECT_EQ(FILESETTIME(name300.c_str(), 77), 0);
    EXPECT_EQ(FILEGETTIME(name300.c_str()), 77);
    EXPECT_EQ(FILEGETSIZE(name255.c_str()), 3);
}

}  // namespace
