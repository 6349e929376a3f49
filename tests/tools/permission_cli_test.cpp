// The tool on archives, sources and folders the user may not read or write, met as a user (the
// tests run as root, whom permission bits do not stop): each command family ends with status 1
// and one line naming the file in the system's words, changes nothing and leaves no temporary
// file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "as_user.h"
#include "demo_archive.h"
#include "podkit/podkit.h"
#include "scoped_env.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::CliResult;
using podtest::kFolderReadOnly;
using podtest::kReadOnly;
using podtest::read_all;
using podtest::write_all;

// A command line and the one line it must print on stderr, without "podkit: ".
struct Refusal {
    // The command's name comes first; expect_refusals uses it to label a failure.
    std::vector<std::string> args;
    std::string message;
};

// Keeps the demo archive's original bytes for comparison and runs command lines as an ordinary
// user. A test sets the permissions first, then calls run_as_user or expect_refusals, and at the
// end checks that files are unchanged and no temporary file remains.
class PermissionCli : public podtest::DemoCliTest {
protected:
    // The base class comes first because demo_ is read here. The source file and the picture are
    // made before a test locks anything, so that later refusals come from the permissions under
    // test and not from a missing input.
    void SetUp() override {
        DemoCliTest::SetUp();
        PODTEST_NEEDS_USER();
        demo_bytes_ = read_all(demo_);
        write_all(path("src.bin"), Bytes(100, 7));
        ASSERT_EQ(podtest::run_cli({"pic", demo_, "ART/SKY.RAW", "-o", path("sky.png")}).status, 0);
    }

    void TearDown() override {
        // Tests leave files and folders locked, so the folder is given back before the base class
        // tears down.
        podtest::give_back(dir_);
        DemoCliTest::TearDown();
    }

    // A copy of the demo archive with the permissions.
    std::string demo_copy(const std::string& name, fs::perms perms) {
        const std::string copy = path(name);
        write_all(copy, demo_bytes_);
        // Set after the bytes are written, so the permissions cannot hinder the writing.
        fs::permissions(copy, perms);
        return copy;
    }

    // Runs each command line as the user, one after the other.
    std::vector<CliResult> run_as_user(const std::vector<std::vector<std::string>>& commands) {
        // A control character that ends each result in the joined text; the messages span lines,
        // so a line end could not serve.
        constexpr char kEnd = '\x1e';
        // as_user hands back a single string, so all results are packed into it as status, line
        // end, error text and kEnd. Standard output is not carried over, and out stays empty in
        // the results.
        const std::string said = podtest::as_user(dir_, [&] {
            std::string text;
            for (const auto& args : commands) {
                const CliResult result = podtest::run_cli(args);
                text += std::to_string(result.status) + '\n' + result.err + kEnd;
            }
            return text;
        });
        std::vector<CliResult> results;
        // Takes the text apart again: "1\npodkit: x\n" followed by kEnd gives status 1 and the
        // error "podkit: x\n". The first line end closes the status; later ones belong to the
        // message.
        for (size_t at = 0, end; (end = said.find(kEnd, at)) != std::string::npos; at = end + 1) {
            const size_t line = said.find('\n', at);
            CliResult result;
            result.status = std::stoi(said.substr(at, line - at));
            result.err = said.substr(line + 1, end - line - 1);
            results.push_back(result);
        }
        EXPECT_EQ(results.size(), commands.size());
        // The check above does not stop the test, so the list is brought to the expected length
        // and callers may index it by command.
        results.resize(commands.size());
        return results;
    }

    // Runs each refused command line as the user: status 1 and its one line.
    void expect_refusals(const std::vector<Refusal>& refusals) {
        std::vector<std::vector<std::string>> commands;
        for (const Refusal& refusal : refusals)
            commands.push_back(refusal.args);
        // All commands run before the first check, so a command line must not rely on an earlier
        // one having been checked.
        const std::vector<CliResult> results = run_as_user(commands);
        for (size_t i = 0; i < refusals.size(); ++i) {
            SCOPED_TRACE(refusals[i].args[0]);
            EXPECT_EQ(results[i].status, 1);
            // The whole error text is compared, which also rules out a second line.
            EXPECT_EQ(results[i].err, "podkit: " + refusals[i].message + '\n');
        }
    }

