#include "pod/survey.h"

#include <algorithm>
#include <unordered_map>

#include "pod/writer.h"

namespace pod {
namespace {

// Adding as unsigned lets an overflow wrap, where a signed overflow would be undefined: 0x7FFFFFFF
// + 1 gives -2147483648.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Reads exactly count bytes: 1, 0 when the file ends first, -1 when the read fails.
int read_exactly(const ReadAt& read, int64_t offset, uint8_t* buffer, size_t count) {
    // A read may give fewer bytes than asked, so the loop goes on from where the last one stopped.
    // A count of 0 succeeds without any read, which is how an archive with no entries gets past
    // its directory.
    size_t done = 0;
    while (done < count) {
        const int64_t got = read(offset + static_cast<int64_t>(done), buffer + done, count - done);
        if (got < 0) return -1;
        if (got == 0) return 0;
        done += static_cast<size_t>(got);
    }
    return 1;
}

void check_entries(Survey& survey) {
    const std::vector<ArchiveEntry>& entries = survey.head.entries;
    const int64_t head_end =
        kHeaderSize + static_cast<int64_t>(kEntrySize) * static_cast<int64_t>(entries.size());
    std::vector<int32_t> placed;  // entries with data, for the overlap sweep
    for (size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        const auto index = static_cast<int32_t>(i);
        // The sum is 64-bit: in 32 bits, offset 0x7FFFFFF0 plus size 0x20 would turn negative and
        // pass as inside the file.
        const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
        if (entry.offset < 0 || entry.size < 0 || end > survey.length) {
            survey.findings.push_back({FindingKind::entry_outside, index});
            continue;
        }
        // No `continue` here: an entry beyond the limits still lies in the file and can overlap
        // others too.
        if (entry.size > kMaxEntryData || entry.offset > kMaxEntryStart) {
            survey.findings.push_back({FindingKind::entry_beyond, index});
        }
        // An empty entry covers no bytes, so it can overlap neither the head nor another entry.
        if (entry.size == 0) continue;
        if (entry.offset < head_end) {
            survey.findings.push_back({FindingKind::entry_in_head, index});
        } else {
            placed.push_back(index);
        }
    }
    // Sorted by offset, an entry overlaps an earlier one exactly when it starts before the
    // furthest end seen so far.
    std::sort(placed.begin(), placed.end(), [&](int32_t a, int32_t b) {
        // Equal offsets fall back to the index, so the order is fixed and the later entry is the
        // one reported.
        return entries[a].offset != entries[b].offset ? entries[a].offset < entries[b].offset
                                                      : a < b;
    });
    int64_t furthest = 0;
    int32_t owner = -1;
    for (const int32_t index : placed) {
        const ArchiveEntry& entry = entries[index];
        // With data at 1000-1200, 1050-1060 and 1100-1110, `furthest` stays 1200, so the third is
        // reported against the first although the second has ended. An entry starting exactly at
        // `furthest` does not overlap.
        if (owner >= 0 && entry.offset < furthest) {
            Finding finding{FindingKind::overlap, index};
            finding.other = owner;
            survey.findings.push_back(finding);
        }
        const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
        if (end > furthest) {
            furthest = end;
            owner = index;
        }
    }
    // Names are told apart without letter case: of two alike, only the first can be found.
    std::unordered_map<std::string, int32_t> first_named;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        // emplace keeps an existing element, so a third entry of the same name is also reported
        // against the first.
        const auto [first, added] = first_named.emplace(fold_name(entries[i].name), index);
        if (added) continue;
        Finding finding{FindingKind::name_twin, index};
        finding.other = first->second;
        survey.findings.push_back(finding);
    }
}

}  // namespace

ArchiveHead read_head(const ReadAt& read) {
    ArchiveHead head;
    const int got = read_exactly(read, 0, head.header, kHeaderSize);
    if (got <= 0) {
        head.problem = got < 0 ? HeadProblem::read_failed : HeadProblem::header_short;
        return head;
    }
    head.count = frame::get_le32(head.header + kCountField);
    // Checked before the directory buffer is sized: a negative count would convert to an enormous
    // size_t.
    if (head.count < 0 || head.count > kMaxEntries) {
        head.problem = HeadProblem::count_invalid;
        return head;
    }
    std::vector<uint8_t> directory(static_cast<size_t>(head.count) * kEntrySize);
    const int listed = read_exactly(read, kHeaderSize, directory.data(), directory.size());
    if (listed <= 0) {
        head.problem = listed < 0 ? HeadProblem::read_failed : HeadProblem::directory_short;
        return head;
    }
    for (int32_t i = 0; i < head.count; ++i) {
        const EntryFields fields =
            decode_entry(directory.data() + static_cast<size_t>(i) * kEntrySize);
        head.entries.push_back({fields.name, fields.offset, fields.size});
    }
    return head;
}

std::string header_comment(const uint8_t* header) {
    const uint8_t* comment = header + kCommentField;
    // Without a NUL, find returns the end of the field, and the comment is then all kCommentSize
    // bytes.
    const uint8_t* end = std::find(comment, comment + kCommentSize, 0);
    return std::string(comment, end);
}

