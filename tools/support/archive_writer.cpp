#include "archive_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "frame/bytes.h"
#include "podkit/podkit.h"

namespace podtool {
std::vector<uint8_t> build_archive(const std::string& comment,
                                   const std::vector<PackEntry>& entries, std::string& error) {
    if (entries.size() > POD_MAX_ENTRIES) {
        error = "an archive holds at most " + std::to_string(POD_MAX_ENTRIES) + " entries";
        return {};
    }
    size_t total = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * entries.size();
    for (const PackEntry& entry : entries) {
        if (entry.name.size() > POD_NAME_SIZE) {
            error = "entry name longer than 32 characters: " + entry.name;
            return {};
        }
        total += entry.data.size();
    }
    if (total > static_cast<size_t>(INT32_MAX)) {
        error = "archive larger than 2 GiB";
        return {};
    }

    std::vector<uint8_t> out(total, 0);
    frame::put_le32(out.data(), static_cast<int32_t>(entries.size()));
    std::memcpy(out.data() + 4, comment.data(), std::min<size_t>(comment.size(), 79));

    size_t data_at = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const PackEntry& entry = entries[i];
        const size_t at = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * i;
        std::memcpy(out.data() + at, entry.name.data(), entry.name.size());
        frame::put_le32(out.data() + at + 32, static_cast<int32_t>(entry.data.size()));
        frame::put_le32(out.data() + at + 36, static_cast<int32_t>(data_at));
        std::copy(entry.data.begin(), entry.data.end(), out.begin() + data_at);
        data_at += entry.data.size();
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (file) file.close();
    if (!file) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace podtool
