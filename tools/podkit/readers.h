// What the tool reads from entries by itself, beside the library: kept free of the command
// line so that the tests and a fuzz target reach it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace podcli {

// A sound's length in seconds from the first bytes of a WAVE file (the data chunk's size over
// the format's average bytes per second), or -1 when they do not say.
double wave_seconds(const uint8_t* head, size_t size);

// The parts of an entry's name as folders and a file name that stay below a target folder
// whatever the name says: a drive letter and leading separators are dropped, and so are empty,
// "." and ".." parts; control bytes become '_'. Never empty: a name of no parts gives
// "entry-INDEX".
std::vector<std::string> safe_parts(const std::string& name, int16_t index);

// The text as it may reach a terminal: control bytes, and bytes that are not valid UTF-8 (a
// code page's letters), written as \xNN; every name and comment read from an archive is shown
// through it.
std::string printable(const std::string& text);

}  // namespace podcli
