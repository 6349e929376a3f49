// Entry names as a host shows and stores them: escaped for a terminal, and cut into parts that
// stay below a target folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

// The parts of an entry's name as folders and a file name that stay below a target folder
// whatever the name says: a drive letter and leading separators are dropped, and so are empty,
// "." and ".." parts; control bytes become '_'. Never empty: a name of no parts gives
// "entry-INDEX".
std::vector<std::string> safe_parts(const std::string& name, int16_t index);

// The text as it may reach a terminal: control bytes, and bytes that are not valid UTF-8 (a
// code page's letters), written as \xNN; every name and comment read from an archive is shown
// through it.
std::string printable(const std::string& text);

}  // namespace hostkit
