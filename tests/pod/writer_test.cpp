/*
 * Checks the two stages of building an archive: pod::plan_archive turns names and sizes into
 * offsets or a problem, and pod::write_archive streams header, directory and data from a reader
 * callback into a sink callback. The write helper joins them, with vectors behind both callbacks,
 * so a test can compare a whole archive byte for byte. Claimed sizes and actual data are passed
 * separately, which lets a test make a source shorter or longer than its entry says.
 */
#include "pod/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using pod::LayoutProblem;
using pod::NewEntry;
using podtest::Bytes;

constexpr int64_t MiB = 1024 * 1024;

// Names the entries E0, E1 and so on: distinct, non-empty and short, so a case built from sizes
// can fail only on a size, a start or the count.
std::vector<NewEntry> sized(const std::vector<int64_t>& sizes) {
    std::vector<NewEntry> entries;
    for (size_t i = 0; i < sizes.size(); ++i)
        entries.push_back({"E" + std::to_string(i), sizes[i]});
    return entries;
}

TEST(ArchiveLayout, EveryLimitIsCheckedAtItsEdge) {
    struct Case {
        const char* what;
        std::vector<NewEntry> entries;
        pod::NameCheck names;
        LayoutProblem problem;
        size_t entry;
    };
    // First data offset of a one-entry archive: 84 + 40 = 124.
    const int64_t dir1 = POD_HEADER_SIZE + POD_DIRENTRY_SIZE;
    // Four entries of 16 MiB end the fourth entry's start at 48 MiB + head; the fifth starts
    // exactly at 64 MiB when the first is made shorter by the head.
    const int64_t head5 = POD_HEADER_SIZE + 5 * POD_DIRENTRY_SIZE;
    // Without a problem entry is expected to be 0, otherwise it is the index of the offender. For
    // 1025 entries that is 1024, the first one too many. The late start hits entry 4: 284 bytes of
    // header and directory + (16 MiB - 284 + 1) + 48 MiB = 64 MiB + 1. Length is checked for
    // stored names too, while empty names and twins pass there.
    const Case cases[] = {
        {"largest entry", sized({16 * MiB}), pod::NameCheck::new_names, LayoutProblem::none, 0},
        {"one byte more", sized({1, 16 * MiB + 1}), pod::NameCheck::new_names,
         LayoutProblem::entry_too_large, 1},
        {"negative size", sized({-1}), pod::NameCheck::new_names, LayoutProblem::entry_too_large,
         0},
        {"starts at 64 MiB", sized({16 * MiB - head5, 16 * MiB, 16 * MiB, 16 * MiB, 16 * MiB}),
         pod::NameCheck::new_names, LayoutProblem::none, 0},
        {"starts a byte later", sized({16 * MiB - head5 + 1, 16 * MiB, 16 * MiB, 16 * MiB, 1}),
         pod::NameCheck::new_names, LayoutProblem::start_too_far, 4},
        {"1024 entries", sized(std::vector<int64_t>(1024, 1)), pod::NameCheck::new_names,
         LayoutProblem::none, 0},
        {"1025 entries", sized(std::vector<int64_t>(1025, 1)), pod::NameCheck::new_names,
         LayoutProblem::too_many_entries, 1024},
        {"32-character name",
         {{std::string(32, 'N'), 1}},
         pod::NameCheck::new_names,
         LayoutProblem::none,
         0},
        {"33 characters",
         {{"A", 1}, {std::string(33, 'N'), 1}},
         pod::NameCheck::stored_names,
         LayoutProblem::name_too_long,
         1},
        {"NUL inside",
         {{std::string("A\0B", 3), 1}},
         pod::NameCheck::new_names,
         LayoutProblem::name_has_nul,
         0},
        {"empty new name", {{"", 1}}, pod::NameCheck::new_names, LayoutProblem::name_empty, 0},
        {"empty stored name", {{"", 1}}, pod::NameCheck::stored_names, LayoutProblem::none, 0},
        {"letter-case twins",
         {{"ART\\Sky.raw", 1}, {"B", 1}, {"art\\SKY.RAW", 1}},
         pod::NameCheck::new_names,
         LayoutProblem::name_twin,
         2},
        {"stored twins kept",
         {{"a", 1}, {"A", 1}},
         pod::NameCheck::stored_names,
         LayoutProblem::none,
         0},
    };
    for (const Case& c : cases) {
        const pod::Layout layout = pod::plan_archive(c.entries, c.names);
        EXPECT_EQ(layout.problem, c.problem) << c.what;
        EXPECT_EQ(layout.entry, c.entry) << c.what;
        // The other field is compared for twins alone: entry 2 repeats the name of entry 0, so
        // both ends of the pair are pinned.
        if (c.problem == LayoutProblem::name_twin) {
            EXPECT_EQ(layout.other, 0u) << c.what;
        }
    }
    const pod::Layout one = pod::plan_archive(sized({7}), pod::NameCheck::new_names);
    EXPECT_EQ(one.offsets, std::vector<int32_t>{static_cast<int32_t>(dir1)});
    EXPECT_EQ(one.length, dir1 + 7);
}

