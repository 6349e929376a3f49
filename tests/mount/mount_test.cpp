// podkit mount on the demo archive, through the programs a modder uses (cat, cp, convert) and
// plain system calls: the tree, the bytes, writes as undoable replacements, refusals, another
// program's change, and the mount's end. Skipped, with the reason, where FUSE cannot be used.
// Every program runs with a time limit, a watchdog ends a mount that stops answering (its files
// then fail at once instead of hanging), and every test unmounts in its teardown.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo_archive.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::write_all;
using Clock = std::chrono::steady_clock;

// Why FUSE cannot be used here, or empty.
std::string fuse_unusable() {
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    close(fd);
    if (getuid() != 0 && podtest::find_program("fusermount3").empty()) {
        return "not root, and no fusermount3";
    }
    return {};
}

bool is_mount_point(const std::string& folder) {
    struct stat here {
    }, parent{};
    if (stat(folder.c_str(), &here) != 0) return errno == ENOTCONN;
    if (stat((fs::path(folder) / "..").c_str(), &parent) != 0) return false;
    return here.st_dev != parent.st_dev;
}

// Runs a program (on PATH, no shell) for at most `seconds`: its exit status, or -1 when it did
// not exit by itself in time (it is killed) or could not be started.
int run_timed(const std::vector<std::string>& words, const podtest::Redirect& io = {},
              int seconds = 30) {
    const pid_t pid = podtest::start_program(words, io);
    if (pid < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class MountTest : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        const std::string why = fuse_unusable();
        if (!why.empty()) GTEST_SKIP() << "FUSE cannot be used: " << why;
        demo_ = path("demo.pod");
        original_ = podtool::demo_archive();
        write_all(demo_, original_);
        mnt_ = path("mnt");
        fs::create_directories(mnt_);
    }

    void TearDown() override {
        if (pid_ > 0) {
            if (is_mount_point(mnt_)) run_timed({PODKIT_CLI, "umount", mnt_}, {}, 20);
            if (is_mount_point(mnt_)) umount2(mnt_.c_str(), MNT_DETACH);
            stop_daemon(SIGKILL);
        }
        PodTest::TearDown();
    }

    // Mounts the demo archive in the foreground (a child of the test) and waits until the
    // folder is mounted.
    void mount(const std::vector<std::string>& flags = {}) {
        std::vector<std::string> words{PODKIT_CLI, "mount", demo_, mnt_, "--foreground"};
        words.insert(words.end(), flags.begin(), flags.end());
        podtest::Redirect io;
        io.err = path("mount.err");
        pid_ = podtest::start_program(words, io);
        ASSERT_GT(pid_, 0);
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> hold(mutex_);
            // A test takes seconds; a mount that still runs after two minutes hangs it.
            if (!stopped_.wait_for(hold, std::chrono::minutes(2), [this] { return done_; })) {
                kill(pid_, SIGKILL);
            }
        });
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!is_mount_point(mnt_)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                FAIL() << "the mount ended: " << text_of(read_all(path("mount.err")));
            }
            ASSERT_LT(Clock::now(), deadline) << "not mounted within 20 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits for the mount's process to end (killing it with `signal` after 20 s): its exit
    // status, or -1.
    int stop_daemon(int signal) {
        int status = -1;
        if (!exited_) {
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (waitpid(pid_, &status, WNOHANG) != pid_) {
                if (Clock::now() > deadline) {
                    kill(pid_, signal);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            exited_ = true;
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string in_mount(const std::string& name) const { return (fs::path(mnt_) / name).string(); }

    Bytes podkit_cat(const std::string& entry) {
        const podtest::CliResult result = podtest::run_cli({"cat", demo_, entry});
        EXPECT_EQ(result.status, 0) << result.err;
        return Bytes(result.out.begin(), result.out.end());
    }

    // Waits up to 5 s for the mount to show the bytes (it looks at the archive again once the
    // kernel's second of caching is over).
    void expect_shown(const std::string& name, const Bytes& bytes) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (read_all(in_mount(name)) != bytes && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(read_all(in_mount(name)), bytes) << name;
    }

    std::string demo_, mnt_;
    Bytes original_;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
};

// The demo's entries by full name, as `podkit ls -l` gives them, with their sizes.
std::map<std::string, int64_t> demo_entries() {
    return {{"ART/PALETTE.PAL", 768},
            {"ART/SKY.RAW", 64000},
            {"ART/TITLE.RAW", 65536},
            {"ART/BANNER.RAW", 8000},
            {"ART/TEX/BRICK.RAW", 4096},
            {"ART/TEX/GRASS.RAW", 4096},
            {"ART/TEX/WATER.RAW", 4096},
            {"ART/TEX/LAVA.RAW", 4160},
            {"SOUND/CHIME.WAV", -1},
            {"TEXT/README.TXT", -1},
            {"TEXT/LEVELS/ANCIENT_RUINS_01.TXT", -1}};
}

TEST_F(MountTest, ShowsTheTreeWithEveryEntrysBytesSizeAndTheArchivesTime) {
    mount();
    struct stat archive {};
    ASSERT_EQ(stat(demo_.c_str(), &archive), 0);
    std::vector<std::string> files, folders;
    std::map<ino_t, std::string> inodes;
    for (const auto& item : fs::recursive_directory_iterator(mnt_)) {
        const std::string name = fs::relative(item.path(), mnt_).string();
        (item.is_directory() ? folders : files).push_back(name);
        struct stat st {};
        ASSERT_EQ(stat(item.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, archive.st_mtim.tv_sec) << name;
        // One inode number each, kept also where the kernel forgot the name meanwhile.
        EXPECT_TRUE(inodes.emplace(st.st_ino, name).second) << name << " and " << inodes[st.st_ino];
    }
    // Dropping the kernel's names and inodes makes it look each one up again.
    if (std::FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        std::fputs("2", drop);
        std::fclose(drop);
    }
    for (const auto& [inode, name] : inodes) {
        struct stat st {};
        ASSERT_EQ(stat(in_mount(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << name;
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders,
              (std::vector<std::string>{"ART", "ART/TEX", "SOUND", "TEXT", "TEXT/LEVELS"}));
    std::vector<std::string> expected;
    for (const auto& [name, size] : demo_entries())
        expected.push_back(name);
    EXPECT_EQ(files, expected);

    for (const auto& [name, size] : demo_entries()) {
        const Bytes through_cat = podkit_cat(name);
        if (size >= 0) {
            EXPECT_EQ(static_cast<int64_t>(through_cat.size()), size) << name;
        }
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(in_mount(name))),
                  static_cast<int64_t>(through_cat.size()));
        EXPECT_EQ(read_all(in_mount(name)), through_cat) << name;
    }

    // cp -r out of the mount gives the same files.
    const std::string copy = path("copy");
    ASSERT_EQ(run_timed({"cp", "-r", mnt_, copy}), 0);
    for (const auto& [name, size] : demo_entries())
        EXPECT_EQ(read_all(fs::path(copy) / name), podkit_cat(name)) << name;
    // Reading changed nothing.
    EXPECT_EQ(read_all(demo_), original_);
}

TEST_F(MountTest, CpOfANewPictureIsOneReplacementThatRestoreUndoes) {
    mount();
    // Small enough for memory, and larger than the memory bound (kept in a temporary file).
    for (const size_t size : {size_t{64000}, size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const Bytes picture = podtest::pattern(size, 7);
        write_all(path("new.raw"), picture);
        ASSERT_EQ(run_timed({"cp", path("new.raw"), in_mount("ART/SKY.RAW")}), 0);
        // Stored when cp closed the file: no waiting.
        EXPECT_EQ(podkit_cat("ART/SKY.RAW"), picture);
        const podtest::CliResult history = podtest::run_cli({"history", demo_, "ART/SKY.RAW"});
        EXPECT_EQ(history.status, 0);
        EXPECT_NE(history.out.find("1. record"), std::string::npos) << history.out;
        EXPECT_EQ(history.out.find("2. record"), std::string::npos) << history.out;
        expect_shown("ART/SKY.RAW", picture);

        ASSERT_EQ(podtest::run_cli({"restore", demo_, "ART/SKY.RAW"}).status, 0);
        EXPECT_EQ(read_all(demo_), original_);
        expect_shown("ART/SKY.RAW", podkit_cat("ART/SKY.RAW"));
    }
}

TEST_F(MountTest, ConvertWritesARawPictureInPlace) {
    PODTEST_NEEDS_PROGRAM("convert", "scripts/deps.sh test installs it");
    mount();
    // A 64 x 64 grey ramp as a PPM, written by convert as 8-bit raw grey values.
    std::string ppm = "P6\n64 64\n255\n";
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ppm.append(3, static_cast<char>(x * 4 + y % 4));
    write_all(path("ramp.ppm"), Bytes(ppm.begin(), ppm.end()));
    ASSERT_EQ(run_timed({"convert", path("ramp.ppm"), "-depth", "8", "gray:" + path("want.raw")}),
              0);
    ASSERT_EQ(run_timed({"convert", path("ramp.ppm"), "-depth", "8",
                         "gray:" + in_mount("ART/TEX/BRICK.RAW")}),
              0);
    const Bytes want = read_all(path("want.raw"));
    ASSERT_EQ(want.size(), 4096u);
    EXPECT_EQ(podkit_cat("ART/TEX/BRICK.RAW"), want);
    const podtest::CliResult history = podtest::run_cli({"history", demo_});
    EXPECT_NE(history.out.find("BRICK.RAW"), std::string::npos) << history.out;
    EXPECT_EQ(history.out.find("2. record"), std::string::npos) << history.out;
}

TEST_F(MountTest, RefusesWhatWouldMakeRemoveRenameOrCutEntries) {
    mount();
    const std::string readme = in_mount("TEXT/README.TXT");
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {"create", [&] { return open(in_mount("NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644); }},
        {"mkdir", [&] { return mkdir(in_mount("NEW").c_str(), 0755); }},
        {"unlink", [&] { return unlink(readme.c_str()); }},
        {"rmdir", [&] { return rmdir(in_mount("TEXT/LEVELS").c_str()); }},
        {"rename", [&] { return rename(readme.c_str(), in_mount("TEXT/OTHER.TXT").c_str()); }},
        {"symlink", [&] { return symlink("README.TXT", in_mount("TEXT/LINK").c_str()); }},
        {"link", [&] { return link(readme.c_str(), in_mount("TEXT/LINK").c_str()); }},
        {"truncate", [&] { return truncate(readme.c_str(), 0); }},
        {"chmod", [&] { return chmod(readme.c_str(), 0600); }},
        // A cut that is not followed by writing is refused where the file closes.
        {"ftruncate then close",
         [&] {
             const int fd = open(readme.c_str(), O_WRONLY);
             if (fd < 0) return 0;
             if (ftruncate(fd, 5) != 0) return close(fd) + 100;
             return close(fd);
         }},
        {"O_TRUNC then close", [&] {
             const int fd = open(readme.c_str(), O_WRONLY | O_TRUNC);
             return fd < 0 ? 0 : close(fd);
         }}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, EPERM) << c.what;
    }
    EXPECT_EQ(read_all(demo_), original_);
    EXPECT_EQ(podtest::run_cli({"history", demo_}).out.find("record"), std::string::npos);
}

TEST_F(MountTest, ReadOnlyMountRefusesWrites) {
    mount({"--read-only"});
    errno = 0;
    EXPECT_EQ(open(in_mount("ART/SKY.RAW").c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(read_all(in_mount("ART/SKY.RAW")), podkit_cat("ART/SKY.RAW"));
    EXPECT_EQ(read_all(demo_), original_);
}

TEST_F(MountTest, AnotherProgramsReplaceIsShownAndAWriteOfTheSameEntryFailsWithEio) {
    mount();
    const Bytes theirs{'t', 'h', 'e', 'i', 'r', 's', '\n'};
    write_all(path("theirs.txt"), theirs);
    // Both open for writing, and written, before another program replaces one of them.
    const int same = open(in_mount("TEXT/README.TXT").c_str(), O_WRONLY | O_TRUNC);
    const int other = open(in_mount("ART/PALETTE.PAL").c_str(), O_RDWR);
    ASSERT_GE(same, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(same, "ours\n", 5), 5);
    ASSERT_EQ(pwrite(other, "\x01\x02\x03", 3, 0), 3);
    // And one open to read the entry: once it changed, its old bytes are not read as current.
    const int reader = open(in_mount("TEXT/README.TXT").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(podtest::run_cli({"replace", demo_, "TEXT/README.TXT", path("theirs.txt")}).status,
              0);
    errno = 0;
    EXPECT_EQ(close(same), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(close(other), 0);  // its entry did not change: stored
    char byte = 0;
    errno = 0;
    EXPECT_EQ(pread(reader, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EIO);
    close(reader);

    EXPECT_EQ(podkit_cat("TEXT/README.TXT"), theirs);
    expect_shown("TEXT/README.TXT", theirs);
    const Bytes palette = podkit_cat("ART/PALETTE.PAL");
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_EQ(palette[0], 1);
    EXPECT_EQ(palette[2], 3);
    // One replacement each: theirs and the palette's.
    const std::string history = podtest::run_cli({"history", demo_}).out;
    EXPECT_EQ(history.find("2. record"), std::string::npos) << history;
}

TEST_F(MountTest, AnArchiveWrittenAnewUnderItsPathIsShown) {
    mount();
    const Bytes sky = podkit_cat("ART/SKY.RAW");
    // A new file renamed over the archive: another identity, another directory.
    ASSERT_EQ(
        podtest::run_cli({"remove", demo_, "TEXT/README.TXT", "--in-place", "--force"}).status, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (fs::exists(in_mount("TEXT/README.TXT")) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(in_mount("TEXT/README.TXT")));
    EXPECT_EQ(read_all(in_mount("ART/SKY.RAW")), sky);
    // And written through as the new file.
    write_all(path("new.raw"), podtest::pattern(100, 3));
    ASSERT_EQ(run_timed({"cp", path("new.raw"), in_mount("ART/SKY.RAW")}), 0);
    EXPECT_EQ(podkit_cat("ART/SKY.RAW"), podtest::pattern(100, 3));
}

TEST_F(MountTest, AChildClosingAnInheritedDescriptorStoresNothing) {
    mount();
    const int fd = open(in_mount("TEXT/README.TXT").c_str(), O_WRONLY | O_TRUNC);  // inherited
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "half", 4), 4);
    ASSERT_EQ(run_timed({"true"}), 0);  // closes its copy as it ends
    EXPECT_EQ(read_all(demo_), original_);
    ASSERT_EQ(write(fd, " and whole\n", 11), 11);
    ASSERT_EQ(close(fd), 0);
    EXPECT_EQ(text_of(podkit_cat("TEXT/README.TXT")), "half and whole\n");
    EXPECT_EQ(podtest::run_cli({"history", demo_}).out.find("2. record"), std::string::npos);
}

TEST_F(MountTest, UmountWithAFileOpenForWritingKeepsTheArchive) {
    mount();
    const int fd = open(in_mount("ART/SKY.RAW").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "unsaved", 7), 7);
    EXPECT_EQ(run_timed({PODKIT_CLI, "umount", mnt_}), 0);
    EXPECT_FALSE(is_mount_point(mnt_));
    EXPECT_EQ(stop_daemon(SIGKILL), 0);
    EXPECT_NE(close(fd), 0);  // the mount is gone: nothing to store into
    EXPECT_EQ(read_all(demo_), original_);
}

TEST_F(MountTest, SigtermEndsTheMountCleanlyAndLeavesTheArchiveUnlocked) {
    mount();
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(stop_daemon(SIGKILL), 0);
    EXPECT_FALSE(is_mount_point(mnt_));
    // A change that waits for the lock would take ten seconds.
    const auto start = Clock::now();
    write_all(path("new.txt"), Bytes{'n', 'e', 'w'});
    EXPECT_EQ(podtest::run_cli({"replace", demo_, "TEXT/README.TXT", path("new.txt")}).status, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(MountTest, UmountOfAFolderThatIsNoMountFails) {
    const podtest::CliResult result = podtest::run_cli({"umount", mnt_});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not mounted"), std::string::npos) << result.err;
}

TEST_F(MountTest, MountRefusesWhatItCannotServe) {
    write_all(path("text.pod"), Bytes{'n', 'o'});
    // The archive below its own mount would be read through the mount, which waits for itself.
    write_all(in_mount("inside.pod"), original_);
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"mount", path("text.pod"), mnt_}, "not a POD archive"},
        {{"mount", in_mount("inside.pod"), mnt_}, "lies inside"},
        {{"mount", demo_, path("text.pod")}, "not a folder"},
        {{"mount", path("none.pod"), mnt_}, "no such file"},
    };
    for (const Case& c : cases) {
        const podtest::CliResult result = podtest::run_cli(c.words);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(is_mount_point(mnt_));
    }
}

}  // namespace
