// The archive's directory as the library lists it: PODLISTDIR fills a sizes list and a names
// list, and this model shows the two side by side as one table, reading every cell from the
// list boxes with HOSTSENDMESSAGE.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>

#include "archive.h"
#include "host_objects.h"

namespace studio {

// One row of the listing, taken apart as the names row lays it out.
struct ListedEntry {
    int16_t index = -1;
    int32_t offset = 0;
    QString size;  // the library's size text
    QString name;
    QString extension;
    QString folder;
    QString label() const;  // FOLDER\NAME.EXT
};

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Name is the full stored name; the listing's own columns follow it.
    enum Column { kSize, kName, kListed, kExtension, kFolder, kColumns };
    static constexpr int kSortRole = Qt::UserRole;
    static constexpr int kIndexRole = Qt::UserRole + 1;
    static constexpr int kChangedRole = Qt::UserRole + 2;  // true when it has history

    // The archive gives the full names; the listing gives the rows.
    explicit EntryModel(const Archive& archive, QObject* parent = nullptr);

    // Lists the loaded directory again through the filters ("" lists everything); the
    // library's result: the number listed or a result code.
    int16_t relist(const QString& folder, const QString& extension);
    void clear();

    ListedEntry entry(int row) const;
    int row_of(int16_t index) const;  // -1 when the entry is not listed

    // What the unfiltered listing holds, for the filter choices.
    QStringList folders() const { return folders_; }
    QStringList extensions() const { return extensions_; }
    // Sets folders() and extensions() from an unfiltered listing.
    void collect_filters();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

signals:
    // Drag out: the view asks the window to export these entries for the file manager.
    void drag_requested(QList<int16_t> indices, QMimeData* into) const;

private:
    const Archive& archive_;
    HostList sizes_;
    HostList names_;
    int rows_ = 0;
    QStringList folders_;
    QStringList extensions_;
};

}  // namespace studio
