/*
 * Builds archive images and backup records in memory, and reads directories back in two ways, from
 * an image's raw bytes and through the library's loaded table, so that tests can compare the two.
 * The records are encoded here field by field as the expected value for what the library writes.
 * The functions that go through the table need an archive loaded, and those that also take a path
 * expect it to name that same archive.
 */
#include "pod/edit_support.h"

#include <gtest/gtest.h>

#include "frame/bytes.h"
#include "pod/directory.h"
#include "pod/format.h"
#include "podkit/podkit.h"

namespace podtest {

const std::vector<podtool::PackEntry>& three_entries() {
    static const std::vector<podtool::PackEntry> entries = {
        {"A.RAW", pattern(10, 1)}, {"DIR\\B.TXT", pattern(20, 2)}, {"C.WAV", pattern(31, 3)}};
    return entries;
}

// Each offset is the previous one plus its size: 204 + 10 = 214, 214 + 20 = 234. The data end at
// 265.
const std::vector<Place>& three_entry_places() {
    static const std::vector<Place> places = {{204, 10}, {214, 20}, {234, 31}};
    return places;
}

Bytes backup_record(int32_t time, Place former, int16_t index) {
    Bytes record(POD_BACKUP_RECORD_SIZE);
    frame::put_le32(record.data(), POD_BACKUP_MAGIC);
    frame::put_le32(record.data() + 4, time);
    frame::put_le32(record.data() + 8, former.offset);
    frame::put_le32(record.data() + 12, former.size);
    frame::put_le16(record.data() + 16, index);
    frame::put_le16(record.data() + 18, POD_BACKUP_TAG);
    return record;
}

Bytes build(const std::vector<podtool::PackEntry>& entries) {
    std::string error;
    Bytes archive = podtool::build_archive("edit test", entries, error);
    EXPECT_TRUE(error.empty()) << error;
    return archive;
}

void set_place(Bytes& archive, int16_t index, Place place) {
    uint8_t* entry = archive.data() + pod::entry_position(index);
    frame::put_le32(entry + pod::kEntryOffsetField, place.offset);
    frame::put_le32(entry + pod::kEntrySizeField, place.size);
}

std::vector<Place> disk_places(const Bytes& archive) {
    std::vector<Place> places;
    if (archive.size() < static_cast<size_t>(pod::kHeaderSize)) return places;
    const int32_t count = frame::get_le32(archive.data());
    for (int16_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(pod::entry_position(i));
        // A count larger than the image can hold ends the list at the first entry that does not
        // fit whole.
        if (at + pod::kEntrySize > archive.size()) break;
        places.push_back({frame::get_le32(archive.data() + at + pod::kEntryOffsetField),
                          frame::get_le32(archive.data() + at + pod::kEntrySizeField)});
    }
    return places;
}

std::vector<Place> table_places() {
    std::vector<Place> places;
    for (int16_t i = 0; i < pod::g_entry_count; ++i) {
        Place place;
        EXPECT_EQ(PODGETDIRENTRY(&place.offset, &place.size, i), i);
        places.push_back(place);
    }
    return places;
}

Bytes entry_bytes(const std::string& archive, int16_t index) {
    Place place;
    // A failed lookup and an empty entry both give no bytes, so callers can't tell them apart.
    if (PODGETDIRENTRY(&place.offset, &place.size, index) != index || place.size <= 0) return {};
    Bytes bytes(static_cast<size_t>(place.size));
    EXPECT_EQ(FILEREADSTRING(bytes.data(), place.offset, place.size, archive.c_str()), place.size);
    return bytes;
}

void expect_restores_to(const std::string& archive, const std::vector<podtool::PackEntry>& first,
                        const std::vector<Place>& first_places) {
    for (int16_t i = 0; i < static_cast<int16_t>(first.size()); ++i) {
        int16_t result = 1;
        // Goes on while a step was undone. The limit ends the test if a chain of records leads
        // back to itself, and an error code also leaves the loop and fails the check for 0.
        for (int steps = 0; result == 1 && steps < 10000; ++steps)
            result = PODRESTOREENTRY(i);
        EXPECT_EQ(result, 0) << "entry " << i << " does not restore to its first data";
        Place place;
        PODGETDIRENTRY(&place.offset, &place.size, i);
        EXPECT_EQ(place, first_places[static_cast<size_t>(i)]) << "entry " << i;
        EXPECT_EQ(entry_bytes(archive, i), first[static_cast<size_t>(i)].data) << "entry " << i;
    }
    EXPECT_EQ(disk_places(read_all(archive)), table_places()) << "directory on disk";
}

}  // namespace podtest
