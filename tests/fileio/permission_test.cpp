// The file services on files and folders the user may not read or write, met as a user (the
// tests run as root, whom permission bits do not stop).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "as_user.h"
#include "fileio/transfer.h"
#include "podkit/podkit.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::kFolderReadOnly;
using podtest::kNoAccess;
using podtest::kReadOnly;
using podtest::kWriteOnly;
using podtest::pattern;
using podtest::read_all;
using podtest::write_all;

class FilePermissions : public podtest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (IsSkipped()) return;
        // Each file holds 64 bytes; each folder holds one writable file.
        for (const char* name : {"locked.bin", "readonly.bin", "writeonly.bin"})
            write_all(path(name), pattern(64));
        fs::permissions(path("locked.bin"), kNoAccess);
        fs::permissions(path("readonly.bin"), kReadOnly);
        fs::permissions(path("writeonly.bin"), kWriteOnly);
        for (const char* folder : {"shut", "sealed"}) {
            fs::create_directory(path(folder));
            write_all(path(folder) + "/inside.bin", pattern(64));
        }
    }

    // Takes writing from the folder shut and everything from the folder sealed, or gives it
    // back.
    void close_folders(bool closed) {
        fs::permissions(path("shut"), closed ? kFolderReadOnly : fs::perms::owner_all);
        fs::permissions(path("sealed"), closed ? kNoAccess : fs::perms::owner_all);
    }

    // Every file and folder name below the test's folder, with each file's bytes.
    std::vector<std::pair<std::string, Bytes>> contents() const {
        std::vector<std::pair<std::string, Bytes>> found;
        for (const auto& item : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(item.path(), dir_).string();
            found.emplace_back(name, item.is_regular_file() ? read_all(item.path()) : Bytes{});
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// Each call meets the file as the user does; no file changes and nothing is created.
TEST_F(FilePermissions, RefusedTransfersAndFactsChangeNothing) {
    const auto at = [this](const char* name) { return path(name); };
    const std::string locked = at("locked.bin"), readonly = at("readonly.bin"),
                      writeonly = at("writeonly.bin"), shut_new = at("shut/new.bin"),
                      shut_inside = at("shut/inside.bin"), sealed = at("sealed/inside.bin");
    Bytes buffer(64);
    const Bytes data(4, 0xAB);
    const auto read = [&](const std::string& file) {
        return FILEREADSTRING(buffer.data(), 0, 64, file.c_str());
    };
    const auto write = [&](const std::string& file) {
        return FILEWRITESTRING(data.data(), 0, 4, file.c_str());
    };
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"read an unreadable file", [&] { return read(locked); }, POD_ERR_OPEN},
        {"read a write-only file", [&] { return read(writeonly); }, POD_ERR_OPEN},
        {"read a file in a folder that cannot be searched", [&] { return read(sealed); },
         POD_ERR_OPEN},
        {"read a read-only file", [&] { return read(readonly); }, 64},
        // An existing file that refuses the update open is never created anew (emptied): the
        // check that transfer_test can only make through an injected fault as root.
        {"write a read-only file", [&] { return write(readonly); }, POD_ERR_OPEN},
        {"write an unreadable file", [&] { return write(locked); }, POD_ERR_OPEN},
        {"write a write-only file", [&] { return write(writeonly); }, POD_ERR_OPEN},
        {"write a new file into a read-only folder", [&] { return write(shut_new); }, POD_ERR_OPEN},
        {"write a writable file in a read-only folder", [&] { return write(shut_inside); }, 4},
        {"whole file over a read-only file",
         [&] { return FILEWRITEFILE(data.data(), 4, readonly.c_str()); }, POD_ERR_OPEN},
        {"whole file over a write-only file",
         [&] { return FILEWRITEFILE(data.data(), 4, writeonly.c_str()); }, POD_ERR_OPEN},
        {"size of an unreadable file", [&] { return FILEGETSIZE(locked.c_str()); },
         POD_ERR_INVALID},
        {"size of a write-only file", [&] { return FILEGETSIZE(writeonly.c_str()); },
         POD_ERR_INVALID},
        {"size of a read-only file", [&] { return FILEGETSIZE(readonly.c_str()); }, 64},
        {"set the size of a read-only file", [&] { return FILESETSIZE(readonly.c_str(), 10); }, 0},
        {"set the size of an unreadable file", [&] { return FILESETSIZE(locked.c_str(), 10); }, 0},
        {"time of a file in a folder that cannot be searched",
         [&] { return FILEGETTIME(sealed.c_str()); }, -1},
        {"set the time of a file in a folder that cannot be searched",
         [&] { return FILESETTIME(sealed.c_str(), 1000000000); }, -1},
        {"an unreadable file exists", [&] { return DIREXISTFILE(locked.c_str()); }, -1},
        {"a file in a folder that cannot be searched is not found",
         [&] { return DIREXISTFILE(sealed.c_str()); }, 0},
    };

    const int32_t locked_time = FILEGETTIME(locked.c_str());
    auto before = contents();
    close_folders(true);

    const std::vector<int32_t> got = podtest::as_user_results(dir_, [&] {
        std::vector<int32_t> results;
        for (const Case& c : cases)
            results.push_back(c.call());
        // A file's time needs no permission to read it.
        results.push_back(FILEGETTIME(locked.c_str()));
        return results;
    });
    ASSERT_EQ(got.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].expected) << cases[i].what;
    EXPECT_EQ(got.back(), locked_time) << "time of an unreadable file";
    close_folders(false);

    // Only the writable file in the read-only folder took the bytes.
    for (auto& [name, bytes] : before) {
        if (name == "shut/inside.bin") std::copy(data.begin(), data.end(), bytes.begin());
    }
    EXPECT_EQ(contents(), before);
}

}  // namespace
