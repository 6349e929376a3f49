/*
 * Checks the entry-editing calls on small archives whose offsets can be worked out by hand. A
 * replacement or reservation puts a 20-byte backup record at the next multiple of 4 behind the end
 * of data, the new area behind that, and then points the directory entry there. A restore reads
 * the record in front of the entry's current data, puts the former place and archive time back and
 * cuts the archive at its end of data. The tests build an image, load it through the fixture and
 * compare file bytes, directory and time after each call. The loaded directory and the injected
 * faults are library-wide state, so a test that loads several archives in turn frees the directory
 * in between.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "frame/bytes.h"
#include "pod/edit.h"
#include "pod/edit_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::Place;
using podtest::read_all;
using podtest::write_all;

constexpr int32_t kTime0 = 1000000000;  // 2001-09-09, a time no test run produces by itself

using podtest::three_entries;

class Edit : public podtest::PodTest {
protected:
    // Writes the archive image, sets its time to kTime0 and loads it.
    std::string load(const Bytes& image, const std::string& name = "a.pod") {
        const std::string file = path(name);
        write_all(file, image);
        // Set after the write, which would otherwise leave the current time on the file. EXPECT is
        // used because the ASSERT macros need a function that returns void.
        EXPECT_EQ(FILESETTIME(file.c_str(), kTime0), 0);
        EXPECT_GE(PODINITDIR(file.c_str()), 0);
        return file;
    }

    // Reads the library's loaded table, not the file; disk_places() gives the file's side.
    Place place(int16_t index) {
        Place p;
        EXPECT_EQ(PODGETDIRENTRY(&p.offset, &p.size, index), index);
        return p;
    }
};

// Checks the test helper itself, since other tests compare the library's output with it.
TEST_F(Edit, TheRecordLayoutIsFixed) {
    // Every byte of the arguments differs, so swapped fields or a wrong byte order would show.
    // Between the four leading and two trailing bytes stand time, offset, size and index, each
    // lowest byte first: 0x01020304 becomes 04 03 02 01.
    const Bytes record = podtest::backup_record(0x01020304, {0x0A0B0C0D, 0x11121314}, 0x0506);
    const Bytes expected = {0x68, 0x19, 0x06, 0x24, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C,
                            0x0B, 0x0A, 0x14, 0x13, 0x12, 0x11, 0x06, 0x05, 0x66, 0x06};
    EXPECT_EQ(record, expected);
}

struct PlacementCase {
    int32_t last_size;  // size of the last entry: the end of data is 204 + 30 + last_size
    // Where the record must start: the end of data rounded up to a multiple of 4.
    int32_t record_at;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << "last size " << c.last_size;
}

class EditPlacement : public Edit, public ::testing::WithParamInterface<PlacementCase> {};

// Replace from memory, check the archive byte for byte, restore, check it again.
TEST_P(EditPlacement, ReplaceAppendsRecordAndDataThenRestoreUndoesIt) {
    auto entries = three_entries();
    // Only the last entry's size varies. It moves the end of data while entry 1, the one replaced,
    // stays at 214.
    entries[2].data = pattern(static_cast<size_t>(GetParam().last_size), 3);
    const Bytes before = podtest::build(entries);
    const std::string file = load(before);
    const Place former = place(1);
    const Bytes data = pattern(10, 77);

    ASSERT_EQ(PODREPLACEENTRYDTA(1, data.data(), 10), 1) << "the index, not 1 by chance";
    const int32_t at = GetParam().record_at;
    const Bytes after = read_all(file);
    // Nothing may follow the new data: 20 bytes of record and 10 of data end the archive.
    ASSERT_EQ(after.size(), static_cast<size_t>(at + 20 + 10));
    // The comparison starts at 204 because entry 1's place in the directory in front has changed.
    EXPECT_TRUE(std::equal(before.begin() + 204, before.end(), after.begin() + 204))
        << "first data untouched";
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 20),
              podtest::backup_record(kTime0, former, 1));
    EXPECT_EQ(Bytes(after.begin() + at + 20, after.end()), data);
    EXPECT_EQ(place(1), (Place{at + 20, 10}));
    EXPECT_EQ(podtest::disk_places(after), podtest::table_places());

    ASSERT_EQ(PODRESTOREENTRY(1), 1);
    EXPECT_EQ(place(1), former);
    // Comparing the whole file also shows that the padding in front of the record is gone.
    EXPECT_EQ(read_all(file), before) << "cut at the end of data, directory entry as it was";
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0);
}

// Ends of data 270, 271 and 272 give a record at 272, while 273 and 274 give 276. The case 38
// matters most: an end already on a multiple of 4 gets no padding.
INSTANTIATE_TEST_SUITE_P(EndOfData, EditPlacement,
                         ::testing::Values(PlacementCase{36, 272}, PlacementCase{37, 272},
                                           PlacementCase{38, 272}, PlacementCase{39, 276},
                                           PlacementCase{40, 276}));

TEST_F(Edit, ReplaceReturnsTheIndex) {
    std::vector<podtool::PackEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({"E" + std::to_string(i), pattern(8, 1)});
    load(podtest::build(entries));
    const Bytes data(10, 0xAB);
    // Index 5 cannot be mistaken for a plain success value of 1, and the reservation for index 0
    // shows that a result of 0 is a success too.
    EXPECT_EQ(PODREPLACEENTRYDTA(5, data.data(), 10), 5);
    EXPECT_EQ(PODREPLACEENTRYDTA(0, nullptr, 3), 0);
}

TEST_F(Edit, EveryOperationChecksStateAndIndex) {
    const Bytes data(4, 1);
    const std::string out = path("out.bin");
    const std::string src = path("src.bin");
    // The source must exist, because PODREPLACEENTRY measures it before it looks at the state or
    // the index and would otherwise give POD_ERR_INVALID.
    write_all(src, data);
    // No directory is loaded yet, so even a valid-looking index 0 must give the state error.
    EXPECT_EQ(PODSAVEENTRY(out.c_str(), 0), POD_ERR_STATE);
    EXPECT_EQ(PODREPLACEENTRYDTA(0, data.data(), 4), POD_ERR_STATE);
    EXPECT_EQ(PODREPLACEENTRY(src.c_str(), 0), POD_ERR_STATE);
    EXPECT_EQ(PODRESTOREENTRY(0), POD_ERR_STATE);
    EXPECT_EQ(PODUPDATEENTRY(0, 0, 0), POD_ERR_STATE);
    EXPECT_EQ(PODGETDATAEND(), POD_ERR_STATE);

    const std::string file = load(podtest::build(three_entries()));
    const Bytes before = read_all(file);
    // The values just outside the valid range 0 to 2, and the lowest 16-bit value.
    for (const int16_t index : {int16_t{-1}, int16_t{3}, int16_t{INT16_MIN}}) {
        EXPECT_EQ(PODSAVEENTRY(out.c_str(), index), POD_ERR_RANGE);
        EXPECT_EQ(PODREPLACEENTRYDTA(index, data.data(), 4), POD_ERR_RANGE);
        EXPECT_EQ(PODREPLACEENTRYDTA(index, nullptr, 4), POD_ERR_RANGE);
        EXPECT_EQ(PODREPLACEENTRY(src.c_str(), index), POD_ERR_RANGE);
        EXPECT_EQ(PODRESTOREENTRY(index), POD_ERR_RANGE);
        EXPECT_EQ(PODUPDATEENTRY(0, 0, index), POD_ERR_RANGE);
    }
    EXPECT_EQ(read_all(file), before);
    // A refused export must not leave even an empty output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Edit, ReplacingFromAFileMeasuresTheSourceFirst) {
    // A source that cannot be opened (or is a folder) is told before the directory's state, the
    // index or the lock: -22 also where no directory is loaded.
    const std::string missing = path("missing.bin");
    EXPECT_EQ(PODREPLACEENTRY(missing.c_str(), 0), POD_ERR_INVALID);
    EXPECT_EQ(PODREPLACEENTRY(dir_.string().c_str(), 0), POD_ERR_INVALID);
    const std::string file = load(podtest::build(three_entries()));
    // Index 3 and index -1 are both out of range, yet the missing source decides the result.
    EXPECT_EQ(PODREPLACEENTRY(missing.c_str(), 3), POD_ERR_INVALID);
    EXPECT_EQ(PODREPLACEENTRY(missing.c_str(), -1), POD_ERR_INVALID);
    // With 0 the very next lock would fail, but the call returns before it takes one. The fault is
    // therefore still pending and has to be cleared.
    HOSTSETFAULT(HOST_FAULT_ARCHIVE_LOCK, 0);
    EXPECT_EQ(PODREPLACEENTRY(missing.c_str(), 0), POD_ERR_INVALID);
    podtest::clear_faults();
}

TEST_F(Edit, ReservationOfZeroBytesEndsTheArchiveBehindTheRecord) {
    const std::string file = load(podtest::build(three_entries()));
    // End of data 204 + 61 = 265: the record goes to 268, the area to 288.
    ASSERT_EQ(PODREPLACEENTRYDTA(2, nullptr, 0), 2);
    // Even an empty area needs its own offset, since a restore looks for the record in the 20
    // bytes in front of it.
    EXPECT_EQ(place(2), (Place{288, 0}));
    EXPECT_EQ(FILEGETSIZE(file.c_str()), 288);
    EXPECT_EQ(PODRESTOREENTRY(2), 1);
    EXPECT_EQ(FILEGETSIZE(file.c_str()), 265);
}

TEST_F(Edit, ReplacingFromMemoryWithNothingFailsAndIsCutBack) {
    const Bytes before = podtest::build(three_entries());
    const std::string file = load(before);
    // A valid pointer with length 0 asks for a replacement with no data, whereas a null pointer
    // would ask for a reservation, for which 0 is allowed.
    const uint8_t byte = 0;
    EXPECT_EQ(PODREPLACEENTRYDTA(0, &byte, 0), POD_ERR_READ);
    EXPECT_EQ(read_all(file), before) << "the record written is cut away again";
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0) << "and the archive has its time back";
    EXPECT_EQ(place(0), (Place{204, 10}));
}

TEST_F(Edit, TwoReplacementsUndoOneStepAtATimeAlsoAfterAReload) {
    const auto entries = three_entries();
    const Bytes before = podtest::build(entries);
    const std::string file = load(before);
    const Bytes second = pattern(100, 50), third = pattern(7, 60);
    ASSERT_EQ(PODREPLACEENTRYDTA(0, second.data(), 100), 0);
    const Bytes after_one = read_all(file);
    // Gives the second record a time of its own, so the two restores can be told apart. The first
    // replacement ends at 388, so this record starts there and its data at 408.
    FILESETTIME(file.c_str(), kTime0 + 100);
    ASSERT_EQ(PODREPLACEENTRYDTA(0, third.data(), 7), 0);

    // The table in memory is dropped, so both undo steps must be found through the records in the
    // file.
    PODFREEDIR();
    ASSERT_EQ(PODINITDIR(file.c_str()), 3);
    EXPECT_EQ(podtest::entry_bytes(file, 0), third);
    EXPECT_EQ(PODRESTOREENTRY(0), 1);
    EXPECT_EQ(podtest::entry_bytes(file, 0), second);
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0 + 100);
    EXPECT_EQ(read_all(file), after_one);
    EXPECT_EQ(PODRESTOREENTRY(0), 1);
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0);
    EXPECT_EQ(read_all(file), before);
    // The entry is back at 204, where the bytes in front belong to the directory and hold no
    // record.
    EXPECT_EQ(PODRESTOREENTRY(0), 0);
    EXPECT_EQ(read_all(file), before);
}

TEST_F(Edit, RestoringAnEarlierReplacementKeepsTheLaterOne) {
    const Bytes before = podtest::build(three_entries());
    const std::string file = load(before);
    const Bytes a = pattern(9, 10), b = pattern(12, 20);
    ASSERT_EQ(PODREPLACEENTRYDTA(0, a.data(), 9), 0);  // record at 268, data 288..297
    // A different time for B's record, so the time that comes back shows whose record was read.
    FILESETTIME(file.c_str(), kTime0 + 5);
    ASSERT_EQ(PODREPLACEENTRYDTA(1, b.data(), 12), 1);  // record at 300, data 320..332
    const Bytes both = read_all(file);

    ASSERT_EQ(PODRESTOREENTRY(0), 1);
    EXPECT_EQ(place(0), (Place{204, 10}));
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0) << "the time recorded before A's replacement";
    const Bytes after = read_all(file);
    // The end of data is the highest end of all entries. B still ends at 332, so restoring A
    // cannot shorten the archive.
    ASSERT_EQ(after.size(), both.size()) << "B's data still end the data";
    EXPECT_TRUE(std::equal(after.begin() + 204, after.end(), both.begin() + 204))
        << "A's record and replaced data stay as unreferenced bytes";
    EXPECT_EQ(podtest::entry_bytes(file, 1), b);
    // Now no entry reaches past 265, so this cut removes B's record and data together with A's
    // leftovers.
    EXPECT_EQ(PODRESTOREENTRY(1), 1);
    EXPECT_EQ(read_all(file), before);
}

TEST_F(Edit, RestoreWithoutARecordChangesNothing) {
    Bytes image = podtest::build(three_entries());
    // Twenty bytes in front of offset 10 would begin at -10, so the read itself must fail.
    podtest::set_place(image, 1, {10, 4});  // offset below 20
    // A record of entry 0 in front of entry 2's data (which start at 234).
    const Bytes foreign = podtest::backup_record(5, {204, 10}, 0);
    // Covers bytes 214 to 234, exactly where entry 2's record would stand. The record is well
    // formed but names entry 0, and so must be refused for entry 2.
    std::copy(foreign.begin(), foreign.end(), image.begin() + 214);
    const std::string file = load(image);

    EXPECT_EQ(PODRESTOREENTRY(0), 0) << "the directory's bytes in front carry no magic";
    EXPECT_EQ(PODRESTOREENTRY(1), POD_ERR_READ);
    EXPECT_EQ(PODRESTOREENTRY(2), POD_ERR_INVALID);
    // None of the three calls may write, whichever way it ended.
    EXPECT_EQ(read_all(file), image);
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0);
    EXPECT_EQ(podtest::disk_places(image), podtest::table_places());
}

// The directory is never overwritten or cut, also where every entry ends inside it.
TEST_F(Edit, RecordsGoNoLowerThanTheDirectoryEnd) {
    Bytes image = podtest::build({{"A", {}}, {"B", {}}, {"C", {}}});
    for (int16_t i = 0; i < 3; ++i)
        podtest::set_place(image, i, {0, 0});
    const std::string file = load(image);
    EXPECT_EQ(PODGETDATAEND(), 204);
    const Bytes data = pattern(5, 9);
    ASSERT_EQ(PODREPLACEENTRYDTA(1, data.data(), 5), 1);
    // The directory's end at 204 is already a multiple of 4, so the record starts there and the
    // data 20 bytes later.
    EXPECT_EQ(place(1), (Place{224, 5}));
    const Bytes after = read_all(file);
    // Directory entry 1 occupies bytes 124 to 164. Everything in front of it and behind it must be
    // unchanged.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 124, after.begin()));
    EXPECT_TRUE(std::equal(image.begin() + 164, image.end(), after.begin() + 164));
    ASSERT_EQ(PODRESTOREENTRY(1), 1);
    EXPECT_EQ(read_all(file), image) << "cut at the directory's end, not at 84";
    PODFREEDIR();
    EXPECT_EQ(PODINITDIR(file.c_str()), 3);
}

TEST_F(Edit, DataEndUsesSignedSums) {
    Bytes image = podtest::build(three_entries());
    // INT32_MAX + 10 wraps to -2147483639, which can never be the highest end. As an unsigned sum
    // it would be 2147483657 and win.
    podtest::set_place(image, 0, {INT32_MAX, 10});  // wraps to a negative sum: ignored
    podtest::set_place(image, 1, {400, 100});
    load(image);
    // Entry 1 ends at 500 although the image is only 265 bytes long: the result follows the
    // directory, not the file's length.
    EXPECT_EQ(PODGETDATAEND(), 500);
}

TEST_F(Edit, ReservationsThatCannotEndInsideA32BitFileAreRefused) {
    const std::string file = load(podtest::build(three_entries()));
    const Bytes before = read_all(file);
    // The area would start at 288, so INT32_MAX - 287 is the smallest length whose end, INT32_MAX
    // + 1, no longer fits.
    for (const int32_t length : {-1, INT32_MIN, INT32_MAX, INT32_MAX - 287}) {
        EXPECT_EQ(PODREPLACEENTRYDTA(1, nullptr, length), POD_ERR_RANGE) << length;
    }
    EXPECT_EQ(read_all(file), before);
    EXPECT_EQ(FILEGETTIME(file.c_str()), kTime0) << "the archive was not touched";
    EXPECT_EQ(place(1), (Place{214, 20}));
}

// Bytes behind the end of data never show through a reservation, and a replace and restore
// leaves the archive cut at its end of data.
TEST_F(Edit, ReservedAreaIsZeroAlsoOverStaleBytes) {
    Bytes image = podtest::build(three_entries());
    const size_t end = image.size();
    // The stale bytes reach to 765 and so cover the whole area from 288 to 588. Without a cut they
    // would show through it.
    image.resize(end + 500, 0xEE);
    const std::string file = load(image);
    ASSERT_EQ(PODREPLACEENTRYDTA(0, nullptr, 300), 0);
    EXPECT_EQ(podtest::entry_bytes(file, 0), Bytes(300, 0));
    EXPECT_EQ(FILEGETSIZE(file.c_str()), 268 + 20 + 300);
    ASSERT_EQ(PODRESTOREENTRY(0), 1);
    // The stale bytes do not come back: the restore ends the archive at 265, not at its former
    // 765.
    EXPECT_EQ(read_all(file), Bytes(image.begin(), image.begin() + end));
}

// Stale bytes behind the end of data are cut away in front of a replacement's data, whether
// they reach past the new data's end or not: the archive ends where the new data end.
TEST_F(Edit, ReplacementLeavesNoStaleBytesBehindItsData) {
    const Bytes source = pattern(100, 4);
    write_all(path("src.bin"), source);
    // Ten stale bytes end at 275, inside the record; 500 end at 765, far behind the new data's end
    // at 388.
    for (const size_t stale : {10, 500}) {
        SCOPED_TRACE(std::to_string(stale) + " stale bytes");
        Bytes image = podtest::build(three_entries());
        const size_t end = image.size();
        image.resize(end + stale, 0xEE);
        const std::string file = load(image);
        ASSERT_EQ(PODREPLACEENTRY(path("src.bin").c_str(), 1), 1);
        EXPECT_EQ(podtest::entry_bytes(file, 1), source);
        EXPECT_EQ(FILEGETSIZE(file.c_str()), 268 + 20 + 100);
        ASSERT_EQ(PODRESTOREENTRY(1), 1);
        EXPECT_EQ(read_all(file), Bytes(image.begin(), image.begin() + end));
        // The next round writes a new image to the same path, so this directory must be given up
        // first.
        PODFREEDIR();
    }
}

TEST_F(Edit, ReplaceFromAFile) {
    const auto entries = three_entries();
    const std::string file = load(podtest::build(entries));
    const Bytes source = pattern(40000, 5);  // three chunks
    write_all(path("src.bin"), source);
    ASSERT_EQ(PODREPLACEENTRY(path("src.bin").c_str(), 1), 1);
    EXPECT_EQ(place(1), (Place{288, 40000}));
    EXPECT_EQ(podtest::entry_bytes(file, 1), source);
    EXPECT_EQ(FILEGETSIZE(file.c_str()), 288 + 40000);

    // Entry 1 is already replaced here, so a failed call must also leave the earlier replacement
    // and its record intact.
    write_all(path("empty.bin"), {});
    const Bytes before = read_all(file);
    EXPECT_EQ(PODREPLACEENTRY(path("empty.bin").c_str(), 1), POD_ERR_RANGE);
    EXPECT_EQ(PODREPLACEENTRY(path("missing.bin").c_str(), 1), POD_ERR_INVALID);
    EXPECT_EQ(read_all(file), before);
    podtest::expect_restores_to(file, entries, {{204, 10}, {214, 20}, {234, 31}});
}

TEST_F(Edit, SaveWritesExactlyTheEntry) {
    const auto entries = three_entries();
    load(podtest::build(entries));
    const std::string out = path("out.bin");
    ASSERT_EQ(PODSAVEENTRY(out.c_str(), 2), 1);
    EXPECT_EQ(read_all(out), entries[2].data);

    write_all(out, Bytes(1000, 0x55));  // a longer file of the user's keeps no stale tail
    // Shrinks the file from 1000 to 20 bytes; the next export grows it to 31.
    ASSERT_EQ(PODSAVEENTRY(out.c_str(), 1), 1);
    EXPECT_EQ(read_all(out), entries[1].data);
    ASSERT_EQ(PODSAVEENTRY(out.c_str(), 2), 1);
    EXPECT_EQ(read_all(out), entries[2].data);

    // A path of 300 characters is used cut to its first 255.
    const std::string stem = path("");
    // Fills the path to exactly 255 characters: a stem of 40 takes 215 of them, and the 45
    // characters appended below must be dropped. The subtraction is unsigned, so the stem has to
    // be shorter than 255.
    const std::string cut = stem + std::string(255 - stem.size(), 'n');
    ASSERT_EQ(PODSAVEENTRY((cut + std::string(300 - 255, 'x')).c_str(), 0), 1);
    EXPECT_EQ(read_all(cut), entries[0].data);
}

TEST_F(Edit, SaveRefusesWhatItCannotReadOrWriteWhole) {
    Bytes image = podtest::build({{"EMPTY", {}}, {"LONG", pattern(100, 1)}});
    // LONG starts at 164 and should end at 264, but the archive now ends at 224 and can deliver
    // only 60 of its 100 bytes.
    image.resize(image.size() - 40);  // LONG runs past the end of the archive
    load(image);
    const std::string out = path("out.bin");
    EXPECT_EQ(PODSAVEENTRY(out.c_str(), 0), POD_ERR_RANGE);
    EXPECT_FALSE(std::filesystem::exists(out));

    // Bytes the archive cannot deliver are written as zeros, never as stale memory.
    ASSERT_EQ(PODSAVEENTRY(out.c_str(), 1), 1);
    Bytes expected = pattern(60, 1);
    expected.resize(100, 0);
    EXPECT_EQ(read_all(out), expected);

    // A data write that stores nothing fails.
    HOSTSETFAULT(HOST_FAULT_FILE_WRITE, 0);
    EXPECT_EQ(PODSAVEENTRY(path("short.bin").c_str(), 1), POD_ERR_READ);
    EXPECT_EQ(PODSAVEENTRY(path("nofolder/x.bin").c_str(), 1), POD_ERR_OPEN);
}

// After a failed directory-entry write the table is given back: the next lookup works.
TEST_F(Edit, FailedEntryWriteLeavesTableUsable) {
    const std::string file = load(podtest::build(three_entries()));
    const Bytes data(8, 3);
    HOSTSETFAULT(HOST_FAULT_FILE_WRITE, 2);  // record and data go through, the entry does not
    EXPECT_EQ(PODREPLACEENTRYDTA(0, data.data(), 8), POD_ERR_WRITE);
    // The new place must not stay in the table when it could not be stored in the file; otherwise
    // the two would disagree until the next load.
    EXPECT_EQ(place(0), (Place{204, 10}));
    EXPECT_EQ(podtest::disk_places(read_all(file)), podtest::table_places());
}

// A reservation hands out an area only when the archive was cut behind the record and then
// extended: the archive held stale bytes behind its end of data, and a failed cut would have
// left them showing through the area.
TEST_F(Edit, ReservationWhoseLengthChangeFailsPointsNowhere) {
    struct Failure {
        const char* name;
        int16_t operation;
        // How many calls of the operation still succeed before one fails: 0 hits the cut, 1 lets
        // the cut pass and hits the extension.
        int32_t after;
    };
    const Failure failures[] = {
        {"cut fails", HOST_FAULT_FILE_LENGTH, 0},
        {"extend fails", HOST_FAULT_FILE_LENGTH, 1},
        // The record's write flushed once before.
        {"cut cannot flush", HOST_FAULT_FILE_FLUSH, 1},
        {"extend cannot flush", HOST_FAULT_FILE_FLUSH, 2},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        Bytes image = podtest::build(three_entries());
        // The stale bytes run from 265 to 329 and cover the whole area from 288 to 328.
        image.insert(image.end(), 64, 0xEE);
        const std::string file = load(image);
        HOSTSETFAULT(failure.operation, failure.after);
        EXPECT_EQ(PODREPLACEENTRYDTA(1, nullptr, 40), POD_ERR_WRITE);
        // Cleared before the retry below, which needs working length changes and flushes.
        podtest::clear_faults();
        EXPECT_EQ(place(1), (Place{214, 20}));
        EXPECT_EQ(podtest::disk_places(read_all(file)), podtest::table_places());
        // The entry's place did not change, so the end of data is still 265 and the retry uses the
        // same positions, 268 and 288, again.
        EXPECT_EQ(PODREPLACEENTRYDTA(1, nullptr, 40), 1) << "the next reservation works";
        EXPECT_EQ(podtest::entry_bytes(file, 1), Bytes(40, 0));
        PODFREEDIR();
    }
}

TEST_F(Edit, DirectoryAsTheSourceOfAReplacementIsRefused) {
    const std::string file = load(podtest::build(three_entries()));
    const Bytes before = read_all(file);
    const std::string folder = path("folder");
    std::filesystem::create_directory(folder);
    // Here a directory is loaded and the index is valid, so only the source can be the reason for
    // the refusal.
    EXPECT_EQ(PODREPLACEENTRY(folder.c_str(), 1), POD_ERR_INVALID);
    EXPECT_EQ(read_all(file), before);
}

}  // namespace
