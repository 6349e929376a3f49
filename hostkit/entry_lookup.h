// Finding archive entries the way a user names them, for the podkit tool and the desktop editor.
//
// The functions work on a plain list of entries (what the loaded directory holds) and touch no
// library state, so any host can call them. Entry names compare with letter case ignored and
// with '/' standing for '\'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

// One entry of the loaded directory.
struct Entry {
    int16_t index = 0;
    int32_t offset = 0;
    int32_t size = 0;
    std::string name;  // the full stored name, e.g. "ART\SKY.RAW"
};

// The outcome of looking one entry up.
struct Lookup {
    int16_t index = -1;               // the entry found, or -1
    std::string error;                // why none was found, one line, when index is -1
    std::vector<int16_t> candidates;  // the entries that made a name ambiguous, in archive order
};

// Finds one entry named by `which`, tried in this order:
//   "@12" or "12"     the entry of that index ("12" beyond the last index: a name);
//   "art/sky.raw"     the entry of that full name;
//   "sky.raw"         the one entry whose file name (after the last '\') it is;
//   "ART\S*.RAW"      the one entry the shell-style pattern matches (see name_matches).
// When a bare name or a pattern fits several entries, the error lists them (candidates holds
// their indices).
Lookup find_entry(const std::vector<Entry>& entries, std::string_view which);

// Finds every entry that each word names, for commands that take several entries: a word is
// looked up as find_entry does, except that a pattern gives every entry it matches (at least
// one). The result keeps the order of the words, then archive order, and names no entry twice.
// On failure it is empty and `error` says which word failed and why.
std::vector<int16_t> find_entries(const std::vector<Entry>& entries,
                                  const std::vector<std::string>& words, std::string& error);

// True when the text holds a pattern character: '*', '?' or '['.
bool is_pattern(std::string_view text);

// Shell-style matching of a whole entry name, letter case ignored, '/' standing for '\':
//   '?' one character and '*' any run of characters, neither of them crossing a '\';
//   "**" any run of characters, '\' included, so "**.RAW" matches a RAW entry in any folder;
//   "[AB]", "[A-Z]" one character of the set, "[!AB]" or "[^AB]" one character outside it.
// A '[' without its closing ']' stands for itself.
bool name_matches(std::string_view pattern, std::string_view name);

// The name with '/' turned into '\' and letters in upper case: how names are compared.
std::string normalise_name(std::string_view name);

// The part of a name after its last '\' ("SKY.RAW" of "ART\SKY.RAW"), and the part before it
// ("ART"; "" for a name without folder).
std::string_view file_part(std::string_view name);
std::string_view folder_part(std::string_view name);

}  // namespace hostkit
