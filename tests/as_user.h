// Runs a piece of a test as a user whom file permissions hold back.
//
// The tests run as root here and in CI, and root reads and writes whatever the permission bits
// say, so a file the user may not read or write stops nothing. As root, the piece runs in a
// child process that becomes the user nobody (or, where nobody cannot reach the test's files or
// the tool, stays root without the capabilities that override permission bits); as any other
// user it runs in a child process as it is. The child hands back what the piece saw, and the
// test judges it in the parent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace podtest {

// Permission bits the tests give their files and folders.
constexpr auto kNoAccess = std::filesystem::perms::none;
constexpr auto kReadOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                           std::filesystem::perms::others_read;
constexpr auto kWriteOnly = std::filesystem::perms::owner_write;
constexpr auto kFolderReadOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;

// Why no piece of a test can run held back by file permissions here, or nothing when it can.
// Tested once per process.
std::optional<std::string> no_user_here();

// Skips the test where no_user_here() gives a reason.
#define PODTEST_NEEDS_USER()                                                    \
    do {                                                                        \
        if (const auto why_ = ::podtest::no_user_here()) GTEST_SKIP() << *why_; \
    } while (0)

// Runs body in a child process as such a user and returns the text it returned. Everything in
// `folder` becomes the user's own first, so that the body reaches the test's files; their
// permission bits stay as the test set them. The body must not use gtest's assertions (they
// would fail in the child alone; such a failure is reported as a failure of the test, without
// its text): it returns what it saw. A body that throws, crashes or cannot be held back fails
// the test, and the result is then empty.
std::string as_user(const std::filesystem::path& folder, const std::function<std::string()>& body);

// The same for a body that reports numbers (results of the library's calls).
std::vector<int32_t> as_user_results(const std::filesystem::path& folder,
                                     const std::function<std::vector<int32_t>()>& body);

// Gives the owner all rights on the folder and on every folder below it, so that the owner can
// look into them and remove them again.
void give_back(const std::filesystem::path& folder);

// A fixture for such tests: it skips them where no_user_here() gives a reason (a fixture of its
// own returns from its SetUp when IsSkipped()), and gives every folder below its own back to
// its owner before the folder is removed, so that a folder the test made unwritable goes too
// when the tests do not run as root.
class UserTest : public PodTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace podtest
