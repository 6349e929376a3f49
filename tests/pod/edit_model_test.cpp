// Random sequences of replacements (from memory, from a file, reservations), restores, exports
// and directory reloads on small random archives, each step checked against a reference model
// of the archive: its bytes, its directory and the backup chain of every entry. At the end,
// restoring every entry must bring back every first byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frame/bytes.h"
#include "pod/edit_support.h"
#include "pod/format.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;
using podtest::Place;
using podtest::read_all;
using podtest::write_all;

struct Saved {
    Place place;
    // Archive time in force when the replacement was made. Restoring sets the archive back to it.
    int32_t time;
};

// What the archive must hold: its bytes, its directory, and per entry the places (and archive
// times) that its restores must bring back, newest last.
struct Model {
    // The whole image, including stale bytes behind the data, so its size can exceed data_end().
    Bytes file;
    std::vector<Place> places;
    std::vector<std::vector<Saved>> chains;
    // Both append_record() and point() store this time, so it must be set before a replacement is
    // modelled.
    int32_t time = 0;

    // Grows the image when the bytes reach past its end but never shortens it. A gap in front of
    // `at` becomes zeros.
    void write_at(int32_t at, const Bytes& bytes) {
        const size_t end = static_cast<size_t>(at) + bytes.size();
        if (file.size() < end) file.resize(end, 0);
        std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    }

    void set_size(int32_t size) { file.resize(static_cast<size_t>(size), 0); }

    // Changes the place in the table and in the image together, so the two cannot drift apart. The
    // entry is copied out first and only its size and offset fields are rewritten; its other bytes
    // stay as they were.
    void set_place(int16_t index, Place place) {
        places[static_cast<size_t>(index)] = place;
        Bytes entry(file.begin() + pod::entry_position(index),
                    file.begin() + pod::entry_position(index) + pod::kEntrySize);
        frame::put_le32(entry.data() + pod::kEntrySizeField, place.size);
        frame::put_le32(entry.data() + pod::kEntryOffsetField, place.offset);
        write_at(pod::entry_position(index), entry);
    }

    // The end starts at the directory's end, not at 0, so entries at offset 0 cannot pull it into
    // the directory. Stale bytes do not count: the result comes from the places, not from the
    // image's length.
    int32_t data_end() const {
        int32_t end = pod::entry_position(static_cast<int16_t>(places.size()));
        for (const Place& p : places)
            end = std::max(end, p.offset + p.size);
        return end;
    }

    // Writes the record for a replacement of `index` and gives where the new data start.
    int32_t append_record(int16_t index) {
        // Rounds up to a multiple of 4: an end of data at 265 puts the record at 268 and the new
        // data at 288, while an end at 268 stays 268. The record holds the entry's current place,
        // so this must run before point().
        const int32_t at = (data_end() + 3) / 4 * 4;
        write_at(at, podtest::backup_record(time, places[static_cast<size_t>(index)], index));
        return at + POD_BACKUP_RECORD_SIZE;
    }

    void point(int16_t index, Place place) {
        // The former place is pushed before set_place() overwrites it; the other way round the
        // chain would hold the new place and a restore would change nothing.
        chains[static_cast<size_t>(index)].push_back({places[static_cast<size_t>(index)], time});
        set_place(index, place);
    }
};

class EditModel : public podtest::PodTest {
protected:
    // Seeded anew for each sequence, so a failing sequence can be repeated without running those
    // in front of it.
    std::mt19937 random_;

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    Bytes random_bytes(int size) {
        Bytes bytes(static_cast<size_t>(size));
        // One 32-bit draw fills up to four bytes, lowest byte first. For 6 bytes the second draw
        // supplies just two, and the inner bound stops it from writing past the end.
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t word = random_();
            for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k) {
                bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
            }
        }
        return bytes;
    }

    // A small archive: packed entries, some empty; sometimes all of them empty at offset 0
    // (so that the data end inside the directory); sometimes stale bytes behind the data.
    std::vector<podtool::PackEntry> random_archive(Bytes& image) {
        std::vector<podtool::PackEntry> entries;
        const int count = pick(1, 5);
        const bool all_empty = pick(0, 9) == 0;
        for (int i = 0; i < count; ++i) {
            // The condition covers both alternatives: size 0 if all entries are to be empty or in
            // one case out of five, otherwise 1 to 40 bytes.
            const int size = all_empty || pick(0, 4) == 0 ? 0 : pick(1, 40);
            entries.push_back({"E" + std::to_string(i) + ".RAW", random_bytes(size)});
        }
        image = podtest::build(entries);
        // build() places even empty entries behind the directory, so offset 0 has to be written
        // into the image afterwards. It is the one case here where a restore finds fewer than 20
        // bytes in front of an entry.
        if (all_empty) {
            for (int16_t i = 0; i < count; ++i)
                podtest::set_place(image, i, {0, 0});
        }
        if (pick(0, 1) == 0) {
            const Bytes stale = random_bytes(pick(1, 50));
            image.insert(image.end(), stale.begin(), stale.end());
        }
        return entries;
    }
};

