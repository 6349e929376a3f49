/*
 * Builds small archives in memory, writes them out as files and checks how the directory calls
 * load, report and release the entry table. PODINITDIR fills one table shared by the whole
 * process, the lookups and PODLOCKDIR read it, and PODFREEDIR drops it; a further load is refused
 * until then. Valid archives come from the pack builder, while broken ones are made by patching or
 * cutting bytes at the header and entry offsets. Armed host faults make single steps of a load or
 * lookup fail, and the block count shows whether a failed load gave its memory back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_writer.h"
#include "demo_archive.h"
#include "frame/bytes.h"
#include "pod/directory.h"
#include "pod/format.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;
using podtest::write_all;

// An archive with one entry per name; entry i has size 10 * (i + 1).
Bytes archive_of(const std::vector<std::string>& names) {
    std::vector<podtool::PackEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        // The size tells entries apart and the fill byte is the index: {"A", "B"} gives 10 bytes
        // of 0 and 20 bytes of 1. EntryLookupChecksStateIndexAndLock relies on the 20.
        entries.push_back({names[i], Bytes(10 * (i + 1), static_cast<uint8_t>(i))});
    }
    std::string error;
    return podtool::build_archive("test", entries, error);
}

class Directory : public podtest::PodTest {
protected:
    // A test that needs two archives side by side has to give them different names, since the
    // default is the same path each time.
    std::string write_archive(const Bytes& bytes, const std::string& name = "a.pod") {
        const std::string file = path(name);
        write_all(file, bytes);
        return file;
    }

    // Returns a copy because the table may be read only while it is locked. If the lock fails, the
    // test is marked as failed and the caller gets a zeroed record with empty strings instead of a
    // null pointer to follow.
    pod::DirRecord record(int16_t index) {
        const pod::DirRecord* table = PODLOCKDIR();
        EXPECT_NE(table, nullptr);
        pod::DirRecord copy{};
        if (table) copy = table[index];
        PODUNLOCKDIR();
        return copy;
    }
};

TEST_F(Directory, LoadsTheDemoArchive) {
    const std::string file = write_archive(podtool::demo_archive());
    const auto entries = podtool::demo_entries();
    ASSERT_EQ(PODINITDIR(file.c_str()), static_cast<int16_t>(entries.size()));
    int32_t offset = 0, size = 0;
    // The data starts right behind the last table entry and is packed without gaps, so each
    // entry's offset is the previous offset plus the previous size.
    int32_t expected_offset =
        pod::kHeaderSize + pod::kEntrySize * static_cast<int32_t>(entries.size());
    for (int16_t i = 0; i < static_cast<int16_t>(entries.size()); ++i) {
        // Success is reported as the index itself, so 0 is a good result for the first entry and
        // only negative values are errors.
        EXPECT_EQ(PODGETDIRENTRY(&offset, &size, i), i);
        EXPECT_EQ(offset, expected_offset);
        EXPECT_EQ(size, static_cast<int32_t>(entries[i].data.size()));
        expected_offset += size;
    }
    EXPECT_EQ(PODFREEDIR(), 1);
    EXPECT_EQ(PODFREEDIR(), POD_ERR_STATE);
}

// The full name as the archive stores it, and the three parts expected after splitting and
// cutting.
struct NameCase {
    std::string stored;
    std::string name, extension, directory;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.stored;
}

class DirectoryNames : public Directory, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DirectoryNames, SplitsEachNameIntoTheRecord) {
    const NameCase expected = GetParam();
    // A neighbour with an extension comes first, so nothing may carry over from it.
    const std::string file = write_archive(archive_of({"FIRST.EXT", expected.stored}));
    ASSERT_EQ(PODINITDIR(file.c_str()), 2);
    const pod::DirRecord rec = record(1);
    EXPECT_STREQ(rec.name, expected.name.c_str());
    EXPECT_STREQ(rec.extension, expected.extension.c_str());
    EXPECT_STREQ(rec.directory, expected.directory.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Names, DirectoryNames,
    ::testing::Values(NameCase{"WALLS\\BRICK.RAW", "BRICK", "RAW", "WALLS\\"},
                      NameCase{"TEXTURES\\FLOORS\\A.RAW", "A", "RAW", "TEXTURES\\FLOORS"},
                      NameCase{"LONGFILENAME.RAW", "LONGFILE", "RAW", ""},
                      NameCase{"README.TEXT", "README", "TEX", ""},
                      NameCase{"A.B.C", "A.B", "C", ""}, NameCase{"C:X.RAW", "X", "RAW", ""},
                      NameCase{"NOEXT", "NOEXT", "", ""},
                      NameCase{"TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT", "ANCIENT_", "TXT",
                               "TEXT\\LEVELS\\"}));

TEST_F(Directory, ANameOf32CharactersWithoutNulIsSplitWhole) {
    Bytes bytes = archive_of({"X"});
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\\Q.RAW";  // 32 characters
    ASSERT_EQ(name.size(), 32u);
    // Written straight over the stored name, filling all 32 bytes so that no terminator is left in
    // the field. The directory part has 27 characters and is cut to its first 15, A to O.
    std::memcpy(bytes.data() + pod::kHeaderSize, name.data(), 32);
    const std::string file = write_archive(bytes);
    ASSERT_EQ(PODINITDIR(file.c_str()), 1);
    const pod::DirRecord rec = record(0);
    EXPECT_STREQ(rec.name, "Q");
    EXPECT_STREQ(rec.extension, "RAW");
    EXPECT_STREQ(rec.directory, "ABCDEFGHIJKLMNO");
}

// Neither the load nor the lookup compares these fields with the file's length or rejects negative
// values, so a successful load does not prove that an entry's range lies inside the file.
TEST_F(Directory, OffsetsAndSizesAreReportedAsStored) {
    Bytes bytes = archive_of({"A", "B"});
    frame::put_le32(bytes.data() + pod::kHeaderSize + pod::kEntrySizeField, -1);
    frame::put_le32(bytes.data() + pod::kHeaderSize + pod::kEntryOffsetField, 0x7FFFFFFF);
    // Entry 1 begins 40 bytes after entry 0.
    frame::put_le32(bytes.data() + pod::kHeaderSize + 40 + pod::kEntrySizeField, 12);
    frame::put_le32(bytes.data() + pod::kHeaderSize + 40 + pod::kEntryOffsetField,
                    static_cast<int32_t>(0x80000000u));
    const std::string file = write_archive(bytes);
    ASSERT_EQ(PODINITDIR(file.c_str()), 2);
    int32_t offset = 0, size = 0;
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 0), 0);
    EXPECT_EQ(offset, 0x7FFFFFFF);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 1), 1);
    EXPECT_EQ(offset, INT32_MIN);
    EXPECT_EQ(size, 12);
}

TEST_F(Directory, EntryLookupChecksStateIndexAndLock) {
    // Marker values: the four failing calls below must leave both outputs untouched, which is
    // checked once after the last of them.
    int32_t offset = 111, size = 222;
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 0), POD_ERR_STATE);
    const std::string file = write_archive(archive_of({"A", "B"}));
    ASSERT_EQ(PODINITDIR(file.c_str()), 2);
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 2), POD_ERR_RANGE);
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, -1), POD_ERR_RANGE);
    // Armed only after the load, because PODINITDIR takes a lock too and would use the fault up.
    // It fires once, so the same lookup succeeds on the next try.
    HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0);
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 1), POD_ERR_LOCK);
    EXPECT_EQ(offset, 111);
    EXPECT_EQ(size, 222);
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 1), 1);
    EXPECT_EQ(size, 20);
}

TEST_F(Directory, TheTableIsNeverLockedBetweenCalls) {
    const std::string file = write_archive(archive_of({"A"}));
    ASSERT_EQ(PODINITDIR(file.c_str()), 1);
    pod::DirRecord* table = PODLOCKDIR();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(PODLOCKDIR(), nullptr) << "a second lock is refused";
    PODUNLOCKDIR();
    // A surplus unlock must not upset the lock state: the next lock still succeeds.
    PODUNLOCKDIR();  // nothing to do
    EXPECT_NE(PODLOCKDIR(), nullptr);
    PODUNLOCKDIR();
    EXPECT_EQ(PODFREEDIR(), 1);
    EXPECT_EQ(PODLOCKDIR(), nullptr);
}

// The count written in the header, the number of entries that really follow it, and what
// PODINITDIR returns.
struct CountCase {
    uint32_t stored_count;
    size_t entries_present;
    int16_t result;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << "count " << c.stored_count << ", " << c.entries_present << " present";
}

class DirectoryCounts : public Directory, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DirectoryCounts, EntryCountIsChecked) {
    const CountCase count = GetParam();
    // The entries are all zero bytes, so their names are empty and their sizes 0; the load accepts
    // them as long as the count fits.
    Bytes bytes(pod::kHeaderSize + pod::kEntrySize * count.entries_present, 0);
    frame::put_le32(bytes.data(), static_cast<int32_t>(count.stored_count));
    const std::string file = write_archive(bytes);
    EXPECT_EQ(PODINITDIR(file.c_str()), count.result);
    if (count.result < 0) {
        EXPECT_EQ(PODFREEDIR(), POD_ERR_STATE) << "nothing is loaded";
    }
}

// 1024 entries is the limit. The 1025 case has all its entries present, so only the count can be
// the reason for refusal. The two largest values are negative as signed numbers and give
// POD_ERR_INVALID although no entries follow, so the count is judged before any entry is read. A
// valid count with too few entries is a read error.
INSTANTIATE_TEST_SUITE_P(Counts, DirectoryCounts,
                         ::testing::Values(CountCase{1024, 1024, 1024},
                                           CountCase{1025, 1025, POD_ERR_INVALID},
                                           CountCase{0xFFFFFFFF, 0, POD_ERR_INVALID},
                                           CountCase{0x80000000, 0, POD_ERR_INVALID},
                                           CountCase{0, 0, 0}, CountCase{5, 4, POD_ERR_READ},
                                           CountCase{1, 0, POD_ERR_READ}));

// A count of zero is a successful load: the lookup answers with a range error, not a state error,
// and there is a table to free.
TEST_F(Directory, EmptyDirectory) {
    const std::string file = write_archive(Bytes(pod::kHeaderSize, 0));
    ASSERT_EQ(PODINITDIR(file.c_str()), 0);
    int32_t offset = 0, size = 0;
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 0), POD_ERR_RANGE);
    EXPECT_EQ(PODFREEDIR(), 1);
}

TEST_F(Directory, AFileShorterThanTheHeaderIsRefused) {
    // A good archive first, so that a stale header would be at hand.
    const std::string good = write_archive(archive_of({"A", "B", "C"}), "good.pod");
    ASSERT_EQ(PODINITDIR(good.c_str()), 3);
    ASSERT_EQ(PODFREEDIR(), 1);
    // With 4 bytes the count field is complete and zero, which would pass for an empty archive if
    // a partial header were accepted.
    for (size_t length : {0, 4, 83}) {
        const std::string file = write_archive(Bytes(length, 0), "short.pod");
        EXPECT_EQ(PODINITDIR(file.c_str()), POD_ERR_READ) << length;
        EXPECT_EQ(PODFREEDIR(), POD_ERR_STATE);
    }
}

TEST_F(Directory, FailuresLeaveNothingLoadedAndAGoodLoadFollows) {
    const std::string good = write_archive(archive_of({"A", "B"}), "good.pod");
    EXPECT_EQ(PODINITDIR(path("missing.pod").c_str()), POD_ERR_OPEN);
    // The path is recorded even when the open fails.
    EXPECT_STREQ(pod::g_archive_path, path("missing.pod").c_str());

    Bytes truncated = archive_of({"A", "B", "C"});
    // Two whole entries and 5 bytes of the third remain, so the load fails after part of the table
    // has been read.
    truncated.resize(pod::kHeaderSize + 2 * pod::kEntrySize + 5);
    const std::string bad = write_archive(truncated, "bad.pod");
    EXPECT_EQ(PODINITDIR(bad.c_str()), POD_ERR_READ);
    EXPECT_EQ(PODINITDIR(good.c_str()), 2);
}

// The operation to fail, how many of its calls succeed first, and the code PODINITDIR then
// returns.
struct InitFault {
    int16_t operation;
    int32_t after;
    int16_t result;
};

void PrintTo(const InitFault& c, std::ostream* os) {
    *os << "operation " << c.operation << " after " << c.after;
}

class DirectoryFaults : public Directory, public ::testing::WithParamInterface<InitFault> {};

TEST_P(DirectoryFaults, EachFailingStepGivesItsCodeAndFreesEverything) {
    const std::string file = write_archive(archive_of({"A", "B", "C"}));
    // Taken before the load, so any block the failed load kept would show as a difference.
    const int32_t blocks = HOSTMEMCOUNT();
    HOSTSETFAULT(GetParam().operation, GetParam().after);
    EXPECT_EQ(PODINITDIR(file.c_str()), GetParam().result);
    EXPECT_EQ(HOSTMEMCOUNT(), blocks);
    podtest::clear_faults();
    // Also shows that the failure left no table behind, since a loaded one would give
    // POD_ERR_STATE.
    EXPECT_EQ(PODINITDIR(file.c_str()), 3);
}

// With three entries the load makes four reads: 0 fails the header, 2 the second entry and 3 the
// last one.
INSTANTIATE_TEST_SUITE_P(Faults, DirectoryFaults,
                         ::testing::Values(InitFault{HOST_FAULT_FILE_OPEN, 0, POD_ERR_OPEN},
                                           InitFault{HOST_FAULT_FILE_READ, 0, POD_ERR_READ},
                                           InitFault{HOST_FAULT_FILE_READ, 2, POD_ERR_READ},
                                           InitFault{HOST_FAULT_FILE_READ, 3, POD_ERR_READ},
                                           InitFault{HOST_FAULT_MEM_ALLOC, 0, POD_ERR_MEMORY},
                                           InitFault{HOST_FAULT_MEM_LOCK, 0, POD_ERR_LOCK}));

// The header and then each entry are one read apiece: a fault armed behind the last entry's
// read is left for a later call.
TEST_F(Directory, ReadsTheHeaderAndEachEntryOnce) {
    const std::string file = write_archive(archive_of({"A", "B", "C"}));
    // Lets four reads pass, one for the header and three for the entries, and fails the fifth,
    // which is the FILEREADSTRING below.
    HOSTSETFAULT(HOST_FAULT_FILE_READ, 4);
    EXPECT_EQ(PODINITDIR(file.c_str()), 3);
    uint8_t byte = 0;
    EXPECT_EQ(FILEREADSTRING(&byte, 0, 1, file.c_str()), 0) << "the fault is still armed";
    podtest::clear_faults();
}

TEST_F(Directory, ASecondLoadIsRefusedAndTheFirstStays) {
    const std::string first = write_archive(archive_of({"A"}), "first.pod");
    const std::string second = write_archive(archive_of({"A", "B"}), "second.pod");
    ASSERT_EQ(PODINITDIR(first.c_str()), 1);
    EXPECT_EQ(PODINITDIR(second.c_str()), POD_ERR_STATE);
    EXPECT_STREQ(pod::g_archive_path, first.c_str());
    int32_t offset = 0, size = 0;
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 0), 0);
    // The second archive has an entry 1, so the range error shows that the one-entry table is
    // still in place.
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 1), POD_ERR_RANGE);
}

TEST_F(Directory, ThePathIsCutTo255Characters) {
    const std::string base = dir_.string() + "/";
    // Pads the path to exactly 255 characters, which needs a test folder path shorter than that.
    const std::string name255 = base + std::string(255 - base.size(), 'p');
    write_all(name255, archive_of({"A"}));
    const std::string name300 = name255 + std::string(45, 'z');
    // Only the 255-character file exists, so the load succeeds only if the cut path is the one
    // opened, not merely the one recorded.
    EXPECT_EQ(PODINITDIR(name300.c_str()), 1);
    EXPECT_EQ(std::string(pod::g_archive_path), name255);
}

}  // namespace
