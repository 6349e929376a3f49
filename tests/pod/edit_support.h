// Helpers for the entry editing tests: archives with known first data, the directory as the
// file stores it, and the check that restores bring every first byte back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "support.h"

namespace podtest {

// An entry's place as a directory states it.
struct Place {
    int32_t offset = 0;
    int32_t size = 0;
    bool operator==(const Place&) const = default;
};

// Three entries (A.RAW, DIR\\B.TXT, C.WAV) behind a directory that ends at 84 + 3 * 40 = 204,
// and their places when packed.
const std::vector<podtool::PackEntry>& three_entries();
const std::vector<Place>& three_entry_places();

// The backup record of a replacement of entry `index`, byte for byte as the library must write
// it.
Bytes backup_record(int32_t time, Place former, int16_t index);

// The archive image of the entries, packed back to back behind the directory.
Bytes build(const std::vector<podtool::PackEntry>& entries);

// Overwrites directory entry `index` of an archive image.
void set_place(Bytes& archive, int16_t index, Place place);

// Every directory entry's place, read from the archive image.
std::vector<Place> disk_places(const Bytes& archive);

// Every directory record's place, through PODGETDIRENTRY.
std::vector<Place> table_places();

// An entry's bytes as the loaded directory points at them.
Bytes entry_bytes(const std::string& archive, int16_t index);

// With the archive loaded: restores every entry until PODRESTOREENTRY gives 0 and expects each
// to hold its first data again, at its first place.
void expect_restores_to(const std::string& archive, const std::vector<podtool::PackEntry>& first,
                        const std::vector<Place>& first_places);

}  // namespace podtest
