// podkit verify ARCHIVE [--json]: checks an archive as the library will meet it: the header and
// entry count, every entry inside the file, overlapping entries, names alike but for letter
// case, every backup chain (magic, tag, index, former place) and bytes behind the end of data
// (what an unfinished replacement left there is named, and leaves the archive sound). One line
// per finding; exit 0 when sound, 1 when not.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli.h"
#include "hostkit/findings.h"
#include "input_file.h"
#include "json.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

size_t replacements(const pod::Survey& survey) {
    size_t steps = 0;
    for (const pod::Chain& chain : survey.chains)
        steps += chain.steps.size();
    return steps;
}

// The fields of ls --json where a finding concerns an entry: index, path, offset and size.
// "entries" is an array wherever it appears (info, history), so the count has a name of its own.
void print_json(const std::string& path, const pod::Survey& survey) {
    std::cout << "{\"archive\": " << json_string(path)
              << ", \"sound\": " << (survey.findings.empty() ? "true" : "false")
              << ", \"length\": " << survey.length
              << ", \"entry_count\": " << survey.head.entries.size()
              << ", \"replacements\": " << replacements(survey) << ", \"findings\": [";
    const char* separator = "\n ";
    for (const pod::Finding& finding : survey.findings) {
        std::cout << separator << "{\"kind\": " << json_string(hostkit::finding_kind(finding.kind));
        if (finding.entry >= 0) {
            const pod::ArchiveEntry& entry =
                survey.head.entries[static_cast<size_t>(finding.entry)];
            std::cout << ", \"index\": " << finding.entry
                      << ", \"path\": " << json_string(entry.name)
                      << ", \"offset\": " << entry.offset << ", \"size\": " << entry.size;
        }
        if (finding.kind == pod::FindingKind::overlap ||
            finding.kind == pod::FindingKind::name_twin) {
            std::cout << ", \"other\": " << finding.other;
        }
        if (finding.kind == pod::FindingKind::trailer) {
            std::cout << ", \"offset\": " << finding.at << ", \"size\": " << finding.count;
        }
        std::cout << ", \"message\": " << json_string(hostkit::finding_text(survey, finding))
                  << "}";
        separator = ",\n ";
    }
    std::cout << (survey.findings.empty() ? "]" : "\n]");
    // What an unfinished replacement left is no finding: the archive is sound, and the next
    // change reclaims the bytes.
    const pod::Unfinished& unfinished = survey.unfinished;
    std::cout << ", \"unfinished\": ";
    if (unfinished.found) {
        const pod::ArchiveEntry& entry = survey.head.entries[static_cast<size_t>(unfinished.entry)];
        std::cout << "{\"index\": " << unfinished.entry << ", \"path\": " << json_string(entry.name)
                  << ", \"offset\": " << unfinished.at << ", \"size\": " << unfinished.count
                  << ", \"message\": " << json_string(hostkit::unfinished_text(survey)) << "}";
    } else {
        std::cout << "null";
    }
    std::cout << "}\n";
}

}  // namespace

void add_verify_command(CLI::App& app) {
    struct Options {
        std::string archive;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(
        app, "verify",
        "Check an archive: header, entries, overlaps, name twins, backup chains, trailing bytes");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to check")->required();
    command->add_flag("--json", options->json,
                      "Print the findings as JSON (index, path, offset, size as ls --json)");
    command->footer("Exit status: 0 when the archive is sound, 1 when anything was found.");
    command->callback([options] {
        check_path_length(options->archive);
        const InputFile file(options->archive);
        // Where the archive loads at all, its shared lock lets a change in progress finish and
        // keeps the next one out while it is read. One that does not load is read as it is.
        if (PODINITDIR(options->archive.c_str()) >= 0 && HOSTARCHIVELOCK(0) == POD_ERR_CHANGED) {
            fail(options->archive +
                 ": in use by another program (its lock was not released "
                 "within 10 s)");
        }
        const pod::Survey survey = pod::survey_archive(file.reader(), file.size());
        const std::string shown = printable(options->archive);
        if (!options->json && survey.unfinished.found) {
            std::cout << shown << ": " << hostkit::unfinished_text(survey) << '\n';
        }
        if (options->json) {
            print_json(options->archive, survey);
        } else if (survey.findings.empty()) {
            const size_t steps = replacements(survey);
            std::cout << shown << ": sound: " << survey.head.entries.size() << " entries, " << steps
                      << (steps == 1 ? " replacement" : " replacements")
                      << " that restore can undo\n";
        } else {
            for (const pod::Finding& finding : survey.findings)
                std::cout << shown << ": " << hostkit::finding_text(survey, finding) << '\n';
        }
        if (!survey.findings.empty()) {
            const size_t count = survey.findings.size();
            fail(options->archive + ": not sound (" + std::to_string(count) +
                 (count == 1 ? " finding)" : " findings)"));
        }
    });
}

}  // namespace podcli
