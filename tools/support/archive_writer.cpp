/*
 * Builds a whole archive in memory and moves whole files between disk and byte vectors.
 * build_archive first plans the layout from names and sizes alone; only a plan without a problem
 * reaches the writer, which gets entry data and hands over finished bytes through two callbacks.
 * layout_message puts a refused plan into words. Failures are told through the error string, which
 * is left untouched on success.
 */
#include "archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pod/writer.h"

namespace podtool {

std::string layout_message(const pod::Layout& layout, const std::vector<pod::NewEntry>& entries) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    // Answered before layout.entry is used, as this problem concerns the whole list and not one
    // entry.
    if (layout.problem == pod::LayoutProblem::too_many_entries) {
        return number(static_cast<int64_t>(entries.size())) +
               " entries, more than an archive holds (" + number(pod::kMaxEntries) + ")";
    }
    // The layout must come from these same entries and carry a problem: its index is looked up
    // here, and at() throws when it is out of range.
    const pod::NewEntry& entry = entries.at(layout.entry);
    const std::string which =
        "entry " + number(static_cast<int64_t>(layout.entry)) + " " + entry.name;
    switch (layout.problem) {
        case pod::LayoutProblem::none:
        case pod::LayoutProblem::too_many_entries:
            break;
        case pod::LayoutProblem::name_empty:
            return "entry " + number(static_cast<int64_t>(layout.entry)) + ": an empty name";
        case pod::LayoutProblem::name_too_long:
            return "entry name longer than " + number(pod::kEntryNameSize) +
                   " characters: " + entry.name;
        case pod::LayoutProblem::name_has_nul:
            return which + ": a NUL byte in the name";
        case pod::LayoutProblem::name_twin:
            return entry.name + " and " + entries.at(layout.other).name +
                   ": names that differ only in letter case, which the library does not tell apart";
        case pod::LayoutProblem::entry_too_large:
            return entry.name + ": " + number(entry.size) +
                   " bytes, more than an entry may hold (16 MiB = " + number(pod::kMaxEntryData) +
                   " bytes)";
        case pod::LayoutProblem::start_too_far:
            return entry.name + " would start beyond 64 MiB (" + number(pod::kMaxEntryStart) +
                   " bytes), where the library reads no entry: the entries before it hold too much";
    }
    return which + ": breaks a limit of the format";
}

std::vector<uint8_t> build_archive(const std::string& comment,
                                   const std::vector<PackEntry>& entries, std::string& error) {
    std::vector<pod::NewEntry> planned;
    // Keeps the order of entries, so that the index given to read below picks the data of the same
    // entry.
    for (const PackEntry& entry : entries)
        planned.push_back({entry.name, static_cast<int64_t>(entry.data.size())});
    // Test archives may hold any names that fit the field; the size limits hold.
    const pod::Layout layout = pod::plan_archive(planned, pod::NameCheck::stored_names);
    if (layout.problem != pod::LayoutProblem::none) {
        error = layout_message(layout, planned);
        return {};
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(layout.length));
    // Copies what is left from at, cut to count, and returns 0 at or past the end: with 10 bytes
    // of data, at 8 and count 4 give from 8 and n 2.
    const auto read = [&](size_t entry, int64_t at, uint8_t* buffer, size_t count) -> int64_t {
        const std::vector<uint8_t>& data = entries[entry].data;
        const size_t from = std::min(static_cast<size_t>(at), data.size());
        const size_t n = std::min(count, data.size() - from);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, buffer);
        return static_cast<int64_t>(n);
    };
    const auto write = [&](const uint8_t* bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    };
    pod::write_archive(pod::new_header(comment).data(), planned, layout, read, write);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Closing flushes the buffered bytes, so a write that fails only now still marks the stream
    // and is caught by the test below.
    if (file) file.close();
    if (!file) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    // What the vector held before is dropped. Stream-buffer iterators take each byte as it is,
    // where formatted reading would skip blanks.
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace podtool
