/*
 * Building an archive takes two passes over one entry list: plan_archive checks the list and fixes
 * every offset, then write_archive hands the bytes out strictly in order. Nothing seeks or goes
 * back, so the directory's offsets are written before any data have been read. They hold only if
 * the list is the one that was planned and every source yields exactly its stated size, which
 * copy_data enforces. The first problem ends either pass and is reported with the entry's index.
 */
#include "pod/writer.h"

#include <algorithm>
#include <unordered_map>

namespace pod {
namespace {

// Data move through one buffer of this size, whatever the entries' sizes.
constexpr size_t kCopyChunk = 256 * 1024;

// Leaves `problem` untouched when the name passes. An empty name is refused only among new names;
// the length and NUL checks apply to stored names too.
bool check_name(const std::string& name, NameCheck names, LayoutProblem& problem) {
    if (name.empty() && names == NameCheck::new_names) {
        problem = LayoutProblem::name_empty;
    } else if (name.size() > static_cast<size_t>(kEntryNameSize)) {
        problem = LayoutProblem::name_too_long;
    } else if (name.find('\0') != std::string::npos) {
        problem = LayoutProblem::name_has_nul;
    } else {
        return true;
    }
    return false;
}

// Copies one entry's data; its size decides how much, the source must agree.
WriteResult copy_data(size_t entry, int64_t size, const ReadData& read, const WriteBytes& write,
                      std::vector<uint8_t>& buffer) {
    int64_t done = 0;
    while (done < size) {
        // With full reads, 600 KiB go through as 256, 256 and 88 KiB. A shorter read is no error:
        // `done` advances by what came, and the next read resumes there.
        const size_t want = static_cast<size_t>(std::min<int64_t>(size - done, kCopyChunk));
        const int64_t got = read(entry, done, buffer.data(), want);
        if (got < 0) return {WriteProblem::read_failed, entry};
        if (got == 0) return {WriteProblem::data_short, entry};
        if (!write(buffer.data(), static_cast<size_t>(got)))
            return {WriteProblem::write_failed, entry};
        done += got;
    }
    // One byte more would mean the source has grown since it was measured.
    uint8_t probe = 0;
    // Runs for an empty entry as well, whose loop reads nothing. The probed byte is never written.
    const int64_t more = read(entry, done, &probe, 1);
    if (more < 0) return {WriteProblem::read_failed, entry};
    if (more > 0) return {WriteProblem::data_long, entry};
    return {};
}

}  // namespace

std::string fold_name(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

Layout plan_archive(const std::vector<NewEntry>& entries, NameCheck names) {
    Layout layout;
    if (entries.size() > static_cast<size_t>(kMaxEntries)) {
        layout.problem = LayoutProblem::too_many_entries;
        // Index of the first entry over the limit.
        layout.entry = static_cast<size_t>(kMaxEntries);
        return layout;
    }
    std::unordered_map<std::string, size_t> seen;
    int64_t at =
        kHeaderSize + static_cast<int64_t>(kEntrySize) * static_cast<int64_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        layout.entry = i;
        if (!check_name(entry.name, names, layout.problem)) return layout;
        if (names == NameCheck::new_names) {
            // emplace keeps the first holder of a folded name: with a.raw at 0 and A.RAW at 2,
            // `entry` is 2 and `other` 0.
            const auto [place, added] = seen.emplace(fold_name(entry.name), i);
            if (!added) {
                layout.problem = LayoutProblem::name_twin;
                layout.other = place->second;
                return layout;
            }
        }
        if (entry.size < 0 || entry.size > kMaxEntryData) {
            layout.problem = LayoutProblem::entry_too_large;
            return layout;
        }
        // Checked before the cast to 32 bits below, and for empty entries too. Only the start is
        // limited, so the last entry's data may run past kMaxEntryStart.
        if (at > kMaxEntryStart) {
            layout.problem = LayoutProblem::start_too_far;
            return layout;
        }
        layout.offsets.push_back(static_cast<int32_t>(at));
        at += entry.size;
    }
    // The loop left the last index here; without a problem no entry is meant.
    layout.entry = 0;
    layout.length = at;
    return layout;
}

std::vector<uint8_t> new_header(const std::string& comment) {
    std::vector<uint8_t> header(kHeaderSize, 0);
    const size_t kept = std::min(comment.size(), static_cast<size_t>(kCommentSize - 1));
    std::copy_n(comment.begin(), kept, header.begin() + kCommentField);
    return header;
}

// Needs a layout without a problem: a failed plan has fewer offsets than entries. The caller's
// header is copied, not changed.
std::vector<uint8_t> archive_head(const uint8_t* header, const std::vector<NewEntry>& entries,
                                  const Layout& layout) {
    std::vector<uint8_t> head(header, header + kHeaderSize);
    frame::put_le32(head.data() + kCountField, static_cast<int32_t>(entries.size()));
    head.resize(static_cast<size_t>(kHeaderSize) +
                static_cast<size_t>(kEntrySize) * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        encode_entry(head.data() + entry_position(static_cast<int16_t>(i)), entry.name.data(),
                     entry.name.size(), static_cast<int32_t>(entry.size), layout.offsets[i]);
    }
    return head;
}

WriteResult write_archive(const uint8_t* header, const std::vector<NewEntry>& entries,
                          const Layout& layout, const ReadData& read, const WriteBytes& write) {
    const std::vector<uint8_t> head = archive_head(header, entries, layout);
    // A failure here also gives entry 0, just as one in the first entry's data does.
    if (!write(head.data(), head.size())) return {WriteProblem::write_failed, 0};

    std::vector<uint8_t> buffer(kCopyChunk);
    for (size_t i = 0; i < entries.size(); ++i) {
        const WriteResult copied = copy_data(i, entries[i].size, read, write, buffer);
        // Bytes already handed out stay with the caller, who is left with an incomplete archive.
        if (copied.problem != WriteProblem::none) return copied;
    }
    return {};
}

}  // namespace pod
