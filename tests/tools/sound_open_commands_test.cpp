// podkit play and podkit open, run as the user runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "launch_support.h"
#include "media/wave.h"

namespace {

using podtest::Bytes;

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

class CommandsTest : public podtest::LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        demo_ = path("demo.pod");
        podtest::write_all(demo_, podtool::demo_archive());
    }

    // Starts the tool; its stdout comes back through out_, its stderr goes to a file.
    pid_t start(const std::vector<std::string>& args) {
        // The child writes to pipe_fds[1] as its stdout, and the test reads from pipe_fds[0].
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return -1;
        const std::string err = path("stderr");
        // Built before the fork, so the child has nothing to allocate between fork and execv. The
        // pointers refer to `args`, which outlives both calls.
        std::vector<char*> argv{const_cast<char*>(PODKIT_CLI)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipe_fds[1], 1);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err_fd, 2);
            close(pipe_fds[0]);
            execv(PODKIT_CLI, argv.data());
            // Reached when execv fails. _exit skips the exit handlers and the flushing of stdio
            // buffers copied from the test process, which would otherwise run in the child too.
            _exit(126);
        }
        // The parent has to give up its write end, or the reads in finish would never see the end
        // of the output.
        close(pipe_fds[1]);
        out_ = pipe_fds[0];
        return pid;
    }

    // Reads the tool's stdout up to a newline (or the end).
    std::string read_line() const {
        std::string line;
        char c = 0;
        // One byte at a time, so nothing after the newline is taken from the pipe; finish still
        // collects the rest.
        while (read(out_, &c, 1) == 1) {
            line.push_back(c);
            if (c == '\n') break;
        }
        return line;
    }

    // Collects what is left of the output, then the exit status. Anything read_line took earlier
    // is not in `out`.
    Outcome finish(pid_t pid) {
        Outcome outcome;
        char buffer[256];
        // The pipe is drained before the wait: a tool blocked on a full pipe would not exit, and
        // waitpid would not return. The loop ends once the write ends are closed.
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;)
            outcome.out.append(buffer, n);
        close(out_);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by SIGINT, signal 2, gives 128 + 2 = 130.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const Bytes err = podtest::read_all(path("stderr"));
        outcome.err.assign(err.begin(), err.end());
        return outcome;
    }

    Outcome run(const std::vector<std::string>& args) { return finish(start(args)); }

    // The file the tool exported, with what it received; its folder is removed.
    Bytes take_export(const std::string& file) const {
        const Bytes bytes = podtest::read_all(file);
        std::error_code error;
        // Deletes the whole folder around `file`, so pass nothing but an export in a folder of its
        // own. A failed removal lands in `error` and does not throw.
        std::filesystem::remove_all(std::filesystem::path(file).parent_path(), error);
        return bytes;
    }

    // The name must match exactly, in capitals and with backslashes; otherwise the result is
    // empty.
    static Bytes entry_bytes(const std::string& name) {
        for (const podtool::PackEntry& entry : podtool::demo_entries()) {
            if (entry.name == name) return entry.data;
        }
        return {};
    }

    std::string demo_;
    // Read end of the pipe of the latest start. finish closes it, so each start needs its finish
    // before the next.
    int out_ = -1;
    // Set in the test's own environment, which the tool inherits through fork and execv. The dummy
    // driver needs no sound device; tests that want another one call set before they start the
    // tool.
    podtest::ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    podtest::ScopedEnv disk_file_{"SDL_DISKAUDIOFILE", nullptr};
};

