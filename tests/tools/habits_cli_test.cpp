// The shell completion scripts and the manual page that the tool writes from its own commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "demo_archive.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;
using Strings = std::vector<std::string>;

// Fixture for running the generated completion script in a real bash. The helper writes a one-line
// bash program that loads the script, fills in by hand the variables bash would set, calls the
// completion function and prints what it offers, one per line. The tests below without complete()
// need only the fixture's folder.
class HabitsCli : public podtest::PodTest {
protected:
    // What bash completes for the words, the last one being written, with the script loaded.
    Strings complete(const std::string& script, const Strings& words) {
        // For the words podkit and pi the line holds COMP_WORDS=('podkit' 'pi' ); COMP_CWORD=1.
        // Each word stands in single quotes, so neither a word nor the script's path may hold one,
        // and words must not be empty, or size() - 1 wraps round.
        std::string line = "source '" + script + "'; COMP_WORDS=(";
        for (const std::string& word : words)
            line += "'" + word + "' ";
        line += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                "; _podkit; printf '%s\\n' \"${COMPREPLY[@]}\"";
        // The folder of the built tool goes to the front of PATH, so that podkit looked up by name
        // is the program under test and not an installed one.
        const std::string folder = std::filesystem::path(PODKIT_CLI).parent_path().string();
        const char* path_now = std::getenv("PATH");
        podtest::Redirect io;
        io.out = path("completed");
        const int status = podtest::run_program(
            {"env", "PATH=" + folder + ":" + (path_now ? path_now : "/usr/bin:/bin"), "bash", "-c",
             line},
            io, dir_.string());
        EXPECT_EQ(status, 0) << line;
        const podtest::Bytes out = read_all(path("completed"));
        Strings lines;
        std::istringstream in(std::string(out.begin(), out.end()));
        for (std::string entry; std::getline(in, entry);) {
            // With no completions printf still runs its format once and prints an empty line.
            // Dropping it makes "nothing offered" an empty list.
            if (!entry.empty()) lines.push_back(entry);
        }
        return lines;
    }
};

TEST_F(HabitsCli, BashCompletesCommandsOptionsAndEntries) {
    PODTEST_NEEDS_PROGRAM("bash", "every Debian system has it");
    write_all(path("demo.pod"), podtool::demo_archive());
    // A damaged entry whose size reads as -3: its name is still offered whole.
    std::string error;
    podtest::Bytes damaged =
        podtool::build_archive("x", {{"BAD\\X.RAW", {1, 2, 3}}, {"OK.RAW", {1, 2, 3}}}, error);
    ASSERT_FALSE(damaged.empty()) << error;
    // Offset 32 in the first directory entry is its size field, low byte first: FD FF FF FF reads
    // as the signed number -3.
    damaged[POD_HEADER_SIZE + 32] = 0xFD;
    for (size_t i = 33; i < 36; ++i)
        damaged[POD_HEADER_SIZE + i] = 0xFF;
    write_all(path("damaged.pod"), damaged);
    const std::string script = path("podkit.bash");
    ASSERT_EQ(run_cli({"completion", "bash", "-o", script}).status, 0);
    struct Case {
        Strings words;
        Strings offered;
    };
    // The last word is the one being completed. An empty one asks for whatever may stand there, as
    // after --sort. The archives are named without a folder, so they must lie where bash is run.
    const Case cases[] = {
        {{"podkit", "pi"}, {"pic"}},
        {{"podkit", "ls", "demo.pod", "--so"}, {"--sort"}},
        {{"podkit", "ls", "demo.pod", "--sort", ""}, {"name", "size", "offset"}},
        {{"podkit", "pic", "demo.pod", "ART/S"}, {"ART/SKY.RAW"}},
        {{"podkit", "-v", "cat", "demo.pod", "text/"}, {}},  // entries keep their letter case
        {{"podkit", "extract", "demo.pod", "ART/SKY.RAW", "SOUND/"}, {"SOUND/CHIME.WAV"}},
        {{"podkit", "pic", "demo.pod", "--palette", "ART/P"}, {"ART/PALETTE.PAL"}},
        {{"podkit", "import", "demo.pod", "sky.raw", "dem"}, {"demo.pod"}},  // a file
        {{"podkit", "info", "dem"}, {"demo.pod"}},
        {{"podkit", "cat", "damaged.pod", "BAD/"}, {"BAD/X.RAW"}},
    };
    // The lists are compared in order, so an offer too many, one missing or two swapped all fail.
    for (const Case& c : cases)
        EXPECT_EQ(complete(script, c.words), c.offered) << c.words.back();
}

