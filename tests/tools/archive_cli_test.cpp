// The commands that make whole archives (pack) and check them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "demo_archive.h"
#include "frame/bytes.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::names_in;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

// Fixture for tests that drive the command line through run_cli and judge it by exit status, the
// text on both streams and the bytes left on disk. They work in the private folder of PodTest,
// often on a copy of the demo archive, and compare outcomes with archives built directly by
// podtool. The expected statuses are 0 for success, 1 for a refusal or an unsound archive, 2 for a
// malformed or incomplete command line.
class ArchiveCli : public podtest::PodTest {
protected:
    // A file of `size` zero bytes that takes no room on disk.
    std::string sparse(const std::string& name, int64_t size) {
        const std::string file = path(name);
        // resize_file needs an existing file; growing the empty one leaves a hole that reads as
        // zeros.
        write_all(file, {});
        fs::resize_file(file, static_cast<uintmax_t>(size));
        return file;
    }

    // The stored names of an archive's entries, read through the library.
    std::vector<std::string> entry_names(const std::string& archive) {
        std::vector<std::string> names;
        // The library supplies only the count; the names are cut from the raw directory bytes.
        // With a count of zero or less the list stays empty.
        const Bytes bytes = read_all(archive);
        const int16_t count = PODINITDIR(archive.c_str());
        for (int16_t i = 0; i < count; ++i) {
            const char* name = reinterpret_cast<const char*>(bytes.data() + POD_HEADER_SIZE +
                                                             POD_DIRENTRY_SIZE * i);
            // A 32-character name fills its field with no NUL, so the length has to be bounded.
            names.emplace_back(name, strnlen(name, POD_NAME_SIZE));
        }
        PODFREEDIR();
        return names;
    }
};

