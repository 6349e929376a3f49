// Windows: temporary files in the folder GetTempPathA names, made with _O_EXCL.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "hostkit/system_reason.h"
#include "hostkit/temp_file.h"

namespace hostkit {

TempFile::~TempFile() {
    if (!path_.empty()) _unlink(path_.c_str());
}

// Tries random names until one can be created. _O_EXCL makes _open fail on an existing name, so
// another program's file is never taken over.
bool TempFile::create(const std::string& suffix, std::string& error) {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // The folder from GetTempPathA ends in a backslash, as the fallback does, so the name is
    // joined on directly. A length of 0 means failure.
    const std::string base = length > 0 && length < 200 ? std::string(folder, length) : ".\\";
    static std::random_device random;
    int reason = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char stem[32];
        // The mask keeps 24 bits, which is at most six hex digits.
        std::snprintf(stem, sizeof stem, "podkit-%06x",
                      static_cast<unsigned>(random()) & 0xFFFFFFu);
        const std::string name = base + stem + suffix;
        const int fd =
            _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            path_ = name;
            return true;
        }
        reason = errno;
        // Only a name clash is worth another attempt; a missing folder, say, would fail each time.
        if (reason != EEXIST) break;
    }
    error = base + ": no temporary file can be made (" + system_reason(reason) + ")";
    return false;
}

bool TempFile::create_with(const std::string& suffix, const std::vector<uint8_t>& bytes,
                           std::string& error) {
    if (!create(suffix, error)) return false;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    bool good = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may change errno. After a failed write path_ stays set, so the
    // destructor still deletes the file.
    const int reason = errno;
    if (file && std::fclose(file) != 0) good = false;
    if (!good) error = path_ + ": " + system_reason(errno ? errno : reason);
    return good;
}

}  // namespace hostkit
