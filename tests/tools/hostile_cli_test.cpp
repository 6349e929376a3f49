// The tool against hostile archives and hostile outputs: links planted where it writes, outputs
// that are the archive, a disk that fills up, damaged and truncated archives, names holding
// terminal escapes, and command lines that make no sense.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "archive_writer.h"
#include "demo_archive.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "scoped_env.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

// Every file and link below folder (links not followed), by its path relative to it.
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> found;
    // The iterator lists a link to a folder but does not go down into it.
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // is_directory() follows links, so a link to a folder would pass for a folder and be left
        // out without the second test. Real folders are not listed, even empty ones.
        if (!item.is_directory() || item.is_symlink()) {
            found.push_back(fs::relative(item.path(), folder).string());
        }
    }
    // The order in which a folder is read is unspecified; sorting lets callers compare with a
    // fixed list.
    std::sort(found.begin(), found.end());
    return found;
}

// Overwrites four bytes, low byte first: 0x80000000 becomes 00 00 00 80. Nothing is checked, so at
// + 4 must not pass the end of bytes.
void put_le32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Runs podkit with files limited to `limit` bytes: a write beyond fails as on a full disk.
podtest::CliResult run_cli_with_file_limit(const std::vector<std::string>& args, rlim_t limit) {
    // The limit belongs to the whole process and is inherited by the program it starts, so it is
    // set here around the run and put back after it.
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    // Only the soft limit is lowered. The hard one stays, or an ordinary user could not raise the
    // limit again.
    limited.rlim_cur = limit;
    // Ignored, the signal stays ignored in the started program: its write fails with EFBIG.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    auto result = run_cli(args);
    // The limit is lifted before the signal gets its old handling back, so that at no time can a
    // write of the test itself end it with SIGXFSZ.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    return result;
}

// Each test starts with a fresh demo archive at archive_ in its own folder, which it may change or
// damage freely. pack() adds further archives beside it.
class HostileCli : public podtest::PodTest {
protected:
    void SetUp() override {
        // The base must run first: it makes the folder that path() builds on.
        PodTest::SetUp();
        archive_ = path("a.pod");
        write_all(archive_, podtool::demo_archive());
    }

    // Writes an archive of the entries under the given name in the test's folder and returns its
    // full path. Errors are only expected not to happen, so a failed build marks the test as
    // failed but does not stop it.
    std::string pack(const std::string& name, const std::vector<podtool::PackEntry>& entries,
                     const std::string& comment = "") {
        std::string error;
        const Bytes bytes = podtool::build_archive(comment, entries, error);
        EXPECT_EQ(error, "");
        write_all(path(name), bytes);
        return path(name);
    }

    std::string archive_;
};