int32_t data_end(const std::vector<ArchiveEntry>& entries) {
    int32_t end = entry_position(static_cast<int16_t>(entries.size()));
    for (const ArchiveEntry& entry : entries)
        end = std::max(end, wrap_add(entry.offset, entry.size));
    return end;
}

RecordLook record_in_front(const ReadAt& read, int32_t offset) {
    RecordLook look;
    // This also catches negative offsets, so `at` below is never negative.
    if (offset < kRecordSize) return look;
    look.at = offset - kRecordSize;
    uint8_t bytes[kRecordSize];
    // Where the file ends inside the 20 bytes, they hold no record: a record is only ever
    // written with data behind it.
    const int got = read_exactly(read, look.at, bytes, kRecordSize);
    if (got <= 0) {
        look.state = got < 0 ? RecordState::unreadable : RecordState::none;
        return look;
    }
    const bool magic = frame::get_le32(bytes + kRecordMagicField) == kRecordMagic;
    const bool tag = frame::get_le16(bytes + kRecordTagField) == kRecordTag;
    if (magic && tag) {
        look.state = RecordState::marked;
        look.record = decode_record(bytes);
    } else if (magic || tag) {
        // The record is not decoded here, so `look.record` keeps its initial value.
        look.state = RecordState::half_marked;
    }
    return look;
}

// Each step lowers `offset` by at least kRecordSize, because the former data must end at or before
// the record. For data at 5000 the record is at 4980; former data at 4000 of size 900 end at 4900,
// so the step is kept and the next look is at 3980.
Chain walk_chain(const ReadAt& read, int16_t index, int32_t offset) {
    Chain chain;
    for (;;) {
        chain.last = record_in_front(read, offset);
        switch (chain.last.state) {
            case RecordState::none:
                chain.end = ChainEnd::first_data;
                return chain;
            case RecordState::half_marked:
                chain.end = ChainEnd::half_marked;
                return chain;
            case RecordState::unreadable:
                chain.end = ChainEnd::unreadable;
                return chain;
            case RecordState::marked:
                break;
        }
        const BackupRecord& record = chain.last.record;
        // Tested before the former place, so a record of another entry counts as foreign whatever
        // its other fields hold. It stays in `chain.last`, not in `steps`.
        if (record.index != index) {
            chain.end = ChainEnd::foreign;
            return chain;
        }
        const int64_t former_end = static_cast<int64_t>(record.former_offset) + record.former_size;
        if (record.former_offset < 0 || record.former_size < 0 || former_end > chain.last.at) {
            chain.end = ChainEnd::former_outside;
            return chain;
        }
        chain.steps.push_back({chain.last.at, record});
        offset = record.former_offset;
    }
}

Unfinished unfinished_replacement(const ReadAt& read, const std::vector<ArchiveEntry>& entries,
                                  int64_t length) {
    Unfinished unfinished;
    const int32_t end = data_end(entries);
    const int64_t record_at = record_place(end);
    const int64_t data_at = record_at + kRecordSize;
    if (length <= end || length < data_at || length - data_at > kMaxEntryData) return unfinished;
    const RecordLook look = record_in_front(read, static_cast<int32_t>(data_at));
    if (look.state != RecordState::marked) return unfinished;
    const BackupRecord& record = look.record;
    if (record.index < 0 || static_cast<size_t>(record.index) >= entries.size()) return unfinished;
    const ArchiveEntry& entry = entries[static_cast<size_t>(record.index)];
    // The entry still has the place the record remembers: it was never pointed at the data.
    if (entry.offset != record.former_offset || entry.size != record.former_size ||
        entry.offset == data_at) {
        return unfinished;
    }
    unfinished.found = true;
    unfinished.entry = record.index;
    unfinished.at = end;
    unfinished.count = length - end;
    return unfinished;
}

Survey survey_archive(const ReadAt& read, int64_t length) {
    Survey survey;
    survey.length = length;
    survey.head = read_head(read);
    if (survey.head.problem != HeadProblem::none) {
        Finding finding{FindingKind::head};
        finding.head = survey.head.problem;
        survey.findings.push_back(finding);
        return survey;
    }
    check_entries(survey);
    const std::vector<ArchiveEntry>& entries = survey.head.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto index = static_cast<int16_t>(i);
        survey.chains.push_back(walk_chain(read, index, entries[i].offset));
        const Chain& chain = survey.chains.back();
        if (chain.end == ChainEnd::first_data) continue;
        Finding finding{FindingKind::chain, index};
        finding.chain = chain.end;
        finding.at = chain.last.at;
        finding.other = chain.last.record.index;
        survey.findings.push_back(finding);
    }
    const int64_t end = data_end(entries);
    survey.unfinished = unfinished_replacement(read, entries, length);
    if (length > end && !survey.unfinished.found) {
        Finding finding{FindingKind::trailer};
        finding.at = end;
        finding.count = length - end;
        survey.findings.push_back(finding);
    }
    return survey;
}

}  // namespace pod
