// podkit open ARCHIVE ENTRY: exports an entry to a temporary file and opens it with the
// program the profile registers for its extension, or else with the system's opener.
#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "console.h"
#include "export_folder.h"
#include "output.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// The entry's file name part, made safe for a file name of its own.
std::string file_name_of(const EntryInfo& entry) {
    char name[POD_SPLITFILE_SIZE] = {};
    DIRSPLITFILE(name, entry.name.c_str());
    std::string safe(name);
    for (char& c : safe) {
        if (!std::isprint(static_cast<unsigned char>(c))) c = '_';
    }
    return safe.empty() ? "ENTRY" : export_name(safe);
}

void open_entry(const std::string& path, const std::string& which) {
    const Archive archive = open_archive(path);
    const EntryInfo& entry = archive.entries[static_cast<size_t>(find_entry(archive, which))];

    check_entry_place(archive, entry);
    const std::string folder = new_export_folder();
    const std::string name = file_name_of(entry);
    const std::string file = (std::filesystem::path(folder) / name).string();
    {
        Output out(file, false, file_id(archive.path));
        copy_entry(archive, entry, out);
        check_unchanged(archive);
        out.commit();
    }
    notes() << "exported " << printable(entry.name) << " to " << printable(file) << '\n';

    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The parameters are split into words at blanks; quotes keep the path one word.
    if (!extension.empty() && file.find('"') == std::string::npos &&
        EXECOPENFILEEXT(("\"" + file + "\"").c_str(), folder.c_str(), extension.c_str()) == -1) {
        notes() << "opened it with the program registered for " << extension << '\n';
        return;
    }
    if (EXECOPENFILE(file.c_str(), folder.c_str()) == -1) {
        notes() << "opened it with the system's opener\n";
        return;
    }
    const std::string otherwise = kNoOpenerHint;
    fail(file + ": no program could open it (register one for " +
         (extension.empty() ? std::string("its extension") : extension) +
         " in the profile's [Extensions], " + otherwise + ")");
}

}  // namespace

void add_open_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    auto entry = std::make_shared<std::string>();
    auto* command = add_command(
        app, "open", "Export an entry to a temporary file and open it with its registered program");
    if (!defines(*command)) return;
    command->add_option("ARCHIVE", *path, "Archive to read")->required();
    command->add_option("ENTRY", *entry, "Entry: @index, name or bare file name")->required();
    add_quiet_flag(command);
    command->callback([path, entry] { open_entry(*path, *entry); });
}

}  // namespace podcli
