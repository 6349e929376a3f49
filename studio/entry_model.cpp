/*
 * Turns the library's two list boxes into one table: a listing fills both, and each cell is read
 * from them when the view asks for it. A row's texts are cut from fixed columns of the names row,
 * its entry index comes from the names list's item data and its offset from the sizes list's. That
 * index leads to the archive's facts, which supply the full name and the change mark, so the
 * archive has to be up to date before the model is listed again. Filter choices come from a
 * separate listing that leaves the shown rows alone.
 */
#include "entry_model.h"

#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QSet>

#include "podkit/podkit.h"

namespace studio {
namespace {

// The names row: name at 0 (8 characters), extension at 9 (3), folder from 14.
constexpr int kNameAt = 0, kNameWidth = 8;
constexpr int kExtensionAt = 9, kExtensionWidth = 3;
constexpr int kFolderAt = 14;

QString field(const QByteArray& row, int at, int width) {
    // Trimming removes the padding of short names, and a row that ends before the column gives an
    // empty text.
    return QString::fromLatin1(row.mid(at, width)).trimmed();
}

// A dot before the name of an entry that was replaced.
QIcon changed_mark() {
    // Drawn once, on the first call, because a QPixmap needs a running GUI application and cannot
    // be made during static initialization.
    static const QIcon mark = [] {
        QPixmap dot(10, 10);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd0, 0x70, 0x10));
        painter.drawEllipse(1, 1, 8, 8);
        return QIcon(dot);
    }();
    return mark;
}

}  // namespace

