// PODREPLACEENTRYPIC on whole archives: every pixel is made before the archive is touched, then
// the replacement's crash-safe road (record, cut, pixels, entry last); a failure leaves the
// archive as it was, byte for byte and with its time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/bytes.h"
#include "picture/image.h"
#include "picture/picture_fixture.h"
#include "pod/edit_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using pictest::Bytes;
using podtest::read_all;
using podtest::write_all;

// An 8-bit BMP whose colour table is the palette and whose pixels are the raw picture's.
Bytes bmp_of(const Bytes& raw, int32_t width, int32_t height, const Bytes& palette) {
    Bytes bmp(1078, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    frame::put_le32(&bmp[10], 1078);
    frame::put_le32(&bmp[14], 40);
    frame::put_le32(&bmp[18], width);
    frame::put_le32(&bmp[22], height);
    frame::put_le16(&bmp[26], 1);
    frame::put_le16(&bmp[28], 8);
    for (int i = 0; i < 256; ++i) {
        bmp[54 + 4 * i] = palette[3 * i + 2];
        bmp[55 + 4 * i] = palette[3 * i + 1];
        bmp[56 + 4 * i] = palette[3 * i];
    }
    for (int32_t row = height - 1; row >= 0; --row)
        bmp.insert(bmp.end(), raw.begin() + row * width, raw.begin() + (row + 1) * width);
    return bmp;
}

class ReplacePic : public pictest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        palette_ = pictest::distinct_palette();
        PODSETMYPALETTE(palette_.data());
        old_sky_ = Bytes(64000, 5);
        new_sky_ = pictest::raw_picture(64000);
        archive_ = load({{"PAL.PAL", palette_},
                         {"SKY.RAW", old_sky_},
                         {"TEX.RAW", pictest::raw_picture(4096)},
                         {"ODD.RAW", Bytes(64001, 9)}});
        // A time in the past, so that setting it back is seen.
        std::filesystem::last_write_time(
            archive_, std::filesystem::last_write_time(archive_) - std::chrono::hours(48));
        original_ = read_all(archive_);
        original_time_ = FILEGETTIME(archive_.c_str());
        bmp_ = path("sky.bmp");
        write_all(bmp_, bmp_of(new_sky_, 320, 200, palette_));
    }

    Bytes entry(int16_t index) {
        int32_t offset = 0, size = 0;
        EXPECT_EQ(PODGETDIRENTRY(&offset, &size, index), index);
        Bytes bytes(static_cast<size_t>(size));
        EXPECT_EQ(FILEREADSTRING(bytes.data(), offset, size, archive_.c_str()), size);
        return bytes;
    }

    // The entry points at its first data again and the archive is as it was.
    void expect_untouched() {
        EXPECT_EQ(read_all(archive_), original_);
        EXPECT_EQ(FILEGETTIME(archive_.c_str()), original_time_);
        EXPECT_EQ(picture::g_image.state, 0);
    }

    Bytes palette_, old_sky_, new_sky_, original_;
    std::string archive_, bmp_;
    int32_t original_time_ = 0;
};

// The archive a successful import leaves, byte for byte: the record at the end of data rounded
// up to 4 (the bytes in between as they were), the pixels behind it, nothing behind them, and
// entry `index` naming them.
Bytes imported_image(Bytes archive, int16_t index, const Bytes& pixels, int32_t time) {
    const std::vector<podtest::Place> places = podtest::disk_places(archive);
    int32_t end = 84 + 40 * static_cast<int32_t>(places.size());
    for (const podtest::Place& p : places)
        end = std::max(end, p.offset + p.size);
    const int32_t at = (end + 3) & ~3;
    archive.resize(static_cast<size_t>(at), 0);
    const Bytes record = podtest::backup_record(time, places[static_cast<size_t>(index)], index);
    archive.insert(archive.end(), record.begin(), record.end());
    archive.insert(archive.end(), pixels.begin(), pixels.end());
    podtest::set_place(archive, index, {at + 20, static_cast<int32_t>(pixels.size())});
    return archive;
}

TEST_F(ReplacePic, LeavesTheArchiveByteForByteAsAReplacementWould) {
    // Without bytes behind the end of data, and with a few or many (the import cuts them).
    const size_t trailers[] = {0, 2, 5, 100000};
    for (const size_t trailer : trailers) {
        SCOPED_TRACE("trailer of " + std::to_string(trailer) + " bytes");
        PODFREEDIR();
        Bytes start = original_;
        for (size_t i = 0; i < trailer; ++i)
            start.push_back(static_cast<uint8_t>(0xA0 + i % 7));
        write_all(archive_, start);
        FILESETTIME(archive_.c_str(), original_time_);
        ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
        ASSERT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 1), 1);
        EXPECT_EQ(read_all(archive_), imported_image(start, 1, new_sky_, original_time_));
    }
}

