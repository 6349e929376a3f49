/*
 * Rewrites entry names in two independent ways: as path parts for storing and as text for a
 * terminal. safe_parts looks at single bytes and leaves those from 0x80 up alone, so its parts are
 * not yet terminal text. printable copies runs of plain ASCII and asks shown_sequence about
 * whatever interrupts a run.
 */
#include "hostkit/names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace hostkit {
namespace {

// The length of the UTF-8 sequence at text[at] of a character that may be shown: 0 for a byte
// that starts no valid sequence, or one of a control character (C0, DEL, C1).
size_t shown_sequence(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    size_t length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and leads above
    // 0xF4 would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length: the smallest code that needs so many bytes. E0 80 AF decodes to 0x2F, a
    // slash, and is refused for being below 0x800. Surrogates are refused as well.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;  // the C1 controls: a terminal obeys them, too
    return length;
}

}  // namespace

std::vector<std::string> safe_parts(const std::string& name, int16_t index) {
    std::string rest = name;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        rest.erase(0, 2);
    }
    for (char& c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '_';
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // A start equal to the size is allowed: after a trailing separator it yields one empty part,
    // which is dropped, and the next start ends the loop.
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        // ".." is dropped and not resolved, so "A\..\B" gives A and B.
        if (!part.empty() && part != "." && part != "..") parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty()) parts.push_back("entry-" + std::to_string(index));
    return parts;
}

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // Names are mostly printable ASCII: copied a run at a time.
        size_t run = at;
        while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
               static_cast<unsigned char>(text[run]) < 0x7F) {
            ++run;
        }
        out.append(text, at, run - at);
        at = run;
        // Without this break, text ending in ASCII would have its terminating zero examined and
        // gain a false \x00.
        if (at == text.size()) break;
        const size_t length = shown_sequence(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at]));
        out += escaped;
        // Only the one bad byte is passed over, so a valid sequence right after it is still
        // recognised.
        ++at;
    }
    return out;
}

}  // namespace hostkit
