// EXECOPENFILE and EXECOPENFILEEXT over the Windows shell: which copy of a program of one name
// runs (the working folder's for a file opened there, the search path's for a registered
// program), and the show command it is started with.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launch_support.h"
#include "podkit/podkit.h"

namespace {

using podtest::Record;

// How the recorder was started: the program that ran and its show command.
struct How {
    std::string program;
    int show = -1;
};

class WindowsExecTest : public podtest::LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        bin_ = path("bin");
        data_ = path("data");
        // The build names the recorder by its Unix path; Wine shows the Unix root as drive Z:.
        std::string recorder = PODKIT_RECORDER;
        if (!recorder.empty() && recorder[0] == '/') recorder = "Z:" + recorder;
        for (const std::string& folder : {bin_, data_}) {
            std::filesystem::create_directory(folder);
            std::filesystem::copy_file(recorder, folder + "\\show.exe");
        }
    }

    How how() const {
        const podtest::Bytes bytes = podtest::read_all(record_path_ + ".how");
        const std::string text(bytes.begin(), bytes.end());
        const size_t end = text.find('\0');
        How how;
        how.program = text.substr(0, end);
        if (end != std::string::npos) how.show = std::atoi(text.c_str() + end + 1);
        return how;
    }

    static bool same_file(const std::string& a, const std::string& b) {
        std::error_code error;
        return std::filesystem::equivalent(a, b, error);
    }

    std::string bin_;   // on the search path
    std::string data_;  // the working folder
};

TEST_F(WindowsExecTest, RegisteredProgramComesFromThePathBeforeTheWorkingFolder) {
    const std::string search = bin_ + ";" + std::getenv("PATH");
    const podtest::ScopedEnv path_env("PATH", search.c_str());
    // With and without the extension: PATHEXT completes a bare name.
    for (const char* registered : {"show -R", "show.exe -R"}) {
        write_profile(std::string("[Extensions]\nRAW=") + registered + "\n");
        ASSERT_EQ(EXECOPENFILEEXT("view", data_.c_str(), "RAW"), -1) << registered;
        const std::optional<Record> record = wait_for_record();
        ASSERT_TRUE(record) << registered;
        EXPECT_TRUE(same_file(record->directory, data_));
        EXPECT_EQ(record->words, std::vector<std::string>{"view"});
        const How started = how();
        EXPECT_TRUE(same_file(started.program, bin_ + "\\show.exe")) << started.program;
        EXPECT_EQ(started.show, SW_SHOW);
    }
}

TEST_F(WindowsExecTest, OpenedFileComesFromTheWorkingFolderFirst) {
    const std::string search = bin_ + ";" + std::getenv("PATH");
    const podtest::ScopedEnv path_env("PATH", search.c_str());
    ASSERT_EQ(EXECOPENFILE("show.exe", data_.c_str()), -1);
    const std::optional<Record> record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->words.empty());
    const How started = how();
    EXPECT_TRUE(same_file(started.program, data_ + "\\show.exe")) << started.program;
    EXPECT_EQ(started.show, SW_SHOW);
}

}  // namespace

#endif
