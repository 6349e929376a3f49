// Writing a whole new archive to a file, for pack, rebuild, add, remove and rename: the layout
// and its limits come from the archive writer of src/pod; this adds where each entry's data
// come from, the output file and the messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_file.h"
#include "output.h"
#include "pod/writer.h"

namespace podcli {

// A name given on the command line as it is stored: '/' written as a backslash, the separator of
// the format's names, as entry lookup reads it.
std::string stored_name(std::string name);

class NewArchive {
public:
    // The header's 84 bytes (the count field is filled in when written).
    explicit NewArchive(std::vector<uint8_t> header) : header_(std::move(header)) {}

    // An entry holding a file's bytes. The file is measured now (a regular file only: `no_links`
    // refuses a link too) and read when the archive is written.
    void add_file(const std::string& name, const std::string& path, bool no_links);

    // An entry holding `size` bytes at `offset` of an open file (an existing archive's entry).
    void add_range(const std::string& name, std::shared_ptr<const InputFile> file, int64_t offset,
                   int64_t size);

    std::vector<pod::NewEntry>& entries() { return entries_; }
    const std::vector<pod::NewEntry>& entries() const { return entries_; }

    // Checks the format's limits and writes the archive to `out` whole or not at all. Without
    // `force` an existing file is refused; `archive` names a file that `out` must not be (the
    // source archive, unless it is replaced on purpose). Fails with one line naming the limit
    // or the file; the archive's length in bytes.
    int64_t write(const std::string& out, bool force, const FileId& archive,
                  pod::NameCheck names) const;

private:
    struct Piece {
        std::string path;                       // a file to open, or
        std::shared_ptr<const InputFile> file;  // an open file
        int64_t offset = 0;
        bool no_links = false;
    };

    std::vector<uint8_t> header_;
    std::vector<pod::NewEntry> entries_;
    std::vector<Piece> pieces_;
};

}  // namespace podcli
