// Arbitrary bytes as an archive for the tool's whole-archive reading and writing: the survey
// (header, directory, backup chains, findings) must hold together, and an archive rebuilt from
// the entries' current data must read back with the same names and data.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "pod/survey.h"
#include "pod/writer.h"

namespace {

using podfuzz::Bytes;
using podfuzz::check;

// Wraps a block of memory as the read callback the survey takes. Only the pointer and size are
// captured, so the bytes must outlive the returned function. Reads past the end come back short:
// with 10 bytes, asking for 4 at offset 8 copies 2 and returns 2, and offset 10 returns 0.
pod::ReadAt reader(const uint8_t* data, size_t size) {
    return [data, size](int64_t offset, uint8_t* buffer, size_t count) -> int64_t {
        if (offset < 0) return -1;
        // Negative offsets have already returned, so the cast to unsigned cannot turn one into a
        // huge position.
        if (static_cast<uint64_t>(offset) >= size) return 0;
        const size_t n = std::min(count, size - static_cast<size_t>(offset));
        std::copy_n(data + offset, n, buffer);
        return static_cast<int64_t>(n);
    };
}

// Walks each chain from its first step. Positions must fall strictly, so no record can appear
// twice in a chain and none can loop. INT64_MAX lets the first step pass whatever its position.
void check_chains(const pod::Survey& survey) {
    for (const pod::Chain& chain : survey.chains) {
        int64_t above = INT64_MAX;
        for (const pod::ChainStep& step : chain.steps) {
            check(step.at < above, "a chain goes down");
            // Former data may end exactly where the record starts: offset 60 and size 40 fit a
            // record at 100, size 41 does not. The sum is made in 64 bits so that large 32-bit
            // values cannot overflow.
            check(step.at >= 0 &&
                      static_cast<int64_t>(step.record.former_offset) + step.record.former_size <=
                          step.at,
                  "a step's former data lie in front of its record");
            above = step.at;
        }
    }
}

// Rebuilds the archive in memory from the entries' current data and reads it back.
void check_rebuild(const pod::Survey& survey, const uint8_t* data, size_t size) {
    std::vector<pod::NewEntry> entries;
    for (const pod::ArchiveEntry& entry : survey.head.entries) {
        const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
        // An entry reaching past the input, such as offset 90 and size 20 in 100 bytes, has no
        // complete data to copy, so the whole rebuild is skipped. The copying and comparing below
        // rely on this bound.
        if (entry.offset < 0 || entry.size < 0 || end > static_cast<int64_t>(size)) return;
        entries.push_back({entry.name, entry.size});
    }
    const pod::Layout layout = pod::plan_archive(entries, pod::NameCheck::stored_names);
    // A directory that cannot be laid out again is no failure; there is simply no rebuild to
    // judge.
    if (layout.problem != pod::LayoutProblem::none) return;
    Bytes copy;
    // Entries were pushed in survey order with none left out, so the writer's index also selects
    // the surveyed entry. The count is cut at the entry's end: size 10 read from 8 gives at most 2
    // bytes.
    const auto read = [&](size_t entry, int64_t at, uint8_t* buffer, size_t count) -> int64_t {
        const pod::ArchiveEntry& from = survey.head.entries[entry];
        const int64_t left = from.size - at;
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, count));
        std::copy_n(data + from.offset + at, n, buffer);
        return static_cast<int64_t>(n);
    };
    // Appends without a position, so the copy is right only if the writer emits its bytes from
    // front to back.
    const auto write = [&](const uint8_t* bytes, size_t count) {
        copy.insert(copy.end(), bytes, bytes + count);
        return true;
    };
    const pod::WriteResult written =
        pod::write_archive(survey.head.header, entries, layout, read, write);
    check(written.problem == pod::WriteProblem::none, "a rebuild from memory succeeds");
    check(static_cast<int64_t>(copy.size()) == layout.length, "the rebuild has its planned length");

    const pod::Survey again = pod::survey_archive(reader(copy.data(), copy.size()), copy.size());
    check(again.head.problem == pod::HeadProblem::none, "a rebuild loads");
    check(again.head.entries.size() == entries.size(), "a rebuild keeps every entry");
    // The header's first four bytes are left out of the comparison and may differ in the rebuild.
    check(std::equal(survey.head.header + 4, survey.head.header + POD_HEADER_SIZE,
                     again.head.header + 4),
          "a rebuild keeps the header");
    // Offsets are not compared, because a rebuild may move data; each side is read at its own
    // offset.
    for (size_t i = 0; i < entries.size(); ++i) {
        const pod::ArchiveEntry& before = survey.head.entries[i];
        const pod::ArchiveEntry& after = again.head.entries[i];
        check(after.name == before.name && after.size == before.size, "names and sizes kept");
        check(std::equal(data + before.offset, data + before.offset + before.size,
                         copy.data() + after.offset),
              "data kept");
    }
    for (const pod::Finding& finding : again.findings) {
        // Data may look like a backup record by chance, and the names are kept as they are;
        // nothing else may be found.
        check(
            finding.kind == pod::FindingKind::chain || finding.kind == pod::FindingKind::name_twin,
            "a rebuild is compact and in order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pod::Survey survey = pod::survey_archive(reader(data, size), static_cast<int64_t>(size));
    const auto count = static_cast<int32_t>(survey.head.entries.size());
    // With a bad head the survey must hold exactly one finding, and neither chains nor entries are
    // examined further.
    if (survey.head.problem != pod::HeadProblem::none) {
        check(survey.findings.size() == 1 && survey.findings[0].kind == pod::FindingKind::head,
              "a head problem is the only finding");
        return 0;
    }
    check(survey.chains.size() == survey.head.entries.size(), "a chain per entry");
    for (const pod::Finding& finding : survey.findings) {
        // An entry of -1 is accepted too, so a finding need not belong to an entry.
        check(finding.entry >= -1 && finding.entry < count, "findings name entries that exist");
        if (finding.kind == pod::FindingKind::overlap) {
            check(finding.other >= 0 && finding.other < count && finding.other != finding.entry,
                  "an overlap names another entry");
        }
        // Twins point backwards: if entries 2 and 5 share a name, the finding has entry 5 and
        // other 2. An overlap may point either way.
        if (finding.kind == pod::FindingKind::name_twin) {
            check(finding.other >= 0 && finding.other < finding.entry,
                  "a name twin names an earlier entry");
        }
    }
    check_chains(survey);
    check_rebuild(survey, data, size);
    return 0;
}
