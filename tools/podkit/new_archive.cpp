/*
 * Gathers entries and the source of each one's data, then writes them as one archive. The layout
 * is planned from the recorded sizes before the output is opened; the head goes out first and the
 * data follow in entry order. entries_ and pieces_ run in parallel, so a caller changing entries()
 * must keep their number and order in step with the pieces.
 */
#include "new_archive.h"

#include <algorithm>
#include <cerrno>

#include "archive_writer.h"
#include "cli.h"

namespace podcli {

std::string stored_name(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

void NewArchive::add_file(const std::string& name, const std::string& path, bool no_links) {
    // Opened here only for its size; write() opens the path again.
    const InputFile file(path, no_links);
    entries_.push_back({name, file.size()});
    pieces_.push_back({path, nullptr, 0, no_links});
}

void NewArchive::add_range(const std::string& name, std::shared_ptr<const InputFile> file,
                           int64_t offset, int64_t size) {
    entries_.push_back({name, size});
    pieces_.push_back({{}, std::move(file), offset, false});
}

int64_t NewArchive::write(const std::string& out, bool force, const FileId& archive,
                          pod::NameCheck names) const {
    // Planned first, so a broken limit fails before the output is touched.
    const pod::Layout layout = pod::plan_archive(entries_, names);
    if (layout.problem != pod::LayoutProblem::none) {
        fail(out + ": " + podtool::layout_message(layout, entries_));
    }
    Output output(out, force, archive);
    const std::vector<uint8_t> head = pod::archive_head(header_.data(), entries_, layout);
    output.write(head.data(), head.size());
    // Each entry's data are copied inside the system where it can; ranges of one open file that
    // lie back to back there (a whole archive rebuilt) go in one copy.
    for (size_t i = 0; i < entries_.size();) {
        const Piece& piece = pieces_[i];
        if (piece.file) {
            int64_t length = entries_[i].size;
            size_t next = i + 1;
            // Ranges join only if they share the same InputFile object: 40 bytes at offset 100 and
            // 10 at 140 become one copy of 50 from 100.
            while (next < entries_.size() && pieces_[next].file == piece.file &&
                   pieces_[next].offset == piece.offset + length) {
                length += entries_[next].size;
                ++next;
            }
            if (output.copy_from(*piece.file, piece.offset, length) < length) {
                fail(piece.file->path() + ": shorter than when it was measured; nothing written");
            }
            i = next;
            continue;
        }
        const int64_t size = entries_[i].size;
        const InputFile file(piece.path, piece.no_links);
        // The head already holds the measured size, so extra bytes cannot be taken in.
        if (file.size() > size) fail(piece.path + ": grew while it was packed; nothing written");
        if (output.copy_from(file, 0, size) < size) {
            fail(piece.path + ": shorter than when it was measured; nothing written");
        }
        ++i;
    }
    // A failure before this point leaves a regular target as it was, since the bytes are still in
    // Output's temporary file.
    output.commit();
    return layout.length;
}

}  // namespace podcli