TEST_F(EditModel, RandomSequencesAgreeWithTheModelAndRestoreEveryByte) {
    const std::string file = path("model.pod");
    const std::string source = path("source.bin");
    const std::string exported = path("export.bin");
    for (int sequence = 0; sequence < 300 && !HasFailure(); ++sequence) {
        random_.seed(static_cast<uint32_t>(20240601 + sequence));
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        Model model;
        const auto entries = random_archive(model.file);
        const auto count = static_cast<int16_t>(entries.size());
        model.places = podtest::disk_places(model.file);
        model.chains.assign(entries.size(), {});
        // Copied before the first step, because the model's places change with every replacement.
        const std::vector<Place> first_places = model.places;
        PODFREEDIR();
        write_all(file, model.file);
        ASSERT_EQ(PODINITDIR(file.c_str()), count);

        // Rises by one at each step, so no two replacements of a sequence record the same time and
        // a restore that used the wrong record would show in the archive's time.
        int32_t clock = 1000000;
        // Compares the file with the model, then the library's loaded table and the directory on
        // disk with the model's places. A change that reached only one of the two directories
        // fails here.
        auto check = [&](const std::string& step) {
            const Bytes bytes = read_all(file);
            EXPECT_EQ(bytes, model.file) << step;
            EXPECT_EQ(podtest::table_places(), model.places) << step;
            EXPECT_EQ(podtest::disk_places(bytes), model.places) << step;
        };
        auto restore = [&](int16_t i) {
            auto& chain = model.chains[static_cast<size_t>(i)];
            if (chain.empty()) {
                // Nothing to restore; in front of offset 20 not even 20 bytes can be read.
                const bool readable = model.places[static_cast<size_t>(i)].offset >= 20;
                EXPECT_EQ(PODRESTOREENTRY(i), readable ? 0 : POD_ERR_READ) << "restore " << i;
                return;
            }
            const Saved saved = chain.back();
            chain.pop_back();
            // The place goes back first because data_end() depends on it. The cut then removes the
            // undone record and data, unless another entry's data lie behind them.
            model.set_place(i, saved.place);
            model.set_size(model.data_end());
            EXPECT_EQ(PODRESTOREENTRY(i), 1) << "restore " << i;
            EXPECT_EQ(FILEGETTIME(file.c_str()), saved.time) << "restore " << i;
        };

        const int steps = pick(1, 16);
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            const auto i = static_cast<int16_t>(pick(0, count - 1));
            model.time = ++clock;
            FILESETTIME(file.c_str(), model.time);
            // Out of ten values, two replace from memory, two replace from a file, one reserves,
            // three restore, one exports and one reloads.
            const int kind = pick(0, 9);
            std::string what;
            if (kind <= 1) {
                const Bytes data = random_bytes(pick(0, 9) == 0 ? 0 : pick(1, 3000));
                what = "replace " + std::to_string(i) + " from memory, " +
                       std::to_string(data.size()) + " bytes";
                const int32_t length = static_cast<int32_t>(data.size());
                // Taken before append_record(), which may lengthen the image. From 265 bytes the
                // record would reach 288, and the failed change must end at 265 again. With 50
                // stale bytes the length is 315, so the record fits inside and stays.
                const auto length_before = static_cast<int32_t>(model.file.size());
                const int32_t at = model.append_record(i);
                if (length == 0) {
                    // The failed change is cut back to the archive's former length (the
                    // record stays only where it overwrote bytes the archive held).
                    if (static_cast<int32_t>(model.file.size()) > length_before) {
                        model.set_size(length_before);
                    }
                    const uint8_t none = 0;  // an empty vector's data() may be null
                    EXPECT_EQ(PODREPLACEENTRYDTA(i, &none, 0), POD_ERR_READ) << what;
                    EXPECT_EQ(FILEGETTIME(file.c_str()), model.time) << what;
                } else {
                    // Nothing is cut here, unlike in the two branches below: with data ending at
                    // 293 in an archive of 315 bytes, the last 22 stale bytes are expected to
                    // remain.
                    model.write_at(at, data);
                    model.point(i, {at, length});
                    EXPECT_EQ(PODREPLACEENTRYDTA(i, data.data(), length), i) << what;
                }
            } else if (kind <= 3) {
                const Bytes data = random_bytes(pick(0, 9) == 0 ? 0 : pick(1, 40000));
                what = "replace " + std::to_string(i) + " from a file of " +
                       std::to_string(data.size()) + " bytes";
                write_all(source, data);
                const int32_t length = static_cast<int32_t>(data.size());
                if (length == 0) {
                    // An empty source is refused before a record is written, so the model stays
                    // unchanged.
                    EXPECT_EQ(PODREPLACEENTRY(source.c_str(), i), POD_ERR_RANGE) << what;
                } else {
                    const int32_t at = model.append_record(i);
                    // Sets the exact final length first, which drops stale bytes reaching past the
                    // new data.
                    model.set_size(at + length);
                    model.write_at(at, data);
                    model.point(i, {at, length});
                    EXPECT_EQ(PODREPLACEENTRY(source.c_str(), i), 1) << what;
                }
            } else if (kind == 4) {
                const int32_t length = pick(0, 9) == 0 ? -pick(1, 100) : pick(0, 2000);
                what = "reserve " + std::to_string(length) + " bytes for " + std::to_string(i);
                if (length < 0) {
                    EXPECT_EQ(PODREPLACEENTRYDTA(i, nullptr, length), POD_ERR_RANGE) << what;
                } else {
                    const int32_t at = model.append_record(i);
                    // Two steps on purpose: cutting at the area's start discards stale bytes, and
                    // extending then fills with zeros. A single resize to the final length would
                    // leave stale bytes inside the area.
                    model.set_size(at);
                    model.set_size(at + length);
                    model.point(i, {at, length});
                    EXPECT_EQ(PODREPLACEENTRYDTA(i, nullptr, length), i) << what;
                }
            } else if (kind <= 7) {
                what = "restore " + std::to_string(i);
                restore(i);
            } else if (kind == 8) {
                what = "export " + std::to_string(i);
                const Place p = model.places[static_cast<size_t>(i)];
                // The target already holds up to 100 random bytes, so an export that left an old
                // tail behind would fail the comparison.
                write_all(exported, random_bytes(pick(0, 100)));
                if (p.size == 0) {
                    EXPECT_EQ(PODSAVEENTRY(exported.c_str(), i), POD_ERR_RANGE);
                } else {
                    EXPECT_EQ(PODSAVEENTRY(exported.c_str(), i), 1);
                    EXPECT_EQ(read_all(exported), Bytes(model.file.begin() + p.offset,
                                                        model.file.begin() + p.offset + p.size));
                }
            } else {
                what = "reload";
                // Drops the loaded table, so later restores have to find their records from the
                // file alone.
                PODFREEDIR();
                EXPECT_EQ(PODINITDIR(file.c_str()), count);
            }
            check(what);
        }

        // Unwinds one entry after another rather than in reverse order of the replacements, so
        // records are also undone while later data of other entries still stand behind them.
        for (int16_t i = 0; i < count && !HasFailure(); ++i) {
            while (!model.chains[static_cast<size_t>(i)].empty())
                restore(i);
            restore(i);  // nothing left
            check("restore all of " + std::to_string(i));
        }
        EXPECT_EQ(podtest::table_places(), first_places);
        // Compares with the generated data rather than with the model, so an error shared by model
        // and library would still show.
        for (int16_t i = 0; i < count; ++i) {
            EXPECT_EQ(podtest::entry_bytes(file, i), entries[static_cast<size_t>(i)].data);
        }
    }
}

}  // namespace
