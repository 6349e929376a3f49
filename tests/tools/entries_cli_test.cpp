// Naming entries on the command line (bare names, patterns), streaming them (cat, replace -),
// the long listing, and --quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "frame/bytes.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;
using Strings = std::vector<std::string>;

using podtest::lines_of;

class EntriesCli : public podtest::DemoCliTest {
protected:
    // The entry's current bytes, through the library.
    Bytes entry_data(int16_t index) {
        // The directory must be loaded before an entry is asked for. The checks are EXPECT, not
        // ASSERT, because ASSERT returns without a value and so cannot stand in a function that
        // returns one.
        EXPECT_GT(PODINITDIR(demo_.c_str()), 0);
        int32_t offset = 0, size = 0;
        EXPECT_EQ(PODGETDIRENTRY(&offset, &size, index), index);
        Bytes data(static_cast<size_t>(size));
        // An entry may be empty, as after a replacement with no input; then there is nothing to
        // read and the empty vector is the result.
        if (size > 0) {
            EXPECT_EQ(FILEREADSTRING(data.data(), offset, size, demo_.c_str()), size);
        }
        // Frees the directory loaded above, so the next call, often after a command has changed
        // the archive, starts afresh.
        PODFREEDIR();
        return data;
    }
};

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(EntriesCli, CatWritesEntriesToStandardOutput) {
    const auto entries = podtool::demo_entries();
    // A bare file name finds the entry in its folder, letter case aside: readme.txt is
    // TEXT\README.TXT, entry 9.
    auto result = run_cli({"cat", demo_, "readme.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, text_of(entries[9].data));
    EXPECT_EQ(result.err, "");

    // Several entries and a pattern: one after the other, in the order named, each once.
    result = run_cli({"cat", demo_, "@1", "text/**.txt", "TEXT\\README.TXT"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              text_of(entries[1].data) + text_of(entries[9].data) + text_of(entries[10].data));

    // An entry whose data run past the archive's end: what there is, then an error.
    Bytes archive = podtool::demo_archive();
    // A directory entry keeps its size 32 bytes in; this is the one of entry 10, the last. Its
    // data start at 162157 and the archive ends at 162246, so of the 1000 bytes claimed only 89
    // are there.
    const size_t size_field = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 10 + 32;
    frame::put_le32(archive.data() + size_field, 1000);
    const std::string cut = path("cut.pod");
    write_all(cut, archive);
    result = run_cli({"cat", cut, "@10"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, text_of(entries[10].data));
    EXPECT_NE(result.err.find("run past the archive's end (89 of 1000 bytes)"), std::string::npos)
        << result.err;
    EXPECT_EQ(run_cli({"cat", demo_}).status, 2);  // an entry is needed
}

TEST_F(EntriesCli, ReplaceReadsStandardInput) {
    // CR LF, a zero byte and 0xFF could be changed or cut short by text handling, so these bytes
    // show that the input is taken as it is.
    const Bytes text = {'n', 'e', 'w', '\r', '\n', 0, 0xFF};
    write_all(path("input"), text);
    auto result = podtest::run_cli_with_input({"replace", demo_, "readme.txt", "-"}, path("input"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(entry_data(9), text);
    EXPECT_EQ(run_cli({"restore", demo_, "readme.txt"}).status, 0);
    EXPECT_EQ(entry_data(9), podtool::demo_entries()[9].data);

    // Nothing on standard input: an empty entry.
    result = podtest::run_cli_with_input({"replace", demo_, "@10", "-"}, "/dev/null");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(entry_data(10), Bytes{});

    // Endless input is refused at the most an entry can take, the archive untouched.
    const Bytes before = read_all(demo_);
    // /dev/zero never ends, so the command must stop by itself at the limit; one that read to the
    // end first would never return.
    result = podtest::run_cli_with_input({"replace", demo_, "@9", "-"}, "/dev/zero");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("more than 16 MiB"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(demo_), before);
}

TEST_F(EntriesCli, BareNamesAndPatternsInCommands) {
    auto result = run_cli({"extract", demo_, "ART/*.RAW", "chime.wav", "-o", path("out")});
    ASSERT_EQ(result.status, 0) << result.err;
    Strings files;
    for (const auto& item : fs::recursive_directory_iterator(dir_ / "out")) {
        if (item.is_regular_file()) files.push_back(fs::relative(item.path(), dir_ / "out"));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (Strings{"ART/BANNER.RAW", "ART/SKY.RAW", "ART/TITLE.RAW", "SOUND/CHIME.WAV"}));

    result = run_cli({"extract", demo_, "*.GIF", "-o", path("none")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no entry matches *.GIF"), std::string::npos) << result.err;
    // The failed match comes before any writing, so not even the target folder is made.
    EXPECT_FALSE(fs::exists(dir_ / "none"));

    // Two entries of one file name: the bare name is refused with both full names.
    std::string error;
    const std::string twins = path("twins.pod");
    write_all(twins, podtool::build_archive("x",
                                            {{"ART\\SKY.RAW", Bytes(64000, 1)},
                                             {"OLD\\SKY.RAW", Bytes(64000, 2)},
                                             {"P.PAL", Bytes(768, 0)}},
                                            error));
    // Picking the first match could quietly give the wrong picture, so the command fails and lists
    // both.
    result = run_cli({"pic", twins, "sky.raw", "-o", path("sky.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("sky.raw names 2 entries: ART\\SKY.RAW, OLD\\SKY.RAW"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(run_cli({"pic", twins, "old/sky.raw", "-o", path("sky.png")}).status, 0);
}

TEST_F(EntriesCli, LongListingSortsByNumbersAndNames) {
    auto result = run_cli({"ls", demo_, "-l"});
    ASSERT_EQ(result.status, 0) << result.err;
    Strings lines = lines_of(result.out);
    // One row for each of the 11 entries, without a heading; the columns are index, offset, size
    // and path.
    ASSERT_EQ(lines.size(), 11u) << result.out;
    EXPECT_EQ(lines[0], "    0        524        768  ART\\PALETTE.PAL");
    EXPECT_EQ(lines[10], "   10     162157         89  TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT");

    // Takes one column from the rows, counted from 0. It splits at white space, which works as
    // long as no name holds a space; a row with fewer words gives its last word, since a failed
    // read at the end leaves value as it was.
    const auto column = [](const Strings& rows, int which) {
        Strings values;
        for (const std::string& row : rows) {
            std::istringstream in(row);
            std::string value;
            for (int i = 0; i <= which; ++i)
                in >> value;
            values.push_back(value);
        }
        return values;
    };
    result = run_cli({"ls", demo_, "--long", "--sort", "size"});
    lines = lines_of(result.out);
    EXPECT_EQ(column(lines, 2).front(), "89");  // as numbers: 89 before 222
    EXPECT_EQ(column(lines, 2)[1], "222");
    EXPECT_EQ(column(lines, 2).back(), "65536");
    // Equal sizes keep archive order.
    EXPECT_EQ(column(lines, 0)[3], "4");
    EXPECT_EQ(column(lines, 0)[4], "5");

    result = run_cli({"ls", demo_, "-l", "--sort", "name", "--dir", "art/tex"});
    EXPECT_EQ(column(lines_of(result.out), 3),
              (Strings{"ART\\TEX\\BRICK.RAW", "ART\\TEX\\GRASS.RAW", "ART\\TEX\\LAVA.RAW",
                       "ART\\TEX\\WATER.RAW"}));
    result = run_cli({"ls", demo_, "-l", "--sort", "offset"});
    const Strings offsets = column(lines_of(result.out), 1);
    // The offsets are compared as numbers: as text 1292 would come before 524, and a correct
    // listing would fail.
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
        return std::stol(a) < std::stol(b);
    }));
    EXPECT_EQ(run_cli({"ls", demo_, "--sort", "name"}).status, 2);  // the plain view sorts sizes
    EXPECT_EQ(run_cli({"ls", demo_, "-l", "--sort", "date"}).status, 2);
}

TEST_F(EntriesCli, QuietCommandsPrintOnlyErrors) {
    // Two inputs are made first: grass.bmp for import, and new.txt for replace and pack.
    const std::string bmp = path("grass.bmp");
    ASSERT_EQ(run_cli({"pic", demo_, "grass.raw", "-o", bmp}).status, 0);
    write_all(path("new.txt"), Bytes(3, 'x'));
    // The rows run in order on one archive. restore works only because replace ran before it, as
    // an entry never replaced has nothing to restore and would end with status 1.
    const Strings cases[] = {
        {"demo", path("quiet.pod"), "-q"},
        {"pic", demo_, "sky.raw", "-o", path("sky.png"), "--quiet"},
        {"sheet", demo_, "-o", path("sheet.png"), "-q"},
        {"import", demo_, "water.raw", bmp, "-q"},
        {"replace", demo_, "readme.txt", path("new.txt"), "-q"},
        {"extract", demo_, "--all", "-o", path("all"), "-q"},
        {"restore", demo_, "readme.txt", "-q"},
        {"pack", path("packed.pod"), "A.TXT=" + path("new.txt"), "-q"},
        {"rebuild", demo_, "-o", path("compact.pod"), "-q"},
    };
    for (const Strings& args : cases) {
        const auto result = run_cli(args);
        EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, "") << args[0];
    }
    // Errors still show.
    const auto failed = run_cli({"pic", demo_, "missing.raw", "-o", path("m.png"), "-q"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("no entry named missing.raw"), std::string::npos) << failed.err;
}

TEST_F(EntriesCli, InfoAndHistoryAsJson) {
    auto result = run_cli({"info", demo_, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    Strings lines = lines_of(result.out);
    // One opening line, one line for each of the 11 entries and one closing line make 13. The last
    // entry has no comma after it.
    ASSERT_EQ(lines.size(), 13u) << result.out;
    EXPECT_EQ(lines[0], "{\"archive\": \"" + demo_ +
                            "\", \"comment\": \"podkit demo archive\", \"trailer\": 0, "
                            "\"entries\": [");
    // JSON needs each backslash of a path doubled, and the C++ literal doubles them again, so four
    // here are one in the archive.
    EXPECT_EQ(lines[1],
              " {\"index\": 0, \"offset\": 524, \"size\": 768, \"path\": \"ART\\\\PALETTE.PAL\"},");
    EXPECT_EQ(lines[11],
              " {\"index\": 10, \"offset\": 162157, \"size\": 89, \"path\": "
              "\"TEXT\\\\LEVELS\\\\ANCIENT_RUINS_01.TXT\"}");
    EXPECT_EQ(lines[12], "]}");

    result = run_cli({"history", demo_, "--json"});
    // Without an ENTRY, history lists only replaced entries, so the list is empty here.
    EXPECT_EQ(result.out, "{\"archive\": \"" + demo_ + "\", \"entries\": []}\n");

    // Two replacements of the readme: both records, newest first, each with the data before it.
    write_all(path("one"), Bytes(5, '1'));
    write_all(path("two"), Bytes(7, '2'));
    ASSERT_EQ(run_cli({"replace", demo_, "readme.txt", path("one")}).status, 0);
    ASSERT_EQ(run_cli({"replace", demo_, "readme.txt", path("two")}).status, 0);
    result = run_cli({"history", demo_, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    // The first record goes at the end of the data (162246, rounded up to 162248), the first
    // replacement's 5 bytes behind it; the second record at 162276 (162273 rounded up).
    const std::string expected_start =
        " {\"index\": 9, \"offset\": 162296, \"size\": 7, \"path\": \"TEXT\\\\README.TXT\", "
        "\"replacements\": [{\"record\": 162276, \"offset\": 162268, \"size\": 5, \"time\": ";
    // The comparison stops before the time value, which depends on when the test runs. The entry
    // itself shows its current data: the 7 new bytes follow 20 bytes after the start of the second
    // record, 162276 + 20 = 162296.
    EXPECT_EQ(lines[1].substr(0, expected_start.size()), expected_start) << lines[1];
    // The older record tells where the first data lie, 222 bytes at 161935; replacing left them in
    // place, which is what makes restoring possible.
    EXPECT_NE(lines[1].find("{\"record\": 162248, \"offset\": 161935, \"size\": 222, \"time\": "),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find("], \"problem\": null}"), std::string::npos) << lines[1];
    // One entry asked for: shown also without replacements.
    result = run_cli({"history", demo_, "@1", "--json"});
    EXPECT_NE(
        result.out.find("\"path\": \"ART\\\\SKY.RAW\", \"replacements\": [], \"problem\": null}"),
        std::string::npos)
        << result.out;
}

}  // namespace
