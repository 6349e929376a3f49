// podkit open ARCHIVE ENTRY: exports an entry to a temporary file and opens it with the
// program the profile registers for its extension, or else with the system's opener.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "podkit/podkit.h"

namespace podcli {
namespace {

// Exported files wait for the programs that open them in one folder per user; a file's own
// folder is cleared at a later `open` once it is a day old.
constexpr auto kKeptFor = std::chrono::hours(24);

// The user's folder of exported files, made private to the user; one that someone else made or
// that is a link is refused.
std::string user_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::string base = runtime && runtime[0] == '/' ? runtime : "";
    if (base.empty()) {
        base = std::filesystem::temp_directory_path(error).string();
        if (error || base.empty()) base = "/tmp";
    }
    const std::string folder = base + "/podkit-open-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail_system(folder, errno);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) fail_system(folder, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        fail(folder + ": not a private folder of this user (remove it)");
    }
    return folder;
}

// Removes the exports of earlier runs that are old enough for their programs to have read them.
void clear_old(const std::string& folder) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const auto written =
            item.symlink_status(error).type() == std::filesystem::file_type::directory
                ? std::filesystem::last_write_time(item.path(), error)
                : now;
        if (!error && now - written > kKeptFor) std::filesystem::remove_all(item.path(), error);
    }
}

// A folder of its own for the file, so that it keeps the entry's file name.
std::string make_folder() {
    const std::string parent = user_folder();
    clear_old(parent);
    std::string pattern = parent + "/XXXXXX";
    if (!mkdtemp(pattern.data())) fail_system(parent, errno);
    return pattern;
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

    check_entry_place(archive, entry);
    const std::string folder = make_folder();
    const std::string name = file_name_of(entry);
    const std::string file = folder + "/" + name;
    {
        Output out(file, false, file_id(archive.path));
        copy_entry(archive, entry, out);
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
    fail(file + ": no program could open it (register one for " +
         (extension.empty() ? std::string("its extension") : extension) +
         " in the profile's [Extensions], or set PODKIT_OPENER)");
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
