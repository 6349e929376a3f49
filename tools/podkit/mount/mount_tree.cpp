/*
 * Turns a flat list of entry names into a tree of nodes held in one vector, where children are
 * referred to by position and node 0 is the top folder. The constructor first places the names
 * that split into usable parts, then hangs the refused ones in the top folder under escaped names.
 * Lookups walk the same nodes part by part.
 */
#include "mount_tree.h"

#include <cctype>

namespace podmount {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// "@" digits "~" at the start: the form escaped names take.
bool looks_escaped(std::string_view part) {
    size_t i = 1;
    if (part.empty() || part[0] != '@') return false;
    while (i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])))
        ++i;
    return i > 1 && i < part.size() && part[i] == '~';
}

// The name's parts, or nothing when the name cannot be a path of its own.
std::vector<std::string> parts_of(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    // The round at i == name.size() ends the last part as a separator would, so an empty name or a
    // trailing separator gives an empty part and is refused. Past the loop there is at least one
    // part, which front() needs.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !is_separator(name[i])) {
            if (is_control(static_cast<unsigned char>(name[i]))) return {};
            part += name[i];
            continue;
        }
        if (part.empty() || part == "." || part == "..") return {};
        parts.push_back(std::move(part));
        part.clear();
    }
    if (looks_escaped(parts.front())) return {};
    return parts;
}

}  // namespace

std::string escaped_name(int16_t index, std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "@";
    text += std::to_string(index);
    text += '~';
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped too, so a %XX in the result never comes from the stored name itself. A
        // backslash, 0x5C, gives digits 5 and 12: %5C.
        if (is_separator(c) || c == '%' || is_control(byte)) {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

Tree::Tree(const std::vector<Entry>& entries) : nodes_(1) {
    std::vector<int16_t> escaped;
    paths_.resize(entries.size());
    for (const Entry& entry : entries) {
        const std::vector<std::string> parts = parts_of(entry.name);
        if (parts.empty() || !place(parts, entry.index)) escaped.push_back(entry.index);
    }
    // Escaped names cannot meet a placed one: a top-level part of that form is escaped too.
    for (const int16_t index : escaped) {
        // An entry's index is used as its position in entries, so the two must agree.
        const std::string name = escaped_name(index, entries[static_cast<size_t>(index)].name);
        nodes_[0].children[name] = nodes_.size();
        nodes_.push_back(Node{false, index, {}, 0, nodes_.size()});
        paths_[static_cast<size_t>(index)] = name;
    }
}

bool Tree::place(const std::vector<std::string>& parts, int16_t index) {
    // Checked whole first, so that a name that is refused leaves no folder behind.
    size_t at = 0;
    size_t depth = 0;
    for (; depth < parts.size(); ++depth) {
        const auto found = nodes_[at].children.find(parts[depth]);
        if (found == nodes_[at].children.end()) break;
        at = found->second;
        // With ART\SKY.RAW placed, ART\SKY.RAW\X meets a file on its way and ART ends on an
        // existing folder: both are refused.
        if (!nodes_[at].folder || depth + 1 == parts.size()) return false;
    }
    for (; depth < parts.size(); ++depth) {
        const bool last = depth + 1 == parts.size();
        const size_t number = nodes_.size();
        // Nodes are reached by number each time, because push_back may move the vector and a kept
        // reference would dangle.
        nodes_[at].children[parts[depth]] = number;
        if (!last) ++nodes_[at].folders;
        nodes_.push_back(Node{!last, last ? index : int16_t{-1}, {}, 0, number});
        at = number;
    }
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    paths_[static_cast<size_t>(index)] = path;
    return true;
}

const Node* Tree::find(std::string_view path) const {
    size_t at = 0;
    size_t start = 0;
    while (start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        const size_t end = std::min(path.find('/', start), path.size());
        // Slashes are skipped before this test, so "/ART/SKY.RAW/" still finds the file, while a
        // further part after it gives null.
        if (!nodes_[at].folder) return nullptr;
        const auto found = nodes_[at].children.find(std::string(path.substr(start, end - start)));
        if (found == nodes_[at].children.end()) return nullptr;
        at = found->second;
        start = end;
    }
    return &nodes_[at];
}

}  // namespace podmount
