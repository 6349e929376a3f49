/*
 * Turns the words a user types for archive entries into entry indices. look_up tries an index
 * first, then a full name, a bare file name and last a pattern, and the first step that settles
 * the word ends the search. find_entry and find_entries both go through it and differ in whether a
 * pattern may give several entries. Names are compared in the form normalise_name gives, and
 * name_matches cuts a pattern into tokens and runs them against the whole name. The code takes an
 * entry's index to be its position in the list.
 */
#include "hostkit/entry_lookup.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace hostkit {
namespace {

constexpr size_t kListedCandidates = 8;  // an ambiguous name's error lists at most this many

// Accepts one to six decimal digits, so the largest value, 999999, fits a long and the sum cannot
// overflow. Leading zeros are fine: "007" gives 7. After a false return the value may hold a
// partial number and means nothing.
bool parse_index(std::string_view text, long& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// One element of a pattern.
struct Token {
    enum Kind { literal, one, star, any_star, set } kind = literal;
    char c = 0;            // literal
    bool negated = false;  // set
    std::string members;   // set: pairs of first and last character of each range
};

std::vector<Token> tokenise(const std::string& pattern) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        Token token;
        if (c == '?') {
            token.kind = Token::one;
        } else if (c == '*') {
            token.kind = Token::star;
            if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
                token.kind = Token::any_star;
                // A longer run such as "***" means the same as two stars and becomes one token.
                while (i + 1 < pattern.size() && pattern[i + 1] == '*')
                    ++i;
            }
        } else if (c == '[') {
            size_t at = i + 1;
            if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
                token.negated = true;
                ++at;
            }
            const size_t first = at;
            // A ']' right after the opening (or its negation) is a member, not the end.
            size_t close = pattern.find(']', first == pattern.size() ? first : first + 1);
            if (close == std::string::npos) {
                token.c = c;  // no closing bracket: a plain '['
            } else {
                token.kind = Token::set;
                for (size_t m = first; m < close; ++m) {
                    char last = pattern[m];
                    // A '-' makes a range only with a member on both sides of it before the
                    // bracket: "[A-CX]" stores ACXX, while "[A-]" stores AA--, that is, A and the
                    // dash itself.
                    if (m + 2 < close && pattern[m + 1] == '-') {
                        last = pattern[m + 2];
                        token.members += pattern[m];
                        m += 2;
                    } else {
                        token.members += pattern[m];
                    }
                    token.members += last;
                }
                // The loop's own step then moves past the ']'.
                i = close;
            }
        } else {
            token.c = c;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// A range with its ends reversed, as in [Z-A], holds nothing, so its negation accepts any
// character.
bool in_set(const Token& token, char c) {
    bool found = false;
    for (size_t m = 0; m + 1 < token.members.size(); m += 2) {
        if (token.members[m] <= c && c <= token.members[m + 1]) found = true;
    }
    return found != token.negated;
}

// Uses the indices as positions in the list. Ten of them give eight names and " and 2 more".
std::string list_names(const std::vector<Entry>& entries, const std::vector<int16_t>& indices) {
    std::string text;
    for (size_t i = 0; i < indices.size() && i < kListedCandidates; ++i) {
        if (i > 0) text += ", ";
        text += entries[static_cast<size_t>(indices[i])].name;
    }
    if (indices.size() > kListedCandidates) {
        text += " and " + std::to_string(indices.size() - kListedCandidates) + " more";
    }
    return text;
}

std::vector<int16_t> matching(const std::vector<Entry>& entries, std::string_view pattern) {
    std::vector<int16_t> found;
    for (const Entry& entry : entries) {
        if (name_matches(pattern, entry.name)) found.push_back(entry.index);
    }
    return found;
}

// Lookup of one word; a pattern is kept for the caller when `patterns` is given.
Lookup look_up(const std::vector<Entry>& entries, std::string_view which,
               std::vector<int16_t>* patterns) {
    // Ends in one of three states: an index, an error, or neither of them when a pattern matched
    // and its entries went to `patterns`.
    Lookup lookup;
    long index = -1;
    const bool marked = !which.empty() && which[0] == '@';
    const bool numeric = parse_index(marked ? which.substr(1) : which, index);
    // An index inside the list wins over a name: with 20 entries, "12" is entry 12 even if another
    // entry is called 12.
    if (numeric && index < static_cast<long>(entries.size())) {
        lookup.index = static_cast<int16_t>(index);
        return lookup;
    }
    const std::string range_error = "no entry with index " + std::to_string(index) +
                                    " (the archive has " + std::to_string(entries.size()) + ")";
    // The '@' rules out names, so a word that starts with it goes no further.
    if (marked) {
        lookup.error = numeric ? range_error : "not an entry index: " + std::string(which);
        return lookup;
    }
    const std::string wanted = normalise_name(which);
    // If several full names are equal in this form, the first in the list is taken and no
    // ambiguity is reported.
    for (const Entry& entry : entries) {
        if (normalise_name(entry.name) == wanted) {
            lookup.index = entry.index;
            return lookup;
        }
    }
    if (numeric) {
        lookup.error = range_error;  // digits beyond the last index that name no entry either
        return lookup;
    }
    // file_part gives text without a '\', so a word that holds one could not match here.
    if (wanted.find('\\') == std::string::npos) {
        for (const Entry& entry : entries) {
            if (normalise_name(file_part(entry.name)) == wanted) {
                lookup.candidates.push_back(entry.index);
            }
        }
        if (lookup.candidates.size() == 1) {
            lookup.index = lookup.candidates.front();
            // Cleared because a filled list tells the caller that the word was ambiguous.
            lookup.candidates.clear();
            return lookup;
        }
        if (!lookup.candidates.empty()) {
            lookup.error =
                std::string(which) + " names " + std::to_string(lookup.candidates.size()) +
                " entries: " + list_names(entries, lookup.candidates) + " (give the full name)";
            return lookup;
        }
    }
    // Patterns come last, so an entry whose stored name holds a '[' can still be found by that
    // name as it stands.
    if (is_pattern(which)) {
        std::vector<int16_t> found = matching(entries, which);
        if (found.empty()) {
            lookup.error = "no entry matches " + std::string(which);
        } else if (patterns) {
            *patterns = std::move(found);
        } else if (found.size() == 1) {
            lookup.index = found.front();
        } else {
            lookup.error = std::string(which) + " matches " + std::to_string(found.size()) +
                           " entries: " + list_names(entries, found) + " (name one of them)";
            // Moved only after the error text has read the list.
            lookup.candidates = std::move(found);
        }
        return lookup;
    }
    lookup.error = "no entry named " + std::string(which);
    return lookup;
}

}  // namespace

