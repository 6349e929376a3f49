// podkit history ARCHIVE [ENTRY]: the chain of backup records of each replaced entry, newest
// first, with the former place of the data and the archive time each record kept.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli.h"
#include "hostkit/findings.h"
#include "hostkit/history.h"
#include "json.h"

namespace podcli {
namespace {

// Both the text listing and the JSON "utc" field get their time through here, so the two forms
// cannot differ.
std::string format_time(int32_t time) {
    return hostkit::utc_text(time);
}

// The entry's chain, read through the kit.
pod::Chain chain_of(const Archive& archive, const EntryInfo& entry) {
    pod::Chain chain;
    const hostkit::Status read = archive.kit->chain(entry.index, chain);
    if (!read.ok()) fail(archive.path, read);
    return chain;
}

// Prints the entry's chain; false when it has none.
bool show(const Archive& archive, const EntryInfo& entry, bool always) {
    // The chain is read before anything is printed. The always flag is set for an entry the user
    // named, which gets an answer in any case; in a walk over the whole archive an entry without
    // history stays silent.
    const pod::Chain chain = chain_of(archive, entry);
    const std::string which = '@' + std::to_string(entry.index) + ' ' + printable(entry.name);
    const bool foreign = chain.end == pod::ChainEnd::foreign;
    // The result is false even when the line about the first data was printed: it tells whether
    // there is history, not whether there was output.
    if (!hostkit::has_history(chain)) {
        if (always) {
            std::cout << which << ": holds its first data (" << entry.size << " bytes at "
                      << entry.offset << ")\n";
        }
        return false;
    }
    // With no steps there is no replacement to list, only the reason restore refuses. It still
    // counts as history, so the caller does not add that nothing was replaced. A foreign end
    // behind one or more steps goes on to the numbered list instead.
    if (chain.steps.empty() && foreign) {
        std::cout << which << ": a record of entry @" << chain.last.record.index
                  << " stands in front of its data: restore refuses it\n";
        return true;
    }
    std::cout << which << ": now " << entry.size << " bytes at " << entry.offset << '\n';
    int step = 0;
    // The chain runs newest first, so step 1 is the latest replacement and its former size and
    // offset tell where the data lay just before it.
    for (const pod::ChainStep& record : chain.steps) {
        std::cout << "  " << ++step << ". record at " << record.at << ": before it "
                  << record.record.former_size << " bytes at " << record.record.former_offset
                  << ", archive time " << format_time(record.record.time) << '\n';
    }
    // An empty text means there is nothing to report; the JSON form writes null in that case.
    if (const std::string problem = hostkit::history_problem(chain); !problem.empty())
        std::cout << "  " << problem << '\n';
    return true;
}

// history --json: {"archive", "entries": [{"index", "offset", "size", "path" (as ls --json:
// the entry now), "replacements": [{"record" (where the backup record starts), "offset",
// "size" (the data before it), "time" (the archive's time then, seconds since 1970),
// "utc"}], newest first, "problem" (why restore stops early, or null)}]}.
void print_json_entry(const Archive& archive, const EntryInfo& entry, bool always,
                      const char*& separator) {
    const pod::Chain chain = chain_of(archive, entry);
    // Returning here leaves the separator untouched, so a skipped entry leaves no stray comma.
    // With entries 0 and 2 replaced and 1 not, entry 0 is preceded by a newline, entry 1 prints
    // nothing, and entry 2 is preceded by the comma set after entry 0.
    if (!always && !hostkit::has_history(chain)) return;
    std::cout << separator << "{\"index\": " << entry.index << ", \"offset\": " << entry.offset
              << ", \"size\": " << entry.size << ", \"path\": " << json_string(entry.name)
              << ", \"replacements\": [";
    // Starts empty for each entry, so a chain without steps gives "replacements": [].
    const char* inner = "";
    for (const pod::ChainStep& step : chain.steps) {
        std::cout << inner << "{\"record\": " << step.at
                  << ", \"offset\": " << step.record.former_offset
                  << ", \"size\": " << step.record.former_size << ", \"time\": " << step.record.time
                  << ", \"utc\": " << json_string(format_time(step.record.time)) << "}";
        inner = ", ";
    }
    std::cout << "], \"problem\": ";
    const std::string problem = hostkit::history_problem(chain);
    std::cout << (problem.empty() ? std::string("null") : json_string(problem));
    std::cout << "}";
    // Passed by reference: this tells the next call, and the callback that closes the list, that
    // an entry has been printed.
    separator = ",\n ";
}

}  // namespace

void add_history_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        bool json = false;
    };
    // The parser writes into these fields and runs the callback after this function has returned,
    // so the callback's copy of the shared pointer keeps them alive.
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "history", "Show the replacements that restore can undo");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("ENTRY", options->entry,
                        "Only this entry, by @index, name or bare file name");
    command->add_flag("--json", options->json,
                      "Print each replaced entry (index, offset, size, path as ls --json) with "
                      "its replacements as JSON");
    command->callback([options] {
        const Archive archive = open_archive(options->archive);
        if (options->json) {
            std::cout << "{\"archive\": " << json_string(archive.path) << ", \"entries\": [";
            const char* separator = "\n ";
            if (!options->entry.empty()) {
                const int16_t index = find_entry(archive, options->entry);
                // A named entry is printed even without replacements, so the list then holds
                // exactly one object.
                print_json_entry(archive, archive.entries[static_cast<size_t>(index)], true,
                                 separator);
            } else {
                for (const EntryInfo& entry : archive.entries)
                    print_json_entry(archive, entry, false, separator);
            }
            // A leading comma means at least one entry was printed, and the bracket goes on its
            // own line. Otherwise the output ends as "entries": []}.
            std::cout << (separator[0] == ',' ? "\n]}\n" : "]}\n");
            return;
        }
        if (!options->entry.empty()) {
            show(archive, archive.entries[static_cast<size_t>(find_entry(archive, options->entry))],
                 true);
            return;
        }
        bool any = false;
        // show() must stand left of the ||. With any first, the short circuit would skip the call
        // after the first replaced entry, and the later ones would never be listed.
        for (const EntryInfo& entry : archive.entries)
            any = show(archive, entry, false) || any;
        if (!any) std::cout << "no entry of " << printable(archive.path) << " has been replaced\n";
    });
}

}  // namespace podcli
