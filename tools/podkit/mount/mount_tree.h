// The folders and files a mount shows for an archive's entry names.
//
// An entry's name is split at '\' (and '/', which lookups take for '\') into folders and a file
// name: ART\TEX\BRICK.RAW is the file BRICK.RAW in the folder TEX in the folder ART. A name that
// cannot be a path of its own is shown in the top folder as "@INDEX~NAME" instead, NAME being
// the stored name with '\', '/', '%' and control bytes written as %XX (two hex digits). That is
// a name which
//   - is empty, or has an empty part (a leading, trailing or doubled separator),
//   - has a part "." or "..",
//   - holds a control byte (below 0x20, or 0x7F),
//   - starts with a part of the escaped form itself ("@" digits "~"),
//   - is the path of an earlier entry, or a path where an earlier entry made a folder of a file
//     or a file of a folder (the earlier entry keeps the path).
// So entry 7 named "..\EVIL.TXT" is "@7~..%5CEVIL.TXT" in the top folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mount_archive.h"

namespace podmount {

struct Node {
    bool folder = true;
    int16_t entry = -1;                      // a file's entry index
    std::map<std::string, size_t> children;  // a folder's names, sorted, to node numbers
    size_t folders = 0;                      // a folder's subfolders, for its link count
    uint64_t number = 0;  // its place in the tree, 0 the top folder: the inode number less 1
};

class Tree {
public:
    Tree() : nodes_(1) {}
    explicit Tree(const std::vector<Entry>& entries);

    // The node a mount path ("/ART/SKY.RAW"; "/" is the top folder) names, or null.
    const Node* find(std::string_view path) const;
    const Node& node(size_t number) const { return nodes_[number]; }
    // Where each entry is shown, by index ("ART/SKY.RAW", "@7~..%5CEVIL.TXT").
    const std::vector<std::string>& paths() const { return paths_; }

private:
    bool place(const std::vector<std::string>& parts, int16_t index);

    std::vector<Node> nodes_;
    std::vector<std::string> paths_;
};

// The name an entry that cannot be a path of its own is shown under, in the top folder.
std::string escaped_name(int16_t index, std::string_view name);

}  // namespace podmount