std::string normalise_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Splits at '\' only, not at '/'. The result points into the caller's text, which must outlive it.
std::string_view file_part(std::string_view name) {
    const size_t slash = name.find_last_of('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view folder_part(std::string_view name) {
    const size_t slash = name.find_last_of('\\');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

bool is_pattern(std::string_view text) {
    return text.find_first_of("*?[") != std::string_view::npos;
}

bool name_matches(std::string_view pattern, std::string_view name) {
    const std::vector<Token> tokens = tokenise(normalise_name(pattern));
    const std::string text = normalise_name(name);
    // matches[j]: the tokens from the current one on match text from j on. Filled from the
    // last token back, so that no pattern takes more than tokens x length steps.
    const size_t n = text.size();
    std::vector<char> next(n + 1, 0), current(n + 1, 0);
    // With no tokens left, only the empty rest of the text matches.
    next[n] = 1;
    for (size_t t = tokens.size(); t-- > 0;) {
        const Token& token = tokens[t];
        // At the end of the text a token can match only by taking nothing, which just the stars
        // can do.
        current[n] = (token.kind == Token::star || token.kind == Token::any_star) ? next[n] : 0;
        // Runs backwards because a star reads current[j + 1], which must already belong to this
        // token.
        for (size_t j = n; j-- > 0;) {
            const char c = text[j];
            switch (token.kind) {
                case Token::literal:
                    current[j] = c == token.c && next[j + 1];
                    break;
                case Token::one:
                    current[j] = c != '\\' && next[j + 1];
                    break;
                case Token::set:
                    current[j] = c != '\\' && in_set(token, c) && next[j + 1];
                    break;
                case Token::star:
                    // The star either takes nothing and leaves the rest to the next token, or
                    // takes c and stays in force. For "A*" on "AB" its row is 1 1 1, and the 'A'
                    // before it then matches at 0.
                    current[j] = next[j] || (c != '\\' && current[j + 1]);
                    break;
                case Token::any_star:
                    current[j] = next[j] || current[j + 1];
                    break;
            }
        }
        std::swap(next, current);
    }
    return next[0] != 0;
}

Lookup find_entry(const std::vector<Entry>& entries, std::string_view which) {
    return look_up(entries, which, nullptr);
}

// One failing word discards what the earlier words found. `error` is written only on failure, and
// an empty list of words gives an empty result without one.
std::vector<int16_t> find_entries(const std::vector<Entry>& entries,
                                  const std::vector<std::string>& words, std::string& error) {
    std::vector<int16_t> found;
    std::set<int16_t> seen;
    for (const std::string& word : words) {
        std::vector<int16_t> matched;
        const Lookup lookup = look_up(entries, word, &matched);
        if (!lookup.error.empty()) {
            error = lookup.error;
            return {};
        }
        // An index means that `matched` was not filled, so both outcomes continue as one list.
        if (lookup.index >= 0) matched.assign(1, lookup.index);
        for (const int16_t index : matched) {
            if (seen.insert(index).second) found.push_back(index);
        }
    }
    return found;
}

}  // namespace hostkit
