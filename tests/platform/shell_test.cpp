// The shell: programs started directly with their words arriving literally, documents handed
// to the opener, refusals with their codes, and no child process left behind.
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "launch_support.h"

namespace {

using platform::ShellLookup;
using platform::ShellOpen;

constexpr ShellLookup kPathFirst = ShellLookup::search_path_first;
using podtest::Record;

class ShellOpenTest : public podtest::LaunchTest {};

struct Words {
    const char* parameters;
    std::vector<std::string> words;
};

void PrintTo(const Words& words, std::ostream* out) {
    *out << (words.parameters ? words.parameters : "(null)");
}

class ShellWordsTest : public podtest::LaunchTest, public testing::WithParamInterface<Words> {};

// Blanks separate words, double quotes group them, and nothing else is special: no variables,
// no globbing, no command separators, no other quotes or escapes.
TEST_P(ShellWordsTest, ParametersArriveAsWordsLiterally) {
    const Words& w = GetParam();
    ASSERT_EQ(ShellOpen(recorder().c_str(), w.parameters, dir_.c_str(), kPathFirst),
              platform::kShellStarted);
    const std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, folder());
    EXPECT_EQ(record->words, w.words);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ShellWordsTest,
    testing::Values(Words{"a \"b c\" $HOME ;ls", {"a", "b c", "$HOME", ";ls"}},
                    Words{"*.raw ~ `id` 'q r' \\n |x >y &",
                          {"*.raw", "~", "`id`", "'q", "r'", "\\n", "|x", ">y", "&"}},
                    Words{" \t x\"y z\"w  \"\"  ", {"xy zw", ""}},
                    Words{"\"open end ", {"open end "}}, Words{"", {}}, Words{nullptr, {}}));

TEST_F(ShellOpenTest, ProgramsAreFoundByPathInTheDirectoryOrInPath) {
    // A relative path is taken in the directory given.
    const std::string sub = path("sub");
    std::filesystem::create_directory(sub);
    std::filesystem::create_symlink(recorder(), path("rec"));
    EXPECT_EQ(ShellOpen("../rec", "one", sub.c_str(), kPathFirst), platform::kShellStarted);
    std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, folder() + "/sub");
    EXPECT_EQ(record->words, std::vector<std::string>{"one"});

    // A bare name is looked up in PATH before any file of that name in the directory, or after
    // it, as asked.
    const podtest::ScopedEnv search("PATH", dir_.c_str());
    podtest::write_all(path("sub/rec"), {'x'});
    EXPECT_EQ(ShellOpen("rec", "two", sub.c_str(), ShellLookup::search_path_first),
              platform::kShellStarted);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{"two"});
    EXPECT_EQ(ShellOpen("rec", "two", sub.c_str(), ShellLookup::directory_first),
              platform::kShellStarted);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{sub + "/rec"}) << "to the opener";
    EXPECT_EQ(ShellOpen("rec", "three", dir_.c_str(), ShellLookup::directory_first),
              platform::kShellStarted);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{"three"}) << "in the directory itself";
}

// Anything that is not a program goes to the opener, as one argument behind its own words.
TEST_F(ShellOpenTest, DocumentsGoToTheOpener) {
    podtest::write_all(path("my doc.txt"), {'t'});
    const podtest::ScopedEnv opener("PODKIT_OPENER", (recorder() + " --view \"x y\"").c_str());
    EXPECT_EQ(ShellOpen("my doc.txt", "ignored", dir_.c_str(), kPathFirst),
              platform::kShellStarted);
    std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, folder());
    EXPECT_EQ(record->words,
              (std::vector<std::string>{"--view", "x y", dir_.string() + "/my doc.txt"}));

    // A directory is opened too.
    EXPECT_EQ(ShellOpen(dir_.c_str(), nullptr, nullptr, kPathFirst), platform::kShellStarted);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words.back(), dir_.string());
}

TEST_F(ShellOpenTest, RefusalsGiveCodesBelow32) {
    podtest::write_all(path("doc.txt"), {'t'});
    podtest::write_all(path("garbage"), {0, 1, 2, 3});
    ASSERT_EQ(chmod(path("garbage").c_str(), 0755), 0);

    EXPECT_EQ(ShellOpen("", nullptr, nullptr, kPathFirst), platform::kShellFileNotFound);
    EXPECT_EQ(ShellOpen(nullptr, nullptr, nullptr, kPathFirst), platform::kShellFileNotFound);
    EXPECT_EQ(ShellOpen("missing.txt", nullptr, dir_.c_str(), kPathFirst),
              platform::kShellFileNotFound);
    EXPECT_EQ(ShellOpen(recorder().c_str(), nullptr, path("missing").c_str(), kPathFirst),
              platform::kShellPathNotFound);
    EXPECT_EQ(ShellOpen(recorder().c_str(), nullptr, path("doc.txt").c_str(), kPathFirst),
              platform::kShellPathNotFound);
    EXPECT_EQ(ShellOpen("./garbage", nullptr, dir_.c_str(), kPathFirst), platform::kShellBadFormat);
    {
        const podtest::ScopedEnv opener("PODKIT_OPENER", "/nonexistent/opener");
        EXPECT_EQ(ShellOpen("doc.txt", nullptr, dir_.c_str(), kPathFirst),
                  platform::kShellNoOpener);
    }
    {
        const podtest::ScopedEnv opener("PODKIT_OPENER", " ");
        EXPECT_EQ(ShellOpen("doc.txt", nullptr, dir_.c_str(), kPathFirst),
                  platform::kShellNoOpener);
    }
    {
        // The default opener, xdg-open, is looked up in PATH.
        const podtest::ScopedEnv opener("PODKIT_OPENER", nullptr);
        const podtest::ScopedEnv search("PATH", "/nonexistent");
        EXPECT_EQ(ShellOpen("doc.txt", nullptr, dir_.c_str(), kPathFirst),
                  platform::kShellNoOpener);
    }
}

// The start leaves no zombie and does not reap a child of the host's own.
TEST_F(ShellOpenTest, LeavesNoChildBehindAndKeepsTheHostsOwn) {
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        close(hold[1]);
        char c;
        while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(7);
    }
    close(hold[0]);

    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ShellOpen(recorder().c_str(), "x", dir_.c_str(), kPathFirst),
                  platform::kShellStarted);
        ASSERT_TRUE(wait_for_record());
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0);  // children, none of them finished

    close(hold[1]);
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // no child at all, the recorders included
}

}  // namespace
