/*
 * Runs the ls and text commands through run_cli and compares their status, output and errors with
 * what the demo archive holds. A listing is a header line, a row per entry and a summary line, so
 * entry i stands on line i + 1; the JSON form has brackets in place of the first and last lines.
 * Some expected values are spelled out, others are computed from podtool::demo_entries(). Tests
 * that need odd or empty entries build a small archive first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::run_cli;
using Strings = std::vector<std::string>;

using podtest::lines_of;

class LsText : public podtest::DemoCliTest {
protected:
    // The names column of `podkit ls` output rows, without the header and summary lines.
    Strings names_listed(const std::vector<std::string>& args) {
        const auto result = run_cli(args);
        // A non-fatal check, since the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(result.status, 0) << result.err;
        Strings lines = lines_of(result.out);
        Strings names;
        // Written as i + 1 < size so that empty output gives no rows; size() - 1 would wrap
        // around.
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            // Sizes are right-aligned, so the padding is skipped before looking for the gap that
            // ends the size. In "  768  PALETTE  PAL" the size starts at 2, the gap at 5 and the
            // eight-character name at 7.
            const size_t at = lines[i].find_first_not_of(' ');
            const size_t name = lines[i].find("  ", at);
            names.push_back(name == std::string::npos ? "" : lines[i].substr(name + 2, 8));
        }
        return names;
    }
};

TEST_F(LsText, ListsTheDemoArchiveSideBySide) {
    const auto result = run_cli({"ls", demo_});
    ASSERT_EQ(result.status, 0) << result.err;
    const Strings lines = lines_of(result.out);
    const auto entries = podtool::demo_entries();
    ASSERT_EQ(lines.size(), entries.size() + 2) << result.out;
    EXPECT_EQ(lines[0], " size  name     ext  directory");
    EXPECT_EQ(lines[1], "  768  PALETTE  PAL  ART\\");
    EXPECT_EQ(lines[2], "64000  SKY      RAW  ART\\");
    EXPECT_EQ(lines[5], " 4096  BRICK    RAW  ART\\TEX\\");
    EXPECT_EQ(lines[9], " 6659  CHIME    WAV  SOUND\\");
    EXPECT_EQ(lines[11], "   89  ANCIENT_ TXT  TEXT\\LEVELS\\");
    EXPECT_EQ(lines.back(), "11 of 11 entries listed");
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string size = std::to_string(entries[i].data.size());
        // The size column ends at position 5, so "89" is expected from position 3. This works for
        // sizes of up to five digits.
        EXPECT_EQ(lines[i + 1].substr(5 - size.size(), size.size()), size) << lines[i + 1];
    }
}

TEST_F(LsText, FiltersAsTheLibraryDoes) {
    // A folder matches in either case, with either slash and with or without one at its end, but
    // without its subfolders: ART leaves out ART\TEX. TXTX still finds the TXT entries, while the
    // dot of .raw counts as part of the extension and finds nothing.
    const struct {
        Strings args;
        Strings names;
    } cases[] = {
        {{"--dir", "ART"}, {"PALETTE ", "SKY     ", "TITLE   ", "BANNER  "}},
        {{"--dir", "art/tex"}, {"BRICK   ", "GRASS   ", "WATER   ", "LAVA    "}},
        {{"--dir", "ART\\TEX\\"}, {"BRICK   ", "GRASS   ", "WATER   ", "LAVA    "}},
        {{"--ext", "wav"}, {"CHIME   "}},
        {{"--ext", "TXTX"}, {"README  ", "ANCIENT_"}},
        {{"--ext", ".raw"}, {}},
        {{"--dir", "text", "--ext", "txt"}, {"README  "}},
    };
    for (const auto& c : cases) {
        Strings args = {"ls", demo_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(names_listed(args), c.names) << c.args[1];
    }
    // names_listed drops the summary line, so the count of an empty listing is checked in a run of
    // its own.
    const auto none = run_cli({"ls", demo_, "--ext", ".raw"});
    EXPECT_EQ(lines_of(none.out).back(), "0 of 11 entries listed");
}

TEST_F(LsText, SortedSizesKeepTheirNames) {
    const auto result = run_cli({"ls", demo_, "--sort", "size"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Strings lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 13u);
    Strings sizes;
    for (size_t i = 1; i < 12; ++i) {
        std::istringstream row(lines[i]);
        std::string size;
        row >> size;
        sizes.push_back(size);
    }
    // The elements are strings, so this checks text order, in which "4160" comes before "768".
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << result.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), " 4160  LAVA     RAW  ART\\TEX\\"),
              lines.end());
    EXPECT_EQ(lines[1], "  222  README   TXT  TEXT\\");  // as text, 222 comes first and 89 last
    EXPECT_EQ(lines[11], "   89  ANCIENT_ TXT  TEXT\\LEVELS\\");
}

TEST_F(LsText, JsonGivesEveryFieldPerEntry) {
    const auto result = run_cli({"ls", demo_, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Strings lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 13u) << result.out;
    EXPECT_EQ(lines.front(), "[");
    EXPECT_EQ(lines.back(), "]");
    const auto entries = podtool::demo_entries();
    // The last entry's data start after the header, the directory and the data of the entries
    // before it, so the loop below stops one entry short.
    int32_t offset = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * static_cast<int32_t>(entries.size());
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        offset += static_cast<int32_t>(entries[i].data.size());
    EXPECT_EQ(lines[11],
              " {\"index\": 10, \"name\": \"ANCIENT_\", \"extension\": \"TXT\", \"directory\": "
              "\"TEXT\\\\LEVELS\\\\\", \"offset\": " +
                  std::to_string(offset) +
                  ", \"size\": 89, \"path\": \"TEXT\\\\LEVELS\\\\ANCIENT_RUINS_01.TXT\"}");
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(lines[1].rfind(" {\"index\": 0, \"name\": \"PALETTE\", \"extension\": \"PAL\", ", 0),
              0u)
        << lines[1];

    const auto none = run_cli({"ls", demo_, "--json", "--ext", "x"});
    EXPECT_EQ(none.out, "[]\n");
}

TEST_F(LsText, JsonEscapesBytesOutsidePrintableAscii) {
    std::string error;
    podtest::write_all(path("odd.pod"),
                       podtool::build_archive("", {{"D\xE9\"\\Q.RAW", {1, 2}}}, error));
    const auto result = run_cli({"ls", path("odd.pod"), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"directory\": \"D\\u00e9\\\"\\\\\""), std::string::npos)
        << result.out;
}

TEST_F(LsText, TextPrintsAnEntrysLines) {
    const std::string expected =
        "Welcome to the podkit demo archive.\n"
        "ART\\ holds a palette and raw 8-bit pictures.\n"
        "SOUND\\ holds a short chime.\n"
        "TEXT\\ holds this file and a level description.\n"
        "Replace any entry: the original bytes stay in the archive.\n";
    // The path matches in either case and with either slash; an index counts from 0 and may go
    // without its @.
    for (const char* entry : {"text/readme.txt", "TEXT\\README.TXT", "@9", "9"}) {
        const auto result = run_cli({"text", demo_, entry});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, expected) << entry;
    }
    const auto level = run_cli({"text", demo_, "TEXT/LEVELS/ANCIENT_RUINS_01.TXT"});
    EXPECT_EQ(lines_of(level.out)[1], "Difficulty:\tmedium");
}

TEST_F(LsText, ErrorsAreOneLine) {
    std::string error;
    podtest::write_all(path("empty.pod"), podtool::build_archive("", {{"EMPTY.TXT", {}}}, error));
    // Status 1 is a command that failed, status 2 a command line that is incomplete. An empty
    // message is found in any text, so those cases check the status and the empty output alone.
    const struct {
        Strings args;
        int status;
        std::string message;
    } cases[] = {
        {{"ls", path("missing.pod")}, 1, path("missing.pod") + ": no such file or directory"},
        {{"text", path("missing.pod"), "@0"}, 1, "no such file or directory"},
        {{"text", demo_, "NOPE.TXT"}, 1, "no entry named NOPE.TXT"},
        {{"text", demo_, "@11"}, 1, "no entry with index 11"},
        {{"text", path("empty.pod"), "@0"}, 1, "index or range out of bounds\n"},
        {{"text", demo_}, 2, ""},
        {{"ls"}, 2, ""},
    };
    for (const auto& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, c.status) << c.args.back() << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        }
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
