/*
 * Builds small archives in memory, damages them in one known way each, and checks what the survey
 * reports. three() makes the sound archive, replace() appends a backup record and new data as a
 * real replacement does, and leave_unfinished() undoes the directory change so that only the
 * appended bytes stay. The result is read through the callback from reader(), by survey_archive or
 * directly by walk_chain and read_head. Many expected numbers rest on the fixed layout: directory
 * up to 204, data up to 264, 20-byte records.
 */
#include "pod/survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive_writer.h"
#include "frame/bytes.h"
#include "support.h"

namespace {

using pod::FindingKind;
using podtest::Bytes;

// The callback holds a reference, so the bytes must outlive it. It keeps to the contract of a file
// read: -1 for a negative offset, 0 at or past the end, and a short count at the end. With 264
// bytes, asking for 20 at 250 gives 14.
pod::ReadAt reader(const Bytes& bytes) {
    return [&bytes](int64_t offset, uint8_t* buffer, size_t count) -> int64_t {
        if (offset < 0) return -1;
        if (static_cast<size_t>(offset) >= bytes.size()) return 0;
        const size_t n = std::min(count, bytes.size() - static_cast<size_t>(offset));
        std::copy_n(bytes.begin() + offset, n, buffer);
        return static_cast<int64_t>(n);
    };
}

// The pointer goes stale once the vector is resized or inserted into, so callers ask for it anew
// after each growth. Within an entry the name takes the first 32 bytes, the size is at 32 and the
// offset at 36.
uint8_t* entry_at(Bytes& bytes, int index) {
    return bytes.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE * index;
}

// Three entries of 10, 20 and 30 bytes back to back behind the directory (at 204, 214, 234).
Bytes three() {
    std::string error;
    return podtool::build_archive("survey",
                                  {{"A.RAW", podtest::pattern(10)},
                                   {"ART\\B.RAW", podtest::pattern(20, 1)},
                                   {"C", podtest::pattern(30, 2)}},
                                  error);
}

// What a replacement of the entry does: record at the end of data rounded up, then the data.
// Returns where the record went.
int32_t replace(Bytes& bytes, int index, const Bytes& data) {
    // The former size and offset must be read before the entry is overwritten below, as the record
    // is the one place that keeps them.
    const int32_t former_size = frame::get_le32(entry_at(bytes, index) + 32);
    const int32_t former_offset = frame::get_le32(entry_at(bytes, index) + 36);
    // The file's length stands for the end of data here, which holds only while nothing trails the
    // last entry's data.
    const int32_t place = pod::record_place(static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(place) + POD_BACKUP_RECORD_SIZE);
    pod::encode_record(bytes.data() + place,
                       {1000, former_offset, former_size, static_cast<int16_t>(index)});
    bytes.insert(bytes.end(), data.begin(), data.end());
    frame::put_le32(entry_at(bytes, index) + 32, static_cast<int32_t>(data.size()));
    // The data start right behind the record, which is how a walk finds the record again: it looks
    // 20 bytes in front of the entry's offset.
    frame::put_le32(entry_at(bytes, index) + 36, place + POD_BACKUP_RECORD_SIZE);
    return place;
}

// An entry of -1 marks a finding about the archive as a whole, such as a bad head or a trailer.
struct Expected {
    FindingKind kind;
    int32_t entry;
};

TEST(Survey, FindsEachDamageOfANumberedSetOfArchives) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::vector<Expected> findings;
    };
    // In v10 entry 2 moves to 220..250 and so runs into entry 1 at 214..234. The data then end at
    // 250 in a file of 264 bytes, and the 14 bytes left over make the second finding. In v09 the
    // offset 190 lies before 204, where the directory ends.
    const Case cases[] = {
        {"v01 sound", [](Bytes&) {}, {}},
        {"v02 sound with two replacements",
         [](Bytes& b) {
             replace(b, 1, {1, 2, 3});
             replace(b, 1, {4});
         },
         {}},
        {"v03 header cut", [](Bytes& b) { b.resize(50); }, {{FindingKind::head, -1}}},
        {"v04 count 1025",
         [](Bytes& b) { frame::put_le32(b.data(), 1025); },
         {{FindingKind::head, -1}}},
        {"v05 count -1",
         [](Bytes& b) { frame::put_le32(b.data(), -1); },
         {{FindingKind::head, -1}}},
        {"v06 directory cut",
         [](Bytes& b) { b.resize(POD_HEADER_SIZE + 2 * POD_DIRENTRY_SIZE); },
         {{FindingKind::head, -1}}},
        {"v07 last entry cut", [](Bytes& b) { b.pop_back(); }, {{FindingKind::entry_outside, 2}}},
        {"v08 negative offset",
         [](Bytes& b) { frame::put_le32(entry_at(b, 1) + 36, -4); },
         {{FindingKind::entry_outside, 1}}},
        {"v09 data over the directory",
         [](Bytes& b) { frame::put_le32(entry_at(b, 0) + 36, 190); },
         {{FindingKind::entry_in_head, 0}}},
        {"v10 overlap",
         [](Bytes& b) { frame::put_le32(entry_at(b, 2) + 36, 220); },
         {{FindingKind::overlap, 2}, {FindingKind::trailer, -1}}},
        {"v11 trailer", [](Bytes& b) { b.insert(b.end(), 5, 0xEE); }, {{FindingKind::trailer, -1}}},
        {"v12 tag gone",
         [](Bytes& b) {
             const int32_t at = replace(b, 0, {9, 9});
             // The tag is the record's last field, at 18. Without it the bytes in front of the
             // data at 284 no longer pass as a record, though the entry points behind the first
             // 264 bytes.
             frame::put_le16(b.data() + at + 18, 0);
         },
         {{FindingKind::chain, 0}}},
        {"v13 record of another entry",
         [](Bytes& b) {
             const int32_t at = replace(b, 0, {9, 9});
             frame::put_le16(b.data() + at + 16, 2);
         },
         {{FindingKind::chain, 0}}},
        {"v14 former place above the record",
         [](Bytes& b) {
             replace(b, 1, {9, 9});
             const int32_t at = replace(b, 1, {8});
             // Each step back must lead to a lower place in the file. A former offset of at + 4
             // points into the record itself, so following it would not go back.
             frame::put_le32(b.data() + at + 8, at + 4);
         },
         {{FindingKind::chain, 1}}},
        {"v15 names alike but for letter case",
         [](Bytes& b) {
             // Six bytes take the NUL along. The tail of the longer old name stays behind it, so
             // names have to be compared up to the NUL and not over the whole field.
             std::copy_n("a.raw", 6, entry_at(b, 1));  // the first one's name in lower case
             std::copy_n("A.RAW", 6, entry_at(b, 2));  // and the very same
         },
         {{FindingKind::name_twin, 1}, {FindingKind::name_twin, 2}}},
    };
    for (const Case& c : cases) {
        Bytes bytes = three();
        c.damage(bytes);
        const pod::Survey survey =
            pod::survey_archive(reader(bytes), static_cast<int64_t>(bytes.size()));
        // Both lists become pairs, since Expected has no comparison of its own. The order of the
        // findings counts, and an extra finding fails the case as a missing one does.
        std::vector<std::pair<FindingKind, int32_t>> found, expected;
        for (const pod::Finding& finding : survey.findings)
            found.emplace_back(finding.kind, finding.entry);
        for (const Expected& e : c.findings)
            expected.emplace_back(e.kind, e.entry);
        EXPECT_EQ(found, expected) << c.what;
    }
}

