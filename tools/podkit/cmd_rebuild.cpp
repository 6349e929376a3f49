// podkit rebuild | add | remove | rename: a new archive made from an existing one, compact and
// without backup history: the header's bytes kept, the entries in their order with their names
// and each entry's current data packed back to back. `-o NEW.pod` writes a new file;
// `--in-place --force` writes the copy beside the archive and renames it over the archive.
#include <iostream>
#include <memory>
#include <set>

#include "cli.h"
#include "input_file.h"
#include "new_archive.h"

namespace podcli {
namespace {

// Where the copy goes. Once open_source has accepted it, exactly one of out and in_place is set,
// and in_place implies force.
struct Target {
    std::string out;
    bool in_place = false;
    bool force = false;
};

// The options are bound to target's fields by reference and filled when the command line is
// parsed, so target must outlive this call. Each caller keeps it in an Options object that its
// callback shares.
void add_target_options(CLI::App* command, Target& target) {
    command->add_option("-o,--output", target.out, "New archive to write");
    command->add_flag("--in-place", target.in_place,
                      "Replace the archive itself (needs --force: its backup history goes)");
    command->add_flag("-f,--force", target.force, "Overwrite an existing file");
    add_quiet_flag(command);
    command->footer(
        "The new archive holds no backup history: restore cannot undo earlier replacements in it.");
}

// The archive a new one is made from: its directory as the library loads it, and the file
// open for reading each entry's current data.
struct Source {
    Archive archive;
    std::shared_ptr<InputFile> file;
    // The header as it stands in the file; copy_of hands these bytes on unchanged to the new
    // archive.
    uint8_t header[POD_HEADER_SIZE];
};

// Settles the choice of target before it touches the archive, then loads the directory, and lastly
// checks each entry's place. The callers can therefore copy any entry of the result without
// testing its range again.
Source open_source(const std::string& path, const Target& target) {
    // The two sides are equal in just the wrong cases: with both options given it compares true
    // with true, with neither false with false.
    if (target.in_place == !target.out.empty()) {
        fail_usage("give either -o NEW.pod or --in-place");
    }
    if (target.in_place && !target.force) {
        fail_usage("--in-place drops the archive's backup history: add --force to do so");
    }
    // In place, no other program may read or change the archive until it is replaced.
    Source source{open_archive(path, target.in_place ? Access::change : Access::read),
                  std::make_shared<InputFile>(path),
                  {}};
    const pod::ArchiveHead head = pod::read_head(source.file->reader());
    if (head.problem != pod::HeadProblem::none) fail(path + ": not a POD archive");
    std::copy(std::begin(head.header), std::end(head.header), source.header);
    // All entries are checked before a copy is begun, even those that remove is about to drop, so
    // one bad entry stops the command with nothing written.
    for (const EntryInfo& entry : source.archive.entries) {
        // Added in 64 bits, since an offset near 2147483647 plus a size would overflow 32. An
        // entry may end exactly at the file's end: in a file of 1000 bytes, 100 bytes at 900 pass
        // and 101 do not.
        const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
        if (entry.offset < 0 || entry.size < 0 || end > source.file->size()) {
            fail(path + ": @" + std::to_string(entry.index) + " " + printable(entry.name) + ": " +
                 std::to_string(entry.size) + " bytes at " + std::to_string(entry.offset) +
                 ", not inside the file (podkit verify tells more); nothing written");
        }
    }
    return source;
}

// Entries keep their order, and dropped holds indices in the source. With nothing dropped each
// entry has the same position in the copy as in the source, which add_rename depends on.
NewArchive copy_of(const Source& source, const std::set<int16_t>& dropped = {}) {
    NewArchive copy(std::vector<uint8_t>(std::begin(source.header), std::end(source.header)));
    for (const EntryInfo& entry : source.archive.entries) {
        if (dropped.count(entry.index)) continue;
        copy.add_range(entry.name, source.file, entry.offset, entry.size);
    }
    return copy;
}

// A name given by the user must be new: not empty, and not an existing name in any letter case.
void check_new_name(const NewArchive& archive, size_t index, const std::string& shown) {
    // The name is checked where it already stands in the list, so callers add or rename first and
    // check afterwards, before write_copy. Only this one name is compared with the others: names
    // that already clash within the source do not stop the command.
    const std::vector<pod::NewEntry>& entries = archive.entries();
    const std::string& name = entries[index].name;
    if (name.empty()) fail_usage(shown + ": an entry needs a name");
    const std::string folded = pod::fold_name(name);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Leaving out the entry itself lets a rename change nothing but letter case, such as
        // sky.raw to SKY.RAW.
        if (i != index && pod::fold_name(entries[i].name) == folded) {
            fail(shown + ": an entry named " + printable(entries[i].name) +
                 " exists already (names are told apart without letter case)");
        }
    }
}

// The common last step of all four commands; what is the command's name for the closing note.
void write_copy(const Source& source, const NewArchive& copy, const Target& target,
                const std::string& what) {
    const std::string& path = source.archive.path;
    const std::string out = target.in_place ? path : target.out;
    // In place the archive is replaced on purpose; otherwise the output must not be it.
    const FileId archive = target.in_place ? FileId{} : file_id(path);
    // Names carried over from an existing archive are checked as stored_names, whereas pack, which
    // has only names of its own, asks for new_names.
    const int64_t length =
        copy.write(out, target.force || target.in_place, archive, pod::NameCheck::stored_names);
    const size_t count = copy.entries().size();
    notes() << what << ": wrote " << printable(out) << " (" << count
            << (count == 1 ? " entry, " : " entries, ") << length << " bytes, was "
            << source.file->size() << ")\n";
}

void add_rebuild(CLI::App& app) {
    struct Options {
        std::string archive;
        Target target;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(
        app, "rebuild", "Write a compact copy of an archive: current data only, no backup history");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to copy")->required();
    add_target_options(command, options->target);
    command->callback([options] {
        // The plain case: nothing dropped, added or renamed, so the copy differs only in how its
        // data are packed.
        const Source source = open_source(options->archive, options->target);
        write_copy(source, copy_of(source), options->target, "rebuild");
    });
}

void add_add(CLI::App& app) {
    struct Options {
        std::string archive;
        std::vector<std::string> items;
        Target target;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(
        app, "add", "Write a copy of an archive with more entries from files, behind the others");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to copy")->required();
    command->add_option("ENTRIES", options->items, "New entries as NAME=FILE")->required();
    add_target_options(command, options->target);
    command->callback([options] {
        // Every argument is checked before the archive is opened, so a mistyped last one costs no
        // work, and the second loop can split without testing again. The first '=' divides: A=B=C
        // means entry A from file B=C, while =C, A= and A are refused.
        for (const std::string& item : options->items) {
            const size_t equals = item.find('=');
            if (equals == 0 || equals == std::string::npos || equals + 1 == item.size()) {
                fail_usage("add: entry " + item + " is not NAME=FILE");
            }
        }
        const Source source = open_source(options->archive, options->target);
        NewArchive copy = copy_of(source);
        for (const std::string& item : options->items) {
            const size_t equals = item.find('=');
            copy.add_file(stored_name(item.substr(0, equals)), item.substr(equals + 1), false);
            // Run after each single addition, so the new entry is the last one and is compared
            // with those added before it too: giving the same name twice fails at the second.
            check_new_name(copy, copy.entries().size() - 1, item.substr(0, equals));
        }
        write_copy(source, copy, options->target, "add");
    });
}

void add_remove(CLI::App& app) {
    struct Options {
        std::string archive;
        std::vector<std::string> entries;
        Target target;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "remove", "Write a copy of an archive without some entries");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to copy")->required();
    command->add_option("ENTRY", options->entries, "Entries by name, @index or pattern")
        ->required();
    add_target_options(command, options->target);
    command->callback([options] {
        const Source source = open_source(options->archive, options->target);
        const std::vector<int16_t> found = find_entries(source.archive, options->entries);
        // The indices become a set, so one that was found more than once does no harm.
        write_copy(source, copy_of(source, {found.begin(), found.end()}), options->target,
                   "remove");
    });
}

void add_rename(CLI::App& app) {
    struct Options {
        std::string archive;
        std::string entry;
        std::string name;
        Target target;
    };
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "rename", "Write a copy of an archive with an entry renamed");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", options->archive, "Archive to copy")->required();
    command->add_option("ENTRY", options->entry, "Entry by name or @index")->required();
    command->add_option("NEWNAME", options->name, "Its new name, e.g. ART\\NIGHT.RAW")->required();
    add_target_options(command, options->target);
    command->callback([options] {
        const Source source = open_source(options->archive, options->target);
        const int16_t index = find_entry(source.archive, options->entry);
        NewArchive copy = copy_of(source);
        // The source's index serves for the copy as well, because copy_of was called without
        // dropped entries.
        copy.entries()[static_cast<size_t>(index)].name = stored_name(options->name);
        check_new_name(copy, static_cast<size_t>(index), options->name);
        write_copy(source, copy, options->target, "rename");
    });
}

}  // namespace

// The four commands differ only in what they do between open_source and write_copy, so a change to
// either of those reaches them all.
void add_rebuild_commands(CLI::App& app) {
    add_rebuild(app);
    add_add(app);
    add_remove(app);
    add_rename(app);
}

}  // namespace podcli