QString ListedEntry::label() const {
    // The folder text brings its own trailing backslash, so ART\, SKY and RAW join to ART\SKY.RAW;
    // without an extension no dot is added.
    return folder + name + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

EntryModel::EntryModel(const Archive& archive, QObject* parent)
    : QAbstractTableModel(parent), archive_(archive) {}

int16_t EntryModel::relist(const QString& folder, const QString& extension) {
    // Everything that alters the lists or the row count stays between the begin and end calls, so
    // that views do not ask for rows that are being replaced.
    beginResetModel();
    sizes_.reset();
    names_.reset();
    const int16_t listed =
        PODLISTDIR(sizes_.handle(), names_.handle(), folder.toLatin1().constData(),
                   extension.toLatin1().constData());
    // Both lists took a row per entry, unless a list box refused one; show what both hold.
    rows_ = listed < 0 ? 0 : static_cast<int>(std::min(sizes_.count(), names_.count()));
    endResetModel();
    return listed;
}

void EntryModel::clear() {
    beginResetModel();
    sizes_.reset();
    names_.reset();
    rows_ = 0;
    folders_.clear();
    extensions_.clear();
    endResetModel();
}

void EntryModel::collect_filters() {
    // A list of its own: filling names_ here would change the rows on show without a model reset.
    HostList names;
    PODLISTDIR(0, names.handle(), "", "");
    QSet<QString> folders, extensions;
    for (int row = 0; row < names.count(); ++row) {
        const QByteArray text = QByteArray::fromStdString(names.text(row));
        folders.insert(QString::fromLatin1(text.mid(kFolderAt)));
        extensions.insert(field(text, kExtensionAt, kExtensionWidth));
    }
    // An empty text as a filter means "everything", so it is not offered as a folder or extension
    // of its own.
    folders.remove(QString());
    extensions.remove(QString());
    folders_ = QStringList(folders.begin(), folders.end());
    extensions_ = QStringList(extensions.begin(), extensions.end());
    folders_.sort(Qt::CaseInsensitive);
    extensions_.sort(Qt::CaseInsensitive);
}

ListedEntry EntryModel::entry(int row) const {
    ListedEntry entry;
    // A row outside the listing gives the default entry, whose index of -1 callers can test.
    if (row < 0 || row >= rows_) return entry;
    const QByteArray text = QByteArray::fromStdString(names_.text(row));
    const intptr_t index = names_.data(row);
    // Checked before narrowing: 40000 cast to 16 bits would become -25536, so values that do not
    // fit give -1 instead.
    entry.index = index >= 0 && index <= INT16_MAX ? static_cast<int16_t>(index) : -1;
    entry.offset = static_cast<int32_t>(sizes_.data(row));
    entry.size = QString::fromLatin1(QByteArray::fromStdString(sizes_.text(row)));
    entry.name = field(text, kNameAt, kNameWidth);
    entry.extension = field(text, kExtensionAt, kExtensionWidth);
    entry.folder = QString::fromLatin1(text.mid(kFolderAt));
    return entry;
}

int EntryModel::row_of(int16_t index) const {
    for (int row = 0; row < rows_; ++row) {
        if (names_.data(row) == index) return row;
    }
    return -1;
}

int EntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int EntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    if (role == kIndexRole) return static_cast<int>(names_.data(index.row()));
    if (role == Qt::TextAlignmentRole && index.column() == kSize) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Answered before the row text is parsed, since the mark needs just the index. The dot and the
    // bold font go to the name column alone, while kChangedRole answers for every column.
    if (role == kChangedRole || role == Qt::FontRole || role == Qt::DecorationRole) {
        const EntryFacts* facts = archive_.entry(static_cast<int16_t>(names_.data(index.row())));
        const bool changed = facts != nullptr && facts->changed;
        if (role == kChangedRole) return changed;
        if (!changed || index.column() != kName) return {};
        if (role == Qt::DecorationRole) return changed_mark();
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != kSortRole && role != Qt::ToolTipRole) return {};
    const ListedEntry row = entry(index.row());
    const EntryFacts* facts = archive_.entry(row.index);
    // The listed name, cut to 8 characters, stands in when the archive has no facts for the index.
    const QString name = facts != nullptr ? facts->name : row.label();
    if (role == Qt::ToolTipRole) {
        return tr("%1\nentry @%2, %3 bytes at offset %4%5")
            .arg(name)
            .arg(row.index)
            .arg(row.size)
            .arg(row.offset)
            .arg(facts != nullptr && facts->changed
                     ? tr("\nchanged: Restore last (Ctrl+Z) undoes its last replacement")
                     : QString());
    }
    switch (index.column()) {
        case kSize:
            // Sizes sort as numbers; the library writes sizes of 2^31 and above as negative.
            if (role == kSortRole)
                return static_cast<qlonglong>(static_cast<uint32_t>(row.size.toLongLong()));
            return row.size;
        case kName:
            return role == kSortRole ? name.toUpper() : name;
        case kListed:
            return role == kSortRole ? row.name.toUpper() : row.name;
        case kExtension:
            return role == kSortRole ? row.extension.toUpper() : row.extension;
        case kFolder:
            return role == kSortRole ? row.folder.toUpper() : row.folder;
        default:
            return {};
    }
}

QVariant EntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kSize:
            return tr("Size");
        case kName:
            return tr("Name");
        case kListed:
            return tr("Listed as");
        case kExtension:
            return tr("Ext");
        case kFolder:
            return tr("Folder");
        default:
            return {};
    }
}

Qt::ItemFlags EntryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the view does not start a drag, and mimeData is not asked for.
    if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList EntryModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* EntryModel::mimeData(const QModelIndexList& indexes) const {
    QList<int16_t> indices;
    for (const QModelIndex& index : indexes) {
        const ListedEntry row = entry(index.row());
        // The view passes one model index per selected cell, so a fully selected row comes once
        // for each column; each entry is taken once.
        if (row.index >= 0 && !indices.contains(row.index)) indices.append(row.index);
    }
    auto* data = new QMimeData;
    // The receiver has to fill `data` during this call, through a direct connection, because the
    // object is handed to the caller right afterwards. The caller then owns it.
    emit drag_requested(indices, data);
    return data;
}

}  // namespace studio
