// podkit: a command-line host over the library's exports.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "console.h"
#include "podkit/podkit.h"

namespace {

constexpr const char* kEnvironment = R"(Environment:
  PODKIT_OPENER    the program `open` starts for a file no program is registered for
                   (default: xdg-open)
  PODKIT_PROFILE   the INI file whose [Extensions] section names the program for each extension,
                   e.g. TXT=mousepad (default: $XDG_CONFIG_HOME/podkit/profile.ini, else
                   ~/.config/podkit/profile.ini)
  SDL_AUDIODRIVER  the audio driver `play` uses (dummy: silent, at real speed)

Exit status: 0 success, 1 the operation failed, 2 the command line is wrong, 130 stopped by Ctrl-C.)";

// The number of single-letter edits between a and b.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word of the command line that is not an option: the command the user meant.
std::string command_word(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] != '-') return word;
    }
    return {};
}

// Whether the command line needs every command defined in full: the help of all of them, or
// the completion scripts and the manual page, which describe them all.
bool needs_every_command(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--help-all")) return true;
    }
    const std::string word = command_word(argc, argv);
    return word == "completion" || word == "manpage";
}

// One line for a command line that does not parse, with the nearest command when the command
// itself is unknown.
std::string usage_message(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    const std::string word = command_word(argc, argv);
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    if (word.empty()) return "no command given (see podkit --help)";
    if (std::find(names.begin(), names.end(), word) == names.end()) {
        std::string nearest;
        size_t best = 3;  // further than two edits away is no suggestion
        for (const std::string& name : names) {
            const size_t distance = edit_distance(word, name);
            if (distance < best) {
                best = distance;
                nearest = name;
            }
        }
        return "no command '" + podcli::printable(word) + "'" +
               (nearest.empty() ? " (see podkit --help)" : "; did you mean '" + nearest + "'?");
    }
    return word + ": " + podcli::printable(error.what()) + " (see podkit " + word + " --help)";
}

// The help and the version, written as every result is: a failed write is told as such.
int show(const CLI::App& app, const CLI::Error& request) {
    std::ostringstream text;
    const int status = app.exit(request, text, std::cerr);
    podcli::print(text.str());
    return status;
}

int run(int argc, char** argv) {
    CLI::App app{"podkit: look inside POD game archives and change them without losing a byte",
                 "podkit"};
    app.require_subcommand(1);
    // Options start with - everywhere: on Windows, CLI11 would also take /word for an option,
    // and a path such as /games/level.pod with it.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", podcli::kVersion);
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.add_flag("-v,--verbose", podcli::g_verbose, "Messages also give the library's codes");
    app.fallthrough();  // -v also after the command's own words
    app.footer(kEnvironment);
    // The program's own options take no value, so the first other word names the command.
    if (!needs_every_command(argc, argv)) podcli::define_only(command_word(argc, argv));
    podcli::add_demo_command(app);
    podcli::add_pack_command(app);
    podcli::add_info_command(app);
    podcli::add_ls_command(app);
    podcli::add_text_command(app);
    podcli::add_play_command(app);
    podcli::add_open_command(app);
    podcli::add_extract_command(app);
    podcli::add_cat_command(app);
    podcli::add_replace_command(app);
    podcli::add_restore_command(app);
    podcli::add_history_command(app);
    podcli::add_pic_command(app);
    podcli::add_import_command(app);
    podcli::add_sheet_command(app);
    podcli::add_verify_command(app);
    podcli::add_rebuild_commands(app);
#ifdef PODKIT_MOUNT
    podcli::add_mount_commands(app);
#endif
    podcli::add_completion_command(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return show(app, help);
    } catch (const CLI::CallForAllHelp& help) {
        return show(app, help);
    } catch (const CLI::CallForVersion& version) {
        return show(app, version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "podkit: " << usage_message(app, error, argc, argv) << '\n';
        return podcli::kExitUsage;
    } catch (const podcli::Interrupted& error) {
        std::cerr << "podkit: " << podcli::printable(error.what()) << '\n';
        return podcli::kExitInterrupted;
    } catch (const podcli::UsageError& error) {
        std::cerr << "podkit: " << podcli::printable(error.what()) << '\n';
        return podcli::kExitUsage;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!podcli::prepare_standard_streams()) return podcli::kExitFailure;
    podcli::watch_standard_output();
    // Every way a command can fail ends here as one line: nothing escapes to abort the program.
    int status = podcli::kExitFailure;
    try {
        status = run(argc, argv);
    } catch (const podcli::CommandError& error) {
        std::cerr << "podkit: " << podcli::printable(error.what()) << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "podkit: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "podkit: " << podcli::printable(error.what()) << '\n';
    } catch (...) {
        std::cerr << "podkit: failed for a reason it cannot name\n";
    }
    PODFREEDIR();
    // Help, version and every command's results alike: what did not reach standard output
    // makes no success.
    return podcli::finish_standard_output(status);
}
