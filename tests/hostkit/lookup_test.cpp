// Entry lookup and the palette rule, over small lists of entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/entry_lookup.h"
#include "hostkit/palette_rule.h"

namespace {

using hostkit::Entry;

// Turns (name, size) pairs into an entry list whose indices are the positions in the argument, so
// a test can state an expected index by counting rows.
std::vector<Entry> entries_of(const std::vector<std::pair<std::string, int32_t>>& names) {
    std::vector<Entry> entries;
    for (const auto& [name, size] : names) {
        Entry entry;
        // Read before push_back, the current length is the position this entry is about to take.
        // The offset on the next line uses the index, so it has to be set first.
        entry.index = static_cast<int16_t>(entries.size());
        // For seven names the first offset is 84 + 40 * 7 = 364 and the next 464. The step of 100
        // does not follow the sizes, so the offsets merely differ from one another and describe no
        // readable layout.
        entry.offset = 84 + 40 * static_cast<int32_t>(names.size()) + 100 * entry.index;
        entry.size = size;
        entry.name = name;
        entries.push_back(entry);
    }
    return entries;
}

// The tests below state these positions as numbers, so a new entry put in the middle shifts their
// expected results. Even one added at the end changes the "archive has 7" texts, and a thirteenth
// entry would turn "12" into an existing index and spoil the case that falls back to the name.
const std::vector<Entry> kArchive = entries_of({
    {"ART\\PALETTE.PAL", 768},      // 0
    {"ART\\SKY.RAW", 64000},        // 1
    {"ART\\TEX\\BRICK.RAW", 4096},  // 2
    {"BACKUP\\SKY.RAW", 64000},     // 3
    {"README.TXT", 10},             // 4
    {"12", 1},                      // 5: a name made of digits
    {"ART\\[OLD].RAW", 4096},       // 6: pattern characters in a name
});

// An "@" allows an index and nothing else, so "@12" fails although an entry is named "12". Bare
// digits may also be a name: "2" gives entry 2, while "12" is past the end and gives entry 5. When
// neither fits, as for "13", the error speaks of the index. A name that fits several entries is
// refused rather than settled by taking the first.
TEST(EntryLookup, FindsOneEntryByEveryKindOfName) {
    struct Case {
        const char* which;
        int16_t index;      // -1: not found
        const char* error;  // part of the error when not found
    };
    const Case cases[] = {
        {"@1", 1, ""},
        {"2", 2, ""},
        {"12", 5, ""},  // no entry has index 12: the entry of that name
        {"@12", -1, "no entry with index 12 (the archive has 7)"},
        {"13", -1, "no entry with index 13 (the archive has 7)"},
        {"@x", -1, "not an entry index: @x"},
        {"art/sky.raw", 1, ""},
        {"ART\\TEX\\BRICK.RAW", 2, ""},
        {"brick.raw", 2, ""},   // bare file name, one entry has it
        {"readme.txt", 4, ""},  // an entry without folder
        {"sky.raw", -1, "sky.raw names 2 entries: ART\\SKY.RAW, BACKUP\\SKY.RAW"},
        {"tex/brick.raw", -1, "no entry named tex/brick.raw"},  // a folder part is a full name
        {"ART/[OLD].RAW", 6, ""},  // a full name wins over reading it as a pattern
        {"art/t*/*", 2, ""},       // a pattern that matches one entry
        {"*/SKY.RAW", -1, "*/SKY.RAW matches 2 entries"},
        {"*.WAV", -1, "no entry matches *.WAV"},
        {"missing", -1, "no entry named missing"},
    };
    for (const Case& c : cases) {
        const hostkit::Lookup lookup = hostkit::find_entry(kArchive, c.which);
        EXPECT_EQ(lookup.index, c.index) << c.which;
        // A failed lookup has to contain the listed part of the message, so the wording around it
        // may change. A successful one must leave the error empty.
        if (c.index < 0) {
            EXPECT_NE(lookup.error.find(c.error), std::string::npos)
                << c.which << ": " << lookup.error;
        } else {
            EXPECT_EQ(lookup.error, "") << c.which;
        }
    }
    // An ambiguous name also hands back the indices it could mean, in archive order, besides
    // listing them in the message.
    EXPECT_EQ(hostkit::find_entry(kArchive, "sky.raw").candidates, (std::vector<int16_t>{1, 3}));
}

TEST(EntryLookup, ManyWordsGiveEveryEntryOnceInOrder) {
    std::string error;
    EXPECT_EQ(hostkit::find_entries(kArchive, {"readme.txt", "art/*.raw", "@1", "**.RAW"}, error),
              (std::vector<int16_t>{4, 1, 6, 2, 3}));
    EXPECT_EQ(error, "");
    // One word that fails empties the whole result, even though "@1" before it was found, so a
    // caller never gets a partial list.
    EXPECT_TRUE(hostkit::find_entries(kArchive, {"@1", "*.WAV"}, error).empty());
    EXPECT_NE(error.find("no entry matches *.WAV"), std::string::npos) << error;
    // A pattern may give several entries here, but a plain file name still has to mean exactly
    // one.
    EXPECT_TRUE(hostkit::find_entries(kArchive, {"sky.raw"}, error).empty());
    EXPECT_NE(error.find("names 2 entries"), std::string::npos) << error;
}

TEST(EntryLookup, ShellPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // In the last row the name has no B, so a matcher that tried every way of sharing the letters
    // among the stars would take an enormous number of steps before giving up. Such a regression
    // shows as a test that seems to hang, not as a failed comparison.
    const Case cases[] = {
        {"ART\\*.RAW", "ART\\SKY.RAW", true},
        {"art/*.raw", "ART\\SKY.RAW", true},           // case ignored, '/' for '\'
        {"ART\\*.RAW", "ART\\TEX\\BRICK.RAW", false},  // '*' stays in its folder
        {"ART\\**.RAW", "ART\\TEX\\BRICK.RAW", true},  // "**" does not
        {"**", "A\\B\\C", true},
        {"*", "A\\B", false},
        {"*", "", true},
        {"?", "", false},
        {"A?C", "ABC", true},
        {"A?C", "A\\C", false},
        {"S[KT]Y.RAW", "SKY.RAW", true},
        {"S[!K]Y.RAW", "SKY.RAW", false},
        {"S[^K]Y.RAW", "STY.RAW", true},
        {"[a-c]*", "BRICK", true},  // ranges, case ignored
        {"[a-c]*", "DIRT", false},
        {"[]]", "]", true},    // ']' first in a set is a member
        {"[AB", "[AB", true},  // no closing bracket: plain '['
        {"*.*", "README", false},
        {"*A*A*A*A*A*A*A*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},  // no blow-up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostkit::name_matches(c.pattern, c.name), c.matches)
            << c.pattern << " against " << c.name;
    }
    EXPECT_TRUE(hostkit::is_pattern("A*"));
    EXPECT_TRUE(hostkit::is_pattern("A[B]"));
    EXPECT_FALSE(hostkit::is_pattern("ART\\SKY.RAW"));
}

// The steps run from the closest match to the loosest: a palette with the picture's base name in
// the same folder, then the single palette of that folder, then the first of the archive. Size
// decides too: 768 bytes are 256 colours of three bytes, and an entry of 769 is passed over even
// when its name fits.
TEST(PaletteRule, ChoosesByNameThenFolderThenArchive) {
    using hostkit::PaletteReason;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> names;
        std::string picture;
        // Position in this row's own names, not in kArchive; -1 when no palette is found.
        int16_t index;
        PaletteReason reason;
    };
    // Two palettes in the picture's folder cancel that step instead of the first one winning: with
    // ART\A.PAL and ART\B.PAL the choice falls back to MAIN.PAL at 0. A subfolder is a different
    // folder, so ART\TEX\T.PAL does not stop ART\COLOURS.PAL from being the only one in ART.
    const Case cases[] = {
        {"own base name, .ACT",
         {{"MAIN.PAL", 768}, {"ART\\A.PAL", 768}, {"ART\\SKY.ACT", 768}, {"ART\\SKY.RAW", 64000}},
         "ART\\SKY.RAW",
         2,
         PaletteReason::own_name},
        {"own base name, any letter case, the first of two",
         {{"art\\sky.pal", 768}, {"ART\\SKY.ACT", 768}, {"ART\\SKY.RAW", 64000}},
         "ART/SKY.RAW",
         0,
         PaletteReason::own_name},
        {"own base name in another folder does not count",
         {{"MAIN.PAL", 768}, {"OTHER\\SKY.PAL", 768}, {"ART\\SKY.RAW", 64000}},
         "ART\\SKY.RAW",
         0,
         PaletteReason::first_in_archive},
        {"own base name of another size does not count",
         {{"ART\\SKY.PAL", 769}, {"ART\\X.PAL", 768}},
         "ART\\SKY.RAW",
         1,
         PaletteReason::only_in_folder},
        {"the only palette of the folder",
         {{"MAIN.PAL", 768}, {"ART\\TEX\\T.PAL", 768}, {"ART\\COLOURS.PAL", 768}},
         "ART\\SKY.RAW",
         2,
         PaletteReason::only_in_folder},
        {"two in the folder: the archive's first",
         {{"MAIN.PAL", 768}, {"ART\\A.PAL", 768}, {"ART\\B.PAL", 768}},
         "ART\\SKY.RAW",
         0,
         PaletteReason::first_in_archive},
        {"a picture without folder",
         {{"ART\\A.PAL", 768}, {"B.PAL", 768}},
         "SKY.RAW",
         1,
         PaletteReason::only_in_folder},
        {"a 768-byte picture is not its own palette",
         {{"ART\\SKY.RAW", 768}},
         "ART\\SKY.RAW",
         -1,
         PaletteReason::none},
        {"no palette at all", {{"ART\\SKY.RAW", 64000}}, "ART\\SKY.RAW", -1, PaletteReason::none},
    };
    for (const Case& c : cases) {
        const hostkit::PaletteChoice choice =
            hostkit::choose_palette(entries_of(c.names), c.picture);
        // Both values are compared because different steps can arrive at the same entry, and the
        // index alone would not show which step chose it.
        EXPECT_EQ(choice.index, c.index) << c.what;
        EXPECT_EQ(choice.reason, c.reason) << c.what;
    }
    EXPECT_STREQ(hostkit::palette_reason_text(PaletteReason::own_name), "named after the picture");
}

}  // namespace