    // No temporary file is left anywhere below the test's folder.
    void expect_no_temporary_files() {
        // The walk below has to enter folders that the test may have locked.
        podtest::give_back(dir_);
        for (const auto& item : fs::recursive_directory_iterator(dir_)) {
            // Looks at the last part of the path alone, so the names of the folders above do not
            // matter.
            EXPECT_EQ(item.path().filename().string().find(".podkit-"), std::string::npos)
                << item.path();
        }
    }

    Bytes demo_bytes_;
};

// A locked archive is refused by reading and writing commands alike. The other inputs are
// readable, so the archive is what stops them.
TEST_F(PermissionCli, ArchiveTheUserMayNotRead) {
    const std::string locked = demo_copy("locked.pod", fs::perms::none);
    // The usual wording; verify has its own, which is why its case spells out the message.
    const std::string denied = locked + ": permission denied";
    const std::string src = path("src.bin"), out = path("out");
    expect_refusals({
        {{"info", locked}, denied},
        {{"ls", locked}, denied},
        {{"ls", "-l", locked}, denied},
        {{"text", locked, "TEXT/README.TXT"}, denied},
        {{"cat", locked, "TEXT/README.TXT"}, denied},
        {{"extract", locked, "--all", "-o", out}, denied},
        {{"pic", locked, "ART/SKY.RAW", "-o", path("sky2.png")}, denied},
        {{"sheet", locked, "-o", path("sheet.png")}, denied},
        {{"history", locked}, denied},
        {{"verify", locked}, locked + ": cannot be opened (permission denied)"},
        {{"play", locked, "SOUND/CHIME.WAV"}, denied},
        {{"open", locked, "TEXT/README.TXT"}, denied},
        {{"replace", locked, "TEXT/README.TXT", src}, denied},
        {{"restore", locked, "--all"}, denied},
        {{"import", locked, "ART/SKY.RAW", path("sky.png")}, denied},
        {{"rebuild", locked, "-o", path("new.pod")}, denied},
        {{"rename", locked, "@0", "NEW.PAL", "-o", path("new.pod")}, denied},
        // Write-only is no better.
        {{"info", demo_copy("writeonly.pod", fs::perms::owner_write)},
         path("writeonly.pod") + ": permission denied"},
    });
    // The archive has to be readable again before its bytes can be compared.
    podtest::give_back(dir_);
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_EQ(read_all(locked), demo_bytes_);
    // The archive is refused before the output folder is made.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(path("new.pod")));
    expect_no_temporary_files();
}

TEST_F(PermissionCli, ArchiveTheUserMayOnlyRead) {
    const std::string archive = demo_copy("readonly.pod", kReadOnly);
    // Taken before the commands run, to show later that the refused changes did not touch the
    // file.
    const int32_t time = FILEGETTIME(archive.c_str());
    const std::string denied = archive + ": permission denied";
    // Reading needs no write permission on the archive; the results go to new files in the test's
    // folder.
    const std::vector<CliResult> reads = run_as_user({
        {"info", archive},
        {"extract", archive, "--all", "-o", path("out")},
        {"rebuild", archive, "-o", path("copy.pod")},
    });
    for (const CliResult& read : reads)
        EXPECT_EQ(read.status, 0) << read.err;
    // Entry 9 is TEXT\README.TXT; its folder TEXT is made below the output folder.
    EXPECT_EQ(read_all(path("out/TEXT/README.TXT")), podtool::demo_entries()[9].data);

    // The rebuild is refused although the user can make files in this folder, as the rebuild to
    // copy.pod above shows. Replacing a file by renaming needs write permission on the folder
    // alone, so the archive's own permission must be checked as well, and --force does not lift
    // it.
    expect_refusals({
        {{"replace", archive, "TEXT/README.TXT", path("src.bin")}, denied},
        {{"restore", archive, "TEXT/README.TXT"}, denied},
        {{"restore", archive, "--all"}, denied},
        {{"import", archive, "ART/SKY.RAW", path("sky.png")}, denied},
        {{"rebuild", archive, "--in-place", "--force"}, denied},
    });
    EXPECT_EQ(read_all(archive), demo_bytes_);
    EXPECT_EQ(FILEGETTIME(archive.c_str()), time);
    expect_no_temporary_files();
}

