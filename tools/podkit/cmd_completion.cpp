// podkit completion bash|zsh: a shell completion script made from the commands and options
// themselves, so that it never falls behind them; and `podkit manpage`, the manual page made
// the same way. The build installs both scripts and the page under PREFIX/share. Entries
// complete from the archive already on the line, with '/' for '\'.
#include <CLI/CLI.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"

namespace podcli {
namespace {

// Reads the command tree held by CLI11 into plain records, then turns the records into a bash
// script, a zsh script or a roff page. commands_of and global_options do the reading, and each
// generator builds its whole text in memory before write_text sends it to standard output or a
// file. The option values and the pipeline that lists an archive's entries are shared by both
// shells. A command that was added but not defined would appear without its own options and
// arguments, so the callbacks rely on the whole tree being defined.
struct Word {
    std::vector<std::string> names;  // "-o", "--output"
    std::string description;
    bool takes_value = false;
    std::string value;  // what the value is: TEXT, INT, TEXT:{name,size,offset}
};

struct Positional {
    std::string name;  // ARCHIVE, ENTRY, FILE, ...
    bool repeats = false;
};

// Options and positionals stay in the order of registration. For positionals this order carries
// meaning: both scripts tell by it which argument is being typed.
struct Command {
    std::string name, description, footer;
    std::vector<Word> options;
    std::vector<Positional> positionals;
};

// An option's names as typed ("-o", "--output") and its description.
Word word_of(const CLI::Option& option) {
    Word word;
    // CLI11 gives names without their dashes. Short names go in first, so names.front() is the
    // short form if there is one and names.back() the long form; manual and zsh_option depend on
    // this.
    for (const std::string& name : option.get_snames())
        word.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames())
        word.names.push_back("--" + name);
    word.description = option.get_description();
    return word;
}

std::vector<Command> commands_of(CLI::App& app) {
    std::vector<Command> commands;
    // The empty filter selects all registered subcommands. The call without an argument would give
    // only those parsed on this command line.
    for (CLI::App* sub : app.get_subcommands({})) {
        // manpage is registered with an empty group, so it is left out of the scripts and of its
        // own page.
        if (sub->get_group().empty()) continue;  // hidden
        // Subcommands inherit the program's footer; only their own counts.
        const std::string footer = sub->get_footer() == app.get_footer() ? "" : sub->get_footer();
        Command command{sub->get_name(), sub->get_description(), footer, {}, {}};
        for (const CLI::Option* option : sub->get_options({})) {
            // An argument that can also be typed with dashes is treated as an option.
            if (option->get_positional() && !option->nonpositional()) {
                // A vector takes many items and a string one, so for cat ENTRY repeats and ARCHIVE
                // does not.
                command.positionals.push_back(
                    {option->get_name(true), option->get_items_expected_max() > 1});
                continue;
            }
            if (option->check_lname("help-all")) continue;  // the program's, inherited
            Word word = word_of(*option);
            // Flags expect no value and have a minimum of 0, so the word after a flag still counts
            // as an argument.
            word.takes_value = option->get_expected_min() > 0;
            word.value = option->get_type_name();
            command.options.push_back(std::move(word));
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

// The shells split these lists at blanks again, so a name with a blank in it would fall apart into
// two words.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The fixed values some options take.
std::string values_of(const std::string& option) {
    // An empty result means that the option has no fixed list. zsh_option picks up a new option
    // from here by itself, but bash_script names --sort in its own case and would need another
    // branch.
    if (option == "--sort") return "name size offset";
    return "";
}

// The entries of the archive named on the line, one a line with '/' for '\'. A damaged
// entry's offset or size may be negative.
constexpr const char* kEntriesPipeline =
    R"(podkit ls --long -- "$archive" 2>/dev/null | sed -e 's/^ *[0-9]* *-*[0-9]* *-*[0-9]*  //' -e 's|\\|/|g')";

// The generated function takes the first word without a dash as the command and loads that
// command's three lists. It then tries, in this order, the value of the option just before the
// cursor, an option name and a positional argument.
std::string bash_script(const std::vector<Command>& commands, const std::vector<Word>& global) {
    std::ostringstream out;
    std::vector<std::string> names, global_words;
    for (const Command& command : commands)
        names.push_back(command.name);
    for (const Word& word : global) {
        for (const std::string& name : word.names)
            global_words.push_back(name);
    }
    // The pipeline strips the three number columns and the two blanks after them: a row with 3,
    // 1024, 768 and ART\SKY.RAW becomes ART/SKY.RAW. IFS is only a newline in _podkit_entries, so
    // an entry name with a blank stays one candidate.
    out << "# bash completion for podkit (written by `podkit completion bash`)\n"
        << "_podkit_entries() {\n"
        << "    local archive=$1 IFS=$'\\n'\n"
        << "    [[ -f $archive ]] || return\n"
        << "    COMPREPLY+=($(compgen -W \"$(" << kEntriesPipeline << ")\" -- \"$cur\"))\n"
        << "}\n\n"
        << "_podkit() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "    local i first=0 command=\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in -*) ;; *) command=${COMP_WORDS[i]}; first=$i; "
           "break ;; esac\n"
        << "    done\n"
        << "    if [[ -z $command ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"" << joined(names) << ' ' << joined(global_words)
        << "\" -- \"$cur\"))\n"
        << "        return\n"
        << "    fi\n"
        << "    local options= valued= positionals=\n"
        << "    case $command in\n";
    for (const Command& command : commands) {
        std::vector<std::string> options, valued, positionals;
        for (const Word& word : command.options) {
            for (const std::string& name : word.names) {
                options.push_back(name);
                // The script needs this second list to skip an option's value when it counts the
                // arguments before the cursor.
                if (word.takes_value) valued.push_back(name);
            }
        }
        for (const Positional& positional : command.positionals)
            positionals.push_back(positional.name);
        // For cat this writes positionals="ARCHIVE ENTRY" and an empty valued list.
        out << "        " << command.name << ") options=\"" << joined(options) << "\" valued=\""
            << joined(valued) << "\" positionals=\"" << joined(positionals) << "\" ;;\n";
    }
    // The blanks around $valued and $prev make the test match whole words only. For the arguments,
    // n counts those before the cursor: after "podkit cat a.pod x" it is 2, past the end of the
    // two kinds, so it is pulled back to 1 and the next word completes as an ENTRY again.
    out << "        *) return ;;\n"
        << "    esac\n"
        << "    if [[ \" $valued \" == *\" $prev \"* ]]; then\n"
        << "        case $prev in\n"
        << "            --sort) COMPREPLY=($(compgen -W \"" << values_of("--sort")
        << "\" -- \"$cur\")) ;;\n"
        << "            --palette) _podkit_entries \"${COMP_WORDS[first+1]}\" ;;\n"
        << "            --dir) ;;\n"
        << "            *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        << "        esac\n"
        << "        return\n"
        << "    fi\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "        return\n"
        << "    fi\n"
        << "    # Which positional argument is being written: the last one repeats.\n"
        << "    local n=0 archive= word j\n"
        << "    for ((j = first + 1; j < COMP_CWORD; j++)); do\n"
        << "        word=${COMP_WORDS[j]}\n"
        << "        if [[ \" $valued \" == *\" $word \"* ]]; then ((j++)); continue; fi\n"
        << "        [[ $word == -* ]] && continue\n"
        << "        ((n == 0)) && archive=$word\n"
        << "        ((n++))\n"
        << "    done\n"
        << "    local kinds=($positionals)\n"
        << "    ((${#kinds[@]})) || return\n"
        << "    ((n < ${#kinds[@]})) || n=$((${#kinds[@]} - 1))\n"
        << "    case ${kinds[n]} in\n"
        << "        ENTRY) _podkit_entries \"$archive\" ;;\n"
        << "        *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        << "    esac\n"
        << "}\n"
        << "complete -o filenames -F _podkit podkit\n";
    return out.str();
}

// A text inside '...[text]' of zsh's _arguments.
std::string zsh_text(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') {
            // The text stands inside single quotes, where nothing can be escaped: the quote is
            // closed, an escaped one added and a new one opened, so it's becomes it'\''s.
            out += "'\\''";
        } else if (c == '[' || c == ']' || c == ':') {
            // Unescaped, a bracket could end the description early and a colon would begin the
            // next field. In the command list too, a colon parts name from description.
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// For -o and --output the result is '(-o --output)'{-o,--output}'[description]:file:_files'. The
// braces stay outside the quotes so that zsh expands them into one specification per name, and the
// list in parentheses stops zsh from offering either name once one of them is on the line.
std::string zsh_option(const Word& word) {
    std::string argument;
    if (word.names.size() > 1) argument += "'(" + joined(word.names) + ")'{";
    for (size_t i = 0; i < word.names.size(); ++i)
        argument += (i ? "," : "") + word.names[i];
    if (word.names.size() > 1) argument += "}";
    argument += "'[" + zsh_text(word.description) + "]";
    if (word.takes_value) {
        // The long name comes last, so the comparisons below work for options that have a short
        // form as well.
        const std::string& name = word.names.back();
        const std::string values = values_of(name);
        if (!values.empty()) {
            argument += ":value:(" + values + ")";
        } else if (name == "--palette") {
            argument += ":entry:_podkit_entries";
        } else if (name == "--dir" || name == "--scale" || name == "--columns" ||
                   name == "--comment") {
            // An action of a single blank tells zsh that a value is due but that there is nothing
            // to offer for it.
            argument += ":value: ";
        } else {
            argument += ":file:_files";
        }
    }
    return argument + "'";
}

std::string zsh_script(const std::vector<Command>& commands, const std::vector<Word>& global) {
    std::ostringstream out;
    out << "#compdef podkit\n"
        << "# zsh completion for podkit (written by `podkit completion zsh`)\n\n"
        << "_podkit_entries() {\n"
        << "    local archive=${line[1]}\n"
        << "    [[ -f $archive ]] || return 1\n"
        << "    local -a entries\n"
        << "    entries=(${(f)\"$(" << kEntriesPipeline << ")\"})\n"
        << "    compadd -a entries\n"
        << "}\n\n"
        << "_podkit() {\n"
        << "    local curcontext=$curcontext state line\n"
        << "    local -a commands\n"
        << "    commands=(\n";
    for (const Command& command : commands)
        out << "        '" << command.name << ':' << zsh_text(command.description) << "'\n";
    out << "    )\n"
        << "    _arguments -C \\\n";
    for (const Word& word : global)
        out << "        " << zsh_option(word) << " \\\n";
    // The two colons in '*::argument' make zsh narrow words to what follows the options, so
    // $words[1] is the command name. The inner _arguments then counts from there and leaves the
    // archive in line[1], where _podkit_entries reads it.
    out << "        '1:command:->command' \\\n"
        << "        '*::argument:->argument'\n"
        << "    case $state in\n"
        << "        command) _describe -t commands 'podkit command' commands ;;\n"
        << "        argument)\n"
        << "            case $words[1] in\n";
    for (const Command& command : commands) {
        out << "                " << command.name << ")\n"
            << "                    _arguments";
        for (const Word& word : command.options)
            out << " \\\n                        " << zsh_option(word);
        int position = 0;
        for (const Positional& positional : command.positionals) {
            std::string lower = positional.name;
            // The cast matters because tolower is undefined for negative char values.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string action = positional.name == "ENTRY" ? "_podkit_entries" : "_files";
            // A repeating argument gets * in place of a number and does not advance the position.
            // For cat this gives '1:archive:_files' and '*:entry:_podkit_entries'.
            out << " \\\n                        '"
                << (positional.repeats ? std::string("*") : std::to_string(++position)) << ':'
                << lower << ':' << action << "'";
        }
        out << " ;;\n";
    }
    out << "            esac\n"
        << "            ;;\n"
        << "    esac\n"
        << "}\n\n"
        << "_podkit \"$@\"\n";
    return out.str();
}

// Text for roff: backslashes and dashes escaped, no line starting with a control character.
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A plain dash may be set as a hyphen, which would spoil options copied from the page.
            out += "\\-";
        } else {
            out += c;
        }
        // The zero-width \& opens each following line, so a dot or quote there is not read as a
        // request.
        if (c == '\n') out += "\\&";
    }
    // The loop protects only lines after a newline, so the first line is checked here: .x becomes
    // \&.x.
    return (!out.empty() && (out[0] == '.' || out[0] == '\'')) ? "\\&" + out : out;
}

