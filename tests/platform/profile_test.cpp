// The profile read: INI values as the contract describes them, the character counts, the
// default, and where the profile lies.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "as_user.h"
#include "platform/fault.h"
#include "podkit/host.h"
#include "scoped_env.h"
#include "support.h"

namespace {

// Reads INI values back through platform::ReadProfileString and checks the text, the character
// count and the file they came from. The fixture points PODKIT_PROFILE at a file in the test's own
// folder; a test puts text there with write and fetches single values with read. Set-up names the
// file but does not create it, so a test that expects a value has to write first. Later tests
// redirect or clear the variable to check how the profile is located.
class ProfileTest : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        profile_ = path("profile.ini");
        profile_env_.set(profile_.c_str());
    }
    // Copies the whole string by its iterators, so a NUL inside the text reaches the file; the BIN
    // case depends on that.
    void write(const std::string& text) const {
        podtest::write_all(profile_, podtest::Bytes(text.begin(), text.end()));
    }
    // The default is "-", so that result means the key was not found, while "" means it was found
    // empty. The buffer has one byte more than the size passed on, and this last '#' must survive,
    // which shows that nothing is written past the size. The count must equal the length up to the
    // NUL, so the terminator is not counted. Size must be at least 1, or no terminator fits.
    std::string read(const char* section, const char* key, int32_t size = 256) const {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
        const int32_t count = platform::ReadProfileString(section, key, "-", buffer.data(), size);
        const std::string value(buffer.data());
        EXPECT_EQ(count, static_cast<int32_t>(value.size())) << value;
        EXPECT_EQ(buffer[static_cast<size_t>(size)], '#');
        return value;
    }

    std::string profile_;
    // A member rather than a local of SetUp, so that tests can set it again: to a bare file name,
    // or to nullptr for the default location.
    podtest::ScopedEnv profile_env_{"PODKIT_PROFILE", nullptr};
};

