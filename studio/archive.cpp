/*
 * Keeps the loaded directory as two parallel lists, one for the window and one for the lookup and
 * palette code shared with the tool; position i in both is the library's index i. Opening and
 * reloading first drop the old directory, then fetch places from the library and full names from
 * the archive head, and last mark the entries that have a backup record. A refresh rereads places
 * and marks but keeps names and count, so it fits changes that leave the set of entries alone.
 */
#include "archive.h"

#include <QFile>
#include <QFileInfo>

#include "host_objects.h"
#include "hostkit/palette_rule.h"
#include "pod/survey.h"
#include "podkit/podkit.h"

namespace studio {

Archive::~Archive() {
    close();
}

int16_t Archive::open(const QString& path) {
    close();
    // Kept even when loading fails, so that a later reload tries the same path again.
    path_ = path;
    return load();
}

void Archive::close() {
    // The flag pairs each PODFREEDIR with a successful PODINITDIR, so closing twice, or closing
    // after a failed load, frees nothing a second time.
    if (loaded_) PODFREEDIR();
    loaded_ = false;
    entries_.clear();
    shared_.clear();
}

int16_t Archive::reload() {
    close();
    return load();
}

int16_t Archive::load() {
    const QByteArray encoded = library_path(path_);
    if (encoded.isEmpty()) return POD_ERR_OPEN;
    const int16_t count = PODINITDIR(encoded.constData());
    if (count < 0) return count;
    // Set before the entries are read, because close() in the loop below frees the directory only
    // when this is true.
    loaded_ = true;
    // The listing cuts names to 8 characters; the stored names come from the directory, read
    // by the description of the layout that the library and the tool share.
    const pod::ArchiveHead head =
        pod::read_head([&encoded](int64_t offset, uint8_t* buffer, size_t length) -> int64_t {
            return FILEREADSTRING(buffer, static_cast<int32_t>(offset),
                                  static_cast<int32_t>(length), encoded.constData());
        });
    for (int16_t i = 0; i < count; ++i) {
        EntryFacts facts;
        facts.index = i;
        const int16_t found = PODGETDIRENTRY(&facts.offset, &facts.size, i);
        if (found < 0) {
            close();
            return found;
        }
        const std::string stored = static_cast<size_t>(i) < head.entries.size()
                                       ? head.entries[static_cast<size_t>(i)].name
                                       : std::string();
        facts.name = QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size()));
        entries_.push_back(facts);
        shared_.push_back({facts.index, facts.offset, facts.size, stored});
    }
    mark_changed();
    return count;
}

void Archive::mark_changed() {
    QFile file(path_);
    // An unreadable file leaves the marks as they were; right after a load they are all false.
    if (!file.open(QIODevice::ReadOnly)) return;
    const pod::ReadAt read = [&file](int64_t offset, uint8_t* buffer, size_t length) -> int64_t {
        if (!file.seek(offset)) return -1;
        return file.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(length));
    };
    for (EntryFacts& facts : entries_) {
        facts.changed = pod::record_in_front(read, facts.offset).state == pod::RecordState::marked;
    }
}

void Archive::refresh() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        EntryFacts& facts = entries_[i];
        PODGETDIRENTRY(&facts.offset, &facts.size, facts.index);
        // The shared list has to follow, or the lookup and palette code would work with the old
        // places.
        shared_[i].offset = facts.offset;
        shared_[i].size = facts.size;
    }
    mark_changed();
}

QString Archive::file_name() const {
    return QFileInfo(path_).fileName();
}

const EntryFacts* Archive::entry(int16_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

QByteArray Archive::read(int16_t index, int32_t limit, int32_t& code) const {
    const EntryFacts* facts = entry(index);
    if (facts == nullptr) {
        code = POD_ERR_RANGE;
        return {};
    }
    int32_t length = facts->size;
    // With a size of 100, a limit of 16 reads 16 bytes and -1 reads all 100. A length of 0 is a
    // valid empty result with code 0, while a negative one or one above POD_MAX_TRANSFER gives
    // POD_ERR_RANGE.
    if (limit >= 0 && limit < length) length = limit;
    if (length <= 0 || length > POD_MAX_TRANSFER) {
        code = length == 0 ? 0 : POD_ERR_RANGE;
        return {};
    }
    QByteArray bytes(length, '\0');
    code = FILEREADSTRING(bytes.data(), facts->offset, length, library_path(path_).constData());
    if (code < 0) return {};
    // A successful code is the number of bytes read, so a short read does not leave zero padding
    // at the end.
    bytes.truncate(code);
    return bytes;
}

int16_t Archive::find(const QString& which, QString& error) const {
    const hostkit::Lookup lookup = hostkit::find_entry(shared_, which.toLatin1().toStdString());
    if (lookup.index < 0) {
        error = file_name() + QStringLiteral(": ") + QString::fromStdString(lookup.error);
    }
    return lookup.index;
}

std::vector<int16_t> Archive::palette_entries() const {
    std::vector<int16_t> found;
    for (const EntryFacts& facts : entries_) {
        if (facts.size == POD_PALETTE_SIZE) found.push_back(facts.index);
    }
    return found;
}

int16_t Archive::palette_for(int16_t picture, QString* why) const {
    const EntryFacts* facts = entry(picture);
    // The shared list may be indexed by the picture only because entry() has already checked the
    // range.
    const hostkit::PaletteChoice choice = hostkit::choose_palette(
        shared_, facts != nullptr ? shared_[static_cast<size_t>(picture)].name : std::string());
    if (why != nullptr) *why = QString::fromLatin1(hostkit::palette_reason_text(choice.reason));
    return choice.index;
}

}  // namespace studio