TEST_F(ReplacePic, ReplacesBehindABackupRecordAndRestores) {
    int32_t offset = 0, size = 0;
    PODGETDIRENTRY(&offset, &size, 1);
    ASSERT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 1), 1);
    int32_t new_offset = 0, new_size = 0;
    PODGETDIRENTRY(&new_offset, &new_size, 1);
    const auto end = static_cast<int32_t>(original_.size());
    EXPECT_EQ(new_offset, ((end + 3) & ~3) + 20);
    EXPECT_EQ(new_size, 64000);
    EXPECT_EQ(entry(1), new_sky_);
    EXPECT_EQ(std::filesystem::file_size(archive_), static_cast<uintmax_t>(new_offset + 64000));

    // The colour table holds the palette afterwards; the next display works.
    const podkit_handle dc = HOSTDCCREATE(320, 200);
    int16_t width = 0, height = 0;
    EXPECT_EQ(PODSHOWPIC(dc, &width, &height, 1, 1), 1);
    EXPECT_EQ(HOSTDCGETPIXEL(dc, 3, 0),
              static_cast<int32_t>(pictest::distinct_colour(new_sky_[3])));
    HOSTDCDESTROY(dc);

    ASSERT_EQ(PODRESTOREENTRY(1), 1);
    EXPECT_EQ(entry(1), old_sky_);
    expect_untouched();
}

TEST_F(ReplacePic, ASavedPictureComesBackUnchangedEvenWithRepeatedColours) {
    // The same colour at 10 and 200 and at 0 and 255: each keeps its own index.
    palette_[600] = palette_[30], palette_[601] = palette_[31], palette_[602] = palette_[32];
    palette_[765] = palette_[0], palette_[766] = palette_[1], palette_[767] = palette_[2];
    PODSETMYPALETTE(palette_.data());
    const Bytes before = entry(2);
    const std::string saved = path("tex.bmp");
    ASSERT_EQ(PODSAVEPIC(saved.c_str(), 2), 1);
    ASSERT_EQ(PODREPLACEENTRYPIC(saved.c_str(), 2), 1);
    EXPECT_EQ(entry(2), before);
}

TEST_F(ReplacePic, ColoursOutsideThePaletteBecomeTheNearest) {
    Bytes shifted = palette_;
    for (size_t i = 0; i < shifted.size(); i += 3)
        shifted[i] = static_cast<uint8_t>(shifted[i] ^ 1);  // red one off
    write_all(bmp_, bmp_of(new_sky_, 320, 200, shifted));
    ASSERT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 1), 1);
    EXPECT_EQ(entry(1), new_sky_);
}

TEST_F(ReplacePic, AFallbackSizeKeepsItsSizeWithZerosAtTheEnd) {
    ASSERT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 3), 1);  // 64,001 bytes: 320 x 200
    Bytes expected = new_sky_;
    expected.push_back(0);
    EXPECT_EQ(entry(3), expected);
}

TEST_F(ReplacePic, TheWrongSizeLeavesTheArchiveUntouched) {
    EXPECT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 2), POD_ERR_DIMS);  // 320 x 200 into 64 x 64
    expect_untouched();
}

TEST_F(ReplacePic, RefusedFilesLeaveTheArchiveUntouched) {
    struct Case {
        int32_t width, height;
        int16_t bits;
        int32_t compression;
        size_t cut;
        int16_t code;
    };
    const Case cases[] = {{600, 400, 8, 0, 0, POD_ERR_DIMS},
                          {100, 100, 8, 1, 0, POD_ERR_BITMAP},
                          {100, 100, 24, 0, 0, POD_ERR_DEPTH},
                          {320, -200, 8, 0, 0, POD_ERR_DIMS},
                          {320, 200, 8, 0, 5000, POD_ERR_READ}};
    for (const Case& c : cases) {
        Bytes bmp = bmp_of(new_sky_, 320, 200, palette_);
        frame::put_le32(&bmp[18], c.width);
        frame::put_le32(&bmp[22], c.height);
        frame::put_le16(&bmp[28], c.bits);
        frame::put_le32(&bmp[30], c.compression);
        bmp.resize(bmp.size() - c.cut);
        write_all(path("bad.bmp"), bmp);
        EXPECT_EQ(PODREPLACEENTRYPIC(path("bad.bmp").c_str(), 1), c.code) << c.width;
        expect_untouched();
    }
    EXPECT_EQ(PODREPLACEENTRYPIC(path("missing.bmp").c_str(), 1), POD_ERR_OPEN);
    EXPECT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 4), POD_ERR_RANGE);
    expect_untouched();
    PODFREEDIR();
    EXPECT_EQ(PODREPLACEENTRYPIC(bmp_.c_str(), 1), POD_ERR_STATE);
}

