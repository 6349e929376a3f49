// The one archive the library holds: loading its directory, the entries' places and stored
// names, reading an entry's bytes, finding entries as the tool does and the palette rule.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "hostkit/entry_lookup.h"

namespace studio {

struct EntryFacts {
    int16_t index = -1;
    int32_t offset = 0;
    int32_t size = 0;
    QString name;          // the full stored name, e.g. ART\SKY.RAW
    bool changed = false;  // a backup record stands in front: a replacement can be undone
};

class Archive {
public:
    ~Archive();

    // Loads the archive's directory, dropping the one loaded before. PODINITDIR's result: the
    // entry count or a result code (POD_ERR_OPEN for a path the library cannot take).
    int16_t open(const QString& path);
    void close();
    // Frees and loads the same archive again, after another program changed it.
    int16_t reload();
    // Reads every entry's place again, after this program changed the archive.
    void refresh();

    bool loaded() const { return loaded_; }
    const QString& path() const { return path_; }
    QString file_name() const;
    int16_t count() const { return static_cast<int16_t>(entries_.size()); }
    const std::vector<EntryFacts>& entries() const { return entries_; }
    // The same entries as the code shared with the tool takes them.
    const std::vector<hostkit::Entry>& shared_entries() const { return shared_; }
    const EntryFacts* entry(int16_t index) const;

    // The entry's first `limit` bytes (all of them for -1); `code` is the ranged read's result.
    QByteArray read(int16_t index, int32_t limit, int32_t& code) const;

    // The entry named as the tool names entries ("@12", a full name, a unique file name or
    // pattern); -1 with `error` set when nothing or several entries fit.
    int16_t find(const QString& which, QString& error) const;

    // The palette the picture is shown with unless the user picks one, by the tool's palette
    // rule; -1 when the archive has none. `why` says why this one.
    int16_t palette_for(int16_t picture, QString* why = nullptr) const;
    std::vector<int16_t> palette_entries() const;  // every entry of exactly 768 bytes

private:
    int16_t load();
    void mark_changed();

    QString path_;
    bool loaded_ = false;
    std::vector<EntryFacts> entries_;
    std::vector<hostkit::Entry> shared_;
};

}  // namespace studio
