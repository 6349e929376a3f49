/*
 * Makes a uniquely named file in the temporary folder, optionally fills it, and deletes it when
 * its owner is destroyed. path_ links the steps: it is set only once the file exists, and an empty
 * one leaves the destructor nothing to delete.
 */
#include "hostkit/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostkit/system_reason.h"

namespace hostkit {

TempFile::~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

bool TempFile::create(const std::string& suffix, std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    const std::string base = folder && *folder && std::strlen(folder) < 200 ? folder : "/tmp";
    std::string name = base + "/podkit-XXXXXX" + suffix;
    // mkstemps overwrites the six X's inside name itself; the suffix length, 4 for ".bmp", tells
    // it where they end.
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = base + ": no temporary file can be made (" + system_reason(errno) + ")";
        return false;
    }
    close(fd);
    path_ = name;
    return true;
}

bool TempFile::create_with(const std::string& suffix, const std::vector<uint8_t>& bytes,
                           std::string& error) {
    if (!create(suffix, error)) return false;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    bool good = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int reason = errno;
    if (file && std::fclose(file) != 0) good = false;
    if (!good) error = path_ + ": " + system_reason(errno ? errno : reason);
    return good;
}

}  // namespace hostkit