TEST_F(PermissionCli, SourcesTheUserMayNotRead) {
    const std::string locked = path("locked.bin");
    write_all(locked, Bytes(100, 7));
    fs::permissions(locked, fs::perms::none);
    // A valid picture, so that import is refused for the permissions and not for the content.
    const std::string locked_png = path("locked.png");
    fs::copy_file(path("sky.png"), locked_png);
    fs::permissions(locked_png, fs::perms::none);
    // A folder to pack that holds a folder, or a file, that the user may not read.
    for (const char* tree : {"tree", "tree2"}) {
        // In tree the subfolder gets locked, in tree2 the file inside it, which stops pack at
        // different points: listing the folder and opening the file.
        fs::create_directories(path(tree) + "/sub");
        write_all(path(tree) + "/a.txt", Bytes(3, 'a'));
        write_all(path(tree) + "/sub/b.txt", Bytes(3, 'b'));
    }
    // Locked after both files are written, since the folder cannot be entered by the user from
    // here on.
    fs::permissions(path("tree/sub"), fs::perms::none);
    fs::permissions(path("tree2/sub/b.txt"), fs::perms::none);
    // The wording for a file that is found but may not be opened. A path through a locked folder
    // cannot even be looked up and gives the plain "permission denied", as the tree/sub cases
    // show.
    const std::string cannot_open = ": cannot be opened (permission denied)";
    expect_refusals({
        {{"replace", demo_, "TEXT/README.TXT", locked}, locked + cannot_open},
        {{"replace", demo_, "TEXT/README.TXT", path("tree/sub/b.txt")},
         path("tree/sub/b.txt") + ": permission denied"},
        {{"pic", demo_, "ART/SKY.RAW", "-o", path("new.png"), "--palette-file", locked},
         locked + cannot_open},
        {{"import", demo_, "ART/SKY.RAW", locked_png}, locked_png + cannot_open},
        {{"pack", path("new.pod"), "A.BIN=" + locked}, locked + cannot_open},
        {{"add", demo_, "A.BIN=" + locked, "-o", path("new.pod")}, locked + cannot_open},
        {{"pack", path("new.pod"), "--from", path("tree")},
         path("tree/sub") + ": permission denied"},
        {{"pack", path("new.pod"), "--from", path("tree2")}, path("tree2/sub/b.txt") + cannot_open},
    });
    // The refused replace and import name this archive as their target.
    EXPECT_EQ(read_all(demo_), demo_bytes_);
    EXPECT_FALSE(fs::exists(path("new.pod")));
    EXPECT_FALSE(fs::exists(path("new.png")));
    expect_no_temporary_files();
}

