// podkit demo [FILE]: writes the bundled demo archive.
#include <iostream>
#include <memory>

#include "cli.h"
#include "demo_archive.h"
#include "output.h"

namespace podcli {

// Registers the demo command, whose callback checks the target path first, builds the archive
// bytes in memory, writes them through an Output and commits that last.
void add_demo_command(CLI::App& app) {
    struct Options {
        std::string path = "demo.pod";
        bool force = false;
    };
    // Shared ownership, because the callback runs after this function has returned and reads what
    // the parser stored through the references bound below.
    auto options = std::make_shared<Options>();
    auto* command = add_command(app, "demo", "Write the demo archive");
    if (!defines(*command)) return;
    command->add_option("FILE", options->path, "Archive to write")->capture_default_str();
    command->add_flag("-f,--force", options->force, "Overwrite an existing file");
    add_quiet_flag(command);
    command->callback([options] {
        check_overwrite(options->path, options->force);
        Output out(options->path, options->force, {});
        const std::vector<uint8_t> bytes = podtool::demo_archive();
        out.write(bytes.data(), bytes.size());
        out.commit();
        notes() << "wrote " << options->path << " (" << podtool::demo_entries().size()
                << " entries)\n";
    });
}

}  // namespace podcli
