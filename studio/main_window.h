// The editor's window: the archive's directory as one table with its filters, the selected
// entry beside it with its history, a contact sheet of a folder's pictures, and every action
// on menus, toolbars and shortcuts.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "archive.h"
#include "entry_model.h"
#include "preview.h"

class QComboBox;
class QFileSystemWatcher;
class QTimer;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSortFilterProxyModel;
class QTabWidget;
class QTemporaryDir;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class EntryTable;
class TextDialog;

constexpr int kThumbnailSize = 128;  // pixels of a contact sheet thumbnail's longer side

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads the archive; false with the message shown when it cannot be loaded.
    bool open_archive(const QString& path);
    // Selects the entry named as the tool names entries; false with the message shown.
    bool select_entry(const QString& which);
    void select_index(int16_t index);

    const Archive& archive() const { return archive_; }
    EntryPreview* preview() const { return preview_; }
    QTableView* table() const;
    QComboBox* folder_filter() const { return folder_box_; }
    QComboBox* extension_filter() const { return extension_box_; }
    QLabel* count_label() const { return count_label_; }
    QLabel* findings_banner() const { return findings_; }
    QTreeWidget* history() const { return history_; }
    QListWidget* sheet() const { return sheet_; }
    QString last_message() const { return last_message_; }
    // The action of that object name ("replace", "restore", ...), for shortcuts and tests.
    QAction* action(const QString& name) const;
    // What Help shows: every action with its shortcut, and the versions.
    QString shortcut_table() const;
    QString about_text() const;
    // Unloads the archive: an empty window.
    void close_archive();

    // Changes, as the actions make them after asking for a file; each returns the library's
    // result (1 on success) and shows what happened.
    int16_t replace_from_file(const QString& file);
    int16_t import_picture(const QString& file);
    int16_t store_text(const QByteArray& bytes);
    int16_t restore_last();
    int16_t restore_to(int steps);
    // Exports the selected entries into the folder (pictures as PNG or BMP when asked);
    // the number written.
    int export_selected(const QString& folder, const QString& picture_format);
    // Every entry into the folder, in subfolders as named; the number written.
    int extract_all(const QString& folder);
    // The files the last export wrote, relative to its folder.
    const QStringList& last_written() const { return last_written_; }

signals:
    void entry_shown(int16_t index);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_actions();
    void build_menus();
    void build_layout();
    QAction* add_action(const QString& name, const QString& text, const QKeySequence& key,
                        void (MainWindow::*slot)());

    void choose_and_open();
    // After a load: the title, the filters and the table, with the entry selected.
    void show_archive(int16_t select);
    // verify's findings in the banner above the window's panes; the banner goes when none.
    void show_findings();
    // Why the file cannot be opened as an archive, told before anything is unloaded; empty
    // when nothing is found wrong.
    QString open_problem(const QString& path) const;
    void show_shortcuts();
    void show_about();
    void open_recent();
    void reload();
    void relist();
    void find_names(const QString& text);
    void show_count();
    void fill_filters();
    void remember_recent(const QString& path);
    void fill_recent_menu();
    void selection_changed();
    void update_actions();
    void update_history();
    void update_sheet();
    void sheet_activated(QListWidgetItem* item);
    void history_activated(QTreeWidgetItem* item);

    void ask_replace();
    void ask_import();
    void ask_edit_text();
    void store_edited_text(TextDialog* dialog, int16_t index, const QString& name);
    void ask_export();
    void ask_extract_all();
    void do_restore() { restore_last(); }
    void show_sheet();
    void show_entry_tab();

    int16_t current_index() const;
    QList<int16_t> selected_indices() const;
    QString entry_label(int16_t index) const;
    // Shows a failure: on the status bar, and in a dialog when `dialog` is set.
    void fail(const QString& message, bool dialog = false);
    void note(const QString& message);
    // Runs one change of the archive under its exclusive lock; on -24 it says so and reloads.
    // `work` may describe its failure better than the result code does.
    int16_t change(const QString& what, const std::function<int16_t(QString& detail)>& work);
    void after_change(int16_t index);
    // Watches the archive on disk: a change that is not ours loads it again.
    void watch_archive();
    void check_disk();
    void drag_out(QList<int16_t> indices, QMimeData* into);
    bool export_entry(int16_t index, const QString& path, const QString& picture_format,
                      QString& error);

    Archive archive_;
    EntryModel* model_;
    QSortFilterProxyModel* proxy_;
    EntryTable* table_;
    QComboBox* folder_box_;
    QComboBox* extension_box_;
    EntryPreview* preview_;
    QTreeWidget* history_;
    QListWidget* sheet_;
    QTabWidget* tabs_;
    QMenu* recent_menu_;
    QLabel* count_label_;
    QLabel* findings_;  // verify's findings on the archive, when it has any
    QString last_message_;
    QStringList last_written_;
    std::unique_ptr<QTemporaryDir> drag_folder_;  // where dragged entries are written
    QFileSystemWatcher* watcher_;
    QTimer* settle_;      // lets a burst of change notices end before the archive is looked at
    QString disk_state_;  // the archive's size and times when we last loaded or changed it
};

}  // namespace studio
