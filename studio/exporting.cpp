// Taking entries out of the archive: the selected ones into a folder (pictures as PNG or BMP
// when asked), every entry with a progress bar that can be cancelled, and drags to the file
// manager.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include "hostkit/extract_plan.h"
#include "hostkit/names.h"
#include "main_window.h"
#include "pictures.h"
#include "podkit/podkit.h"
#include "prompts.h"
#include "words.h"

namespace studio {
namespace {

// Replaces the extension of the last path part, or adds one if there is none. ART/SKY.RAW becomes
// ART/SKY.png.
QString with_extension(const QString& name, const QString& extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The comparison leaves alone a dot in a folder name and a dot that starts the file name:
    // A.B/SKY becomes A.B/SKY.png and .RAW becomes .RAW.png. With no dot at all, -1 also lands in
    // this case.
    return (dot <= slash + 1 ? name : name.left(dot)) + QLatin1Char('.') + extension;
}

// The file system's own comparison of paths, as the tool's extract takes it: by bytes.
std::string same_path(const std::string& path) {
    return path;
}

// Where each entry goes below the folder, by the host kit's extract plan: safe names, each
// entry a file of its own.
std::vector<hostkit::ExtractTarget> plan(const Archive& archive, const QList<int16_t>& indices) {
    return hostkit::plan_extract(archive.shared_entries(),
                                 std::vector<int16_t>(indices.begin(), indices.end()), same_path);
}

QString target_path(const hostkit::ExtractTarget& target) {
    // The plan works in the file system's bytes; they are decoded here for Qt's path functions.
    return QFile::decodeName(hostkit::joined_parts(target.parts).c_str());
}

QList<int16_t> every_entry(const Archive& archive) {
    QList<int16_t> indices;
    for (const EntryFacts& facts : archive.entries())
        indices.append(facts.index);
    return indices;
}

}  // namespace

// Writes one entry to `path`: "bmp" through the library, "png" through Qt, and any other format,
// the empty one included, as the entry's raw bytes. The folder must exist already. On false,
// `error` holds a finished message for the caller to show, since nothing is reported from here.
bool MainWindow::export_entry(int16_t index, const QString& path, const QString& picture_format,
                              QString& error) {
    const QByteArray encoded = library_path(path);
    // The library's limit on path length is applied to PNG as well, although Qt writes that file,
    // so the format does not decide which paths are accepted.
    if (encoded.isEmpty()) {
        error = tr("%1: path longer than 255 characters").arg(path);
        return false;
    }
    int16_t result = 1;
    if (picture_format == QLatin1String("bmp")) {
        QString used;
        result = apply_palette(archive_, preview_->palette_choice(), index, used);
        // The palette is applied first, with the choice made in the preview, so that the file gets
        // the colours the user sees. The PNG branch below keeps the same order.
        if (result == 1) result = PODSAVEPIC(encoded.constData(), index);
    } else if (picture_format == QLatin1String("png")) {
        QString used;
        DrawnPicture picture;
        result = apply_palette(archive_, preview_->palette_choice(), index, used);
        if (result == 1) result = draw_picture(index, 1, picture);
        // The format is named outright because the path may end in something like "~7", from which
        // Qt could not tell it. A failure here has no library code, so the message is made on the
        // spot.
        if (result == 1 && !picture.image.save(path, "PNG")) {
            error = tr("%1: cannot be written").arg(path);
            return false;
        }
    } else {
        result = PODSAVEENTRY(encoded.constData(), index);
    }
    if (result < 0) {
        error = failure_text(entry_label(index) + QStringLiteral(" -> ") + path, result);
        return false;
    }
    return true;
}

int MainWindow::export_selected(const QString& folder, const QString& picture_format) {
    // Each entry below its own folders, as extract writes them: PIC001.RAW of four folders are
    // four files. Names that the file system would take for one (letter case) keep apart with
    // "~INDEX", as the tool's extract does.
    QStringList written, failures;
    QSet<QString> taken;
    const QDir target(folder);
    for (const hostkit::ExtractTarget& planned : plan(archive_, selected_indices())) {
        const int16_t index = planned.index;
        const EntryFacts* facts = archive_.entry(index);
        if (facts == nullptr) continue;
        const bool picture = kind_of(*facts) == EntryKind::kPicture;
        // Entries that are not pictures get the empty format, so a mixed selection gives converted
        // pictures and raw files side by side.
        const QString format = picture ? picture_format : QString();
        QString name = target_path(planned);
        // A picture's new extension may meet another entry's name (SKY.RAW and SKY.PNG).
        if (!format.isEmpty()) name = with_extension(name, format);
        // If the pictures SKY.RAW at index 3 and SKY.DAT at index 7 are both exported as PNG, the
        // first gets SKY.png and the second SKY.png~7. Each pass makes the name longer, so the
        // loop ends.
        while (taken.contains(name))
            name += QStringLiteral("~%1").arg(index);
        // Taken before the file is written, so a failed export still keeps its name from later
        // entries.
        taken.insert(name);
        const QString path = target.filePath(name);
        QString error;
        // The planned name may contain folders, which have to exist before the entry is written.
        // One that cannot be made counts as a failure of this entry, and the rest go on.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            failures.append(tr("%1: folder cannot be made").arg(QFileInfo(path).absolutePath()));
        } else if (export_entry(index, path, format, error)) {
            written.append(name);
        } else {
            failures.append(error);
        }
    }
    // Holds the names relative to the folder, without the failed ones, and replaces the list of
    // the export before.
    last_written_ = written;
    const QString what =
        tr("%1 written to %2").arg(entry_count(written.size()), folder) +
        (written.isEmpty() ? QString()
                           : QStringLiteral(": ") + written.mid(0, 4).join(", ") +
                                 (written.size() > 4 ? QStringLiteral(", \u2026") : QString()));
    if (!failures.isEmpty()) {
        // Shows the first failure in full and counts the others: three failures give the first
        // text and "(and 2 more)".
        fail(what + QStringLiteral("; ") + failures.first() +
                 (failures.size() > 1 ? tr(" (and %1 more)").arg(failures.size() - 1) : QString()),
             true);
    } else {
        note(what);
    }
    return static_cast<int>(written.size());
}

