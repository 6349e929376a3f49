// Reading entries out whole: cat and extract of an entry that runs past 64 MiB, and an extract
// that is killed at any of its system calls that change files, which leaves every target
// missing (or as it was) or complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;

class ExtractCatCli : public podtest::PodTest {};

// Writes the archive of the entries to path, each run of zero bytes left as a hole: an archive of
// 80 MB that costs the disk one entry's data.
void write_sparse(const std::string& path, const std::vector<pod::NewEntry>& entries,
                  const std::vector<Bytes>& data) {
    const pod::Layout layout = pod::plan_archive(entries, pod::NameCheck::new_names);
    ASSERT_EQ(layout.problem, pod::LayoutProblem::none);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    off_t at = 0;
    const auto write = [&](const uint8_t* bytes, size_t count) {
        const bool zeros = std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
        if (!zeros && pwrite(fd, bytes, count, at) != static_cast<ssize_t>(count)) return false;
        at += static_cast<off_t>(count);
        return true;
    };
    const auto read = [&](size_t entry, int64_t from, uint8_t* buffer, size_t count) -> int64_t {
        const int64_t size = entries[entry].size;
        const auto want = static_cast<size_t>(std::min<int64_t>(size - from, count));
        if (data[entry].empty()) {
            std::fill_n(buffer, want, 0);
        } else {
            std::copy_n(data[entry].begin() + from, want, buffer);
        }
        return static_cast<int64_t>(want);
    };
    const std::vector<uint8_t> header = pod::new_header("big");
    EXPECT_EQ(pod::write_archive(header.data(), entries, layout, read, write).problem,
              pod::WriteProblem::none);
    EXPECT_EQ(ftruncate(fd, at), 0);
    close(fd);
}

TEST_F(ExtractCatCli, AnEntryThatRunsPast64MiBIsReadWhole) {
    // Four entries of zeros, then one of 16 MiB that starts below 64 MiB and ends far past it.
    std::vector<pod::NewEntry> entries;
    std::vector<Bytes> data;
    for (int i = 0; i < 4; ++i) {
        entries.push_back({"FILL" + std::to_string(i) + ".BIN", 16'000'000});
        data.emplace_back();
    }
    const Bytes big = podtest::pattern(POD_MAX_TRANSFER, 7);
    entries.push_back({"ART\\BIG.RAW", POD_MAX_TRANSFER});
    data.push_back(big);
    const std::string archive = path("big.pod");
    write_sparse(archive, entries, data);
    ASSERT_GT(fs::file_size(archive), uint64_t{POD_MAX_OFFSET} + 1'000'000);

    auto result = run_cli({"verify", archive});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    result = run_cli({"cat", archive, "ART/BIG.RAW"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == big)
        << result.out.size() << " of " << big.size() << " bytes, or other bytes";

    // The last zeros and the big entry back to back, both whole.
    result = run_cli({"cat", archive, "FILL3.BIN", "ART/BIG.RAW"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out.size(), 16'000'000 + big.size());
    EXPECT_TRUE(Bytes(result.out.begin() + 16'000'000, result.out.end()) == big);
    EXPECT_TRUE(std::all_of(result.out.begin(), result.out.begin() + 16'000'000,
                            [](char c) { return c == 0; }));

    result = run_cli({"extract", archive, "ART/BIG.RAW", "-o", path("out")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(path("out/ART/BIG.RAW")), big);
    EXPECT_EQ(podtest::names_in(path("out/ART")), std::vector<std::string>{"BIG.RAW"});
}

// The entries the kill test extracts: in two folders, each with other bytes.
std::vector<podtool::PackEntry> kill_entries() {
    std::vector<podtool::PackEntry> entries;
    for (int i = 0; i < 6; ++i) {
        const std::string folder = i % 2 ? "ART\\" : "SND\\";
        entries.push_back(
            {folder + "E" + std::to_string(i) + ".BIN",
             podtest::pattern(static_cast<size_t>(3000 + 1000 * i), static_cast<uint8_t>(i + 1))});
    }
    return entries;
}

// The system calls that can change what is in a folder or a file: where a kill matters.
constexpr long kChanging[] = {
    SYS_openat,   SYS_open,      SYS_creat,           SYS_write,    SYS_writev,
    SYS_pwrite64, SYS_pwritev,   SYS_copy_file_range, SYS_sendfile, SYS_splice,
    SYS_fsync,    SYS_fdatasync, SYS_syncfs,          SYS_sync,     SYS_close,
    SYS_rename,   SYS_renameat,  SYS_renameat2,       SYS_link,     SYS_linkat,
    SYS_unlink,   SYS_unlinkat,  SYS_mkdir,           SYS_mkdirat,  SYS_fchmod,
    SYS_fchmodat, SYS_ftruncate, SYS_truncate,        SYS_fallocate};

// A filter that hands each of those calls to the tracer and lets every other call pass
// without a stop, so that a traced start of a sanitized program stays quick.
void trace_changing_calls() {
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    const auto count = static_cast<uint8_t>(std::size(kChanging));
    for (uint8_t i = 0; i < count; ++i) {
        // To the tracing return when equal (count - i further on), else on to the next test.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kChanging[i]),
                                   static_cast<uint8_t>(count - i), 0));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter);
}

// Runs the tool under ptrace and kills it with SIGKILL as it enters the kill_at-th system call
// that can change a file (counted from 1), before the call does anything. The number of such
// calls the program entered; fewer than kill_at when it ended by itself first (its exit status
// then in `status`).
int run_killed_at(const std::vector<std::string>& words, int kill_at, int& status) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // A leak check would trace the program itself, which a traced program cannot allow.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);  // the tracer sets its options before the filter's first stop
        trace_changing_calls();
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL));
    int calls = 0;
    int deliver = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
        deliver = 0;
        if (waitpid(pid, &wait_status, 0) != pid) return -1;
        if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status)) {
            status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
            return calls;
        }
        if (!WIFSTOPPED(wait_status)) continue;
        if (wait_status >> 8 != (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
            // The stop at exec, or a signal for the program: handed on but for the tracer's own.
            const int signal_number = WSTOPSIG(wait_status);
            if (signal_number != SIGTRAP && signal_number != SIGSTOP) deliver = signal_number;
            continue;
        }
        if (++calls == kill_at) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            status = -1;
            return calls;
        }
    }
}

