#include "platform/profile.h"

#include <ini.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "platform/file.h"

namespace platform {
namespace {

// inih finds the sections, comments and key names. Its values are not used as it gives them:
// the Debian build cuts lines at 200 bytes (the rest of a long line would come back as a line
// of its own, a key that is not there) and ends a value at " ;" even inside double quotes. So
// the reader below hands inih each line cut short and keeps the whole line, and the value is
// taken from that line.
constexpr size_t kLineSize = 1024;  // a longer line keeps its first 1023 bytes

struct Lookup {
    std::FILE* stream;
    const char* section;
    const char* key;
    char line[kLineSize];  // the line inih parses now, as it stands in the file
    bool found;
    char* out;
    size_t out_size;
    size_t length;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// inih's line reader. The stream is this call's own, so it is read without taking its lock.
char* read_line(char* str, int num, void* user) {
    auto* lookup = static_cast<Lookup*>(user);
    if (num < 2) return nullptr;
    size_t length = 0;
    int c = getc_unlocked(lookup->stream);
    if (c == EOF) return nullptr;
    for (; c != EOF && c != '\n'; c = getc_unlocked(lookup->stream)) {
        if (length < kLineSize - 1) lookup->line[length++] = static_cast<char>(c);
    }
    lookup->line[length] = '\0';
    // Debian's inih reads an indented line after a key as more of that key's value; every
    // KEY=VALUE line counts however it is indented, so inih never sees the indentation.
    size_t start = 0;
    while (start < length && (lookup->line[start] == ' ' || lookup->line[start] == '\t'))
        ++start;
    const size_t room = static_cast<size_t>(num) - 2;
    const size_t shown = length - start < room ? length - start : room;
    std::memcpy(str, lookup->line + start, shown);
    str[shown] = '\n';
    str[shown + 1] = '\0';
    return str;
}

// The value on the current line: behind the first '=' or ':', trimmed; in double quotes it is
// taken verbatim up to the last quote, else an inline comment (';' behind a blank) ends it.
void take_value(Lookup& lookup) {
    const char* start = std::strpbrk(lookup.line, "=:");
    if (!start) return;
    ++start;
    while (*start == ' ' || *start == '\t')
        ++start;
    const char* end = start + std::strlen(start);
    const char* close = *start == '"' ? std::strrchr(start + 1, '"') : nullptr;
    if (close) {
        ++start;
        end = close;
    } else {
        for (const char* p = start + 1; p < end; ++p) {
            if (*p == ';' && is_blank(p[-1])) {
                end = p;
                break;
            }
        }
        while (end > start && is_blank(end[-1]))
            --end;
    }
    const size_t length = static_cast<size_t>(end - start);
    lookup.length = length < lookup.out_size - 1 ? length : lookup.out_size - 1;
    std::memcpy(lookup.out, start, lookup.length);
    lookup.out[lookup.length] = '\0';
    lookup.found = true;
}

int on_value(void* user, const char* section, const char* name, const char* /*value*/) {
    auto* lookup = static_cast<Lookup*>(user);
    if (!lookup->found && strcasecmp(section, lookup->section) == 0 &&
        strcasecmp(name, lookup->key) == 0) {
        take_value(*lookup);
    }
    return 1;
}

bool fits(int written, size_t size) {
    return written > 0 && static_cast<size_t>(written) < size;
}

bool profile_path(char* out, size_t size) {
    const char* given = std::getenv("PODKIT_PROFILE");
    if (given && given[0] != '\0') return fits(std::snprintf(out, size, "%s", given), size);
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return fits(std::snprintf(out, size, "%s/podkit/profile.ini", config), size);
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        return fits(std::snprintf(out, size, "%s/.config/podkit/profile.ini", home), size);
    }
    return false;
}

}  // namespace

int32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          int32_t size) {
    if (!buffer || size <= 0) return 0;
    Lookup lookup{};
    lookup.section = section ? section : "";
    lookup.key = key ? key : "";
    lookup.out = buffer;
    lookup.out_size = static_cast<size_t>(size);
    char path[4096];
    if (profile_path(path, sizeof path)) lookup.stream = FileOpen(path, OpenMode::read);
    if (lookup.stream) {
        ini_parse_stream(read_line, &lookup, on_value, &lookup);
        FileClose(lookup.stream);
    }
    if (!lookup.found) return static_cast<int32_t>(frame::copy_bounded(buffer, fallback, size));
    return static_cast<int32_t>(lookup.length);
}

}  // namespace platform
