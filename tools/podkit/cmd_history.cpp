// podkit history ARCHIVE [ENTRY]: the chain of backup records of each replaced entry, newest
// first, with the former place of the data and the archive time each record kept.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>

#include "cli.h"
#include "frame/bytes.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// The backup record in front of replacement data, as the library writes it (little-endian):
// the magic at 0, then these fields.
constexpr int kTimeField = 4;          // the archive's time before the replacement
constexpr int kFormerOffsetField = 8;  // where the entry's data were
constexpr int kFormerSizeField = 12;   // and how long
constexpr int kIndexField = 16;        // 16-bit: the entry's index
constexpr int kTagField = 18;          // 16-bit

struct Record {
    int32_t at;  // where the record starts
    int32_t time;
    int32_t former_offset;
    int32_t former_size;
    int16_t index;
};

// The record in front of data at `offset`, when there is one.
bool read_record(const std::string& archive, int32_t offset, Record& record) {
    if (offset < POD_BACKUP_RECORD_SIZE) return false;
    uint8_t bytes[POD_BACKUP_RECORD_SIZE];
    const int32_t at = offset - POD_BACKUP_RECORD_SIZE;
    if (FILEREADSTRING(bytes, at, POD_BACKUP_RECORD_SIZE, archive.c_str()) !=
        POD_BACKUP_RECORD_SIZE) {
        return false;
    }
    if (frame::get_le32(bytes) != POD_BACKUP_MAGIC ||
        frame::get_le16(bytes + kTagField) != POD_BACKUP_TAG)
        return false;
    record = {at, frame::get_le32(bytes + kTimeField), frame::get_le32(bytes + kFormerOffsetField),
              frame::get_le32(bytes + kFormerSizeField), frame::get_le16(bytes + kIndexField)};
    return true;
}

std::string format_time(int32_t time) {
    const std::time_t seconds = time;
    std::tm parts{};
    char text[32] = "?";
    if (gmtime_r(&seconds, &parts)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    }
    return text;
}

// Prints the entry's chain; false when it has none.
bool show(const Archive& archive, const EntryInfo& entry, bool always) {
    Record record{};
    int32_t offset = entry.offset;
    if (!read_record(archive.path, offset, record)) {
        if (always) {
            std::cout << '@' << entry.index << ' ' << printable(entry.name)
                      << ": holds its first data (" << entry.size << " bytes at " << entry.offset
                      << ")\n";
        }
        return false;
    }
    if (record.index != entry.index) {
        std::cout << '@' << entry.index << ' ' << printable(entry.name) << ": a record of entry @"
                  << record.index << " stands in front of its data: restore refuses it\n";
        return true;
    }
    std::cout << '@' << entry.index << ' ' << printable(entry.name) << ": now " << entry.size
              << " bytes at " << entry.offset << '\n';
    for (int step = 1;; ++step) {
        std::cout << "  " << step << ". record at " << record.at << ": before it "
                  << record.former_size << " bytes at " << record.former_offset << ", archive time "
                  << format_time(record.time) << '\n';
        // A genuine chain only goes down; anything else is a damaged archive.
        if (record.former_offset >= offset) {
            std::cout << "  the chain loops here\n";
            break;
        }
        offset = record.former_offset;
        if (!read_record(archive.path, offset, record)) break;
        if (record.index != entry.index) {
            std::cout << "  a record of entry @" << record.index
                      << " stands in front: restore refuses it\n";
            break;
        }
    }
    return true;
}

}  // namespace

void add_history_command(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
    };
    auto options = std::make_shared<Options>();
    auto* command = app.add_subcommand("history", "Show the replacements that restore can undo");
    command->add_option("ARCHIVE", options->archive, "Archive to read")->required();
    command->add_option("ENTRY", options->entry, "Only this entry, by name or @index");
    command->callback([options] {
        const Archive archive = open_archive(options->archive);
        if (!options->entry.empty()) {
            show(archive, archive.entries[static_cast<size_t>(find_entry(archive, options->entry))],
                 true);
            return;
        }
        bool any = false;
        for (const EntryInfo& entry : archive.entries)
            any = show(archive, entry, false) || any;
        if (!any) std::cout << "no entry of " << printable(archive.path) << " has been replaced\n";
    });
}

}  // namespace podcli