TEST(Survey, ChainsAreWalkedNewestFirstAndTheirEndsTold) {
    Bytes bytes = three();
    const int32_t first = replace(bytes, 1, {1, 2, 3});
    // A replacement of another entry lies between the two of entry 1, so its chain must be
    // followed by offsets and not by neighbouring records.
    replace(bytes, 0, {7});
    const int32_t second = replace(bytes, 1, {4});
    const auto survey = pod::survey_archive(reader(bytes), static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(survey.chains.size(), 3u);
    const pod::Chain& chain = survey.chains[1];
    ASSERT_EQ(chain.steps.size(), 2u);
    EXPECT_EQ(chain.steps[0].at, second);
    // The newer record leads to the data of the first replacement, 3 bytes at 284, and the record
    // in front of those at 264 leads to the 20 bytes at 214 that the archive was built with.
    EXPECT_EQ(chain.steps[0].record.former_offset, first + POD_BACKUP_RECORD_SIZE);
    EXPECT_EQ(chain.steps[0].record.former_size, 3);
    EXPECT_EQ(chain.steps[1].at, first);
    EXPECT_EQ(chain.steps[1].record.former_offset, 214);
    EXPECT_EQ(chain.steps[1].record.former_size, 20);
    EXPECT_EQ(chain.end, pod::ChainEnd::first_data);

    // The ends that make a chain unsound, with what stands where the walk stopped.
    Bytes foreign = bytes;
    // Only the older record is changed, so the walk takes one good step before it meets a record
    // naming entry 2. That record is not counted as a step but is kept in `last`.
    frame::put_le16(foreign.data() + first + 16, 2);
    const pod::Chain stopped = pod::walk_chain(reader(foreign), 1, second + POD_BACKUP_RECORD_SIZE);
    EXPECT_EQ(stopped.steps.size(), 1u);
    EXPECT_EQ(stopped.end, pod::ChainEnd::foreign);
    EXPECT_EQ(stopped.last.at, first);
    EXPECT_EQ(stopped.last.record.index, 2);

    // Offset 300 needs a read, so the failure shows. Offset 19 leaves no room for a record, and
    // the answer is `none` without the failed read mattering.
    const auto failing = [](int64_t, uint8_t*, size_t) -> int64_t { return -1; };
    EXPECT_EQ(pod::walk_chain(failing, 1, 300).end, pod::ChainEnd::unreadable);
    // Data below offset 20 have no record in front, whatever the file's first bytes hold.
    EXPECT_EQ(pod::record_in_front(failing, 19).state, pod::RecordState::none);
}

// What a replacement killed part way leaves: the record where it places one, naming the entry
// as it still is, and `data` bytes of the new data behind it; the entry is not pointed at them.
int32_t leave_unfinished(Bytes& bytes, int index, size_t data) {
    // Header and directory are saved for exactly three entries, so this works only on archives
    // from three().
    const Bytes directory(bytes.begin(), bytes.begin() + POD_HEADER_SIZE + 3 * POD_DIRENTRY_SIZE);
    const int32_t at = replace(bytes, index, podtest::pattern(data, 5));
    std::copy(directory.begin(), directory.end(), bytes.begin());  // never pointed at the data
    return at;
}

// One rule tells what a killed replacement left from a trailer another program added: the
// survey reports the first as no finding (the next change reclaims it), the second as one.
TEST(Survey, AnUnfinishedReplacementIsToldFromAForeignTrailer) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> leave;
        int16_t unfinished;  // the entry whose replacement was left unfinished, or -1: a trailer
    };
    const Case cases[] = {
        {"u01 the record alone", [](Bytes& b) { leave_unfinished(b, 1, 0); }, 1},
        {"u02 the record and part of the data", [](Bytes& b) { leave_unfinished(b, 0, 300); }, 0},
        {"u03 behind earlier replacements",
         [](Bytes& b) {
             replace(b, 2, {1, 2, 3});
             replace(b, 1, {4});
             leave_unfinished(b, 2, 7);
         },
         2},
        {"u04 as much data as one replacement writes",
         [](Bytes& b) { leave_unfinished(b, 1, POD_MAX_TRANSFER); }, 1},
        {"u05 more than one replacement writes",
         [](Bytes& b) { leave_unfinished(b, 1, POD_MAX_TRANSFER + 1); }, -1},
        {"u06 the record names another place",
         [](Bytes& b) {
             const int32_t at = leave_unfinished(b, 1, 10);
             // The record must match the entry as it stands, and entry 1 still has 20 bytes. A
             // former size of 21 makes the rest a trailer.
             frame::put_le32(b.data() + at + 12, 21);  // former size
         },
         -1},
        {"u07 the record names no entry",
         [](Bytes& b) {
             const int32_t at = leave_unfinished(b, 1, 10);
             // The entries are 0 to 2, so index 3 is the first that names none.
             frame::put_le16(b.data() + at + 16, 3);
         },
         -1},
        {"u08 the tag is missing",
         [](Bytes& b) {
             const int32_t at = leave_unfinished(b, 1, 10);
             frame::put_le16(b.data() + at + 18, 0);
         },
         -1},
        {"u09 the record not where a replacement puts it",
         [](Bytes& b) {
             leave_unfinished(b, 1, 10);
             // Four bytes put in at the end of data move the record from 264 to 268, while its
             // contents stay valid.
             b.insert(b.begin() + 264, 4, 0);
         },
         -1},
        {"u10 fewer bytes than a record", [](Bytes& b) { b.insert(b.end(), 19, 0x68); }, -1},
    };
    for (const Case& c : cases) {
        Bytes bytes = three();
        c.leave(bytes);
        const auto length = static_cast<int64_t>(bytes.size());
        const pod::Survey survey = pod::survey_archive(reader(bytes), length);
        const bool trailer =
            std::any_of(survey.findings.begin(), survey.findings.end(),
                        [](const pod::Finding& f) { return f.kind == FindingKind::trailer; });
        // The two outcomes exclude each other: a trailer finding with nothing unfinished, or an
        // unfinished replacement with no finding at all.
        if (c.unfinished < 0) {
            EXPECT_FALSE(survey.unfinished.found) << c.what;
            EXPECT_TRUE(trailer) << c.what;
            continue;
        }
        EXPECT_TRUE(survey.findings.empty()) << c.what;
        ASSERT_TRUE(survey.unfinished.found) << c.what;
        EXPECT_EQ(survey.unfinished.entry, c.unfinished) << c.what;
        const int32_t end = pod::data_end(survey.head.entries);
        // The leftover is counted from the end of data and not from the record, so any padding
        // before the record belongs to it.
        EXPECT_EQ(survey.unfinished.at, end) << c.what;
        EXPECT_EQ(survey.unfinished.count, length - end) << c.what;
    }
}

TEST(Survey, TheHeadGivesNamesCommentAndTheLibrarysEndOfData) {
    Bytes bytes = three();
    // The fill covers the whole name field, so the name must end at 32 characters by its length.
    // The offset checked below shows that the fields behind it are read apart from it.
    std::fill_n(entry_at(bytes, 2), POD_NAME_SIZE, 'N');  // a name with no NUL
    const pod::ArchiveHead head = pod::read_head(reader(bytes));
    ASSERT_EQ(head.problem, pod::HeadProblem::none);
    ASSERT_EQ(head.entries.size(), 3u);
    EXPECT_EQ(head.entries[1].name, "ART\\B.RAW");
    EXPECT_EQ(head.entries[2].name, std::string(32, 'N'));
    EXPECT_EQ(head.entries[2].offset, 234);
    EXPECT_EQ(pod::header_comment(head.header), "survey");
    EXPECT_EQ(pod::data_end(head.entries), 264);
    // Entries that all end inside the directory leave the end of data at the directory's end.
    EXPECT_EQ(pod::data_end({{"A", 0, 0}, {"B", 0, 0}}), POD_HEADER_SIZE + 2 * POD_DIRENTRY_SIZE);
}

}  // namespace
