// Runs programs directly (no shell) and collects their exit status and output: the built
// podkit tool for the command tests, and other programs (image tools) for interop tests.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace podtest {

// Where a started program's standard streams go; each is a path, opened for it, or empty for a
// stream the program starts without.
struct Redirect {
    std::string in = "/dev/null";
    std::string out = "/dev/null";
    std::string err = "/dev/null";
};

// The program a test would start by this name: the name itself when it holds a slash and is an
// executable file, else the first executable file of that name in a folder of PATH (/usr/bin
// and /bin when PATH is not set); empty when there is none. Looked up here rather than told by
// a failed start, which shows differently under valgrind (the child's exit status 127) than
// without it (a refused spawn).
std::string find_program(const std::string& name);

// Skips the test, saying why, when find_program finds no such program; `from` says where it
// comes from.
#define PODTEST_NEEDS_PROGRAM(name, from)                                     \
    do {                                                                      \
        if (::podtest::find_program(name).empty())                            \
            GTEST_SKIP() << (name) << " is not installed (" << (from) << ")"; \
    } while (0)

// Starts words[0] (looked up as find_program does) with the other words as its arguments, in
// the folder `cwd` when it is not empty, and waits for it. Its exit status, or -1 when there is
// no such program, it could not be started or it did not exit normally.
int run_program(std::vector<std::string> words, const Redirect& io = {},
                const std::string& cwd = "");

// Starts the program as run_program does, without waiting: its process id, or -1.
int start_program(std::vector<std::string> words, const Redirect& io = {},
                  const std::string& cwd = "");

struct CliResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs podkit with the arguments, in the folder `cwd` when it is not empty.
CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd = "");

// Runs podkit with the arguments and its standard input read from the file `input`.
CliResult run_cli_with_input(const std::vector<std::string>& args, const std::string& input);

// A fixture whose folder holds the demo archive, at demo_.
class DemoCliTest : public PodTest {
protected:
    void SetUp() override;

    std::string demo_;
};

}  // namespace podtest
