// Where `open` puts the file it exports for another program to open.
#pragma once

#include <string>

namespace podcli {

// A new folder of its own for one exported file (so that the file keeps the entry's name),
// private to the user. The exports of earlier runs are cleared once they are a day old: the
// programs that opened them have read them by then.
std::string new_export_folder();

// The entry's file name as the exported file's name: as it is where the system keeps any name;
// on Windows changed as little as needed (a device name, a ':', a trailing dot).
std::string export_name(const std::string& name);

}  // namespace podcli
