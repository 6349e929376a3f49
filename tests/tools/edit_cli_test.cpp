/*
 * Runs the podkit command line on archives in the test's own folder and checks extracting,
 * replacing, history and restoring by exit status, printed text and the bytes left on disk. Tests
 * start from a freshly written demo archive or build a small one with chosen entry names.
 * Replacements build up in the archive file, so the commands of one test run in a fixed order,
 * each on what the one before left. Progress output is caught through a pseudo terminal, since the
 * usual runs write to files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "demo_archive.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

class EditCli : public podtest::PodTest {
protected:
    std::string demo() {
        const std::string file = path("demo.pod");
        write_all(file, podtool::demo_archive());
        return file;
    }

    // Every regular file below folder, by its path relative to it.
    static std::vector<std::string> files_below(const fs::path& folder) {
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (item.is_regular_file()) files.push_back(fs::relative(item.path(), folder));
        }
        // The directory iterator gives no fixed order, so the list is sorted to match a sorted
        // expectation.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Runs podkit with its standard output on a pseudo terminal and gives what it wrote there.
std::string run_on_terminal(std::vector<std::string> args) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other end can be opened only after grantpt and unlockpt have succeeded; if a step fails,
    // the result is empty.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    const std::string terminal = ptsname(master);
    args.insert(args.begin(), PODKIT_CLI);
    podtest::Redirect io;
    io.out = terminal;
    std::string out;
    // The output is far smaller than the terminal's buffer, so it waits there.
    if (podtest::run_program(args, io) >= 0) {
        // Without O_NONBLOCK the read could wait for ever once the output is drained; now it
        // returns -1 and ends the loop.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(master, buffer, sizeof buffer)) > 0)
            out.append(buffer, got);
    }
    close(master);
    return out;
}

TEST_F(EditCli, ExtractsNamedEntriesAndAllOfThem) {
    const std::string archive = demo();
    const auto entries = podtool::demo_entries();
    // @1 picks an entry by its index, and text/readme.txt finds TEXT\README.TXT although case and
    // slash differ. The stored backslashes become folders below the target.
    auto result = run_cli({"extract", archive, "@1", "text/readme.txt", "-o", path("some")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(dir_ / "some/ART/SKY.RAW"), entries[1].data);
    EXPECT_EQ(read_all(dir_ / "some/TEXT/README.TXT"), entries[9].data);
    EXPECT_NE(result.out.find("TEXT\\README.TXT -> " + path("some/TEXT/README.TXT")),
              std::string::npos)
        << result.out;

    // The second argument is the folder the command runs in: without -o the entries land there,
    // which the summary calls ".".
    result = run_cli({"extract", archive, "--all"}, path(""));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << "no progress bar into a file";
    for (const auto& entry : entries) {
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        EXPECT_EQ(read_all(dir_ / name), entry.data) << name;
    }
    EXPECT_NE(result.out.find("extracted 11 entries to ."), std::string::npos);
}

TEST_F(EditCli, ShowsProgressOnATerminal) {
    const std::string archive = demo();
    const std::string out = run_on_terminal({"extract", archive, "--all", "-o", path("t")});
    EXPECT_NE(out.find("\r["), std::string::npos) << out;
    EXPECT_NE(out.find("] 11/11"), std::string::npos) << out;
    EXPECT_EQ(read_all(dir_ / "t/SOUND/CHIME.WAV"), podtool::demo_entries()[8].data);
}

TEST_F(EditCli, EntryNamesNeverLeadOutsideTheTargetFolder) {
    struct Case {
        std::string stored;
        std::string lands;  // relative to the target folder
    };
    // Drive letters, leading slashes and the parts . and .. are dropped, not resolved:
    // A\..\..\B.TXT keeps A and gives A/B.TXT. A name with nothing left becomes entry- and its
    // index, so .. at index 5 lands as entry-5. A name already taken gets ~ and its index:
    // SAME.TXT at index 8 follows .\.\SAME.TXT at 7 and becomes SAME.TXT~8. The order of the rows
    // therefore matters.
    const Case cases[] = {
        {"..\\..\\EVIL.TXT", "EVIL.TXT"}, {"C:\\ABS.TXT", "ABS.TXT"},
        {"\\ROOT.TXT", "ROOT.TXT"},       {"/ETC/PASSWD", "ETC/PASSWD"},
        {"A\\..\\..\\B.TXT", "A/B.TXT"},  {"..", "entry-5"},
        {"d:..\\..\\X.RAW", "X.RAW"},     {".\\.\\SAME.TXT", "SAME.TXT"},
        {"SAME.TXT", "SAME.TXT~8"},       {"", "entry-9"},
    };
    std::vector<podtool::PackEntry> entries;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each entry holds three bytes equal to its index, so a file with another entry's data
        // would show.
        entries.push_back({cases[i].stored, Bytes(3, static_cast<uint8_t>(i))});
    }
    std::string error;
    // The target lies three folders deep, so a name that climbed two levels from it would still
    // land below dir_, where files_below finds it.
    fs::create_directories(dir_ / "deep/er");
    const std::string archive = path("deep/er/hostile.pod");
    write_all(archive, podtool::build_archive("", entries, error));

    const auto result = run_cli({"extract", archive, "--all", "-o", path("deep/er/out")});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read_all(dir_ / "deep/er/out" / cases[i].lands), entries[i].data)
            << cases[i].stored;
        expected.push_back("deep/er/out/" + cases[i].lands);
    }
    expected.push_back("deep/er/hostile.pod");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_below(dir_), expected) << "nothing written anywhere else";
}

TEST_F(EditCli, NeverOverwritesSilently) {
    const std::string archive = demo();
    fs::create_directories(dir_ / "out/TEXT");
    write_all(dir_ / "out/TEXT/README.TXT", Bytes(5, 'u'));
    auto result = run_cli({"extract", archive, "@1", "@9", "-o", path("out")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("exists already (use --force"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(dir_ / "out/TEXT/README.TXT"), Bytes(5, 'u'));
    // The target of @1 was free and @1 is named first, so its absence shows that one taken target
    // stops the whole command.
    EXPECT_FALSE(fs::exists(dir_ / "out/ART")) << "nothing is written before every check passed";

    result = run_cli({"extract", archive, "@1", "@9", "-o", path("out"), "--force"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(dir_ / "out/TEXT/README.TXT"), podtool::demo_entries()[9].data);

    // An entry whose name is the archive's own never overwrites it, forced or not.
    const std::string self = path("SELF.POD");
    std::string error;
    write_all(self, podtool::build_archive("", {{"SELF.POD", Bytes(7, 1)}}, error));
    const Bytes before = read_all(self);
    // The target folder is the archive's own, so the entry SELF.POD would land on the file being
    // read.
    result = run_cli({"extract", self, "--all", "-o", path(""), "--force"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is the archive itself"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(self), before);
}

TEST_F(EditCli, ReplaceHistoryAndRestore) {
    const std::string archive = demo();
    const Bytes first = podtool::demo_archive();
    write_all(path("one.txt"), Bytes{'o', 'n', 'e'});
    write_all(path("two.txt"), Bytes(300, 't'));
    // Each record keeps the archive's file time from before its replacement. Fixed times make this
    // visible: 1000000000 is 2001-09-09 01:46:40 UTC and 1100000000 is 2004-11-09 11:33:20 UTC.
    ASSERT_EQ(FILESETTIME(archive.c_str(), 1000000000), 0);

    auto result = run_cli({"replace", archive, "TEXT\\README.TXT", path("one.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    // The demo archive ends at 162246. The record starts at the next multiple of 4, 162248, and
    // the new data 20 bytes on, at 162268; after those 3 bytes the next record goes to 162272 and
    // its data to 162292.
    EXPECT_NE(result.out.find("replaced TEXT\\README.TXT: 222 bytes at 161935 -> 3 bytes at "
                              "162268"),
              std::string::npos)
        << result.out;
    ASSERT_EQ(FILESETTIME(archive.c_str(), 1100000000), 0);
    ASSERT_EQ(run_cli({"replace", archive, "@9", path("two.txt")}).status, 0);
    ASSERT_EQ(run_cli({"extract", archive, "@9", "-o", path("x")}).status, 0);
    EXPECT_EQ(read_all(dir_ / "x/TEXT/README.TXT"), Bytes(300, 't'));

    result = run_cli({"history", archive});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "@9 TEXT\\README.TXT: now 300 bytes at 162292\n"
              "  1. record at 162272: before it 3 bytes at 162268, archive time 2004-11-09 "
              "11:33:20 UTC\n"
              "  2. record at 162248: before it 222 bytes at 161935, archive time 2001-09-09 "
              "01:46:40 UTC\n");
    result = run_cli({"history", archive, "@1"});
    EXPECT_EQ(result.out, "@1 ART\\SKY.RAW: holds its first data (64000 bytes at 1292)\n");

    result = run_cli({"restore", archive, "@9"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "restored TEXT\\README.TXT 1 step back: 3 bytes at 162268\n");
    // One step back also returns the file time kept in the record that was undone.
    EXPECT_EQ(FILEGETTIME(archive.c_str()), 1100000000);
    ASSERT_EQ(run_cli({"replace", archive, "@9", path("two.txt")}).status, 0);
    result = run_cli({"restore", archive, "@9", "--all"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "restored TEXT\\README.TXT 2 steps back: 222 bytes at 161935\n");
    // The length is compared too, so restoring has also cut off the records and data that were
    // appended.
    EXPECT_EQ(read_all(archive), first) << "every byte as it was";
    EXPECT_EQ(FILEGETTIME(archive.c_str()), 1000000000);

    result = run_cli({"restore", archive, "@9"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("nothing to restore"), std::string::npos);
    EXPECT_EQ(run_cli({"history", archive}).out, "no entry of " + archive + " has been replaced\n");
}

TEST_F(EditCli, AnEmptyFileMakesAnEmptyEntry) {
    const std::string archive = demo();
    write_all(path("empty.txt"), {});
    ASSERT_EQ(run_cli({"replace", archive, "@10", path("empty.txt")}).status, 0);
    const auto result = run_cli({"extract", archive, "@10", "-o", path("x")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir_ / "x/TEXT/LEVELS/ANCIENT_RUINS_01.TXT"));
    EXPECT_EQ(fs::file_size(dir_ / "x/TEXT/LEVELS/ANCIENT_RUINS_01.TXT"), 0u);
    ASSERT_EQ(run_cli({"restore", archive, "@10"}).status, 0);
    EXPECT_EQ(read_all(archive), podtool::demo_archive());
}

TEST_F(EditCli, ErrorsAreOneLine) {
    const std::string archive = demo();
    const std::string big = path("big.bin");
    write_all(big, {});
    // One byte above the limit; resize_file sets the length without the test having to write 16
    // MiB.
    fs::resize_file(big, POD_MAX_TRANSFER + 1);
    const std::string long_path = path(std::string(250, 'l'));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 1 is a command that failed, 2 a command line that is wrong. Some rows hold two faults
    // to fix which one is reported: NOPE.TXT and the long path come with the oversized file, yet
    // the message is about the entry or the path, not the size.
    const Case cases[] = {
        {{"replace", archive, "@9", path("missing.txt")}, 1, "not a file that can be read"},
        {{"replace", archive, "@9", big}, 1, "larger than 16 MiB"},
        {{"replace", archive, "NOPE.TXT", big}, 1, "no entry named NOPE.TXT"},
        {{"replace", long_path, "@9", big}, 1, "path longer than 255 characters"},
        {{"extract", archive}, 2, "give either ENTRY names or --all"},
        {{"extract", archive, "@9", "--all"}, 2, "give either ENTRY names or --all"},
        {{"extract", archive, "@11"}, 1, "no entry with index 11"},
        {{"restore", archive, "@3"}, 1, "nothing to restore"},
        {{"history", path("missing.pod")}, 1, "missing.pod: no such file or directory"},
        {{"restore", archive}, 2, "restore: give an ENTRY, or --all for every entry"},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(read_all(archive), podtool::demo_archive()) << "no failed command changed it";
}

}  // namespace
