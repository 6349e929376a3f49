#include "archive.h"

#include <QFileInfo>
#include <cstring>

#include "host_objects.h"
#include "pod/format.h"
#include "podkit/podkit.h"

namespace studio {
namespace {

QString normalised(QString name) {
    return name.replace(QLatin1Char('/'), QLatin1Char('\\')).toUpper();
}

QString folder_of(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : name.left(slash + 1);
}

QString base_of(const QString& name) {
    QString file = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

}  // namespace

Archive::~Archive() {
    close();
}

int16_t Archive::open(const QString& path) {
    close();
    path_ = path;
    return load();
}

void Archive::close() {
    if (loaded_) PODFREEDIR();
    loaded_ = false;
    entries_.clear();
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
    loaded_ = true;
    for (int16_t i = 0; i < count; ++i) {
        EntryFacts facts;
        facts.index = i;
        const int16_t found = PODGETDIRENTRY(&facts.offset, &facts.size, i);
        if (found < 0) {
            close();
            return found;
        }
        // The listing cuts names to 8 characters; the stored name is read from the directory.
        char stored[pod::kEntryNameSize] = {};
        FILEREADSTRING(stored, pod::entry_position(i) + pod::kEntryName, pod::kEntryNameSize,
                       encoded.constData());
        facts.name = QString::fromLatin1(
            stored, static_cast<qsizetype>(strnlen(stored, pod::kEntryNameSize)));
        entries_.push_back(facts);
    }
    return count;
}

void Archive::refresh() {
    for (EntryFacts& facts : entries_) {
        PODGETDIRENTRY(&facts.offset, &facts.size, facts.index);
    }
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
    if (limit >= 0 && limit < length) length = limit;
    if (length <= 0 || length > POD_MAX_TRANSFER) {
        code = length == 0 ? 0 : POD_ERR_RANGE;
        return {};
    }
    QByteArray bytes(length, '\0');
    code = FILEREADSTRING(bytes.data(), facts->offset, length, library_path(path_).constData());
    if (code < 0) return {};
    bytes.truncate(code);
    return bytes;
}

int16_t Archive::find(const QString& which, QString& error) const {
    QString text = which;
    const bool marked = text.startsWith(QLatin1Char('@'));
    if (marked) text.remove(0, 1);
    bool number = false;
    const int index = text.toInt(&number);
    if (number && index >= 0) {
        if (index < count()) return static_cast<int16_t>(index);
        error = QStringLiteral("%1: no entry with index %2 (it has %3)")
                    .arg(file_name())
                    .arg(index)
                    .arg(count());
        return -1;
    }
    const QString wanted = normalised(which);
    int16_t by_file = -1;
    int files = 0;
    for (const EntryFacts& facts : entries_) {
        const QString name = normalised(facts.name);
        if (name == wanted) return facts.index;
        if (name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1) == wanted) {
            by_file = facts.index;
            ++files;
        }
    }
    if (files == 1) return by_file;
    error = files > 1 ? QStringLiteral("%1: several entries are named %2; give the folder too")
                            .arg(file_name(), which)
                      : QStringLiteral("%1: no entry named %2").arg(file_name(), which);
    return -1;
}

std::vector<int16_t> Archive::palette_entries() const {
    std::vector<int16_t> found;
    for (const EntryFacts& facts : entries_) {
        if (facts.size == POD_PALETTE_SIZE) found.push_back(facts.index);
    }
    return found;
}

int16_t Archive::palette_for(int16_t picture) const {
    const std::vector<int16_t> palettes = palette_entries();
    if (palettes.empty()) return -1;
    const EntryFacts* facts = entry(picture);
    if (facts == nullptr) return palettes.front();
    const QString folder = normalised(folder_of(facts->name));
    const QString base = normalised(base_of(facts->name));
    int16_t only = -1;
    int in_folder = 0;
    for (int16_t index : palettes) {
        const QString name = normalised(entries_[static_cast<size_t>(index)].name);
        if (folder_of(name) != folder) continue;
        if (base_of(name) == base) return index;
        only = index;
        ++in_folder;
    }
    return in_folder == 1 ? only : palettes.front();
}

}  // namespace studio
