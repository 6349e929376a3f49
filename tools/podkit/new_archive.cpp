/*
 * Collects the entries of a new archive with the source of each one's data, then plans the layout
 * and streams everything into an output file. entries_ and pieces_ run in parallel: the same index
 * means the same entry, so a caller that changes entries() must keep its order and length. Adding
 * copies no data; the sources are read only during write.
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

// The file is open here only to check and measure it and is closed again on return, so a long list
// of files does not use up descriptors.
void NewArchive::add_file(const std::string& name, const std::string& path, bool no_links) {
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
    // Planned before the output is opened, so an archive that breaks a limit leaves the target
    // untouched.
    const pod::Layout layout = pod::plan_archive(entries_, names);
    if (layout.problem != pod::LayoutProblem::none) {
        fail(out + ": " + podtool::layout_message(layout, entries_));
    }
    Output output(out, force, archive);

    // Files are opened one at a time as the writer reaches them.
    std::unique_ptr<InputFile> open;
    size_t opened = 0;
    const auto read = [&](size_t entry, int64_t at, uint8_t* buffer, size_t count) -> int64_t {
        const Piece& piece = pieces_[entry];
        if (piece.file) {
            // A range ends where its entry does, not where the file does.
            const int64_t left = std::max<int64_t>(entries_[entry].size - at, 0);
            // With a size of 100, a read of 64 bytes at 90 has 10 left and asks for 10; at 100 it
            // returns 0, as at the end of a file.
            const auto want = static_cast<size_t>(std::min<int64_t>(left, count));
            return want == 0 ? 0 : piece.file->read_at(piece.offset + at, buffer, want);
        }
        // opened starts at 0, which is also a real entry, so whether a file is open has to be
        // tested too.
        if (!open || opened != entry) {
            open.reset();
            open = std::make_unique<InputFile>(piece.path, piece.no_links);
            opened = entry;
        }
        return open->read_at(at, buffer, count);
    };
    const auto write = [&](const uint8_t* bytes, size_t count) {
        output.write(bytes, count);  // fails with the system's reason
        return true;
    };
    const pod::WriteResult result =
        pod::write_archive(header_.data(), entries_, layout, read, write);
    // An index past the last piece belongs to no entry, and the message then names the output
    // instead.
    const Piece* piece = result.entry < pieces_.size() ? &pieces_[result.entry] : nullptr;
    const std::string source = !piece ? out : piece->file ? piece->file->path() : piece->path;
    switch (result.problem) {
        case pod::WriteProblem::none:
            break;
        case pod::WriteProblem::write_failed:
            fail(out + ": cannot be written");
        case pod::WriteProblem::read_failed:
            fail_system(source, errno);
        case pod::WriteProblem::data_short:
            fail(source + ": shorter than when it was measured; nothing written");
        case pod::WriteProblem::data_long:
            fail(source + ": grew while it was packed; nothing written");
    }
    // Reached only when there was no problem. On any failure above, the Output is destroyed
    // without a commit and removes its temporary file.
    output.commit();
    return layout.length;
}

}  // namespace podcli
