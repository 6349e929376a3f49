// The window's changes of the archive: replace, import, text, restore and the history panel.
// Every change holds the archive's exclusive lock; a change another program made first (-24)
// is said and the archive loaded again.
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include "history.h"
#include "hostkit/picture_import.h"
#include "main_window.h"
#include "pictures.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"
#include "text_edit.h"
#include "words.h"

namespace studio {

// Runs one change of the current entry under the lock and brings the window up to date afterwards.
// The work returns a negative code on failure and may put its own message into its argument;
// without one, the text is made from the code and `what`. Callers report success themselves, from
// the returned result.
int16_t MainWindow::change(const QString& what, const std::function<int16_t(QString&)>& work) {
    const int16_t index = current_index();
    if (index < 0) return POD_ERR_STATE;
    int16_t result = 0;
    QString detail;
    {
        // The inner block releases the lock before the archive is loaded again or the views are
        // refreshed. When the lock is not obtained the work is not run, and the lock's own result
        // goes through the same handling as a failed change.
        const ArchiveLock lock(true);
        result = lock.held() ? work(detail) : lock.result();
    }
    if (result == POD_ERR_CHANGED) {
        reload();
        fail(tr("%1 was changed by another program (or is locked by one): nothing was written; "
                "it has been loaded again")
                 .arg(archive_.path()),
             true);
        // Returns before after_change: the directory has just been loaded anew, so there is no
        // change of our own to show.
        return result;
    }
    // A failed change may still have moved the entry (a restore after a failed write).
    after_change(index);
    if (result < 0) fail(detail.isEmpty() ? failure_text(what, result) : detail, true);
    return result;
}

void MainWindow::after_change(int16_t index) {
    watch_archive();  // the archive as we left it: the notices of our own change are ignored
    // The order matters. The list takes its names and change marks from the archive, so the
    // archive is refreshed before relisting. Relisting resets the model, which drops the
    // selection, so the entry is selected again before the history, which reads the current entry,
    // is rebuilt.
    archive_.refresh();
    show_findings();
    relist();
    select_index(index);
    preview_->refresh();
    update_history();
}

int16_t MainWindow::replace_from_file(const QString& file) {
    const int16_t index = current_index();
    // An empty result means the library cannot take the path, so the change is not started and no
    // lock is taken.
    const QByteArray path = library_path(file);
    if (path.isEmpty()) {
        fail(tr("%1: path longer than 255 characters").arg(file), true);
        return POD_ERR_OPEN;
    }
    const int16_t result =
        change(file, [&](QString&) { return PODREPLACEENTRY(path.constData(), index); });
    if (result >= 0) note(tr("%1 replaced from %2").arg(entry_label(index), file));
    return result;
}

int16_t MainWindow::import_picture(const QString& file) {
    const int16_t index = current_index();
    // The picture's colours are fitted to the palette it is shown with; the conversion of any
    // picture file is the tool's, shared.
    QString used;
    hostkit::Palette palette{};
    // Only 1 means that `palette` is filled. Any other result stops here, before the picture file
    // is read or the archive is locked.
    const int16_t found = palette_bytes(archive_, preview_->palette_choice(), index, palette, used);
    if (found != 1) {
        fail(tr("%1: no palette to fit the picture to (%2)").arg(entry_label(index), used), true);
        return found;
    }
    hostkit::Picture picture;
    std::string error;
    // Read before change() so that a bad picture file costs neither the lock nor a refresh of the
    // window.
    if (!hostkit::read_picture(QFile::encodeName(file).toStdString(), picture, error)) {
        fail(QString::fromLocal8Bit(error.c_str()), true);
        return POD_ERR_BITMAP;
    }
    hostkit::ImportResult imported;
    const int16_t result = change(file, [&](QString& detail) -> int16_t {
        imported = hostkit::import_picture(archive_.shared_entries(), index,
                                           QFile::encodeName(file).toStdString(), picture, palette,
                                           action(QStringLiteral("dither"))->isChecked());
        if (imported.imported) return 1;
        detail = QString::fromLocal8Bit(imported.error.c_str());
        // A failed import may carry a code that is not negative; it is turned into POD_ERR_BITMAP,
        // because change() and the test below take 0 and above as success.
        return imported.code < 0 ? imported.code : POD_ERR_BITMAP;
    });
    if (result >= 0) {
        const QString how = imported.source == hostkit::ColourSource::own ? tr("its own colours")
                            : imported.source == hostkit::ColourSource::dithered
                                ? tr("dithered")
                                : tr("each pixel its nearest colour");
        note(tr("%1: picture imported from %2 (%3), fitted to %4")
                 .arg(entry_label(index), file, how, used));
    }
    return result;
}

int16_t MainWindow::store_text(const QByteArray& bytes) {
    const int16_t index = current_index();
    int32_t code = 0;
    // The code has to be tested too: a failed read returns no bytes, which would equal an empty
    // text and pass for "unchanged". The read stands on the left because it sets the code that the
    // right side tests.
    if (archive_.read(index, -1, code) == bytes && code >= 0) {
        // The same bytes again would only add a step to the history.
        note(tr("%1: the text is unchanged; nothing was stored").arg(entry_label(index)));
        return 0;
    }
    const int16_t result = change(entry_label(index), [&](QString&) {
        return PODREPLACEENTRYDTA(index, bytes.constData(), static_cast<int32_t>(bytes.size()));
    });
    if (result >= 0)
        note(tr("%1: text stored (%2 bytes)").arg(entry_label(index)).arg(bytes.size()));
    return result;
}

int16_t MainWindow::restore_last() {
    return restore_to(1);
}

// Undoes up to `steps` replacements under a single lock, newest first. With 3 steps asked and 2
// records present, the third call gives 0, `done` stays at 2 and the note says that 2 were undone.
// A negative code ends the loop as well, and change() reports it.
int16_t MainWindow::restore_to(int steps) {
    const int16_t index = current_index();
    int done = 0;
    const int16_t result = change(entry_label(index), [&](QString&) {
        // Starts at 1 so that a call with no steps to do does not look like "nothing to restore"
        // to change().
        int16_t last = 1;
        for (; done < steps; ++done) {
            last = PODRESTOREENTRY(index);  // 0: nothing (more) to restore
            if (last <= 0) break;
        }
        return last;
    });
    // A result of 0 has two meanings, told apart by `done`: nothing was there to undo, or the
    // history ran out after some steps.
    if (result == 0 && done == 0) {
        note(tr("%1: nothing to restore, it holds its first data").arg(entry_label(index)));
    } else if (result >= 0) {
        note(tr("%1: %2 undone")
                 .arg(entry_label(index), counted(done, tr("replacement"), tr("replacements"))));
    }
    return result;
}

void MainWindow::ask_replace() {
    const int16_t index = current_index();
    const EntryFacts* facts = archive_.entry(index);
    if (facts == nullptr) return;
    const QString file = prompts().open_file(this, tr("Replace %1 with").arg(entry_label(index)),
                                             tr("All files (*)"));
    if (file.isEmpty()) return;
    // A file of another size or kind is most often the wrong file: ask before it goes in.
    const QFileInfo info(file);
    EntryFacts incoming;
    incoming.name = info.fileName();
    // Entry sizes are 32-bit, so a larger file is held at INT32_MAX; 3000000000 bytes would
    // otherwise turn into -1294967296. The comparison and the question below use the file's real
    // size.
    incoming.size = static_cast<int32_t>(std::min<qint64>(info.size(), INT32_MAX));
    const EntryKind was = kind_of(*facts), comes = kind_of(incoming);
    // A path that is not a regular file skips the question and goes straight to the replacement,
    // which reports the failure.
    if (info.isFile() && (info.size() != facts->size || was != comes) &&
        !prompts().confirm(this,
                           tr("%1 is a %2 of %3. %4 is a %5 of %6. Replace it anyway? "
                              "(Restore last undoes it.)")
                               .arg(entry_label(index), kind_name(was), byte_count(facts->size),
                                    info.fileName(), kind_name(comes), byte_count(info.size())))) {
        return;
    }
    replace_from_file(file);
}

void MainWindow::ask_import() {
    const QString file =
        prompts().open_file(this, tr("Import a picture into %1").arg(entry_label(current_index())),
                            tr("Pictures (*.png *.bmp *.PNG *.BMP);;All files (*)"));
    if (!file.isEmpty()) import_picture(file);
}

void MainWindow::ask_edit_text() {
    const int16_t index = current_index();
    const EntryFacts* facts = archive_.entry(index);
    if (facts == nullptr) return;
    const EntryKind kind = kind_of(*facts);
    if (kind != EntryKind::kText &&
        !prompts().confirm(this, tr("%1 is a %2, not a text: any byte you change as text changes "
                                    "the %2. Edit its bytes as text anyway?")
                                     .arg(entry_label(index), kind_name(kind)))) {
        return;
    }
    int32_t code = 0;
    const QByteArray bytes = archive_.read(index, -1, code);
    if (code < 0) {
        fail(failure_text(entry_label(index), code), true);
        return;
    }
    // Open, not exec: the window goes on noticing other programs' changes meanwhile, and Save
    // looks at them before it writes.
    auto* dialog = new TextDialog(tr("Edit text — %1").arg(entry_label(index)), bytes, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The name is copied into the handler because a reload while the dialog is open refills the
    // entry list, and a pointer into it would no longer hold. The name also lets the handler tell
    // whether the index still means the same entry.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, index, name = facts->name] { store_edited_text(dialog, index, name); });
    dialog->open();
}

void MainWindow::store_edited_text(TextDialog* dialog, int16_t index, const QString& name) {
    QByteArray text;
    // Converted first, so that text which does not fit 8-bit characters is refused before the
    // archive is looked at.
    if (!dialog->bytes(text)) {
        fail(tr("%1: the text holds characters that an 8-bit entry cannot keep; nothing was "
                "stored")
                 .arg(entry_label(index)),
             true);
        return;
    }
    check_disk();  // another program's change, not yet noticed, is loaded first
    const EntryFacts* facts = archive_.entry(index);
    // After a reload the same index can belong to another entry; a differing name stops the text
    // from going into the wrong one.
    if (facts == nullptr || facts->name != name) {
        fail(tr("%1: %2 is no longer in the archive; nothing was stored")
                 .arg(archive_.file_name(), name),
             true);
        return;
    }
    int32_t code = 0;
    const QByteArray now = archive_.read(index, -1, code);
    // Compared with the bytes the dialog was opened with, not with the edited text, so the
    // question comes up only when the entry itself changed in the meantime.
    if (code >= 0 && now != dialog->original() &&
        !prompts().confirm(this, tr("%1 was changed by another program since you opened it. "
                                    "Store your text over that change?")
                                     .arg(entry_label(index)))) {
        note(tr("%1: nothing was stored").arg(entry_label(index)));
        return;
    }
    // store_text writes to the current entry, and the selection may have moved since the dialog
    // was opened.
    select_index(index);
    store_text(text);
}

void MainWindow::update_history() {
    history_->clear();
    const int16_t index = current_index();
    const EntryFacts* facts = archive_.entry(index);
    if (facts == nullptr) return;
    auto* now = new QTreeWidgetItem(history_, {tr("now"), QString(), QString::number(facts->size),
                                               QString::number(facts->offset)});
    // Each row carries the number of steps it stands for: 0 for the present data, 1 for the newest
    // backup, 2 for the one before it. history_activated hands this number to restore_to.
    now->setData(0, Qt::UserRole, 0);
    const BackupChain chain = backup_chain(archive_.path(), index, facts->offset);
    int step = 0;
    for (const BackupStep& record : chain.steps) {
        ++step;
        const QString time = QDateTime::fromSecsSinceEpoch(record.time)
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        auto* item = new QTreeWidgetItem(
            history_, {tr("%1 back").arg(step), time, QString::number(record.former_size),
                       QString::number(record.former_offset)});
        item->setData(0, Qt::UserRole, step);
        item->setToolTip(0, tr("Click to restore the entry to the %1 bytes it held before this "
                               "replacement")
                                .arg(record.former_size));
    }
    if (chain.steps.empty()) now->setText(1, tr("first data: nothing to restore"));
    // This row gets no step number, so its data reads as 0 and clicking it does nothing.
    if (!chain.problem.isEmpty()) new QTreeWidgetItem(history_, {QString(), chain.problem});
    for (int column = 0; column < history_->columnCount(); ++column) {
        history_->resizeColumnToContents(column);
    }
}

void MainWindow::history_activated(QTreeWidgetItem* item) {
    const int steps = item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
    // Covers a null item, the "now" row and the problem row, which all give 0 steps.
    if (steps <= 0) return;
    const bool sure =
        prompts().confirm(this, tr("Undo the last %1 of %2? The newer data cannot be brought back.")
                                    .arg(counted(steps, tr("replacement"), tr("replacements")),
                                         entry_label(current_index())));
    if (sure) restore_to(steps);
}

}  // namespace studio