TEST_F(HostileCli, NoOutputIsTheArchiveThroughAnyLink) {
    const Bytes before = read_all(archive_);
    // The links bear picture endings, so that the commands accept them as output names and get as
    // far as comparing the output with the archive.
    fs::create_symlink(archive_, path("s.png"));
    fs::create_hard_link(archive_, path("h.bmp"));
    fs::create_hard_link(archive_, path("h.png"));
    fs::create_symlink(archive_, path("d.pod"));
    const std::vector<std::string> cases[] = {
        {"sheet", archive_, "-o", path("s.png"), "--force"},
        {"pic", archive_, "@1", "-o", path("h.bmp"), "--force"},
        {"pic", archive_, "@1", "-o", path("h.png"), "--force"},
        {"pic", archive_, "@1", "-o", path("s.png"), "--force"},
    };
    // All cases use the same archive, so a case that changed it would also make the later ones
    // fail.
    for (const auto& args : cases) {
        const auto result = run_cli(args);
        EXPECT_EQ(result.status, 1) << args[0] << ' ' << args[3] << ": " << result.err;
        EXPECT_NE(result.err.find("is the archive itself"), std::string::npos) << result.err;
        EXPECT_EQ(read_all(archive_), before) << args[0] << ' ' << args[3];
    }
    // An entry whose name lands on a hard link to the archive.
    const std::string self = pack("self.pod", {{"SELF.POD", Bytes(7, 1)}});
    fs::create_directories(dir_ / "x");
    // Extracting SELF.POD into x lands on this name. A hard link has no target to read, so only
    // the identity of the file tells that it is the archive.
    fs::create_hard_link(self, dir_ / "x/SELF.POD");
    const Bytes self_before = read_all(self);
    const auto result = run_cli({"extract", self, "--all", "-o", path("x"), "--force"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is the archive itself"), std::string::npos) << result.err;
    EXPECT_EQ(read_all(self), self_before);
}

TEST_F(HostileCli, ExtractFollowsNoLinkBelowItsFolder) {
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "out/TEXT");
    // The target is relative to the link's own folder: ../outside from out is the folder outside
    // beside it. In the same way ../../victim from out/TEXT is the file victim in the test's
    // folder.
    fs::create_directory_symlink("../outside", dir_ / "out/ART");
    write_all(dir_ / "victim", Bytes(4, 'v'));
    fs::create_symlink("../../victim", dir_ / "out/TEXT/README.TXT");

    // The run without --force comes first and must leave both links in place, because the second
    // run meets the same folder.
    for (const bool force : {false, true}) {
        std::vector<std::string> args{"extract", archive_, "--all", "-o", path("out")};
        if (force) args.push_back("--force");
        const auto result = run_cli(args);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_TRUE(fs::is_empty(dir_ / "outside")) << "nothing written through out/ART";
        EXPECT_EQ(read_all(dir_ / "victim"), Bytes(4, 'v'));
        EXPECT_TRUE(fs::is_symlink(dir_ / "out/TEXT/README.TXT"));
        if (!force) {
            // Without --force the names already taken are reason enough to refuse; that they are
            // links is reported only in the run with it.
            EXPECT_NE(result.err.find("exists already"), std::string::npos) << result.err;
            continue;
        }
        EXPECT_NE(result.err.find("out/ART: is a symbolic link"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("README.TXT: is a symbolic link"), std::string::npos)
            << result.err;
        // Past the refused ones, every other entry is written.
        for (const auto& entry : podtool::demo_entries()) {
            // No link was planted at SOUND, so this entry shows that the extract went on after its
            // refusals.
            if (entry.name == "SOUND\\CHIME.WAV") {
                EXPECT_EQ(read_all(dir_ / "out/SOUND/CHIME.WAV"), entry.data);
            }
        }
    }
}

TEST_F(HostileCli, OutputsAreWholeOrAbsent) {
    // 4,096 bytes fit, no picture does: as on a disk that fills up.
    constexpr rlim_t kLimit = 4096;
    // Each output goes below out, so that one listing of that folder shows whatever a failed
    // command left there.
    const std::vector<std::string> cases[] = {
        {"extract", archive_, "@1", "-o", path("out")},
        {"pic", archive_, "@1", "-o", path("out/sky.bmp")},
        {"pic", archive_, "@1", "-o", path("out/sky.png"), "--scale", "4"},
        {"sheet", archive_, "-o", path("out/sheet.png"), "--scale", "4"},
        {"demo", path("out/demo.pod")},
    };
    fs::create_directories(dir_ / "out");
    for (const auto& args : cases) {
        // The limit holds for each file by itself and not for their sum, so each case has to
        // produce at least one file of more than 4,096 bytes.
        const auto full = run_cli_with_file_limit(args, kLimit);
        EXPECT_EQ(full.status, 1) << args[0] << ": " << full.err;
        EXPECT_NE(full.err.find("file too large"), std::string::npos) << full.err;
        // One line, and extract's count of the entries it could not write.
        EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), args[0] == "extract" ? 2 : 1)
            << full.err;
        // files_below() does not list empty folders, so a folder that extract made before its
        // write failed is allowed to stay.
        EXPECT_EQ(files_below(dir_ / "out"), std::vector<std::string>{})
            << args[0] << " left something behind";
        // The retry finds no half-written file in its way.
        const auto retry = run_cli(args);
        // Run without the limit and without --force, so the same command has to find its output
        // name free.
        EXPECT_EQ(retry.status, 0) << args[0] << ": " << retry.err;
        // The retry has written its output; it is cleared away so that the next case starts from
        // an empty folder.
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
    }
}