TEST_F(PermissionCli, FoldersTheUserMayNotWrite) {
    const std::string shut = path("shut");
    fs::create_directory(shut);
    // Files of the user's own in it, which the tool writes beside and renames into place.
    const std::string old_png = shut + "/old.png", archive = shut + "/in.pod";
    write_all(old_png, Bytes(10, 1));
    write_all(archive, demo_bytes_);
    // Comes after the two files are written, as no new file can be made in the folder from here
    // on.
    fs::permissions(shut, kFolderReadOnly);
    // The message names the output the user asked for, not a temporary file.
    const auto denied = [&](const std::string& name) {
        return shut + "/" + name + ": permission denied";
    };
    const auto in = [&](const std::string& name) { return shut + "/" + name; };
    // New outputs get the plain refusal. Where a file already exists, the message says that it is
    // the folder that prevents the replacement, since the file itself is writable.
    expect_refusals({
        {{"pic", demo_, "ART/SKY.RAW", "-o", in("sky.png")}, denied("sky.png")},
        {{"pic", demo_, "ART/SKY.RAW", "-o", in("sky.bmp")}, denied("sky.bmp")},
        {{"sheet", demo_, "-o", in("sheet.png")}, denied("sheet.png")},
        {{"pack", in("new.pod"), "A.BIN=" + path("src.bin")}, denied("new.pod")},
        {{"demo", in("demo.pod")}, denied("demo.pod")},
        {{"rebuild", demo_, "-o", in("new.pod")}, denied("new.pod")},
        {{"add", demo_, "A.BIN=" + path("src.bin"), "-o", in("new.pod")}, denied("new.pod")},
        {{"remove", demo_, "@0", "-o", in("new.pod")}, denied("new.pod")},
        {{"rename", demo_, "@0", "NEW.PAL", "-o", in("new.pod")}, denied("new.pod")},
        // A folder to extract into that cannot be made.
        {{"extract", demo_, "TEXT/README.TXT", "-o", in("sub")}, denied("sub")},
        // Writable files: what refuses is their folder.
        {{"pic", demo_, "ART/SKY.RAW", "-o", old_png, "--force"},
         old_png + ": cannot be replaced: no file can be made beside it (permission denied)"},
        {{"rebuild", archive, "--in-place", "--force"},
         archive + ": cannot be replaced: no file can be made beside it (permission denied)"},
    });

    // Every entry is tried, and the count of those not written closes the report.
    const std::vector<CliResult> extracts =
        run_as_user({{"extract", demo_, "TEXT/README.TXT", "-o", shut},
                     {"extract", demo_, "--all", "-o", shut}});
    EXPECT_EQ(extracts[0].status, 1);
    // What fails is making the folder TEXT, so the message names it and not the entry's file.
    EXPECT_EQ(extracts[0].err,
              "podkit: " + denied("TEXT") + "\npodkit: 1 of 1 entry not extracted\n");
    EXPECT_EQ(extracts[1].status, 1);
    const std::vector<std::string> lines = podtest::lines_of(extracts[1].err);
    // One line for each of the 11 entries and the closing count.
    ASSERT_EQ(lines.size(), 12u) << extracts[1].err;
    // The first entry is ART\PALETTE.PAL, so the folder ART is the first that cannot be made.
    EXPECT_EQ(lines.front(), "podkit: " + denied("ART"));
    EXPECT_EQ(lines.back(), "podkit: 11 of 11 entries not extracted");

    // `open` exports into a folder of its own below the runtime folder, which it cannot make.
    {
        const podtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", shut.c_str()};
        // A program that does nothing and succeeds, so that a failure comes from the tool itself.
        const podtest::ScopedEnv opener{"PODKIT_OPENER", "/bin/true"};
        // Copied out of the list, which is a temporary and ends with this statement.
        const CliResult open = run_as_user({{"open", demo_, "TEXT/README.TXT"}})[0];
        EXPECT_EQ(open.status, 1);
        // The end of the folder's name is not fixed here, so the message is checked by its start
        // and its end.
        EXPECT_EQ(open.err.rfind("podkit: " + shut + "/podkit-open-", 0), 0u) << open.err;
        EXPECT_TRUE(open.err.ends_with(": permission denied\n")) << open.err;
        EXPECT_EQ(podtest::lines_of(open.err).size(), 1u) << open.err;
    }

    // A change of the archive itself needs no new file: it is made in place.
    for (const CliResult& change :
         run_as_user({{"replace", archive, "TEXT/README.TXT", path("src.bin")},
                      {"restore", archive, "TEXT/README.TXT"}})) {
        EXPECT_EQ(change.status, 0) << change.err;
    }

    fs::permissions(shut, fs::perms::owner_all);
    // The user's own two files and nothing else: no refused output, partial result or temporary
    // file.
    EXPECT_EQ(podtest::names_in(shut), (std::vector<std::string>{"in.pod", "old.png"}));
    EXPECT_EQ(read_all(old_png), Bytes(10, 1));
    // The replace above did change the archive; the restore after it brought the original bytes
    // back, so the order of those two commands matters.
    EXPECT_EQ(read_all(archive), demo_bytes_);
    EXPECT_EQ(read_all(demo_), demo_bytes_);
    expect_no_temporary_files();
}

}  // namespace