TEST_F(ReplacePic, AStoreThatCannotRemapIsRestored) {
    // Fail each memory lock in turn. One of them is the remap's, inside the store: the entry
    // must then not get the file's own colour indices, here each one off its palette index.
    Bytes shifted = palette_;
    for (size_t i = 0; i < shifted.size(); ++i)
        shifted[i] = palette_[(i + 3) % shifted.size()];  // file colour i is palette colour i + 1
    write_all(bmp_, bmp_of(new_sky_, 320, 200, shifted));
    Bytes remapped(new_sky_.size());
    for (size_t i = 0; i < remapped.size(); ++i)
        remapped[i] = static_cast<uint8_t>(new_sky_[i] + 1);
    for (int32_t after = 0;; ++after) {
        HOSTSETFAULT(HOST_FAULT_MEM_LOCK, after);
        const int16_t result = PODREPLACEENTRYPIC(bmp_.c_str(), 1);
        podtest::clear_faults();
        if (result == 1) {
            EXPECT_EQ(entry(1), remapped);
            break;
        }
        EXPECT_EQ(result, POD_ERR_LOCK) << after;
        expect_untouched();
        ASSERT_LT(after, 50);
        PODFREEDIR();  // start again from the untouched archive
        write_all(archive_, original_);
        FILESETTIME(archive_.c_str(), original_time_);
        ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
    }
}

// Fail the 1st, 2nd, ... call of each platform operation until the import succeeds: every
// outcome is an allowed code, nothing leaks, and a failed import leaves the archive as it was,
// byte for byte and with its time: a failure after the first write is cut back.
TEST_F(ReplacePic, EveryFaultIsAnAllowedOutcomeAndAFailureLeavesNoTrace) {
    const int16_t operations[] = {
        HOST_FAULT_MEM_ALLOC,     HOST_FAULT_MEM_LOCK,    HOST_FAULT_FILE_OPEN,
        HOST_FAULT_FILE_POSITION, HOST_FAULT_FILE_READ,   HOST_FAULT_FILE_WRITE,
        HOST_FAULT_FILE_CLOSE,    HOST_FAULT_FILE_LENGTH, HOST_FAULT_FILE_STATUS,
        HOST_FAULT_FILE_TIME,     HOST_FAULT_FILE_FLUSH,  HOST_FAULT_ARCHIVE_LOCK};
    const int16_t allowed[] = {POD_ERR_OPEN, POD_ERR_MEMORY, POD_ERR_STATE, POD_ERR_LOCK,
                               POD_ERR_SEEK, POD_ERR_READ,   POD_ERR_WRITE, POD_ERR_BITMAP,
                               POD_ERR_DIMS, POD_ERR_CHANGED};
    for (const int16_t operation : operations) {
        for (int32_t after = 0;; ++after) {
            const int32_t blocks = HOSTMEMCOUNT();
            HOSTSETFAULT(operation, after);
            const int16_t result = PODREPLACEENTRYPIC(bmp_.c_str(), 1);
            podtest::clear_faults();
            EXPECT_EQ(HOSTMEMCOUNT(), blocks);
            EXPECT_EQ(picture::g_image.state, 0);
            if (result == 1) {
                EXPECT_EQ(entry(1), new_sky_) << operation << "/" << after;
                break;
            }
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), result), std::end(allowed))
                << operation << "/" << after << " gave " << result;
            SCOPED_TRACE(std::to_string(operation) + "/" + std::to_string(after));
            expect_untouched();
            EXPECT_EQ(entry(1), old_sky_);
            ASSERT_LT(after, 1000) << operation << " gave " << result;
            if (HasFailure()) return;
            PODFREEDIR();
            write_all(archive_, original_);
            FILESETTIME(archive_.c_str(), original_time_);
            ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
        }
        PODFREEDIR();
        write_all(archive_, original_);
        FILESETTIME(archive_.c_str(), original_time_);
        ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
    }
}

}  // namespace