TEST_F(HostileCli, ForceReplacesTheFileInOneStep) {
    const std::string out = path("sky.bmp");
    write_all(out, Bytes(3, 'o'));
    // An unusual mode, so that the check below can tell a mode taken over from the old file from
    // the usual one of a new file.
    chmod(out.c_str(), 0640);
    // The second name holds on to the old file. Had the tool written into that file, the new bytes
    // would show here too; a file renamed over sky.bmp leaves this one alone.
    fs::create_hard_link(out, path("other-name"));
    ASSERT_EQ(run_cli({"pic", archive_, "@1", "-o", out, "--force"}).status, 0);
    EXPECT_EQ(read_all(path("other-name")), Bytes(3, 'o')) << "a new file, not the old rewritten";
    // An 8-bit BMP has 14 + 40 bytes of headers and a palette of 256 * 4 bytes, 1078 together, and
    // then one byte for each of the 64000 pixels.
    EXPECT_EQ(fs::file_size(out), 1078u + 64000u);
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link at the output name is replaced by the file; what it pointed at stays.
    write_all(path("target.png"), Bytes(2, 't'));
    fs::create_symlink("target.png", path("link.png"));
    // The expected result differs from that of extract, which refuses a link below its folder even
    // with --force.
    ASSERT_EQ(run_cli({"pic", archive_, "@1", "-o", path("link.png"), "--force"}).status, 0);
    EXPECT_FALSE(fs::is_symlink(path("link.png")));
    EXPECT_EQ(read_all(path("target.png")), Bytes(2, 't'));
}

