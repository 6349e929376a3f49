// Writing a whole new archive to a file, for pack, rebuild, add, remove and rename: the layout
// and its limits come from the archive writer of src/pod; this adds the output file and the
// messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output.h"
#include "pod/writer.h"

namespace podcli {

struct NewArchive {
    std::vector<uint8_t> header;         // kHeaderSize bytes; the count field is filled in
    std::vector<pod::NewEntry> entries;  // in order
    pod::ReadData read;                  // each entry's data
    // What read's entry i is called in messages (its file, or the archive's entry).
    std::vector<std::string> sources;
    // The archive the data come from, which the output must not be.
    FileId archive;
};

// Checks the format's limits and writes the archive to `out` whole or not at all (without
// `force` an existing file is refused, and never the source archive itself); fails with one
// line naming the limit or the file.
// The archive's length in bytes.
int64_t write_new_archive(const std::string& out, bool force, const NewArchive& archive,
                          pod::NameCheck names);

}  // namespace podcli