TEST_F(ExtractCatCli, AKillAtAnySystemCallLeavesEachFileMissingAsItWasOrWhole) {
    const std::vector<podtool::PackEntry> entries = kill_entries();
    std::string error;
    const std::string archive = path("kill.pod");
    ASSERT_TRUE(podtool::write_file(archive, podtool::build_archive("k", entries, error), error));
    const fs::path out = path("out");
    const auto target = [&](const podtool::PackEntry& entry) {
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        return out / name;
    };
    const Bytes old_bytes = {'o', 'l', 'd'};

    for (const bool over_old : {false, true}) {
        SCOPED_TRACE(over_old ? "with --force over old files" : "into an empty folder");
        std::vector<std::string> words = {PODKIT_CLI, "extract", "-q",        "--all",
                                          archive,    "-o",      out.string()};
        if (over_old) words.push_back("--force");
        int kills = 0;
        for (int kill_at = 1;; ++kill_at) {
            fs::remove_all(out);
            if (over_old) {
                fs::create_directories(out / "ART");
                fs::create_directories(out / "SND");
                for (const auto& entry : entries)
                    podtest::write_all(target(entry).string(), old_bytes);
            }
            int status = 0;
            const int calls = run_killed_at(words, kill_at, status);
            ASSERT_GE(calls, 0);
            for (const auto& entry : entries) {
                SCOPED_TRACE(entry.name + ", killed at system call " + std::to_string(kill_at));
                std::error_code missing;
                if (!fs::exists(target(entry), missing)) {
                    EXPECT_FALSE(over_old) << "an old file went";
                    continue;
                }
                const Bytes now = read_all(target(entry).string());
                EXPECT_TRUE(now == entry.data || (over_old && now == old_bytes))
                    << now.size() << " bytes, neither the old file nor the whole entry";
            }
            if (calls < kill_at) {  // it ended by itself: every file is there, whole
                ASSERT_EQ(status, 0);
                for (const auto& entry : entries)
                    EXPECT_EQ(read_all(target(entry).string()), entry.data);
                break;
            }
            ++kills;
            ASSERT_LT(kill_at, 20000) << "the extract does not end";
        }
        EXPECT_GT(kills, 30);  // six files of two folders: more calls than that
    }
}

}  // namespace