TEST_F(HabitsCli, ScriptsAndManualPageCoverEveryCommand) {
    const auto bash = run_cli({"completion", "bash"});
    const auto zsh = run_cli({"completion", "zsh"});
    const auto manual = run_cli({"manpage"});
    ASSERT_EQ(bash.status, 0) << bash.err;
    ASSERT_EQ(zsh.status, 0) << zsh.err;
    ASSERT_EQ(manual.status, 0) << manual.err;
    // Every command of the help, and only those (the manual page's own command is hidden).
    const auto help = run_cli({"--help"});
    // Without the heading find gives npos and substr throws, so a changed help layout fails the
    // test instead of checking nothing.
    const std::string commands = help.out.substr(help.out.find("Subcommands:"));
    std::istringstream rows(commands);
    std::string row;
    // Drops the heading's own row; the commands follow it up to the first blank row.
    std::getline(rows, row);
    int seen = 0;
    for (; std::getline(rows, row) && !row.empty();) {
        std::istringstream words(row);
        std::string name;
        if (!(words >> name)) continue;
        ++seen;
        // Each output has its own mark for a command: a case label in bash, a quoted item in zsh
        // and a subsection heading in the manual page.
        EXPECT_NE(bash.out.find("\n        " + name + ") options="), std::string::npos) << name;
        EXPECT_NE(zsh.out.find("\n        '" + name + ":"), std::string::npos) << name;
        EXPECT_NE(manual.out.find("\n.SS \"" + name), std::string::npos) << name;
    }
    // Guards against a loop that ended early and so compared too little.
    EXPECT_GT(seen, 15);
    EXPECT_EQ(bash.out.find("manpage"), std::string::npos);
    // rfind from position 0 can match only at the start, so this asks whether the page begins with
    // its title line.
    EXPECT_EQ(manual.out.rfind(".TH PODKIT 1 ", 0), 0u);
    EXPECT_NE(manual.out.find("\\fB\\-\\-sort\\fR \\fITEXT:{name,size,offset}\\fR"),
              std::string::npos);

    // A shell without a script counts as a command line error, hence 2 and not 1.
    EXPECT_EQ(run_cli({"completion", "fish"}).status, 2);
}

TEST_F(HabitsCli, BothCompletionScriptsParse) {
    const struct {
        const char* shell;
        const char* file;
        const char* from;
    } scripts[] = {{"bash", "podkit.bash", "every Debian system has it"},
                   {"zsh", "_podkit", "scripts/deps.sh test installs it"}};
    for (const auto& script : scripts) {
        PODTEST_NEEDS_PROGRAM(script.shell, script.from);
        const auto written = run_cli({"completion", script.shell});
        ASSERT_EQ(written.status, 0) << written.err;
        write_all(path(script.file), podtest::Bytes(written.out.begin(), written.out.end()));
        // With -n the shell reads the script and checks its syntax but runs none of it.
        EXPECT_EQ(podtest::run_program({script.shell, "-n", path(script.file)}), 0) << script.shell;
    }
}

// The tool defines in full only the command on the line; run alone, each command must still
// have every option that the help of all commands gives it.
TEST_F(HabitsCli, EachCommandRunAloneHasEveryOptionOfTheFullHelp) {
    const auto help = run_cli({"--help"});
    const auto all = run_cli({"--help-all"});
    ASSERT_EQ(help.status, 0) << help.err;
    ASSERT_EQ(all.status, 0) << all.err;
    std::istringstream listed(help.out.substr(help.out.find("Subcommands:")));
    std::string row;
    std::getline(listed, row);
    int seen = 0;
    while (std::getline(listed, row) && !row.empty()) {
        // A row starts with two spaces, then the name up to the next space: in "  ls  ..." the
        // space is found at 4, which leaves 2 characters, "ls".
        const std::string name = row.substr(2, row.find(' ', 2) - 2);
        ++seen;
        // Its part of the full help: the name alone on a line, then indented rows.
        const size_t start = all.out.find("\n" + name + "\n  ");
        ASSERT_NE(start, std::string::npos) << name;
        // start is at the line break before the name, so the part begins one further on and runs
        // up to the first blank line, or to the end of the text if there is none.
        std::istringstream part(all.out.substr(start + 1, all.out.find("\n\n", start) - start));
        const auto own = run_cli({name, "--help"});
        EXPECT_EQ(own.status, 0) << name << ": " << own.err;
        EXPECT_NE(own.out.find("Usage: podkit " + name + " "), std::string::npos) << own.out;
        for (std::string line; std::getline(part, line);) {
            if (line.rfind("    ", 0) != 0) continue;  // the name, description and headings
            // The full help indents an option row by four spaces, the command's own help by two.
            // The row is moved over and must then match from the start of a line, description
            // included.
            EXPECT_NE(own.out.find("\n  " + line.substr(4)), std::string::npos)
                << name << ": " << line;
        }
    }
    EXPECT_GT(seen, 15);
    // An option of another command is refused, as when every command was defined.
    const auto wrong = run_cli({"info", "x.pod", "--long"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("info: "), std::string::npos) << wrong.err;
}

}  // namespace