// It returns only when the sound has ended: by then the disk driver has written all of it.
TEST_F(CommandsTest, PlayWaitsUntilTheSoundHasEnded) {
    const std::string played = path("played.raw");
    driver_.set("disk");
    disk_file_.set(played.c_str());
    // Asked for in lower case with a slash, the entry is still found, and is reported under its
    // stored name.
    const Outcome r = run({"play", demo_, "sound/chime.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "playing SOUND\\CHIME.WAV (0.6 s)\n");
    const Bytes wave = entry_bytes("SOUND\\CHIME.WAV");
    // Skips the head: 12 bytes of RIFF and WAVE, 24 of format chunk and 8 of data chunk head make
    // 44.
    const Bytes samples(wave.begin() + 44, wave.end());
    const Bytes file = podtest::read_all(played);
    // A search instead of a comparison, as the driver's file may hold more than the samples. They
    // must appear in it unbroken and unchanged.
    EXPECT_NE(std::search(file.begin(), file.end(), samples.begin(), samples.end()), file.end());
}

TEST_F(CommandsTest, PlayReportsASoundThatDoesNotStart) {
    for (const char* entry : {"TEXT\\README.TXT", "SOUND\\CHIME.WAV"}) {
        // The first round fails because a text is no sound, the second because the driver does not
        // exist. The order matters: the driver stays changed once it is set.
        if (std::string(entry) == "SOUND\\CHIME.WAV") driver_.set("podkit-no-such-driver");
        const Outcome r = run({"play", demo_, entry});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("did not start"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("SDL_AUDIODRIVER"), std::string::npos) << r.err;
        // One line: what the audio libraries below say goes unseen.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(run({"play", demo_, "SOUND\\NONE.WAV"}).status, 1);
}

TEST_F(CommandsTest, CtrlCStopsPlaying) {
    std::string error;
    const std::string archive = path("long.pod");
    // Two minutes of sound, so the tool is still playing when the signal arrives.
    podtest::write_all(archive,
                       podtool::build_archive("", {{"LONG.WAV", podtest::long_wave(120)}}, error));
    const pid_t pid = start({"play", archive, "LONG.WAV"});
    ASSERT_GT(pid, 0);
    // Waiting for this line holds the signal back until the tool has begun the play command.
    EXPECT_EQ(read_line(), "playing LONG.WAV (120.0 s)\n");
    kill(pid, SIGINT);
    const Outcome r = finish(pid);
    EXPECT_EQ(r.status, 130);
    // The status alone proves little, since finish also gives 130 for a tool killed by the signal.
    // This message shows that the tool handled it.
    EXPECT_EQ(r.err, "podkit: stopped\n");
}

TEST_F(CommandsTest, OpenHandsTheExportToTheRegisteredProgram) {
    write_profile("[Extensions]\nRAW=" + recorder() + "\n");
    const Outcome r = run({"open", demo_, "ART\\SKY.RAW"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::optional<podtest::Record> record = wait_for_record();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->words.size(), 1u);
    const std::string file = record->words[0];
    EXPECT_EQ(std::filesystem::path(file).filename(), "SKY.RAW");
    // The folder is made canonical to compare it with the recorded one when the temporary path
    // goes through a symbolic link. It must still exist for that, so take_export comes last.
    EXPECT_EQ(record->directory,
              std::filesystem::canonical(std::filesystem::path(file).parent_path()).string());
    EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
    EXPECT_EQ(take_export(file), entry_bytes("ART\\SKY.RAW"));
}

TEST_F(CommandsTest, OpenFallsBackToTheOpener) {
    // Only RAW is registered, so the TXT entry below has no program of its own and goes to the
    // opener.
    write_profile("[Extensions]\nRAW=" + recorder() + "\n");
    const Outcome r = run({"open", demo_, "TEXT\\README.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::optional<podtest::Record> record = wait_for_record();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->words.size(), 1u);
    EXPECT_EQ(take_export(record->words[0]), entry_bytes("TEXT\\README.TXT"));

    opener_env_.set("/nonexistent/opener");
    const Outcome refused = run({"open", demo_, "TEXT\\README.TXT"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no program could open it"), std::string::npos) << refused.err;
    // The path is the last word of the output: what follows the last space, less the newline. The
    // export outlives the refusal, so it is removed here.
    const std::string exported = refused.out.substr(refused.out.rfind(' ') + 1);
    take_export(exported.substr(0, exported.size() - 1));
}

}  // namespace