// .TP takes the next line as the tag and what follows as the indented text, so all names and the
// value must share one line.
void roff_option(std::ostream& out, const Word& word) {
    out << ".TP\n";
    for (size_t i = 0; i < word.names.size(); ++i)
        out << (i ? ", " : "") << "\\fB" << roff(word.names[i]) << "\\fR";
    if (word.takes_value) out << " \\fI" << roff(word.value) << "\\fR";
    out << '\n' << roff(word.description) << '\n';
}

std::string manual(CLI::App& app, const std::vector<Command>& commands,
                   const std::vector<Word>& global) {
    std::ostringstream out;
    // Arguments with blanks need quotes here, or roff would take each word as a separate one.
    out << ".TH PODKIT 1 \"\" \"" << roff(kVersion) << "\" \"User Commands\"\n"
        << ".SH NAME\npodkit \\- look inside POD game archives and change them without losing a "
           "byte\n"
        << ".SH SYNOPSIS\n.B podkit\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
        << ".SH DESCRIPTION\n"
        << roff(
               "A command-line host over the podkit library: list, extract, replace and restore "
               "the entries of POD archives, show and import their raw pictures. Every "
               "replacement can be undone: the former data stay in the archive behind a backup "
               "record.")
        << "\n.PP\n"
        << roff(
               "An ENTRY is named by its index (@12 or 12), its full name (ART\\SKY.RAW, letter "
               "case ignored, / for \\), its bare file name when only one entry has it "
               "(sky.raw), or a shell-style pattern (ART/*.RAW; * and ? stay within a folder, "
               "** crosses folders). A raw picture is shown with the palette entry (768 bytes) "
               "named after it in its folder (ART\\SKY.ACT or ART\\SKY.PAL for ART\\SKY.RAW), "
               "else the only one in its folder, else the archive's first; --palette chooses "
               "another.")
        << "\n.SH OPTIONS\n";
    for (const Word& word : global)
        roff_option(out, word);
    out << ".SH COMMANDS\n";
    for (const Command& command : commands) {
        // The quotes keep the heading a single argument, as in .SS "cat ARCHIVE ENTRY...".
        out << ".SS \"" << roff(command.name);
        for (const Positional& positional : command.positionals)
            out << ' ' << roff(positional.name) << (positional.repeats ? "..." : "");
        out << "\"\n" << roff(command.description) << "\n";
        for (const Word& word : command.options) {
            // Help is left out under each command, since it would repeat the same lines; the
            // global list above is not filtered.
            if (word.names.front() != "-h") roff_option(out, word);
        }
        if (!command.footer.empty()) out << ".PP\n" << roff(command.footer) << '\n';
    }
    // .nf keeps the footer's own line breaks, which roff would otherwise fill into a paragraph,
    // and .fi turns filling on again.
    out << ".SH \"ENVIRONMENT AND EXIT STATUS\"\n.nf\n"
        << roff(app.get_footer()) << "\n.fi\n"
        << ".SH \"SEE ALSO\"\n"
        << roff("podkit completion bash, podkit completion zsh: shell completion scripts.") << '\n';
    return out.str();
}

