// A fixture for the shell tests: the recorder program (a test helper) writes what it received
// to a file of the test's folder, and the test waits for that record.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "support.h"

namespace podtest {

struct Record {
    std::string directory;           // the recorder's working directory
    std::vector<std::string> words;  // its arguments after the program name
};

class LaunchTest : public PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        record_path_ = path("record");
        record_env_.set(record_path_.c_str());
        profile_path_ = path("profile.ini");
        profile_env_.set(profile_path_.c_str());
    }

    // The record of the next start, once the recorder has written it; nothing when no record
    // comes within a generous time. The record is removed, so that the next start writes anew.
    std::optional<Record> wait_for_record() const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (!std::filesystem::exists(record_path_, error)) {
            if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const Bytes bytes = read_all(record_path_);
        std::filesystem::remove(record_path_, error);
        std::vector<std::string> parts;
        std::string part;
        for (uint8_t b : bytes) {
            if (b == 0) {
                parts.push_back(part);
                part.clear();
            } else {
                part.push_back(static_cast<char>(b));
            }
        }
        if (parts.empty()) return std::nullopt;
        return Record{parts[0], std::vector<std::string>(parts.begin() + 1, parts.end())};
    }

    void write_profile(const std::string& text) const {
        write_all(profile_path_, Bytes(text.begin(), text.end()));
    }

    // The recorder's path, in the form the folder's own name takes on this system.
    static std::string recorder() { return PODKIT_RECORDER; }
    std::string folder() const { return std::filesystem::canonical(dir_).string(); }

    std::string record_path_;
    std::string profile_path_;
    ScopedEnv record_env_{"PODKIT_RECORDER_OUT", nullptr};
    ScopedEnv profile_env_{"PODKIT_PROFILE", nullptr};
    ScopedEnv opener_env_{"PODKIT_OPENER", PODKIT_RECORDER};
};

}  // namespace podtest
