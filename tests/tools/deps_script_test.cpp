// scripts/deps.sh as a user without sudo, as a user with sudo, and as root meet it: the
// programs it runs are stand-ins on PATH that record how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;

class DepsScript : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        bin_ = dir_ / "bin";
        fs::create_directories(bin_);
        // The script could not find these tools without the links. Each leads to /usr/bin if the
        // tool is there, else to /bin.
        for (const char* tool : {"grep", "sort", "env", "cat"}) {
            const std::string real = "/usr/bin/" + std::string(tool);
            fs::create_symlink(fs::exists(real) ? real : "/bin/" + std::string(tool), bin_ / tool);
        }
        // Nothing is installed; apt-get records its environment's front end and its words.
        stand_in("dpkg-query", "exit 1");
        stand_in("apt-get",
                 "echo \"apt-get DEBIAN_FRONTEND=$DEBIAN_FRONTEND $*\" >> " + path("calls"));
    }

    void stand_in(const std::string& name, const std::string& body) {
        podtest::write_all(bin_ / name, to_bytes("#!/bin/sh\n" + body + "\n"));
        fs::permissions(bin_ / name, fs::perms::owner_all);
    }

    static podtest::Bytes to_bytes(const std::string& text) {
        return podtest::Bytes(text.begin(), text.end());
    }

    // bash is named by its full path because bin_ does not hold it.
    podtest::CliResult run_deps(const std::string& group) {
        const podtest::ScopedEnv path_env{"PATH", bin_.c_str()};
        const podtest::ScopedEnv front_end{"DEBIAN_FRONTEND", nullptr};
        podtest::Redirect io;
        io.out = path("out");
        io.err = path("err");
        podtest::CliResult result;
        result.status = podtest::run_program(
            {"/bin/bash", std::string(PODKIT_TEST_DIR) + "/../scripts/deps.sh", group}, io);
        const auto out = podtest::read_all(io.out), err = podtest::read_all(io.err);
        result.out.assign(out.begin(), out.end());
        result.err.assign(err.begin(), err.end());
        return result;
    }

    std::string calls() {
        if (!fs::exists(path("calls"))) return {};
        const auto bytes = podtest::read_all(path("calls"));
        return std::string(bytes.begin(), bytes.end());
    }

    fs::path bin_;
};

TEST_F(DepsScript, AUserWithoutSudoIsToldWhatToInstall) {
    stand_in("id", "echo 1000");
    const auto result = run_deps("valgrind");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("these packages are missing: valgrind"), std::string::npos)
        << result.err;
    EXPECT_EQ(calls(), "");
}

TEST_F(DepsScript, SudoKeepsTheFrontEndQuiet) {
    stand_in("id", "echo 1000");
    // sudo drops the environment, as the real one does, and runs the rest.
    stand_in("sudo", "echo sudo >> " + path("calls") + "; exec env -i PATH=\"$PATH\" \"$@\"");
    const auto result = run_deps("valgrind");
    EXPECT_EQ(result.status, 0) << result.err;
    // env -i wipes all but PATH, so noninteractive reaches apt-get only if the script puts it on
    // the command that sudo runs; merely exporting it would leave the value empty in this log.
    EXPECT_EQ(calls(),
              "sudo\napt-get DEBIAN_FRONTEND=noninteractive update\n"
              "sudo\napt-get DEBIAN_FRONTEND=noninteractive install -y --no-install-recommends "
              "valgrind\n");
}

TEST_F(DepsScript, RootNeedsNoSudoAndGroupsInstallOnlyTheirPackages) {
    stand_in("id", "echo 0");
    auto result = run_deps("fuzz");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(calls(),
              "apt-get DEBIAN_FRONTEND=noninteractive update\n"
              "apt-get DEBIAN_FRONTEND=noninteractive install -y --no-install-recommends "
              "clang-14 libclang-rt-14-dev\n");
    // Status 2 sets a wrong argument apart from status 1 for missing packages.
    result = run_deps("no-such-group");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("unknown group 'no-such-group'"), std::string::npos) << result.err;
}

}  // namespace