// An empty path means standard output, where force has no effect. For a file, commit comes last
// and is reached only once write has returned.
void write_text(const std::string& text, const std::string& path, bool force) {
    if (path.empty()) {
        print(text);
        return;
    }
    Output out(path, force, FileId{});
    out.write(text.data(), text.size());
    out.commit();
}

std::vector<Word> global_options(CLI::App& app) {
    std::vector<Word> global;
    for (const CLI::Option* option : app.get_options({})) {
        // takes_value keeps its default of false, so each global option is written as a flag.
        Word word = word_of(*option);
        // Something without a dashed name is a positional argument and has no place in a list of
        // options.
        if (!word.names.empty()) global.push_back(std::move(word));
    }
    return global;
}

// CLI11 keeps references to these fields and fills them during parsing, after the add function has
// returned. The callback's shared pointer keeps them alive; manpage leaves shell empty.
struct Options {
    std::string shell, out;
    bool force = false;
};

// Where the text goes: standard output, or a file.
void add_output_options(CLI::App* command, Options& options) {
    command->add_option("-o,--output", options.out, "Write it to this file instead");
    command->add_flag("-f,--force", options.force, "Overwrite an existing file");
}

void add_completion(CLI::App& app) {
    auto* command = add_command(app, "completion", "Print a shell completion script");
    if (!defines(*command)) return;
    auto options = std::make_shared<Options>();
    command->add_option("SHELL", options->shell, "bash or zsh")
        ->required()
        ->check(CLI::IsMember({"bash", "zsh"}));
    add_output_options(command, *options);
    command->footer(
        "bash: podkit completion bash > ~/.local/share/bash-completion/completions/podkit\n"
        "zsh:  podkit completion zsh > ~/.zfunc/_podkit (with ~/.zfunc in $fpath)");
    CLI::App* parent = &app;
    // The tree is read when the command runs, not when it is registered, so commands added after
    // this one are included too.
    command->callback([options, parent] {
        const std::vector<Command> commands = commands_of(*parent);
        const std::vector<Word> global = global_options(*parent);
        write_text(
            options->shell == "bash" ? bash_script(commands, global) : zsh_script(commands, global),
            options->out, options->force);
    });
}

// The manual page, for the build to install; not listed in the help.
void add_manpage(CLI::App& app) {
    auto* manpage = add_command(app, "manpage", "Print the manual page (roff)")->group("");
    if (!defines(*manpage)) return;
    auto page = std::make_shared<Options>();
    CLI::App* parent = &app;
    add_output_options(manpage, *page);
    // The page is built from the same records as the scripts, so a new command or option appears
    // in all three.
    manpage->callback([page, parent] {
        write_text(manual(*parent, commands_of(*parent), global_options(*parent)), page->out,
                   page->force);
    });
}

}  // namespace

// Each of the two asks defines() for itself, so one can be set up in full while the other is
// merely listed.
void add_completion_command(CLI::App& app) {
    add_completion(app);
    add_manpage(app);
}

}  // namespace podcli