// Writes every entry as raw bytes without asking about existing files; ask_extract_all does that
// beforehand. Returns the number written. Cancelling stops before the next entry, and the files
// written so far stay.
int MainWindow::extract_all(const QString& folder) {
    const QDir target(folder);
    QProgressDialog progress(tr("Extracting %1").arg(archive_.file_name()), tr("Cancel"), 0,
                             archive_.count(), this);
    progress.setWindowModality(Qt::WindowModal);
    // An extraction expected to take less than 300 milliseconds shows no dialog.
    progress.setMinimumDuration(300);
    int written = 0;
    QStringList failures;
    for (const hostkit::ExtractTarget& planned : plan(archive_, every_entry(archive_))) {
        if (progress.wasCanceled()) break;
        // Indices run up to count - 1, so the bar cannot reach its maximum, which would reset the
        // dialog, before the loop is over.
        progress.setValue(planned.index);
        const QString path = target.filePath(target_path(planned));
        QString error;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            failures.append(tr("%1: folder cannot be made").arg(QFileInfo(path).absolutePath()));
        } else if (export_entry(planned.index, path, QString(), error)) {
            ++written;
        } else {
            failures.append(error);
        }
        // Lets the dialog paint and a click on Cancel come in; the test at the head of the loop
        // then sees it.
        QApplication::processEvents();
    }
    // Read before the value is set to the maximum, because that resets the dialog and clears its
    // cancelled state.
    const bool cancelled = progress.wasCanceled();
    progress.setValue(archive_.count());
    // Failures go before the cancel message, so a cancelled run that also had failures reports the
    // failures.
    if (!failures.isEmpty()) {
        fail(failures.first() +
                 tr(" (%1 of %2 failed)").arg(failures.size()).arg(entry_count(archive_.count())),
             true);
    } else {
        note(cancelled ? tr("Cancelled: %1 of %2 written to %3")
                             .arg(written)
                             .arg(entry_count(archive_.count()))
                             .arg(folder)
                       : tr("%1 written to %2").arg(entry_count(written), folder));
    }
    return written;
}