TEST_F(HostileCli, ExtractPlansEveryNameAndGoesOnPastFailures) {
    // "A" beside "A\B.TXT": the file A keeps out of the folder's way.
    // A name that is already what keeping apart would make of another is kept apart in turn.
    const std::string nested = pack("nested.pod", {{"A", Bytes(2, 'a')},
                                                   {"A\\B.TXT", Bytes(3, 'b')},
                                                   {"A~0", Bytes(4, 'c')},
                                                   {"a\x01", Bytes(1, 'd')},
                                                   {"a_", Bytes(1, 'e')}});
    // The number behind the tilde is the entry's index. A (0) gives way to the folder A and would
    // be A~0, but entry 2 has that name, so it becomes A~0~0. The control byte of entry 3 turns
    // into an underscore, which gives a_, so entry 4, named a_ from the start, becomes a_~4.
    auto result = run_cli({"extract", nested, "--all", "-o", path("n")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(dir_ / "n/A~0~0"), Bytes(2, 'a'));
    EXPECT_EQ(read_all(dir_ / "n/A/B.TXT"), Bytes(3, 'b'));
    EXPECT_EQ(read_all(dir_ / "n/A~0"), Bytes(4, 'c'));
    EXPECT_EQ(read_all(dir_ / "n/a_"), Bytes(1, 'd'));
    EXPECT_EQ(read_all(dir_ / "n/a_~4"), Bytes(1, 'e'));

    // A damaged size in the middle: the entries after it are still extracted.
    Bytes damaged = podtool::demo_archive();
    // The size field of the third entry, index 2. As a signed number 0x80000000 is -2147483648,
    // which no entry can have.
    put_le32(damaged, POD_HEADER_SIZE + POD_DIRENTRY_SIZE * 2 + 32, 0x80000000u);
    write_all(path("damaged.pod"), damaged);
    result = run_cli({"extract", path("damaged.pod"), "--all", "-o", path("d")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("damaged directory entry"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("1 of 11 entries not extracted"), std::string::npos) << result.err;
    const auto entries = podtool::demo_entries();
    // README.TXT has index 9, well behind the damaged entry, so it is there only if the extract
    // went on.
    EXPECT_EQ(read_all(dir_ / "d/TEXT/README.TXT"), entries[9].data);

    // Truncated inside the sky: it is named, not written; the entries before it are.
    Bytes truncated = podtool::demo_archive();
    // The sky's data starts at 1292, so exactly 100 of its 64000 bytes remain. The directory in
    // front of it is untouched and still gives the full size.
    truncated.resize(1292 + 100);
    write_all(path("cut.pod"), truncated);
    result = run_cli({"extract", path("cut.pod"), "@0", "@1", "-o", path("c")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ART\\SKY.RAW: incomplete: the archive holds 100 of its 64000 bytes"),
              std::string::npos)
        << result.err;
    // Archive names separate folders with a backslash, files on disk with a slash.
    std::string first = entries[0].name;
    std::replace(first.begin(), first.end(), '\\', '/');
    EXPECT_TRUE(fs::exists(dir_ / "c" / first)) << first;
    EXPECT_FALSE(fs::exists(dir_ / "c/ART/SKY.RAW"));
}

TEST_F(HostileCli, NamesNeverReachTheTerminalRaw) {
    // Two plain control bytes and the start of a colour sequence. The second entry below adds a
    // line break, which could forge a line of output.
    const std::string evil_name = "A\x01\x02\x1b[31m.TXT";
    const std::string evil =
        pack("evil.pod", {{evil_name, Bytes(2, 'e')}, {"B\nC.TXT", Bytes(1, 'n')}},
             "made by \x1b]0;owned\x07");
    struct Case {
        std::vector<std::string> args;
        std::string shows;  // part of what the output shows for the first name
    };
    // The shown text is the escaped form, with a backslash, x and two hex digits for each control
    // byte. The extract case also writes the folder e that is checked after the loop.
    const Case cases[] = {
        {{"info", evil}, "A\\x01\\x02\\x1b[31m.TXT"},
        {{"info", evil}, "made by \\x1b]0;owned\\x07"},
        {{"history", evil, "@0"}, "A\\x01\\x02\\x1b[31m.TXT"},
        {{"extract", evil, "--all", "-o", path("e")}, "A\\x01\\x02\\x1b[31m.TXT"},
        {{"restore", evil, "@0"}, "A\\x01\\x02\\x1b[31m.TXT"},
        {{"text", evil, "A"}, "no entry named A"},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        // Some commands show the name in a result and others in a message, so both streams are
        // searched together. The status is left unchecked, as not all of these commands have to
        // succeed.
        const std::string all = result.out + result.err;
        EXPECT_NE(all.find(c.shows), std::string::npos) << c.args[0] << ": " << all;
        EXPECT_TRUE(
            std::none_of(all.begin(), all.end(),
                         [](char ch) { return ch == '\x1b' || ch == '\x01' || ch == '\x07'; }))
            << c.args[0] << ": " << all;
    }
    // Extracted names hold '_' for each control byte, and stay apart.
    EXPECT_EQ(files_below(dir_ / "e"), (std::vector<std::string>{"A___[31m.TXT", "B_C.TXT"}));
}

// Six replacements at once, with readers among them: each waits for the archive's lock, so
// every replacement stacks on the one before and restore brings back every original.
TEST_F(HostileCli, ParallelCommandsOnOneArchiveLoseNothing) {
    constexpr int kReplacements = 6;
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < kReplacements; ++i) {
        const std::string file = path("new" + std::to_string(i));
        // Each file differs in length and content, from 100 times a to 105 times f, so no two
        // replacements can be mistaken for each other.
        write_all(file, Bytes(100 + i, static_cast<uint8_t>('a' + i)));
        commands.push_back({"replace", archive_, "@9", file});
        // Every second replacement gets a reader beside it: six replacements and three histories,
        // nine commands.
        if (i % 2) commands.push_back({"history", archive_});
    }
    // Held here until every command has started, so that they all load at once.
    ASSERT_GT(PODINITDIR(archive_.c_str()), 0);
    // Expected to give 1 for a lock taken. Without it the first commands could be done before the
    // last ones start, and nothing would compete.
    ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
    // Sized before the threads start: each writes only its own element and the vector never grows,
    // so no mutex is needed.
    std::vector<podtest::CliResult> results(commands.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < commands.size(); ++i)
        runs.emplace_back([&, i] { results[i] = run_cli(commands[i]); });
    // Time for the started programs to reach the lock. Too short a wait would make the test weaker
    // but not make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before the joins: the commands wait for the lock held here, and joining first
    // would wait for them forever.
    PODFREEDIR();
    for (std::thread& run : runs)
        run.join();
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(results[i].status, 0) << commands[i][0] << ": " << results[i].err;

    const auto restored = run_cli({"restore", archive_, "@9", "--all"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    // Two replacements that started from the same state would leave fewer than six steps to go
    // back.
    EXPECT_NE(restored.out.find(std::to_string(kReplacements) + " steps back"), std::string::npos)
        << restored.out;
    // Compared with a newly built demo archive, byte for byte, so the restore may not leave
    // anything appended either.
    EXPECT_EQ(read_all(archive_), podtool::demo_archive()) << "every original came back";
}

TEST_F(HostileCli, BytesBehindTheDataAreNotLostWithoutForce) {
    Bytes with_trailer = podtool::demo_archive();
    // 29 bytes that belong to no entry. Commands that write have to notice them, because they lie
    // where new data would otherwise go.
    const Bytes trailer(29, 'T');
    with_trailer.insert(with_trailer.end(), trailer.begin(), trailer.end());
    write_all(archive_, with_trailer);
    write_all(path("new.txt"), Bytes(3, 'n'));

    auto result = run_cli({"info", archive_});
    EXPECT_NE(result.out.find("trailer: 29 bytes behind the end of the data"), std::string::npos)
        << result.out;
    // import reads its picture before it looks at the archive: it needs a picture to get there.
    ASSERT_EQ(run_cli({"pic", archive_, "@4", "-o", path("brick.bmp")}).status, 0);
    // Both commands that change an entry are tried without --force, and the whole file is compared
    // after each, trailer included.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"replace", archive_, "@9", path("new.txt")},
          std::vector<std::string>{"import", archive_, "@4", path("brick.bmp")}}) {
        result = run_cli(args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_NE(result.err.find("29 bytes behind the end of its data"), std::string::npos)
            << result.err;
        EXPECT_EQ(read_all(archive_), with_trailer) << args[0] << " changed nothing";
    }
    // With --force the replace goes ahead although the trailer is there. After the restore info no
    // longer reports one, neither those 29 bytes nor anything the replace added.
    result = run_cli({"replace", archive_, "@9", path("new.txt"), "--force"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(run_cli({"restore", archive_, "@9"}).status, 0);
    EXPECT_EQ(run_cli({"info", archive_}).out.find("trailer"), std::string::npos)
        << "a replace and its restore leave no trailer of their own";
}

TEST_F(HostileCli, DamagedSizesFailBeforeAnythingIsAllocated) {
    // Variables set here are inherited by the started tool. SDL's dummy driver needs no sound
    // device, so play behaves alike on machines without one.
    const podtest::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    // Keeps whatever open exports inside the test's own folder.
    const podtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir_.c_str()};
    // RIFF, 20, WAVE, "fmt ", 16, then the format cut after the sample rate: 28 bytes.
    std::string error;
    // The RIFF size 20 agrees with the 28 bytes of the file, 8 + 20, but the format chunk promises
    // 16 bytes and only 8 follow. 44 AC 00 00 is a rate of 44100, low byte first.
    const Bytes cut_wave{'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V',  'E',  'f', 'm',
                         't', ' ', 16,  0,   0,  0, 1, 0, 1,   0,   0x44, 0xAC, 0,   0};
    Bytes bytes = podtool::build_archive(
        "", {{"NEG.WAV", Bytes(4, 0)}, {"HUGE.BIN", Bytes(4, 0)}, {"CUT.WAV", cut_wave}}, error);
    // As a signed number this is -16, the size that the message has to show.
    put_le32(bytes, POD_HEADER_SIZE + 32, 0xFFFFFFF0u);
    // The largest positive 32-bit size, in the second entry. Its sign gives nothing away; only a
    // comparison with what the archive holds does.
    put_le32(bytes, POD_HEADER_SIZE + POD_DIRENTRY_SIZE + 32, 0x7FFFFFFFu);
    write_all(path("sizes.pod"), bytes);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // CUT.WAV has a correct directory entry, so it passes the size check that stops the others and
    // fails only when it is to be played.
    const Case cases[] = {
        {{"play", path("sizes.pod"), "NEG.WAV"}, "NEG.WAV: damaged directory entry (-16 bytes"},
        {{"open", path("sizes.pod"), "NEG.WAV"}, "NEG.WAV: damaged directory entry (-16 bytes"},
        {{"open", path("sizes.pod"), "HUGE.BIN"}, "damaged directory entry (2147483647 bytes"},
        {{"play", path("sizes.pod"), "CUT.WAV"}, "did not start"},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0] << ' ' << c.args[2] << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(HostileCli, OpenKeepsItsExportsInOneFolderOfTheUserAndClearsOldOnes) {
    const podtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir_.c_str()};
    // No such program exists, so open does its export and then fails at the last step. That allows
    // a look at the folder without starting a viewer.
    const podtest::ScopedEnv opener{"PODKIT_OPENER", "/nonexistent/opener"};
    // The temporary string lives to the end of this declaration, which is long enough: setenv
    // copies the value. The file is not created, so no settings of the user who runs the tests
    // come in.
    const podtest::ScopedEnv profile{"PODKIT_PROFILE", path("none.ini").c_str()};
    // The user's number is part of the name, so the test has to build it the same way to find the
    // folder.
    const fs::path folder = dir_ / ("podkit-open-" + std::to_string(getuid()));
    fs::create_directories(folder / "old");
    fs::create_directories(folder / "recent");
    // Set after the folder was made, since creating it stamps it with the present time. recent
    // keeps that stamp and must survive.
    fs::last_write_time(folder / "old", fs::file_time_type::clock::now() - std::chrono::hours(48));
    // create_directories leaves a mode that depends on the umask, and a folder open to others is
    // refused, as the end of this test shows.
    fs::permissions(folder, fs::perms::owner_all);

    // The status is 1 because of the opener, yet the line with the export's path must already be
    // on standard output.
    const auto result = run_cli({"open", archive_, "TEXT\\README.TXT"});
    EXPECT_EQ(result.status, 1) << "no opener here: " << result.err;
    EXPECT_NE(result.out.find("to " + folder.string() + "/"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(folder / "old")) << "a day old: cleared";
    EXPECT_TRUE(fs::exists(folder / "recent"));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // Someone else's folder, or one open to others, is not used.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all);
    // The folder still belongs to the same user, so only its mode can be the reason for the
    // refusal.
    const auto refused = run_cli({"open", archive_, "@9"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not a private folder"), std::string::npos) << refused.err;
}

TEST_F(HostileCli, ResultsThatDoNotReachStandardOutputAreFailures) {
    // /dev/full refuses every write, as a full disk does. Small results stay in the stream's
    // buffer to the end, large ones (ls, completion, manpage, cat) fail on the way.
    const std::vector<std::string> cases[] = {
        {"ls", archive_},
        {"ls", archive_, "--long"},
        {"ls", archive_, "--json"},
        {"info", archive_},
        {"info", archive_, "--json"},
        {"cat", archive_, "@1"},
        {"text", archive_, "readme.txt"},
        {"history", archive_},
        {"history", archive_, "--json"},
        {"verify", archive_},
        {"verify", archive_, "--json"},
        {"completion", "bash"},
        {"manpage"},
        {"--help"},
        {"--help-all"},
        {"ls", "--help"},
        {"--version"},
        {"extract", archive_, "@1", "-o", path("out")},  // its note, "wrote ..."
    };
    for (const auto& args : cases) {
        // run_program takes the program itself as the first word, unlike run_cli, which gets only
        // the arguments.
        std::vector<std::string> words{PODKIT_CLI};
        words.insert(words.end(), args.begin(), args.end());
        podtest::Redirect io;
        io.out = "/dev/full";
        io.err = path("err");
        EXPECT_EQ(podtest::run_program(words, io), 1) << args[0];
        // The message is compared whole, so a second line or a note of success beside it would
        // fail.
        const Bytes err = read_all(path("err"));
        // One line and no other: nothing that reads as a success.
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  "podkit: standard output: no space left on device\n")
            << args[0];
        // extract may have written its file before its note failed. The file has to go, or the
        // quiet extract below would find the name taken.
        fs::remove_all(dir_ / "out");
    }
    // What prints nothing succeeds all the same.
    podtest::Redirect io;
    io.out = "/dev/full";
    EXPECT_EQ(
        podtest::run_program({PODKIT_CLI, "extract", "-q", archive_, "@1", "-o", path("out")}, io),
        0);
}

TEST_F(HostileCli, ResultsNeverGoIntoTheArchiveWhenStandardOutputIsClosed) {
    // More results than a stream's buffer holds: they are written while the archive is open.
    std::vector<podtool::PackEntry> entries;
    // 200 entries named E0.TXT to E199.TXT, one byte each: a small archive with a long listing.
    for (int i = 0; i < 200; ++i)
        entries.push_back({"E" + std::to_string(i) + ".TXT", {'x'}});
    const std::string archive = pack("many.pod", entries);
    const Bytes before = read_all(archive);
    // POSIX gives a newly opened file the lowest free descriptor. When standard output is closed
    // that can be number 1, so an archive opened then would receive whatever is printed.
    for (const char* command : {"info", "ls", "history"}) {
        podtest::Redirect io;
        io.out = "";
        io.err = path("err");
        EXPECT_EQ(podtest::run_program({PODKIT_CLI, command, archive, "--json"}, io), 1) << command;
        const Bytes err = read_all(path("err"));
        // The closed output has to be reported as an error in its own right, in the same
        // single-line form as a full disk.
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  "podkit: standard output: bad file descriptor\n")
            << command;
        // The archive's bytes are the real test: the status alone would not show results written
        // over its header.
        EXPECT_EQ(read_all(archive), before) << command << " wrote into the archive";
    }
}

TEST_F(HostileCli, CommandLineErrorsAreOneLineWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A near miss such as lst gets a suggestion, while frobnicate resembles no command and is
    // pointed to the help. The pack case names an archive that does not exist, so its words are
    // judged before any file matters.
    const Case cases[] = {
        {{"lst", archive_}, "no command 'lst'; did you mean 'ls'?"},
        {{"extarct"}, "did you mean 'extract'?"},
        {{"frobnicate"}, "no command 'frobnicate' (see podkit --help)"},
        {{}, "no command given"},
        {{"extract", archive_}, "give either ENTRY names or --all"},
        {{"pack", path("x.pod")}, "give either NAME=FILE entries or --from DIR"},
        {{"pic", archive_, "@1", "-o", path("x.gif")}, "write a .bmp or a .png file"},
        {{"info"}, "info: ARCHIVE is required"},
        {{"ls", archive_, "--nope"}, "ls: "},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, 2) << result.err;
        // Position 0 makes this a test of the beginning, so nothing may be printed in front of the
        // tool's name.
        EXPECT_EQ(result.err.rfind("podkit: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Exactly one line break: no usage text may follow the message.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST_F(HostileCli, HelpNamesTheSettingsFromTheEnvironment) {
    const auto result = run_cli({"--help"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The last of these is a heading and not a variable; the help has to explain the exit status
    // as well.
    for (const char* name : {"PODKIT_OPENER", "PODKIT_PROFILE", "SDL_AUDIODRIVER", "Exit status"})
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
}

TEST_F(HostileCli, MessagesGiveTheSystemsReasonAndCodesOnlyWhenVerbose) {
    // Long enough to be read as a file with content, but it holds only the letter x and so no
    // valid archive.
    write_all(path("not.pod"), Bytes(200, 'x'));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The expected texts end with the line break, so "not a POD archive" followed by a code would
    // not match the first case. The switch is tried both in front of the command and behind its
    // arguments.
    const Case cases[] = {
        {{"info", path("not.pod")}, "not.pod: not a POD archive\n"},
        {{"-v", "info", path("not.pod")}, "not.pod: not a POD archive (-22)\n"},
        {{"info", path("not.pod"), "--verbose"}, "not.pod: not a POD archive (-22)\n"},
        {{"info", path("")}, ": is a directory\n"},
        {{"info", path("nope.pod")}, "nope.pod: no such file or directory\n"},
        {{"pic", archive_, "@1", "-o", path("no/such/folder/x.bmp")},
         "no/such/folder: no such file or directory\n"},
        // A pipe would hold the archive's lock for as long as nobody writes into it.
        {{"import", archive_, "@4", path("fifo")}, "fifo: a pipe, not a regular file\n"},
        // An archive that is a pipe is refused, not waited on.
        {{"info", path("fifo")}, "fifo: a pipe, not a regular file\n"},
        {{"ls", "-l", path("fifo")}, "fifo: a pipe, not a regular file\n"},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        // Failures met while working give 1; 2 is kept for command lines that make no sense.
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
