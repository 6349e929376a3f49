// The archive exports on archives, sources and targets the user may not read or write, met as a
// user (the tests run as root, whom permission bits do not stop): what may be read is read,
// every change is refused with its code, and no file changes by a byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "as_user.h"
#include "pod/edit_support.h"
#include "podkit/host.h"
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

constexpr int32_t kTime0 = 1000000000;
constexpr int16_t kPicture = 3;  // PIC.RAW, 64 x 64

struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t expected;
};

class ArchivePermissions : public podtest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (IsSkipped()) return;
        auto entries = podtest::three_entries();
        entries.push_back({"PIC.RAW", pattern(4096, 9)});
        archive_ = path("a.pod");
        write_all(archive_, podtest::build(entries));
        // Entry 1 replaced once, so that a restore has a record to undo; and the picture as a
        // bitmap file to import.
        ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
        const Bytes data = pattern(8, 40);
        ASSERT_EQ(PODREPLACEENTRYDTA(1, data.data(), 8), 1);
        const Bytes palette = pattern(768, 1);
        PODSETMYPALETTE(palette.data());
        bitmap_ = path("pic.bmp");
        ASSERT_EQ(PODSAVEPIC(bitmap_.c_str(), kPicture), 1);
        PODFREEDIR();
        ASSERT_EQ(FILESETTIME(archive_.c_str(), kTime0), 0);
        original_ = read_all(archive_);
        source_ = path("source.bin");
        write_all(source_, pattern(100, 7));
    }

    // Runs the calls as the user, in order, and checks each result, and that they left no
    // memory block or drawing object behind; then that the archive holds the bytes and the
    // time it had.
    void expect_results(const std::vector<Case>& cases) {
        std::vector<int32_t> got = podtest::as_user_results(dir_, [&] {
            const int32_t blocks = HOSTMEMCOUNT(), objects = HOSTGDICOUNT();
            std::vector<int32_t> results;
            for (const Case& c : cases)
                results.push_back(c.call());
            PODFREEDIR();
            results.push_back(HOSTMEMCOUNT() - blocks);
            results.push_back(HOSTGDICOUNT() - objects);
            return results;
        });
        ASSERT_EQ(got.size(), cases.size() + 2);
        EXPECT_EQ(got.back(), 0) << "drawing objects left behind";
        got.pop_back();
        EXPECT_EQ(got.back(), 0) << "memory blocks left behind";
        got.pop_back();
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(got[i], cases[i].expected) << cases[i].what;
        // The calls may have left the archive closed to its owner (who runs the tests).
        fs::permissions(archive_, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(read_all(archive_), original_) << "the archive changed";
        EXPECT_EQ(FILEGETTIME(archive_.c_str()), kTime0) << "the archive's time changed";
    }

    int32_t load() const { return PODINITDIR(archive_.c_str()); }

    std::string archive_, bitmap_, source_;
    Bytes original_;
};

TEST_F(ArchivePermissions, ReadOnlyArchiveIsReadButNeverChanged) {
    fs::permissions(archive_, kReadOnly);
    const Bytes data = pattern(4, 3);
    const std::string out = path("out.bin");
    const auto edits = [&](const char* how) {
        return std::vector<Case>{
            {how, [&] { return PODREPLACEENTRY(source_.c_str(), 0); }, POD_ERR_WRITE},
            {how, [&] { return PODREPLACEENTRYDTA(0, data.data(), 4); }, POD_ERR_WRITE},
            {how, [&] { return PODREPLACEENTRYDTA(0, nullptr, 4); }, POD_ERR_WRITE},
            {how, [&] { return PODREPLACEENTRYPIC(bitmap_.c_str(), kPicture); }, POD_ERR_WRITE},
            {how, [&] { return PODRESTOREENTRY(1); }, POD_ERR_WRITE},
        };
    };
    std::vector<Case> cases = {
        {"load", [&] { return load(); }, 4},
        {"list", [] { return PODLISTDIR(0, 0, "", ""); }, 4},
        {"export", [&] { return PODSAVEENTRY(out.c_str(), 2); }, 1},
    };
    for (const Case& c : edits("each export on its own"))
        cases.push_back(c);
    // A file that can only be read is locked shared: nothing can change it through this process.
    cases.push_back({"exclusive lock", [] { return HOSTARCHIVELOCK(1); }, 1});
    for (const Case& c : edits("under the host's lock"))
        cases.push_back(c);
    cases.push_back({"unlock", [] { return HOSTARCHIVEUNLOCK(); }, 1});
    cases.push_back({"the table still holds the archive's places",
                     [] {
                         int32_t offset = 0, size = 0;
                         return PODGETDIRENTRY(&offset, &size, 1) == 1 ? size : -1;
                     },
                     8});
    expect_results(cases);
    EXPECT_EQ(read_all(out), podtest::three_entries()[2].data);
}

