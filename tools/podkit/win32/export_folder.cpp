// Windows: each export gets a folder of its own, podkit-open-XXXXXXXX in the user's temporary
// folder, made new (CreateDirectoryA refuses any name that exists, a link included) with a
// random name and an access list that lets only this user in.
#include "export_folder.h"

#include <windows.h>
// after <windows.h>, which they need
#include <sddl.h>

#include <cstdio>
#include <random>
#include <vector>

#include "cli.h"
#include "windows_names.h"

namespace podcli {
namespace {

constexpr char kPrefix[] = "podkit-open-";
constexpr size_t kRandomDigits = 8;
// A day in FILETIME's 100-nanosecond units.
constexpr uint64_t kKeptFor = 24ull * 60 * 60 * 10'000'000;

std::string temp_folder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) fail("no temporary folder (GetTempPathA failed)");
    std::string base(folder, length);
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    return base;
}

uint64_t ticks(const FILETIME& time) {
    return uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

// Removes the export folders of earlier runs that are a day old, and the files in them; what is
// a link, or not named as these folders are, stays.
void clear_old(const std::string& base) {
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    const uint64_t now = ticks(now_time);
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((base + kPrefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        const DWORD kind = found.dwFileAttributes;
        const uint64_t written = ticks(found.ftLastWriteTime);
        if (name.size() != sizeof kPrefix - 1 + kRandomDigits ||
            !(kind & FILE_ATTRIBUTE_DIRECTORY) || (kind & FILE_ATTRIBUTE_REPARSE_POINT) ||
            written > now || now - written <= kKeptFor) {
            continue;
        }
        const std::string folder = base + name;
        WIN32_FIND_DATAA file{};
        const HANDLE files = FindFirstFileA((folder + "\\*").c_str(), &file);
        if (files != INVALID_HANDLE_VALUE) {
            do {
                if (!(file.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
                    DeleteFileA((folder + "\\" + file.cFileName).c_str());
                }
            } while (FindNextFileA(files, &file));
            FindClose(files);
        }
        RemoveDirectoryA(folder.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// An access list for a new folder that lets this user do everything and nobody else anything,
// and takes nothing from the folder above.
class PrivateAccess {
public:
    PrivateAccess() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        char* sid = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            const std::string rules = std::string("D:P(A;OICI;FA;;;") + sid + ")";
            ConvertStringSecurityDescriptorToSecurityDescriptorA(rules.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
    }
    ~PrivateAccess() {
        if (descriptor_) LocalFree(descriptor_);
    }
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    // Null when the list could not be made.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

std::string new_export_folder() {
    const std::string base = temp_folder();
    clear_old(base);
    PrivateAccess access;
    if (!access.attributes()) fail(base + ": no private folder can be made (no access list)");
    static std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[kRandomDigits + 1];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
        const std::string folder = base + kPrefix + digits;
        if (CreateDirectoryA(folder.c_str(), access.attributes())) return folder;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) fail_windows(folder, error, "cannot be made");
    }
    fail(base + ": no private folder can be made (every name tried is taken)");
}

std::string export_name(const std::string& name) {
    return kept_name(name);
}

}  // namespace podcli