// Replacements of several entries, interleaved, one of them undone in between so that its
// record and data stay behind as unreferenced bytes.
TEST_F(ArchiveCli, RestoreAllUndoesEveryReplacementNewestFirst) {
    const std::string archive = path("demo.pod");
    write_all(archive, podtool::demo_archive());
    write_all(path("one"), podtest::pattern(101, 1));
    write_all(path("two"), podtest::pattern(7, 2));
    write_all(path("three"), podtest::pattern(2000, 3));
    // Gives @9 and @1 two replacements each and @10 one. The records of one entry are separated in
    // the file by those of others, so undoing them has to follow each entry's chain.
    for (const auto& [entry, file] : std::vector<std::pair<std::string, std::string>>{
             {"@9", "one"}, {"@1", "two"}, {"@9", "three"}, {"@10", "one"}, {"@1", "three"}}) {
        ASSERT_EQ(run_cli({"replace", archive, entry, path(file)}).status, 0) << entry;
    }
    ASSERT_EQ(run_cli({"restore", archive, "@10"}).status, 0);
    ASSERT_EQ(run_cli({"replace", archive, "@3", path("two")}).status, 0);

    auto result = run_cli({"restore", archive, "--all"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Five were made and the one of @10 was undone, which leaves four; the one on @3 makes five
    // again: two on @9, two on @1, one on @3.
    EXPECT_NE(result.out.find("5 replacements of 3 entries undone"), std::string::npos)
        << result.out;
    EXPECT_EQ(read_all(archive), podtool::demo_archive()) << "every byte as before";

    // With nothing left to undo, --all still succeeds, whereas restoring a single entry that was
    // never replaced exits with 1.
    result = run_cli({"restore", archive, "--all"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("has been replaced"), std::string::npos) << result.out;

    // Bytes appended behind the data would go with the cut of a restore: only with --force.
    ASSERT_EQ(run_cli({"replace", archive, "@9", path("one")}).status, 0);
    Bytes trailed = read_all(archive);
    trailed.insert(trailed.end(), {'E', 'N', 'D'});
    write_all(archive, trailed);
    result = run_cli({"restore", archive, "--all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("3 bytes behind the end of its data"), std::string::npos)
        << result.err;
    EXPECT_EQ(read_all(archive), trailed);
    ASSERT_EQ(run_cli({"restore", archive, "--all", "--force"}).status, 0);
    EXPECT_EQ(read_all(archive), podtool::demo_archive());
    EXPECT_EQ(run_cli({"restore", archive}).status, 2) << "an ENTRY or --all";
}

TEST_F(ArchiveCli, RestoreAllRefusesADamagedChainAndChangesNothing) {
    const std::string archive = path("demo.pod");
    write_all(archive, podtool::demo_archive());
    write_all(path("one"), podtest::pattern(10, 1));
    ASSERT_EQ(run_cli({"replace", archive, "@2", path("one")}).status, 0);
    ASSERT_EQ(run_cli({"replace", archive, "@4", path("one")}).status, 0);
    // @4's record now names entry 7.
    Bytes bytes = read_all(archive);
    // A directory entry holds its name in 32 bytes, the size at 32 and the data offset at 36.
    // After a replacement the offset points at the new data, and the backup record ends right
    // there; its bytes 16 and 17 hold the entry index.
    const int32_t offset =
        frame::get_le32(bytes.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 4 + 36);
    frame::put_le16(bytes.data() + offset - POD_BACKUP_RECORD_SIZE + 16, 7);
    write_all(archive, bytes);

    // The chain of @2 is intact, yet --all must not restore it either, so the chains have to be
    // checked before anything is written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"restore", archive, "--all"},
          std::vector<std::string>{"restore", archive, "@4", "--all"}}) {
        const auto result = run_cli(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("belongs to entry @7, which restore refuses; nothing restored"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(read_all(archive), bytes);
    }
    const auto history = run_cli({"history", archive});
    EXPECT_NE(history.out.find("@4 ART\\TEX\\BRICK.RAW: a record of entry @7 stands in front of "
                               "its data: restore refuses it\n"),
              std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find("@2 ART\\TITLE.RAW: now 10 bytes"), std::string::npos);
}

// First data below offset 20 have no room for a record in front: restore must not take the
// failed read there for a failure.
TEST_F(ArchiveCli, RestoreAllOfDataAtTheVeryStart) {
    std::string error;
    // The normal layout puts A's 30 bytes at 84 + 2 * 40 = 164 and B's 5 at 194. Moving A's offset
    // to 8 makes its data bytes 8 to 37, inside the header; a record in front would have to begin
    // at 8 - 20 = -12.
    Bytes bytes = podtool::build_archive("low", {{"A", Bytes(30, 1)}, {"B", Bytes(5, 2)}}, error);
    frame::put_le32(bytes.data() + POD_HEADER_SIZE + 36, 8);  // A's first data at 8
    const std::string archive = path("low.pod");
    write_all(archive, bytes);
    write_all(path("one"), podtest::pattern(10, 1));

    auto result = run_cli({"restore", archive, "A"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("nothing to restore"), std::string::npos) << result.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"restore", archive, "A", "--all"},
          std::vector<std::string>{"restore", archive, "--all"}}) {
        // Two replacements make a chain whose last step leads back to offset 8. Each round ends
        // with the original bytes, so the next form of the command starts from the same archive.
        ASSERT_EQ(run_cli({"replace", archive, "A", path("one")}).status, 0);
        ASSERT_EQ(run_cli({"replace", archive, "A", path("one")}).status, 0);
        result = run_cli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_all(archive), bytes);
    }
}

TEST_F(ArchiveCli, VerifyPrintsOneLinePerFindingAndExitsOneWhenUnsound) {
    const std::string archive = path("demo.pod");
    write_all(archive, podtool::demo_archive());
    auto result = run_cli({"verify", archive});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, archive + ": sound: 11 entries, 0 replacements that restore can undo\n");

    write_all(path("one"), podtest::pattern(10, 1));
    ASSERT_EQ(run_cli({"replace", archive, "@9", path("one")}).status, 0);
    Bytes bytes = read_all(archive);
    // @2 now overlaps @1, @9's record names @4, and three bytes trail the data.
    frame::put_le32(bytes.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 2 + 36, 1300);
    // Start of @9's current data; its record lies just in front, and the expected message names
    // that position.
    const int32_t nine =
        frame::get_le32(bytes.data() + POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 9 + 36);
    frame::put_le16(bytes.data() + nine - POD_BACKUP_RECORD_SIZE + 16, 4);
    bytes.insert(bytes.end(), {1, 2, 3});
    write_all(archive, bytes);

    result = run_cli({"verify", archive});
    EXPECT_EQ(result.status, 1);
    // Findings go to standard output, here in the order overlap, chain, trailer, while their count
    // goes to standard error. The trailer starts at the file size less the 3 appended bytes.
    EXPECT_EQ(result.out,
              archive +
                  ": @2 ART\\TITLE.RAW: 65536 bytes at 1300 overlap the data of @1 ART\\SKY.RAW\n" +
                  archive + ": @9 TEXT\\README.TXT: backup chain: the backup record at byte " +
                  std::to_string(nine - POD_BACKUP_RECORD_SIZE) +
                  " belongs to entry @4, which restore refuses\n" + archive +
                  ": 3 bytes behind the end of data (at " + std::to_string(bytes.size() - 3) +
                  "): the next replacement cuts them\n");
    EXPECT_EQ(result.err, "podkit: " + archive + ": not sound (3 findings)\n");

    result = run_cli({"verify", "--json", archive});
    EXPECT_EQ(result.status, 1);
    // Backslashes are escaped once for C++ and once for JSON, so the output itself holds two in
    // ART\\TITLE.RAW. The fields stop before the message text, which leaves its wording free. The
    // trailer belongs to no entry and so has no index.
    for (const std::string& field :
         {std::string("\"sound\": false"), std::string("\"entry_count\": 11"),
          std::string("{\"kind\": \"overlap\", \"index\": 2, \"path\": \"ART\\\\TITLE.RAW\", "
                      "\"offset\": 1300, \"size\": 65536, \"other\": 1, \"message\": "),
          std::string("{\"kind\": \"chain\", \"index\": 9, \"path\": \"TEXT\\\\README.TXT\""),
          std::string("{\"kind\": \"trailer\", \"offset\": " + std::to_string(bytes.size() - 3) +
                      ", \"size\": 3, ")}) {
        EXPECT_NE(result.out.find(field), std::string::npos) << field << "\n" << result.out;
    }

    // 30 bytes cannot hold the 84-byte header. Such a file is a finding on standard output,
    // whereas a folder is an error on standard error.
    write_all(path("short.pod"), Bytes(30, 0));
    result = run_cli({"verify", path("short.pod")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("not a POD archive"), std::string::npos) << result.out;
    result = run_cli({"verify", dir_.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a folder, not a regular file"), std::string::npos) << result.err;
}

TEST_F(ArchiveCli, VerifyNamesBothEntriesOfANameThatDiffersOnlyInLetterCase) {
    // Made by another program: the tool itself makes no such pair.
    std::string error;
    const std::string archive = path("twins.pod");
    // build_archive accepts names that differ only in letter case, so it can make the pair that
    // pack, add and rename refuse.
    write_all(archive,
              podtool::build_archive(
                  "", {{"ART\\SKY.RAW", {1}}, {"TEXT\\A.TXT", {2}}, {"art\\Sky.raw", {3}}}, error));
    ASSERT_EQ(error, "");
    // The finding is filed under the later entry, @2; the other field points to the earlier one,
    // @0, which is the one a lookup finds.
    auto result = run_cli({"verify", archive});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, archive +
                              ": @2 art\\Sky.raw: the name of @0 ART\\SKY.RAW, letter case aside: "
                              "a lookup by name finds only @0\n");
    EXPECT_EQ(result.err, "podkit: " + archive + ": not sound (1 finding)\n");
    result = run_cli({"verify", "--json", archive});
    EXPECT_EQ(result.status, 1);
    // Three one-byte entries start at 84 + 3 * 40 = 204, 205 and 206, hence offset 206 for @2.
    const std::string field =
        "{\"kind\": \"name-twin\", \"index\": 2, \"path\": "
        "\"art\\\\Sky.raw\", \"offset\": 206, \"size\": 1, \"other\": 0, ";
    EXPECT_NE(result.out.find(field), std::string::npos) << result.out;
}

// A copy of `entries` in order, each with its current data, behind the demo's header.
Bytes compact(const std::vector<podtool::PackEntry>& entries) {
    std::string error;
    return podtool::build_archive(podtool::kDemoComment, entries, error);
}

TEST_F(ArchiveCli, RebuildDropsTheHistoryAndKeepsHeaderNamesAndCurrentData) {
    const std::string archive = path("demo.pod");
    write_all(archive, podtool::demo_archive());
    auto result = run_cli({"rebuild", archive, "-o", path("same.pod")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(path("same.pod")), podtool::demo_archive()) << "a compact archive stays";

    // The header's bytes behind the comment are kept too.
    Bytes bytes = read_all(archive);
    // The last header byte lies past the comment text, so a rebuild that made a new header from
    // the comment alone would lose the 0x5A. compact() does just that, which is why the expected
    // bytes are patched below.
    bytes[POD_HEADER_SIZE - 1] = 0x5A;
    write_all(archive, bytes);
    const Bytes sky = podtest::pattern(64000, 9);
    write_all(path("sky"), sky);
    write_all(path("short"), Bytes(3, 4));
    // @1 goes through the short data before sky, so the archive holds intermediate bytes that must
    // not reach the copy.
    ASSERT_EQ(run_cli({"replace", archive, "@1", path("short")}).status, 0);
    ASSERT_EQ(run_cli({"replace", archive, "@1", path("sky")}).status, 0);
    ASSERT_EQ(run_cli({"replace", archive, "@9", path("short")}).status, 0);

    result = run_cli({"rebuild", archive, "-o", path("new.pod")});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<podtool::PackEntry> entries = podtool::demo_entries();
    entries[1].data = sky;
    entries[9].data = Bytes(3, 4);
    Bytes expected = compact(entries);
    expected[POD_HEADER_SIZE - 1] = 0x5A;
    EXPECT_EQ(read_all(path("new.pod")), expected);
    EXPECT_EQ(run_cli({"verify", path("new.pod")}).status, 0);

    // In place only with --force, and never by naming the archive as the output.
    EXPECT_EQ(run_cli({"rebuild", archive, "--in-place"}).status, 2);
    EXPECT_EQ(run_cli({"rebuild", archive}).status, 2);
    // The command line is well formed, so this is status 1 rather than 2, and --force does not
    // lift the refusal.
    result = run_cli({"rebuild", archive, "-o", archive, "--force"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is the archive itself"), std::string::npos) << result.err;
    ASSERT_EQ(run_cli({"rebuild", archive, "--in-place", "--force"}).status, 0);
    EXPECT_EQ(read_all(archive), expected);
    EXPECT_NE(run_cli({"restore", archive, "@1"}).err.find("nothing to restore"),
              std::string::npos);
}

TEST_F(ArchiveCli, AddRemoveAndRenameWriteCompactCopies) {
    const std::string archive = path("demo.pod");
    write_all(archive, podtool::demo_archive());
    const Bytes one = podtest::pattern(77, 5);
    write_all(path("one"), one);
    // The running model: add, remove and rename each work on the output of the step before, and
    // the model is changed in step with them.
    std::vector<podtool::PackEntry> entries = podtool::demo_entries();

    auto result = run_cli({"add", archive, "TEXT/NEW.TXT=" + path("one"), "-o", path("add.pod")});
    ASSERT_EQ(result.status, 0) << result.err;
    // The slash typed in TEXT/NEW.TXT is stored as a backslash, and the new entry goes last.
    entries.push_back({"TEXT\\NEW.TXT", one});
    EXPECT_EQ(read_all(path("add.pod")), compact(entries));

    result = run_cli({"remove", path("add.pod"), "ART/TEX/*", "@0", "-o", path("remove.pod")});
    ASSERT_EQ(result.status, 0) << result.err;
    entries.erase(entries.begin() + 4, entries.begin() + 8);
    entries.erase(entries.begin());
    EXPECT_EQ(read_all(path("remove.pod")), compact(entries));

    // NEW.TXT alone finds TEXT\NEW.TXT, and the entry keeps its place. The new name keeps its
    // letter case and gets a backslash.
    result = run_cli(
        {"rename", path("remove.pod"), "NEW.TXT", "text/old.txt", "-o", path("rename.pod")});
    ASSERT_EQ(result.status, 0) << result.err;
    entries.back().name = "text\\old.txt";
    EXPECT_EQ(read_all(path("rename.pod")), compact(entries));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Name clashes ignore letter case and are looked for both in the archive and among the names
    // of one command, as with NEW and new. Renaming @0 to Art\Title.raw collides with @2,
    // ART\TITLE.RAW. The last case relies on add.pod written above: without --force an existing
    // output is refused.
    const Case cases[] = {
        {{"add", archive, "art/sky.raw=" + path("one"), "-o", path("x.pod")},
         1,
         "an entry named ART\\SKY.RAW exists already"},
        {{"add", archive, "NEW=" + path("one"), "new=" + path("one"), "-o", path("x.pod")},
         1,
         "an entry named NEW exists already"},
        {{"add", archive, "NEW=" + dir_.string(), "-o", path("x.pod")}, 1, "a folder"},
        {{"add", archive, "NOEQUALS", "-o", path("x.pod")}, 2, "is not NAME=FILE"},
        {{"rename", archive, "@0", "Art\\Title.raw", "-o", path("x.pod")}, 1, "exists already"},
        {{"rename", archive, "@0", std::string(33, 'N'), "-o", path("x.pod")},
         1,
         "longer than 32 characters"},
        {{"remove", archive, "NOPE.TXT", "-o", path("x.pod")}, 1, "NOPE.TXT"},
        {{"remove", archive, "@0", "-o", path("add.pod")}, 1, "exists already"},
    };
    for (const Case& c : cases) {
        result = run_cli(c.args);
        EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // All cases but the last name x.pod as output, so a file left behind by one would disturb
        // those after it.
        EXPECT_FALSE(fs::exists(path("x.pod"))) << c.message;
    }
    EXPECT_EQ(read_all(archive), podtool::demo_archive()) << "the source is never changed";
}

TEST_F(ArchiveCli, PackRefusesWhatIsNotARegularFileOrBreaksALimit) {
    fs::create_directories(dir_ / "folder");
    // A plain open of a pipe for reading blocks until a writer comes, so pack has to recognise the
    // type first or the test would hang.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    write_all(path("small"), Bytes(5, 1));
    // big is one byte over the entry limit and full exactly on it, so the case with five full
    // entries can fail only on a start offset.
    const std::string big = sparse("big", 16 * 1024 * 1024 + 1);
    const std::string full = sparse("full", 16 * 1024 * 1024);
    std::vector<std::string> many = {"pack", path("out.pod")};
    for (int i = 0; i < 1025; ++i)
        many.push_back("E" + std::to_string(i) + "=" + path("small"));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the 64 MiB case six entries need 84 + 6 * 40 = 324 bytes of header and directory, so E,
    // behind four times 16 MiB, already starts 324 bytes past the limit. In the twin case another
    // entry stands between the two names, so comparing neighbours would not do.
    const Case cases[] = {
        {{"pack", path("out.pod"), "A=" + path("folder")}, "a folder, not a regular file"},
        {{"pack", path("out.pod"), "A=/dev/zero"}, "a device, not a regular file"},
        {{"pack", path("out.pod"), "A=" + path("fifo")}, "a pipe, not a regular file"},
        {{"pack", path("out.pod"), "A=" + path("small"), "B=" + big}, "16 MiB"},
        {{"pack", path("out.pod"), "A=" + full, "B=" + full, "C=" + full, "D=" + full, "E=" + full,
          "F=" + path("small")},
         "beyond 64 MiB"},
        {many, "more than an archive holds (1024)"},
        {{"pack", path("out.pod"), "ART\\Sky.raw=" + path("small"), "art/x=" + path("small"),
          "ART\\SKY.RAW=" + path("small")},
         "differ only in letter case"},
        {{"pack", path("out.pod"), std::string(33, 'N') + "=" + path("small")},
         "longer than 32 characters"},
    };
    // Taken after the inputs exist and before the first run, so an output or temporary file left
    // in the folder shows up as an extra name.
    const std::vector<std::string> before = names_in(dir_);
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, 1) << c.message << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(names_in(dir_), before) << c.message << ": nothing written, nothing left behind";
    }
}

TEST_F(ArchiveCli, PackStreamsTheLargestEntryAndTheFurthestStartIntact) {
    // The fifth entry starts exactly at 64 MiB, behind the largest entries: the library reads it.
    const int32_t head = POD_HEADER_SIZE + 5 * POD_DIRENTRY_SIZE;
    // 84 + 5 * 40 = 284 bytes of header and directory plus a first entry shortened by 284 make 16
    // MiB; three full entries bring E to 64 MiB exactly.
    const std::string first = sparse("first", 16 * 1024 * 1024 - head);
    const std::string full = sparse("full", 16 * 1024 * 1024);
    const Bytes tail = podtest::pattern(1000);
    write_all(path("tail"), tail);
    const std::string out = path("out.pod");
    const auto result = run_cli(
        {"pack", out, "A=" + first, "B=" + full, "C=" + full, "D=" + full, "E=" + path("tail")});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(PODINITDIR(out.c_str()), 5);
    int32_t offset = 0, size = 0;
    ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 4), 4);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(offset, POD_MAX_OFFSET);
    Bytes back(1000);
    // The entries before E are zeros and E is a pattern, so data written or read a few bytes off
    // would not match.
    EXPECT_EQ(FILEREADSTRING(back.data(), offset, size, out.c_str()), 1000);
    EXPECT_EQ(back, tail);
    PODFREEDIR();
}

TEST_F(ArchiveCli, PackFromAFolderNeverFollowsLinks) {
    const fs::path src = dir_ / "src";
    fs::create_directories(src / "ART");
    fs::create_directories(dir_ / "elsewhere");
    write_all(src / "ART" / "SKY.RAW", Bytes(4, 7));
    write_all(dir_ / "outside.txt", Bytes(3, 9));
    write_all(dir_ / "elsewhere" / "SECRET.TXT", Bytes(2, 9));
    // Link targets are relative to the folder holding the link: ../../outside.txt leads from
    // src/ART to the test folder. The targets exist, so a pack that followed links would find
    // files there and store extra names.
    fs::create_symlink("../../outside.txt", src / "ART" / "LINK.TXT");
    fs::create_directory_symlink("../elsewhere", src / "LINKED");
    ASSERT_EQ(mkfifo((src / "PIPE").c_str(), 0600), 0);

    const std::string out = path("out.pod");
    const auto result = run_cli({"pack", out, "--from", src.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(entry_names(out), std::vector<std::string>{"ART\\SKY.RAW"});
    // Skipped items are named on standard error but do not fail the command while a regular file
    // remains to be packed.
    for (const char* skipped :
         {"LINK.TXT: a symbolic link", "LINKED: a symbolic link", "PIPE: not a regular file"}) {
        EXPECT_NE(result.err.find(skipped), std::string::npos) << result.err;
    }

    // A folder of nothing but links packs nothing, and says so.
    const fs::path links = dir_ / "links";
    fs::create_directories(links);
    fs::create_directory_symlink("../elsewhere", links / "A");
    const auto empty = run_cli({"pack", path("empty.pod"), "--from", links.string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no regular files to pack (1 skipped)"), std::string::npos)
        << empty.err;
    EXPECT_FALSE(fs::exists(path("empty.pod")));
}

}  // namespace
