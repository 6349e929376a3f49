// EXECOPENFILE and EXECOPENFILEEXT: what reaches the started program, how the profile's
// "Extensions" section is looked up, and the results.
#include <gtest/gtest.h>

#include <filesystem>

#include "launch_support.h"
#include "podkit/podkit.h"

namespace {

using podtest::Record;

class ExecTest : public podtest::LaunchTest {};

TEST_F(ExecTest, OpenFileRunsAProgramOrHandsADocumentToTheOpener) {
    EXPECT_EQ(EXECOPENFILE(recorder().c_str(), dir_.c_str()), -1);
    std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, folder());
    EXPECT_TRUE(record->words.empty());

    podtest::write_all(path("SKY.RAW"), {1});
    EXPECT_EQ(EXECOPENFILE("SKY.RAW", dir_.c_str()), -1);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{path("SKY.RAW")});

    EXPECT_EQ(EXECOPENFILE("MISSING.RAW", dir_.c_str()), 0);
    EXPECT_EQ(EXECOPENFILE(recorder().c_str(), path("missing").c_str()), 0);
    EXPECT_EQ(EXECOPENFILE("", nullptr), 0);
}

struct Lookup {
    const char* name;
    std::string profile;  // "@" stands for the recorder's path
    const char* extension;
    bool started;
};

void PrintTo(const Lookup& lookup, std::ostream* out) {
    *out << lookup.name;
}

class ExtensionTest : public podtest::LaunchTest, public testing::WithParamInterface<Lookup> {};

std::string with_recorder(std::string text) {
    const std::string recorder = PODKIT_RECORDER;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, recorder);
        at += recorder.size();
    }
    return text;
}

// The key is the extension's first 3 characters; the value's first word is the program, which
// gets the caller's parameters (never the rest of the value) in the caller's directory.
TEST_P(ExtensionTest, LooksTheProgramUpByExtension) {
    const Lookup& l = GetParam();
    write_profile(with_recorder(l.profile));
    std::filesystem::create_symlink(recorder(), path("rec"));
    std::filesystem::create_symlink(recorder(), path("re"));

    EXPECT_EQ(EXECOPENFILEEXT("p \"q r\"", dir_.c_str(), l.extension), l.started ? -1 : 0);
    if (!l.started) return;
    const std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, folder());
    EXPECT_EQ(record->words, (std::vector<std::string>{"p", "q r"}));
}

const std::string kRaw = "[Extensions]\nRAW=@ -R\n";

INSTANTIATE_TEST_SUITE_P(
    Profiles, ExtensionTest,
    testing::Values(
        Lookup{"Plain", kRaw, "RAW", true}, Lookup{"FirstThreeCharacters", kRaw, "RAWX", true},
        Lookup{"DotCountsAsACharacter", kRaw, ".RAW", false},
        Lookup{"KeyIgnoresCase", kRaw, "raw", true}, Lookup{"MissingKey", kRaw, "PCX", false},
        Lookup{"EmptyExtension", kRaw, "", false},
        Lookup{"OtherSection", "[Other]\nRAW=@\n", "RAW", false},
        Lookup{"SectionIgnoresCaseAndBlanksTrimmed", "[extensions]\n  raw  =  @  \r\n", "RAW",
               true},
        Lookup{"QuotedValueWithComment", "[Extensions]\nRAW = \"@\" ; the viewer\n", "RAW", true},
        Lookup{"QuotedLeadingBlankGivesEmptyProgram", "[Extensions]\nRAW = \" @\"\n", "RAW", false},
        Lookup{"HighByteEndsTheProgram", "[Extensions]\nRAW=@\xE9tail\n", "RAW", true},
        Lookup{"TabEndsTheProgram", "[Extensions]\nRAW=@\tswitch\n", "RAW", true},
        Lookup{"FiveCharactersHandedOverWhole", "[Extensions]\nRAW=./rec\n", "RAW", true},
        Lookup{"FourCharactersNeverHandedOver", "[Extensions]\nRAW=./re\n", "RAW", false},
        Lookup{"FirstOfTwoKeysCounts", "[Extensions]\nRAW=@\nRAW=/nonexistent/x\n", "RAW", true},
        Lookup{"TailOfALongLineIsNoKey",
               "[Extensions]\nLONG=" + std::string(300, 'x') + "\nRAW=@\n", "RAW", true},
        // A parser that reads lines in pieces of 199 bytes would find a key RAW here.
        Lookup{"KeyHiddenInALongLineIsNotFound",
               "[Extensions]\nLONG=" + std::string(194, 'x') + "RAW=@\n", "RAW", false}),
    [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST_F(ExecTest, ProfileIsReadAtEachCallAndParametersArriveWhole) {
    EXPECT_EQ(EXECOPENFILEEXT("x", dir_.c_str(), "RAW"), 0);  // no profile yet
    write_profile("[Extensions]\nRAW=" + recorder() + "\n");
    const std::string parameters(300, 'p');  // longer than any buffer of the library
    EXPECT_EQ(EXECOPENFILEEXT(parameters.c_str(), dir_.c_str(), "RAW"), -1);
    const std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{parameters});

    write_profile("[Extensions]\nPCX=" + recorder() + "\n");
    EXPECT_EQ(EXECOPENFILEEXT("x", dir_.c_str(), "RAW"), 0);
    EXPECT_EQ(EXECOPENFILEEXT("x", path("missing").c_str(), "PCX"), 0);
}

// A name without a slash: EXECOPENFILE opens the file of that name in the directory when it
// is there (a data file named like a program in PATH must not start that program), and looks in
// PATH only when it is not; EXECOPENFILEEXT's registered program is looked up in PATH first.
TEST_F(ExecTest, BareNamesOpenTheDirectorysFileButRunTheRegisteredProgram) {
    const std::string bin = path("bin"), data = path("data"), empty = path("empty");
    for (const std::string& folder : {bin, data, empty})
        std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(recorder(), bin + "/show");
    podtest::write_all(data + "/show", {1});
    const podtest::ScopedEnv search("PATH", bin.c_str());

    EXPECT_EQ(EXECOPENFILE("show", data.c_str()), -1);
    std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{data + "/show"}) << "handed to the opener";

    EXPECT_EQ(EXECOPENFILE("show", empty.c_str()), -1);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->words.empty()) << "the program from PATH, run without parameters";

    write_profile("[Extensions]\nRAW=show -R\n");
    EXPECT_EQ(EXECOPENFILEEXT("view", data.c_str(), "RAW"), -1);
    record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->words, std::vector<std::string>{"view"}) << "the program, not the file";
}

}  // namespace