struct Written {
    pod::WriteResult result;
    Bytes bytes;
};

// Writes the entries with each entry's data taken from `data`, whatever size they claim.
Written write(const std::vector<NewEntry>& entries, const std::vector<Bytes>& data,
              const std::string& comment = "") {
    const pod::Layout layout = pod::plan_archive(entries, pod::NameCheck::stored_names);
    Written out;
    // Returns 0 at the end of the data, else the number of bytes copied, which may be less than
    // asked for.
    const auto read = [&](size_t entry, int64_t at, uint8_t* buffer, size_t count) -> int64_t {
        const Bytes& source = data[entry];
        // Must come before the subtraction below, which would wrap around to a huge count once at
        // lies past the end.
        if (static_cast<size_t>(at) >= source.size()) return 0;
        const size_t n = std::min(count, source.size() - static_cast<size_t>(at));
        std::copy_n(source.begin() + at, n, buffer);
        return static_cast<int64_t>(n);
    };
    const auto sink = [&](const uint8_t* bytes, size_t count) {
        out.bytes.insert(out.bytes.end(), bytes, bytes + count);
        return true;
    };
    out.result = pod::write_archive(pod::new_header(comment).data(), entries, layout, read, sink);
    return out;
}

TEST(ArchiveWriter, WritesHeaderDirectoryAndDataByteForByte) {
    // A 32-character name fills its field without a NUL; the comment is kept NUL-terminated.
    const std::string full(32, 'Z');
    const Written out = write({{"A.TXT", 3}, {full, 0}, {"B", 2}},
                              {{'a', 'b', 'c'}, {}, {'x', 'y'}}, std::string(100, 'c'));
    ASSERT_EQ(out.result.problem, pod::WriteProblem::none);

    Bytes expected(POD_HEADER_SIZE + 3 * POD_DIRENTRY_SIZE, 0);
    expected[0] = 3;
    // Of the 100 characters 79 are kept, at bytes 4 to 82; byte 83 stays 0 as the terminator.
    std::fill(expected.begin() + 4, expected.begin() + 83, 'c');
    // Sizes and offsets are little-endian 32-bit fields. The values here stay below 256, so the
    // low byte is enough and the rest keeps its zero fill.
    const auto entry = [&](int i, const std::string& name, uint8_t size, uint8_t offset) {
        const size_t at = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * i;
        std::copy(name.begin(), name.end(), expected.begin() + at);
        expected[at + 32] = size;
        expected[at + 36] = offset;
    };
    // Data start behind the directory: 84 + 3 * 40 = 204. The empty entry takes no room, so it
    // shares offset 207 with B.
    entry(0, "A.TXT", 3, 204);
    entry(1, full, 0, 207);
    entry(2, "B", 2, 207);
    for (const char c : std::string("abcxy"))
        expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(out.bytes, expected);
}

TEST(ArchiveWriter, DataLargerThanOneChunkStreamThrough) {
    // 251 is prime, so the pattern does not repeat in step with chunks of a power-of-two size: a
    // chunk dropped or doubled would show in the comparison.
    const Bytes big = podtest::pattern(700 * 1024 + 3);
    const Written out = write({{"BIG", static_cast<int64_t>(big.size())}}, {big});
    ASSERT_EQ(out.result.problem, pod::WriteProblem::none);
    EXPECT_EQ(Bytes(out.bytes.begin() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE, out.bytes.end()), big);
}

TEST(ArchiveWriter, SourcesThatChangedSizeAreReported) {
    EXPECT_EQ(write({{"A", 1}, {"B", 4}}, {{1}, {1, 2}}).result.problem,
              pod::WriteProblem::data_short);
    // The claimed 2 bytes are all there, so data_long can come only from a read that reaches
    // beyond them.
    const Written grew = write({{"A", 1}, {"B", 2}}, {{1}, {1, 2, 3}});
    EXPECT_EQ(grew.result.problem, pod::WriteProblem::data_long);
    EXPECT_EQ(grew.result.entry, 1u);

    const std::vector<NewEntry> entries = {{"A", 1}};
    const pod::Layout layout = pod::plan_archive(entries, pod::NameCheck::new_names);
    const auto failing = [](size_t, int64_t, uint8_t*, size_t) -> int64_t { return -1; };
    const auto sink = [](const uint8_t*, size_t) { return true; };
    EXPECT_EQ(
        pod::write_archive(pod::new_header("").data(), entries, layout, failing, sink).problem,
        pod::WriteProblem::read_failed);
    // Source and sink both fail here, yet write_failed is expected: the sink has to be tried
    // before the first read.
    const auto refusing = [](const uint8_t*, size_t) { return false; };
    EXPECT_EQ(
        pod::write_archive(pod::new_header("").data(), entries, layout, failing, refusing).problem,
        pod::WriteProblem::write_failed);
}

}  // namespace