TEST_F(ArchivePermissions, ArchiveThatCannotBeReadIsRefused) {
    const Bytes data = pattern(4, 3);
    const std::string out = path("out.bin");
    const auto shut = [&](fs::perms perms) {
        return [this, perms] {
            fs::permissions(archive_, perms);
            return 0;
        };
    };
    expect_results({
        {"load an unreadable archive", [&] { return shut(kNoAccess)() + load(); }, POD_ERR_OPEN},
        {"load a write-only archive", [&] { return shut(kWriteOnly)() + load(); }, POD_ERR_OPEN},
        // Loaded while it could be read, then closed to the user.
        {"load", [&] { return shut(kReadOnly)() + load(); }, 4},
        {"export", [&] { return shut(kNoAccess)() + PODSAVEENTRY(out.c_str(), 2); }, POD_ERR_OPEN},
        {"replace", [&] { return PODREPLACEENTRY(source_.c_str(), 0); }, POD_ERR_READ},
        {"restore", [] { return PODRESTOREENTRY(1); }, POD_ERR_READ},
        // Write-only: the library never creates the archive anew (empty) to write it.
        {"replace from memory",
         [&] { return shut(kWriteOnly)() + PODREPLACEENTRYDTA(0, data.data(), 4); }, POD_ERR_READ},
        {"reserve", [] { return PODREPLACEENTRYDTA(0, nullptr, 4); }, POD_ERR_READ},
        {"import", [&] { return PODREPLACEENTRYPIC(bitmap_.c_str(), kPicture); }, POD_ERR_READ},
        {"restore", [] { return PODRESTOREENTRY(1); }, POD_ERR_READ},
        {"export", [&] { return PODSAVEENTRY(out.c_str(), 2); }, POD_ERR_OPEN},
        {"export a picture", [&] { return PODSAVEPIC(out.c_str(), kPicture); }, POD_ERR_OPEN},
        {"show a picture",
         [] {
             const podkit_handle dc = HOSTDCCREATE(64, 64);
             int16_t width = 0, height = 0;
             const int16_t shown = PODSHOWPIC(dc, &width, &height, 1, kPicture);
             HOSTDCDESTROY(dc);
             return shown;
         },
         POD_ERR_OPEN},
        {"show a text",
         [] {
             const podkit_handle list = HOSTLISTCREATE(0);
             const int16_t shown = PODSHOWTEXT(list, 1);
             HOSTLISTDESTROY(list);
             return shown;
         },
         POD_ERR_OPEN},
    });
    fs::permissions(archive_, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(out)) << "an export that could not read made its file";
}

TEST_F(ArchivePermissions, SourcesThatCannotBeReadAndTargetsThatCannotBeWritten) {
    const std::string shut = path("shut");
    fs::create_directory(shut);
    write_all(shut + "/old.bin", pattern(50, 2));
    const std::string readonly = path("readonly.bin");
    write_all(readonly, pattern(50, 2));
    fs::permissions(readonly, kReadOnly);
    fs::permissions(shut, kFolderReadOnly);
    fs::permissions(source_, kNoAccess);
    fs::permissions(bitmap_, kNoAccess);
    const Bytes bitmap = read_all(bitmap_);
    expect_results({
        {"load", [&] { return load(); }, 4},
        {"replace from an unreadable file", [&] { return PODREPLACEENTRY(source_.c_str(), 0); },
         POD_ERR_INVALID},
        {"import an unreadable bitmap",
         [&] { return PODREPLACEENTRYPIC(bitmap_.c_str(), kPicture); }, POD_ERR_OPEN},
        {"export into a read-only folder",
         [&] { return PODSAVEENTRY((shut + "/new.bin").c_str(), 2); }, POD_ERR_OPEN},
        {"export a picture into a read-only folder",
         [&] { return PODSAVEPIC((shut + "/new.bmp").c_str(), kPicture); }, POD_ERR_OPEN},
        {"export over a read-only file", [&] { return PODSAVEENTRY(readonly.c_str(), 2); },
         POD_ERR_OPEN},
        {"export a picture over a read-only file",
         [&] { return PODSAVEPIC(readonly.c_str(), kPicture); }, POD_ERR_OPEN},
        // A writable file in a read-only folder is written in place.
        {"export over a writable file in a read-only folder",
         [&] { return PODSAVEENTRY((shut + "/old.bin").c_str(), 2); }, 1},
    });
    fs::permissions(shut, fs::perms::owner_all);
    EXPECT_EQ(podtest::names_in(shut), std::vector<std::string>{"old.bin"});
    EXPECT_EQ(read_all(shut + "/old.bin"), podtest::three_entries()[2].data);
    EXPECT_EQ(read_all(readonly), pattern(50, 2));
    EXPECT_EQ(read_all(bitmap_), bitmap);
}

}  // namespace
