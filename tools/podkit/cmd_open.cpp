// podkit open ARCHIVE ENTRY: exports an entry to a temporary file and opens it with the
// program the profile registers for its extension, or else with the system's opener.
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "cli.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// A folder of its own for the file; it stays behind for the program that opens the file.
std::string make_folder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "podkit-open-XXXXXX");
    if (error) pattern = "/tmp/podkit-open-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) fail(pattern + ": a temporary folder cannot be made");
    return name.data();
}

// The entry's file name part, made safe for a file name of its own.
std::string file_name_of(const EntryInfo& entry) {
    char name[POD_SPLITFILE_SIZE] = {};
    DIRSPLITFILE(name, entry.name.c_str());
    std::string safe(name);
    for (char& c : safe) {
        if (!std::isprint(static_cast<unsigned char>(c))) c = '_';
    }
    return safe.empty() ? "ENTRY" : safe;
}

void open_entry(const std::string& path, const std::string& which) {
    const Archive archive = open_archive(path);
    const EntryInfo& entry = archive.entries[static_cast<size_t>(find_entry(archive, which))];

    std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
    if (entry.size > 0) {
        const int32_t got = FILEREADSTRING(bytes.data(), entry.offset, entry.size, path.c_str());
        if (got < 0) fail(path, got);
        if (got != entry.size) fail(path + ": the archive ends inside " + entry.name);
    }
    const std::string folder = make_folder();
    const std::string name = file_name_of(entry);
    const std::string file = folder + "/" + name;
    std::string error;
    if (!podtool::write_file(file, bytes, error)) fail(error);
    std::cout << "exported " << printable(entry.name) << " to " << printable(file) << '\n';

    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The parameters are split into words at blanks; quotes keep the path one word.
    if (!extension.empty() && file.find('"') == std::string::npos &&
        EXECOPENFILEEXT(("\"" + file + "\"").c_str(), folder.c_str(), extension.c_str()) == -1) {
        std::cout << "opened it with the program registered for " << extension << '\n';
        return;
    }
    if (EXECOPENFILE(file.c_str(), folder.c_str()) == -1) {
        std::cout << "opened it with the system's opener\n";
        return;
    }
    fail(file + ": no program could open it (register one for " +
         (extension.empty() ? std::string("its extension") : extension) +
         " in the profile's [Extensions], or set PODKIT_OPENER)");
}

}  // namespace

void add_open_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    auto entry = std::make_shared<std::string>();
    auto* command = app.add_subcommand(
        "open", "Export an entry to a temporary file and open it with its registered program");
    command->add_option("ARCHIVE", *path, "Archive to read")->required();
    command->add_option("ENTRY", *entry, "Entry: @index or name")->required();
    command->callback([path, entry] { open_entry(*path, *entry); });
}

}  // namespace podcli