TEST_F(ProfileTest, ValuesAreTrimmedQuotedValuesVerbatim) {
    PODTEST_LINUX_LAYER_ONLY(
        "the platform profile keeps inline comments and reads duplicate sections its own way");
    // The BIN line is built with its length, 10, because a plain literal would end at the NUL and
    // lose "b" and the line end.
    const std::string text = std::string(
                                 "; a comment\n"
                                 "[Extensions]\n"
                                 "  RAW   =   viewer -r   \n"
                                 "TXT = \"  a ;b c  \"\n"
                                 "PCX = paint ; the comment\n"
                                 "    IND = indented\n"  // after a key, still a key of its own
                                 "\tTAB = tabbed\n"
                                 "WAV: player\n"
                                 "BMP=a;b\n"
                                 "EMP =\n") +
                             std::string("BIN = a\0b\n", 10) +  // a NUL ends the value only
                             "DUP = first\n"
                             "DUP = second\n"
                             "#GIF = hidden\n"
                             "ODD = \"no end\r\n"
                             "[Other]\n"
                             "MID = other\n"
                             "[EXTENSIONS]\n"
                             "MID = again\n";
    write(text);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // A semicolon after a blank starts a comment (PCX gives "paint"), but one inside a word (BMP)
    // or inside quotes (TXT) belongs to the value. An unclosed quote stays in the value, as ODD
    // shows. MID must give "again": the second section of the same name, in other case, is
    // searched too, and the key under [Other] does not count.
    const Case cases[] = {
        {"Extensions", "RAW", "viewer -r"},
        {"extensions", "raw", "viewer -r"},
        {"Extensions", "TXT", "  a ;b c  "},
        {"Extensions", "PCX", "paint"},
        {"Extensions", "IND", "indented"},
        {"Extensions", "TAB", "tabbed"},
        {"Extensions", "WAV", "player"},
        {"Extensions", "BMP", "a;b"},
        {"Extensions", "EMP", ""},
        {"Extensions", "BIN", "a"},
        {"Extensions", "DUP", "first"},
        {"Extensions", "GIF", "-"},
        {"Extensions", "ODD", "\"no end"},
        {"Extensions", "MID", "again"},
        {"Other", "RAW", "-"},
        {"Extensions", "NON", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(read(c.section, c.key), c.value);
    }
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
    // The size includes the terminator: 256 leaves 255 characters, 4 leaves "vvv", and 1 leaves an
    // empty string. The quoted value comes back as 255 q's, so its opening quote is removed before
    // the cut and takes no room.
    const std::string value(600, 'v');
    write("[Extensions]\nRAW=" + value + "\nTXT=\"" + std::string(300, 'q') + "\"\n");
    EXPECT_EQ(read("Extensions", "RAW"), std::string(255, 'v'));
    EXPECT_EQ(read("Extensions", "TXT"), std::string(255, 'q'));
    EXPECT_EQ(read("Extensions", "RAW", 4), "vvv");
    EXPECT_EQ(read("Extensions", "NON", 1), "");  // even the default is cut
}

// A relative name is taken in the current folder (Windows' own profile calls would look in the
// Windows folder).
TEST_F(ProfileTest, RelativeProfileIsTheCurrentFoldersFile) {
    write("[Extensions]\nRAW=viewer\n");
    // The current folder belongs to the whole process, so it is put back before the result is
    // compared.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    profile_env_.set("profile.ini");
    const std::string value = read("Extensions", "RAW");
    std::filesystem::current_path(before);
    EXPECT_EQ(value, "viewer");
}

TEST_F(ProfileTest, MissingOrUnreadableProfileGivesTheDefault) {
    PODTEST_LINUX_LAYER_ONLY("file permissions do not make a profile unreadable");
    EXPECT_EQ(read("Extensions", "RAW"), "-");  // not written yet
    write("[Extensions]\nRAW=viewer\n");
    // The fault is used up by the next read, so the one after it finds the file again.
    HOSTSETFAULT(HOST_FAULT_FILE_OPEN, 0);
    EXPECT_EQ(read("Extensions", "RAW"), "-");
    EXPECT_EQ(read("Extensions", "RAW"), "viewer");  // and read afresh at the next call
}

// The same, met as a user whom the file's permissions keep out.
TEST_F(ProfileTest, ProfileTheUserMayNotReadGivesTheDefault) {
    PODTEST_NEEDS_USER();
    write("[Extensions]\nRAW=viewer\n");
    // Root may read a file whatever its permission bits say, so the read has to run as an ordinary
    // user.
    std::filesystem::permissions(profile_, std::filesystem::perms::none);
    EXPECT_EQ(podtest::as_user(dir_, [&] { return read("Extensions", "RAW"); }), "-");
}

TEST_F(ProfileTest, DefaultLocationFollowsXdgConfigHomeThenHome) {
    PODTEST_LINUX_LAYER_ONLY("the default profile is win.ini");
    // Without an explicit profile the lookup falls back to the default places.
    profile_env_.set(nullptr);
    const std::string config = path("config");
    const std::string home = path("home");
    std::filesystem::create_directories(config + "/podkit");
    std::filesystem::create_directories(home + "/.config/podkit");
    // Both files hold the same section and key with different values, so the value read tells
    // which file was used.
    podtest::write_all(config + "/podkit/profile.ini", {'[', 'E', ']', '\n', 'K', '=', 'x', 'd'});
    podtest::write_all(home + "/.config/podkit/profile.ini", {'[', 'E', ']', '\n', 'K', '=', 'h'});

    const podtest::ScopedEnv home_env("HOME", home.c_str());
    podtest::ScopedEnv config_env("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(read("E", "K"), "xd");
    config_env.set("relative/config");  // not absolute: ignored
    EXPECT_EQ(read("E", "K"), "h");
    config_env.set(nullptr);
    EXPECT_EQ(read("E", "K"), "h");
}

}  // namespace
