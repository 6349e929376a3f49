/*
 * Turns the results of the archive survey into one-line English texts and short kind names.
 * finding_text is the centre: it hands header problems to head_problem and backup chain problems
 * to chain_problem, and words the other kinds itself. The functions only read the survey they are
 * given, and the archive's name is left for the caller to add. Entry numbers are looked up with
 * at(), so one that does not fit the survey throws std::out_of_range instead of reading past the
 * list.
 */
#include "hostkit/findings.h"

#include "hostkit/names.h"

namespace hostkit {
namespace {

std::string number(int64_t value) {
    return std::to_string(value);
}

// Empty when the head has no problem. The switch has no default, and the return behind it also
// covers a value outside the listed ones.
std::string head_problem(const pod::ArchiveHead& head) {
    switch (head.problem) {
        case pod::HeadProblem::none:
            break;
        case pod::HeadProblem::read_failed:
            return "the header or the directory cannot be read";
        case pod::HeadProblem::header_short:
            return "the file ends inside the 84-byte header: not a POD archive";
        case pod::HeadProblem::count_invalid:
            return "entry count " + number(head.count) + " out of range (0 to " +
                   number(pod::kMaxEntries) + "): not a POD archive";
        case pod::HeadProblem::directory_short:
            return "the file ends inside the directory of " + number(head.count) + " entries";
    }
    return {};
}

}  // namespace

// The position and the record in the text come from chain.last, so they describe the place where
// the walk stopped, not the entry's own data. Only first_data gives an empty text, which callers
// can use as the test for an intact chain.
std::string chain_problem(const pod::Chain& chain) {
    const std::string at = number(chain.last.at);
    switch (chain.end) {
        case pod::ChainEnd::first_data:
            return {};
        case pod::ChainEnd::half_marked:
            return "a damaged backup record (magic or tag missing) at byte " + at;
        case pod::ChainEnd::unreadable:
            return "the bytes in front of its data at byte " + at + " cannot be read";
        case pod::ChainEnd::foreign:
            return "the backup record at byte " + at + " belongs to entry @" +
                   number(chain.last.record.index) + ", which restore refuses";
        case pod::ChainEnd::former_outside:
            return "the backup record at byte " + at + " names a former place (" +
                   number(chain.last.record.former_size) + " bytes at " +
                   number(chain.last.record.former_offset) + ") that is not in front of it";
    }
    return "its backup chain is damaged";
}

// These words are output that other programs may read, so changing one changes the --json format.
// They are string literals and need no freeing.
const char* finding_kind(pod::FindingKind kind) {
    switch (kind) {
        case pod::FindingKind::head:
            return "head";
        case pod::FindingKind::entry_outside:
            return "outside";
        case pod::FindingKind::entry_in_head:
            return "in-head";
        case pod::FindingKind::entry_beyond:
            return "beyond";
        case pod::FindingKind::overlap:
            return "overlap";
        case pod::FindingKind::chain:
            return "chain";
        case pod::FindingKind::trailer:
            return "trailer";
        case pod::FindingKind::name_twin:
            return "name-twin";
    }
    return "other";
}

std::string finding_text(const pod::Survey& survey, const pod::Finding& finding) {
    // The head and trailer kinds are answered before any entry is looked up, since their texts
    // need none and the directory may hold no entries at all.
    if (finding.kind == pod::FindingKind::head) return head_problem(survey.head);
    if (finding.kind == pod::FindingKind::trailer) {
        // A count of 512 at 70000 reads "512 bytes behind the end of data (at 70000): the next
        // replacement cuts them".
        return number(finding.count) + " bytes behind the end of data (at " + number(finding.at) +
               "): the next replacement cuts them";
    }
    // Gives '@', the index and the printable name, for the entry at fault as well as for the other
    // entry of an overlap or a name twin.
    const auto describe = [&](int32_t index) {
        const pod::ArchiveEntry& entry = survey.head.entries.at(static_cast<size_t>(index));
        // Appended rather than "@" + ...: g++ 12 -O3 warns wrongly (-Wrestrict) on the insert.
        std::string text = "@";
        text += number(index);
        text += ' ';
        text += printable(entry.name);
        return text;
    };
    const pod::ArchiveEntry& entry = survey.head.entries.at(static_cast<size_t>(finding.entry));
    const std::string place = number(entry.size) + " bytes at " + number(entry.offset);
    const std::string which = describe(finding.entry) + ": ";
    switch (finding.kind) {
        // Both kinds have returned above; they are listed so that the switch names each kind
        // without a default.
        case pod::FindingKind::head:
        case pod::FindingKind::trailer:
            break;
        case pod::FindingKind::entry_outside:
            return which + place + ", not inside the file (" + number(survey.length) + " bytes)";
        case pod::FindingKind::entry_in_head:
            return which + place + " overlap the header or the directory";
        case pod::FindingKind::entry_beyond:
            return which + place + ": the library reads entries of at most 16 MiB that start " +
                   "within 64 MiB";
        case pod::FindingKind::overlap:
            return which + place + " overlap the data of " + describe(finding.other);
        case pod::FindingKind::chain:
            // survey.chains is indexed by the same entry number as the directory.
            return which + "backup chain: " +
                   chain_problem(survey.chains.at(static_cast<size_t>(finding.entry)));
        case pod::FindingKind::name_twin:
            return which + "the name of " + describe(finding.other) +
                   ", letter case aside: a lookup by name finds only @" + number(finding.other);
    }
    return which + "damaged";
}

std::string unfinished_text(const pod::Survey& survey) {
    const pod::Unfinished& unfinished = survey.unfinished;
    // Must come before the lookup, as the entry number is used only when something was found.
    if (!unfinished.found) return {};
    const pod::ArchiveEntry& entry = survey.head.entries.at(static_cast<size_t>(unfinished.entry));
    return "an unfinished replacement of " + printable(entry.name) + " left " +
           number(unfinished.count) + " bytes; the next change reclaims them";
}

}  // namespace hostkit
