// Runs the built podkit tool directly (no shell) and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace podtest {

struct CliResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs podkit with the arguments, in the folder `cwd` when it is not empty.
CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd = "");

}  // namespace podtest
