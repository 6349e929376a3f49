// Where extract writes each entry below a target folder: safe names (names.h), and two entries
// kept apart when they would land on one file or where one needs a folder of the other's name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostkit/entry_lookup.h"

namespace hostkit {

struct ExtractTarget {
    int16_t index = -1;              // the entry
    std::vector<std::string> parts;  // folders, then the file name
};

// How a file system tells two paths (parts joined by '/') apart: the path itself where letter
// case counts, a folded form where it does not.
using NameKey = std::function<std::string(const std::string& path)>;

// The target of each entry `indices` names, in their order, each entry once. Names as stored
// go first; an entry that would land on a file another entry takes, or where another entry
// needs a folder (A beside A\B.TXT), gets "~INDEX" behind its file name (again, until it is
// free).
std::vector<ExtractTarget> plan_extract(const std::vector<Entry>& entries,
                                        const std::vector<int16_t>& indices, const NameKey& key);

// The parts joined by '/'.
std::string joined_parts(const std::vector<std::string>& parts);

}  // namespace hostkit
