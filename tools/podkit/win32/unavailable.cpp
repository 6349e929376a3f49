// Windows: the commands the Windows build does not have yet. Each is still known, so that the
// user learns why it does nothing rather than that it does not exist.
#include <memory>
#include <string>
#include <vector>

#include "cli.h"

namespace podcli {
namespace {

void add_unavailable(CLI::App& app, const std::string& name, const std::string& why) {
    auto* command = app.add_subcommand(name, "Not available in the Windows build");
    auto words = std::make_shared<std::vector<std::string>>();
    command->add_option("ARGUMENTS", *words, "Taken and refused");
    command->callback(
        [name, why, words] { fail(name + ": not available in the Windows build (" + why + ")"); });
}

}  // namespace

void add_play_command(CLI::App& app) {
    add_unavailable(app, "play", "its Ctrl-C handling and quiet error stream are POSIX only");
}

}  // namespace podcli
