// A change that fails, or is killed part way, never leaves the next change a trailer to be
// forced past: a failure cuts the archive back and says the system's reason; what a kill leaves
// is named by verify as an unfinished replacement and reclaimed by the next change.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_archive.h"
#include "frame/bytes.h"
#include "pod/format.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

constexpr int16_t kReadme = 9;  // TEXT\README.TXT in the demo archive
constexpr int32_t kPastTime = 1000000000;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int64_t mtime_of(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

void set_past_time(const std::string& file) {
    const struct timespec times[2] = {{kPastTime, 0}, {kPastTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The demo archive with what a replacement of README.TXT killed part way leaves behind its
// data: the backup record at the end of data rounded up to 4 and `data` bytes of new data; the
// entry still names its old data.
Bytes with_unfinished_replacement(size_t data) {
    Bytes bytes = podtool::demo_archive();
    const uint8_t* entry = bytes.data() + pod::entry_position(kReadme);
    const pod::BackupRecord record{kPastTime, frame::get_le32(entry + pod::kEntryOffsetField),
                                   frame::get_le32(entry + pod::kEntrySizeField), kReadme};
    const int32_t at = pod::record_place(static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(at) + pod::kRecordSize + data, 0x5A);
    pod::encode_record(bytes.data() + at, record);
    return bytes;
}

class UnfinishedCli : public podtest::DemoCliTest {};

TEST_F(UnfinishedCli, VerifyNamesWhatAKilledReplacementLeftAndTheNextChangeReclaimsIt) {
    const Bytes left = with_unfinished_replacement(1000);
    const size_t count = left.size() - podtool::demo_archive().size();
    write_all(demo_, left);
    auto result = run_cli({"verify", demo_});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(
        contains(result.out, demo_ + ": an unfinished replacement of TEXT\\README.TXT left " +
                                 std::to_string(count) + " bytes; the next change reclaims them\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, ": sound: ")) << result.out;
    result = run_cli({"verify", "--json", demo_});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(result.out, "\"sound\": true")) << result.out;
    EXPECT_TRUE(contains(result.out,
                         "\"unfinished\": {\"index\": 9, \"path\": "
                         "\"TEXT\\\\README.TXT\", \"offset\": "))
        << result.out;
    result = run_cli({"info", demo_});
    EXPECT_TRUE(contains(result.out, "trailer: " + std::to_string(count) +
                                         " bytes behind the end of the data, left by an "
                                         "unfinished replacement of TEXT\\README.TXT (the next "
                                         "change reclaims them)\n"))
        << result.out;

    // Each change takes the place of what was left, without --force; undone, the archive is the
    // demo again.
    ASSERT_EQ(run_cli({"pic", demo_, "@4", "-o", path("brick.bmp")}).status, 0);
    write_all(path("new.txt"), Bytes(3, 'n'));
    const std::vector<std::vector<std::string>> changes = {
        {"replace", demo_, "@9", path("new.txt")},
        {"import", demo_, "@4", path("brick.bmp")},
    };
    for (const auto& change : changes) {
        write_all(demo_, left);
        result = run_cli(change);
        EXPECT_EQ(result.status, 0) << change[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.out, "reclaiming the " + std::to_string(count) +
                                             " bytes an unfinished replacement of "
                                             "TEXT\\README.TXT left"))
            << result.out;
        EXPECT_EQ(run_cli({"verify", demo_}).status, 0) << change[0];
        EXPECT_EQ(run_cli({"restore", demo_, change[2]}).status, 0) << change[0];
        EXPECT_EQ(read_all(demo_), podtool::demo_archive()) << change[0];
    }
}

// A small file system of its own, where the test may mount one (as root).
class FullDisk : public podtest::DemoCliTest {
protected:
    void SetUp() override {
        DemoCliTest::SetUp();
        disk_ = (dir_ / "disk").string();
        fs::create_directory(disk_);
        if (geteuid() != 0 || mount("podkit-test", disk_.c_str(), "tmpfs", 0, "size=2m") != 0) {
            GTEST_SKIP() << "no small file system can be mounted here (needs root)";
        }
        mounted_ = true;
        archive_ = disk_ + "/a.pod";
        write_all(archive_, podtool::demo_archive());
        set_past_time(archive_);
    }
    void TearDown() override {
        if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
        DemoCliTest::TearDown();
    }

    // Fills the file system up to `left` bytes, in a file of its own.
    void fill_leaving(int64_t left) {
        fs::remove(disk_ + "/filler");
        struct statvfs info {};
        ASSERT_EQ(statvfs(disk_.c_str(), &info), 0);
        const int64_t free_bytes = static_cast<int64_t>(info.f_bavail) * info.f_frsize;
        const int64_t filler = std::max<int64_t>(0, free_bytes - left);
        std::FILE* file = std::fopen((disk_ + "/filler").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const Bytes block(4096, 0xF1);
        for (int64_t put = 0; put < filler; put += static_cast<int64_t>(block.size())) {
            if (std::fwrite(block.data(), 1, block.size(), file) < block.size()) break;
        }
        std::fclose(file);
    }

    std::string disk_, archive_;
    bool mounted_ = false;
};

TEST_F(FullDisk, AChangeThatMeetsAFullDiskSaysSoAndLeavesNoTrace) {
    const Bytes before = read_all(archive_);
    write_all(path("big.bin"), podtest::pattern(900 * 1024, 3));
    ASSERT_EQ(run_cli({"pic", archive_, "@4", "-o", path("brick.bmp")}).status, 0);
    fill_leaving(200 * 1024);

    auto result = run_cli({"replace", archive_, "@9", path("big.bin")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "podkit: " + archive_ + ": no space left on device\n");
    EXPECT_EQ(read_all(archive_), before) << "cut back";
    EXPECT_EQ(mtime_of(archive_), kPastTime) << "and its time set back";
    result = run_cli({"replace", "-v", archive_, "@9", path("big.bin")});
    EXPECT_TRUE(contains(result.err, "no space left on device (-21, errno 28)")) << result.err;

    fill_leaving(0);
    result = run_cli({"import", archive_, "@4", path("brick.bmp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "no space left on device")) << result.err;
    EXPECT_EQ(read_all(archive_), before);
    EXPECT_EQ(mtime_of(archive_), kPastTime);

    result = run_cli({"verify", archive_});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_FALSE(contains(result.out, "unfinished")) << result.out;

    // With room again, the next change needs no --force.
    fs::remove(disk_ + "/filler");
    result = run_cli({"replace", archive_, "@9", path("big.bin")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(run_cli({"restore", archive_, "@9"}).status, 0);
    EXPECT_EQ(read_all(archive_), before);
}

// Ctrl-C or a kill while the tool writes the new data: afterwards verify is sound (naming what
// was left, if anything) and the next replace goes through without --force. The archive is
// watched while it grows, so that the signal comes in the middle of the change.
TEST_F(UnfinishedCli, ASignalPartWayLeavesWhatTheNextReplaceReclaims) {
    write_all(path("big.bin"), podtest::pattern(POD_MAX_TRANSFER - 1, 4));
    const auto original = static_cast<uintmax_t>(podtool::demo_archive().size());
    int caught = 0;
    for (const int signal_number : {SIGINT, SIGKILL}) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) + ", trial " +
                         std::to_string(trial));
            write_all(demo_, podtool::demo_archive());
            const pid_t pid =
                podtest::start_program({PODKIT_CLI, "replace", demo_, "@9", path("big.bin")});
            ASSERT_GT(pid, 0);
            int status = 0;
            bool signalled = false;
            while (waitpid(pid, &status, WNOHANG) == 0) {
                std::error_code error;
                const uintmax_t size = fs::file_size(demo_, error);
                if (!error && size > original && size < original + POD_MAX_TRANSFER) {
                    kill(pid, signal_number);
                    signalled = true;
                    break;
                }
            }
            if (signalled) {
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
            }
            if (signalled && WIFSIGNALED(status)) ++caught;

            const auto verified = run_cli({"verify", demo_});
            EXPECT_EQ(verified.status, 0) << verified.out;
            const auto replaced = run_cli({"replace", demo_, "@9", path("big.bin")});
            EXPECT_EQ(replaced.status, 0) << replaced.err;
            EXPECT_EQ(run_cli({"restore", demo_, "@9", "--all"}).status, 0);
            EXPECT_EQ(read_all(demo_), podtool::demo_archive());
            if (HasFailure()) return;
            if (signalled && WIFSIGNALED(status)) break;  // one caught part way is enough
        }
    }
    std::printf("signals that came part way: %d of 2\n", caught);
}

}  // namespace