void MainWindow::ask_export() {
    const QList<int16_t> indices = selected_indices();
    if (indices.isEmpty()) return;
    bool pictures = false;
    // One picture in the selection is enough to ask for a format; otherwise the entries go out raw
    // without a question.
    for (int16_t index : indices) {
        const EntryFacts* facts = archive_.entry(index);
        pictures = pictures || (facts != nullptr && kind_of(*facts) == EntryKind::kPicture);
    }
    QString format;
    if (pictures) {
        const QStringList formats = {tr("PNG"), tr("BMP (8-bit, as the library writes it)"),
                                     tr("Raw entry bytes")};
        const int which = prompts().choose(this, tr("Export pictures as"), formats);
        // A negative choice means the question was dismissed, which ends the export before a
        // folder is asked for.
        if (which < 0) return;
        format = which == 0   ? QStringLiteral("png")
                 : which == 1 ? QStringLiteral("bmp")
                              : QString();
    }
    const QString folder =
        prompts().folder(this, tr("Export %1 to").arg(entry_count(indices.size())));
    if (folder.isEmpty()) return;
    export_selected(folder, format);
}

void MainWindow::ask_extract_all() {
    const QString folder =
        prompts().folder(this, tr("Extract every entry of %1 to").arg(archive_.file_name()));
    if (folder.isEmpty()) return;
    int existing = 0;
    // Uses the same plan as extract_all, so the names checked are the names that will be written.
    for (const hostkit::ExtractTarget& planned : plan(archive_, every_entry(archive_))) {
        existing += QFileInfo::exists(QDir(folder).filePath(target_path(planned))) ? 1 : 0;
    }
    if (existing > 0 &&
        !prompts().confirm(this, tr("%1 in %2 would be overwritten. Go on?")
                                     .arg(counted(existing, tr("file"), tr("files")), folder))) {
        return;
    }
    extract_all(folder);
}

void MainWindow::drag_out(QList<int16_t> indices, QMimeData* into) {
    // The file manager takes files: the entries are written to a folder of our own first.
    if (!drag_folder_) drag_folder_ = std::make_unique<QTemporaryDir>();
    // The folder is kept in a member because QTemporaryDir deletes it when destroyed, while the
    // file manager reads the files after this method has returned. Without a valid folder the drag
    // carries no files.
    if (!drag_folder_->isValid()) return;
    QList<QUrl> urls;
    QSet<QString> taken;  // the file manager puts them side by side: one name each
    for (int16_t index : indices) {
        const EntryFacts* facts = archive_.entry(index);
        if (facts == nullptr) continue;
        // Only the last part of the planned path is used, so the entry's folders are dropped. The
        // shared list can be indexed directly because entry() has just confirmed the index.
        QString name = QFile::decodeName(
            hostkit::safe_parts(archive_.shared_entries()[static_cast<size_t>(index)].name, index)
                .back()
                .c_str());
        // Compared in lower case: after ART\SKY.RAW, an entry OLD\sky.raw at index 9 becomes
        // sky.raw~9, so the two do not meet on a file system that ignores case.
        while (taken.contains(name.toLower()))
            name += QStringLiteral("~%1").arg(index);
        taken.insert(name.toLower());
        const QString path = QDir(drag_folder_->path()).filePath(name);
        QString error;
        if (export_entry(index, path, QString(), error)) {
            urls.append(QUrl::fromLocalFile(path));
        } else {
            // A failed entry is reported and left out, and the others are still dragged.
            fail(error);
        }
    }
    into->setUrls(urls);
}

}  // namespace studio
