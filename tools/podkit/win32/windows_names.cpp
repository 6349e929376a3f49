/*
 * Checks one folder or file name against the naming rules of Windows, mends a name that breaks
 * them, and turns Win32 error codes into the tool's failures. name_problem and kept_name use the
 * same two tests and the same character set, so a name that kept_name returns has nothing left for
 * name_problem to report.
 */
#include "windows_names.h"

#include <cctype>
#include <cerrno>

#include "cli.h"

namespace podcli {
namespace {

constexpr const char* kNotAllowed = "<>:\"|?*";

bool is_device_name(const std::string& part) {
    // The stem before the first dot, trailing blanks dropped: "con.raw" and "NUL .TXT" name
    // devices too.
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$") {
        return true;
    }
    // One digit only: COM1 is a device, while COM10 has five characters and passes as an ordinary
    // name.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

bool drops_end(const std::string& part) {
    return !part.empty() && (part.back() == '.' || part.back() == ' ');
}

}  // namespace

const char* name_problem(const std::string& part) {
    if (part.find_first_of(kNotAllowed) != std::string::npos) {
        return "has a character Windows does not allow in a name (<>:\"|?*)";
    }
    if (drops_end(part)) return "ends with a dot or a blank, which Windows drops from a name";
    if (is_device_name(part)) return "is a name Windows keeps for a device";
    return nullptr;
}

std::string kept_name(std::string part) {
    for (char& c : part) {
        if (std::string(kNotAllowed).find(c) != std::string::npos) c = '_';
    }
    // Ends first, then devices: "con." becomes "con._", whose stem is still con, and so ends as
    // "_con._"; "con " becomes "con _", no device any more, and gets no prefix.
    if (drops_end(part)) part += '_';
    if (is_device_name(part)) part.insert(0, "_");
    return part;
}

void fail_windows(const std::string& path, DWORD error, const std::string& what) {
    // The cases have no break: they rely on fail_system and fail not returning.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            fail_system(path, ENOENT);
        case ERROR_ACCESS_DENIED:
            fail_system(path, EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            fail_system(path, ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE:
            fail_system(path, ENAMETOOLONG);
        case ERROR_SHARING_VIOLATION:
            fail(path + ": in use by another program");
        default:
            fail(path + ": " + what + " (Windows error " + std::to_string(error) + ")");
    }
}

}  // namespace podcli
