// podkit: a command-line host over the library's exports.
#include <iostream>

#include "cli.h"
#include "podkit/podkit.h"

int main(int argc, char** argv) {
    CLI::App app{"podkit: look inside POD game archives and change them without losing a byte"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "podkit 0.1.0");
    podcli::add_demo_command(app);
    podcli::add_pack_command(app);
    podcli::add_info_command(app);
    podcli::add_ls_command(app);
    podcli::add_text_command(app);
    podcli::add_play_command(app);
    podcli::add_open_command(app);
    podcli::add_extract_command(app);
    podcli::add_replace_command(app);
    podcli::add_restore_command(app);
    podcli::add_history_command(app);
    podcli::add_pic_command(app);
    podcli::add_import_command(app);
    podcli::add_sheet_command(app);

    int status = 0;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        status = app.exit(error);
        if (status != 0) status = podcli::kExitUsage;
    } catch (const podcli::Interrupted& error) {
        std::cerr << "podkit: " << error.what() << '\n';
        status = podcli::kExitInterrupted;
    } catch (const podcli::CommandError& error) {
        std::cerr << "podkit: " << error.what() << '\n';
        status = podcli::kExitFailure;
    }
    PODFREEDIR();
    return status;
}
