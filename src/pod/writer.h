// Writing whole archives: the header, the directory and every entry's data back to back, in the
// layout of format.h. The library itself only edits archives in place; the tool makes new ones
// (pack, rebuild, add, remove, rename) through these functions, which it reaches through the
// internal archive library, not through the exports. Nothing here touches a file: the caller
// hands the bytes out and fetches each entry's data, so that data stream through a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pod/format.h"

namespace pod {

struct NewEntry {
    std::string name;  // as stored: DOS-style, 1 to 32 bytes, e.g. ART\SKY.RAW
    int64_t size;      // bytes of data
};

// What keeps a list of entries from making an archive the library reads back whole.
enum class LayoutProblem {
    none,
    too_many_entries,  // more than kMaxEntries
    name_empty,        // a new name of no characters
    name_too_long,     // more than kEntryNameSize bytes
    name_has_nul,      // a NUL would end the name early
    name_twin,         // differs from an earlier entry's name only in letter case (`other`)
    entry_too_large,   // more than kMaxEntryData bytes
    start_too_far,     // the entry would start beyond kMaxEntryStart
};

struct Layout {
    LayoutProblem problem = LayoutProblem::none;
    size_t entry = 0;              // the entry the problem concerns
    size_t other = 0;              // for name_twin: the earlier entry of the same name
    std::vector<int32_t> offsets;  // where each entry's data start
    int64_t length = 0;            // the whole archive's length
};

enum class NameCheck {
    new_names,     // names given by a user: none empty, none differing only in letter case
    stored_names,  // names taken from an archive, kept as they are (only their length counts)
};

// Places the entries' data back to back behind the directory and checks every limit.
Layout plan_archive(const std::vector<NewEntry>& entries, NameCheck names);

// Header bytes for a new archive: the count field is filled in by write_archive, the comment
// (at most kCommentSize - 1 bytes kept, so that it stays NUL-terminated) follows it.
std::vector<uint8_t> new_header(const std::string& comment);

// Hands out `count` bytes; false when they cannot be written.
using WriteBytes = std::function<bool(const uint8_t* bytes, size_t count)>;
// Reads up to `count` bytes of entry `entry`'s data, starting `at` bytes into them: the number
// read, 0 at the end of the data, negative on failure.
using ReadData = std::function<int64_t(size_t entry, int64_t at, uint8_t* buffer, size_t count)>;

enum class WriteProblem {
    none,
    write_failed,  // `write` returned false
    read_failed,   // `read` failed for `entry`
    data_short,    // `read` gave fewer bytes than the entry's size (the source shrank)
    data_long,     // `read` gave more (the source grew while being packed)
};

struct WriteResult {
    WriteProblem problem = WriteProblem::none;
    size_t entry = 0;
};

// The header and the directory of the archive planned by `layout`: what write_archive writes
// first, for a caller that then places each entry's data itself.
std::vector<uint8_t> archive_head(const uint8_t* header, const std::vector<NewEntry>& entries,
                                  const Layout& layout);

// Writes the archive planned by `layout` (which must have no problem): `header` (kHeaderSize
// bytes, its count field replaced by the entry count), the directory, then each entry's data.
WriteResult write_archive(const uint8_t* header, const std::vector<NewEntry>& entries,
                          const Layout& layout, const ReadData& read, const WriteBytes& write);

// Letter case folded as the library compares names (ASCII letters only).
std::string fold_name(const std::string& name);

}  // namespace pod
