// The system's reason of a failed export (HOSTLASTSYSTEMERROR): what errno the system call that
// made it fail left, and 0 after a success, after a failure of the library's own and after an
// injected fault.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "pod/edit_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;

// The system's codes: errno on Linux, GetLastError() on Windows. kAny stands for any reason but
// none, where the systems word it differently.
#ifdef _WIN32
constexpr int32_t kNotFound = ERROR_FILE_NOT_FOUND;
#else
constexpr int32_t kNotFound = ENOENT;
#endif
constexpr int32_t kAny = -1;

class SystemReason : public podtest::PodTest {};

TEST_F(SystemReason, NamesTheFailingSystemCallAndNothingElse) {
    const std::string missing = path("missing.bin");
    const std::string file = path("a.pod");
    const Bytes archive = podtest::build(podtest::three_entries());
    podtest::write_all(file, archive);
    const auto length = static_cast<int32_t>(archive.size());
    uint8_t buffer[16] = {};
    const int16_t size16 = 16;

    struct Step {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
        int32_t reason;
    };
    const Step steps[] = {
        {"a missing file", [&] { return FILEREADSTRING(buffer, 0, size16, missing.c_str()); },
         POD_ERR_OPEN, kNotFound},
        {"a success", [&] { return FILEGETSIZE(file.c_str()); }, length, 0},
        {"a folder to replace from",
         [&] { return int32_t{PODREPLACEENTRY(dir_.string().c_str(), 0)}; }, POD_ERR_INVALID,
#ifdef _WIN32
         kAny},
#else
         EISDIR},
#endif
        {"a range of the library's own",
         [&] { return FILEREADSTRING(buffer, -1, size16, file.c_str()); }, POD_ERR_RANGE, 0},
        {"a missing archive", [&] { return int32_t{PODINITDIR(missing.c_str())}; }, POD_ERR_OPEN,
         kNotFound},
        {"a name that is not there is an answer",
         [&] { return int32_t{DIREXISTFILE(missing.c_str())}; }, 0, 0},
        {"a new file: the update open that missed is no failure",
         [&] { return FILEWRITESTRING(buffer, 0, size16, path("new.bin").c_str()); }, 16, 0},
        {"a number read after a failure",
         [&] {
             FILEREADSTRING(buffer, 0, size16, missing.c_str());
             return int32_t{NUMGETCHAR("\x05", 0)};
         },
         5, 0},
        {"a directory loaded", [&] { return int32_t{PODINITDIR(file.c_str())}; }, 3, 0},
        {"an export to a new file: the open that missed is no failure",
         [&] { return int32_t{PODSAVEENTRY(path("export.bin").c_str(), 2)}; }, 1, 0},
        {"an export into a missing folder",
         [&] { return int32_t{PODSAVEENTRY(path("none/export.bin").c_str(), 2)}; }, POD_ERR_OPEN,
#ifdef _WIN32
         ERROR_PATH_NOT_FOUND},  // the folder is what is missing
#else
         ENOENT},
#endif
        {"an injected fault is no system call",
         [&] {
             HOSTSETFAULT(HOST_FAULT_FILE_WRITE, 0);
             return int32_t{PODREPLACEENTRYDTA(1, buffer, size16)};
         },
         POD_ERR_WRITE, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), step.result) << step.what;
        if (step.reason == kAny) {
            EXPECT_NE(HOSTLASTSYSTEMERROR(), 0) << step.what;
        } else {
            EXPECT_EQ(HOSTLASTSYSTEMERROR(), step.reason) << step.what;
        }
        podtest::clear_faults();
    }
}

#ifndef _WIN32
// A change that meets the file size limit (as a full disk would stop it) fails with the system's
// reason, cut back to the archive's former length. Run in a child: the limit is the process's.
TEST_F(SystemReason, AChangeStoppedByTheFileSizeLimitSaysWhyAndIsCutBack) {
    const std::string file = path("a.pod");
    const Bytes before = podtest::build(podtest::three_entries());
    podtest::write_all(file, before);
    const Bytes data = podtest::pattern(50000, 8);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { 20000, 20000 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        if (PODINITDIR(file.c_str()) != 3) _exit(11);
        if (PODREPLACEENTRYDTA(1, data.data(), 50000) != POD_ERR_READ) _exit(12);
        if (HOSTLASTSYSTEMERROR() != EFBIG) _exit(13);
        if (FILEGETSIZE(file.c_str()) != static_cast<int32_t>(before.size())) _exit(14);
        _exit(HOSTLASTSYSTEMERROR() == 0 ? 0 : 15);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(podtest::read_all(file), before);
}
#endif

}  // namespace
