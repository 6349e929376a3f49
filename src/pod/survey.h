// Reading an archive as a whole, in the layout of format.h: its header and directory, the chain
// of backup records behind each entry, and what makes it unsound. The tool's verify, history,
// restore and rebuild use these through the internal archive library. Nothing here opens a
// file: the caller reads bytes for it, so the same code serves files and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pod/format.h"

namespace pod {

// Reads up to `count` bytes at `offset`: the number read (fewer at the end of the file), or a
// negative value when the read fails.
using ReadAt = std::function<int64_t(int64_t offset, uint8_t* buffer, size_t count)>;

struct ArchiveEntry {
    std::string name;  // the stored name, up to its first NUL
    int32_t offset;
    int32_t size;
};

enum class HeadProblem {
    none,
    read_failed,      // a read failed
    header_short,     // the file ends inside the 84-byte header
    count_invalid,    // the entry count is below 0 or above kMaxEntries
    directory_short,  // the file ends inside the directory
};

struct ArchiveHead {
    HeadProblem problem = HeadProblem::none;
    uint8_t header[kHeaderSize] = {};
    int32_t count = 0;  // as stored, also when invalid
    std::vector<ArchiveEntry> entries;
};

// The header and every directory entry, read in two reads.
ArchiveHead read_head(const ReadAt& read);

// The header's comment: its bytes up to the first NUL.
std::string header_comment(const uint8_t* header);

// Where the data end, as the library computes it: the furthest offset + size (signed 32-bit
// sums), never inside the header or the directory.
int32_t data_end(const std::vector<ArchiveEntry>& entries);

enum class RecordState {
    none,         // no record: the data are the entry's first
    marked,       // magic and tag: a backup record
    half_marked,  // only one of magic and tag: a damaged record, which restore ignores
    unreadable,   // the 20 bytes cannot be read
};

struct RecordLook {
    RecordState state = RecordState::none;
    int32_t at = 0;  // where the 20 bytes start
    BackupRecord record{};
};

// The 20 bytes in front of data at `offset`. Data below offset 20 have none in front.
RecordLook record_in_front(const ReadAt& read, int32_t offset);

enum class ChainEnd {
    first_data,      // the last record points at data with no record in front: sound
    half_marked,     // a damaged record stands in front of data of the chain
    unreadable,      // the bytes in front of data of the chain cannot be read
    foreign,         // a record of another entry stands in front: restore refuses it
    former_outside,  // a record's former place is not wholly in front of the record itself
};

struct ChainStep {
    int32_t at;  // where the record starts
    BackupRecord record;
};

struct Chain {
    std::vector<ChainStep> steps;  // newest first; each restore undoes one
    ChainEnd end = ChainEnd::first_data;
    RecordLook last{};  // what stands in front of the data where the walk stopped
};

// Walks entry `index`'s records from its current data at `offset` down to its first data.
// Every record's former data must end at or before the record, so the walk always ends.
Chain walk_chain(const ReadAt& read, int16_t index, int32_t offset);

enum class FindingKind {
    head,           // the header or directory cannot be read: `head` says why
    entry_outside,  // the entry's data are not wholly inside the file
    entry_in_head,  // the entry's data overlap the header or the directory
    entry_beyond,   // the entry is larger than 16 MiB or starts beyond 64 MiB
    overlap,        // the entry's data overlap those of entry `other`
    chain,          // the entry's backup chain is damaged: `chain` says how
    trailer,        // `count` bytes behind the end of data, at `at`, that are not what an
                    // unfinished replacement leaves
    name_twin,      // the entry has the name of the earlier entry `other`, letter case aside:
                    // a lookup by name never reaches it
};

struct Finding {
    FindingKind kind;
    int32_t entry = -1;  // the entry concerned, or -1
    int32_t other = -1;  // overlap, name_twin: the other entry; chain foreign: the record's
                         // entry index
    int64_t at = 0;      // chain: where the damaged record stands; trailer: where it starts
    int64_t count = 0;   // trailer: its length
    HeadProblem head = HeadProblem::none;
    ChainEnd chain = ChainEnd::first_data;
};

// What a replacement killed part way (or failed, by an older library that did not cut back)
// leaves behind the end of data: its backup record, where a replacement places it (the end of
// data rounded up to 4), naming an entry that still has the place the record remembers, so
// that the entry never came to name the data behind it; behind the record at most as many
// bytes as one replacement writes (kMaxEntryData). Nothing names them, and the next change
// reclaims them: a replacement writes its record at the same place and cuts behind it, a
// restore cuts at the end of data. Bytes behind the end of data that are not such a record
// are a trailer another program added.
struct Unfinished {
    bool found = false;
    int16_t entry = -1;  // the entry the replacement was for
    int64_t at = 0;      // where the bytes behind the end of data start (the end of data)
    int64_t count = 0;   // how many there are, up to the archive's end
};

// The one rule that tells an unfinished replacement from a foreign trailer, for an archive of
// `length` bytes with these entries.
Unfinished unfinished_replacement(const ReadAt& read, const std::vector<ArchiveEntry>& entries,
                                  int64_t length);

struct Survey {
    ArchiveHead head;
    int64_t length = 0;
    std::vector<Chain> chains;  // one per entry
    std::vector<Finding> findings;
    Unfinished unfinished;  // the bytes behind the end of data, when they are one; no finding
};

// Everything verify reports on an archive of `length` bytes; sound when `findings` is empty.
// Bytes behind the end of data are a trailer finding, unless they are an unfinished
// replacement: that leaves the archive sound, and `unfinished` says what it left.
Survey survey_archive(const ReadAt& read, int64_t length);

}  // namespace pod
