// A command ended by a signal while it writes a file leaves the folder as it found it: no
// half-written target and no temporary file beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::names_in;

class InterruptedCli : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        fs::create_directory(dir_ / "in");
        // Holes read as zeros: big inputs that cost no disk until packed.
        for (const char* name : {"a.raw", "b.raw", "c.raw", "d.raw"}) {
            const int fd = open((dir_ / "in" / name).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, 16 << 20), 0);
            close(fd);
        }
        out_ = dir_ / "out";
        fs::create_directory(out_);
    }

    // Starts `podkit pack out/new.pod --from in`.
    pid_t start_pack() {
        // The signals that dump core by default end it here without a core file.
        struct rlimit core {};
        getrlimit(RLIMIT_CORE, &core);
        const struct rlimit no_core { 0, core.rlim_max };
        setrlimit(RLIMIT_CORE, &no_core);
        const pid_t pid = podtest::start_program(
            {PODKIT_CLI, "pack", (out_ / "new.pod").string(), "--from", (dir_ / "in").string()});
        setrlimit(RLIMIT_CORE, &core);
        return pid;
    }

    // Stops the program while its temporary file is in the folder: true then, false when the
    // program ended first.
    bool stop_while_writing(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (names_in(out_).empty()) continue;
            kill(pid, SIGSTOP);
            const std::vector<std::string> names = names_in(out_);
            if (names.size() == 1 && names[0].find(".new.pod.podkit-") == 0) return true;
            kill(pid, SIGCONT);  // renamed into place meanwhile: it is about to end
        }
        return false;
    }

    fs::path out_;
};

TEST_F(InterruptedCli, ASignalWhileWritingRemovesTheTemporaryFile) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        const pid_t pid = start_pack();
        ASSERT_GT(pid, 0);
        // Stopped as soon as its temporary file shows, the program is surely in the middle of
        // writing it when the signal comes.
        ASSERT_TRUE(stop_while_writing(pid)) << "the pack ended before it was seen writing";
        kill(pid, signal_number);
        kill(pid, SIGCONT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(names_in(out_), std::vector<std::string>{});
    }
}

TEST_F(InterruptedCli, TheFileSizeLimitEndsTheWriteWithoutLeavingAFile) {
    // The limit's signal at its default: the kernel ends the program at the write past 1 MiB.
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &limited);
    const pid_t pid = start_pack();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(names_in(out_), std::vector<std::string>{});
}

TEST_F(InterruptedCli, AnIgnoredSignalStaysIgnored) {
    // Started with SIGHUP ignored (as by nohup), the program keeps writing through a hang-up.
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    const pid_t pid = start_pack();
    std::signal(SIGHUP, previous);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(stop_while_writing(pid)) << "the pack ended before it was seen writing";
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(out_), std::vector<std::string>{"new.pod"});
}

}  // namespace
