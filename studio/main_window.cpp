/*
 * Runs the editor's main window around one archive object, which the entry model and the preview
 * read as well. Opening or reloading clears those two, loads the archive, refills the filters,
 * lists the entries and selects one; the table's current row then drives the preview, the history
 * and which actions are enabled. Listing has two stages: the model lists by folder and extension,
 * and a proxy over it sorts and narrows by name, so table rows must be mapped to model rows and
 * from there to entry indices. Changes on disk arrive through a file watcher and a short timer,
 * and messages pass through fail and note.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "history.h"
#include "host_objects.h"
#include "hostkit/file.h"
#include "hostkit/findings.h"
#include "pod/survey.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"
#include "words.h"

namespace studio {

// The table of entries; type-to-find goes to the next entry whose file name (the full name's
// last part) starts with what was typed, whatever column is current.
class EntryTable : public QTableView {
public:
    using QTableView::QTableView;
    // Keys typed within Qt's keyboard input interval add up, so "m" then "a" looks for "ma"; after
    // a longer pause the search text starts anew.
    void keyboardSearch(const QString& search) override {
        if (search.isEmpty() || model() == nullptr) return;
        // The timer is invalid until the first key starts it, so its elapsed time is not asked for
        // before then.
        const bool more =
            typed_.isValid() && typed_.elapsed() < QApplication::keyboardInputInterval();
        typed_.start();
        find_ = more ? find_ + search : search;
        const int rows = model()->rowCount();
        // A single letter starts at the row after the current one, so that repeating it after a
        // pause steps through the matches. Longer text starts at the current row, which stays
        // current while its name still fits.
        const int from = std::max(0, currentIndex().row()) + (find_.size() > 1 ? 0 : 1);
        for (int step = 0; step < rows; ++step) {
            // The remainder wraps the search past the end: from row 8 of 10 it tries 8, 9, 0, 1
            // and so on, visiting each row once.
            const QModelIndex at = model()->index((from + step) % rows, EntryModel::kName);
            const QString name = at.data().toString();
            // For "ART\MAP.RAW" the comparison starts at "MAP.RAW". Without a backslash
            // lastIndexOf gives -1, and adding 1 takes the whole name.
            if (name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1)
                    .startsWith(find_, Qt::CaseInsensitive)) {
                setCurrentIndex(at);
                return;
            }
        }
    }

protected:
    // Home and End go to the first and the last entry, as in a list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        // QTableView itself takes Home and End as the ends of the current row. Here the column is
        // kept and the row changes; an empty table falls through to the base class.
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        const int column = std::max(0, currentIndex().column());
        if (rows > 0 && action == MoveHome) return model()->index(0, column);
        if (rows > 0 && action == MoveEnd) return model()->index(rows - 1, column);
        return QTableView::moveCursor(action, modifiers);
    }

private:
    QString find_;
    QElapsedTimer typed_;
};

namespace {

// Up to nine, a menu position is a single digit, which fill_recent_menu uses as the item's
// mnemonic.
constexpr int kRecentFiles = 8;
const char* const kRecentKey = "recentFiles";

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setAcceptDrops(true);
    // The model and the preview are given archive_ once and keep working on it, so opening another
    // file changes that object's content and does not replace the object.
    model_ = new EntryModel(archive_, this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    // Sorting compares the values the model gives under this role, not the text in the cells.
    proxy_->setSortRole(EntryModel::kSortRole);
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Find: the entries whose full name holds the text, anywhere in it.
    proxy_->setFilterKeyColumn(EntryModel::kName);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    preview_ = new EntryPreview(archive_, this);
    // The order matters: the layout places the preview made above, the actions take the layout's
    // widgets as focus targets, and the menus look the actions up by name.
    build_layout();
    build_actions();
    build_menus();
    connect(model_, &EntryModel::drag_requested, this, &MainWindow::drag_out);
    watcher_ = new QFileSystemWatcher(this);
    settle_ = new QTimer(this);
    // Each change notice starts the 200 ms over, so a program that writes the file in many pieces
    // causes one check after its last write, not one for each piece.
    settle_->setSingleShot(true);
    settle_->setInterval(200);
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this, &MainWindow::check_disk);
    // fail takes a second parameter that the signal doesn't carry; the lambda lets its default
    // fill in.
    connect(preview_, &EntryPreview::failed, this, [this](const QString& text) { fail(text); });
    connect(preview_, &EntryPreview::shown, this, &MainWindow::entry_shown);
    connect(preview_, &EntryPreview::shown, this, &MainWindow::update_actions);
    connect(preview_, &EntryPreview::playing_changed, this, &MainWindow::update_actions);
    connect(preview_, &EntryPreview::scale_changed, this, &MainWindow::update_actions);
    setWindowTitle(tr("podkit studio"));
    // As large as suits the work, no larger than the screen leaves room for.
    QSize size(1100, 680);
    // With 1000 x 700 pixels free, 95% is 950 x 665, and the window shrinks to that in both
    // directions.
    if (const QScreen* shown = screen(); shown != nullptr) {
        size = size.boundedTo(shown->availableGeometry().size() * 0.95);
    }
    resize(size);
    // Nothing is loaded yet, so this disables the actions that need an archive or an entry.
    update_actions();
    statusBar()->showMessage(tr("Open an archive (Ctrl+O) or drop one on the window"));
}

MainWindow::~MainWindow() = default;  // out of line: the temporary folder's type is known here

QTableView* MainWindow::table() const {
    return table_;
}

// Creates the widgets and connects their signals. The model, the proxy and the preview must exist
// by now, since the table and the splitter take them in.
void MainWindow::build_layout() {
    folder_box_ = new QComboBox(this);
    folder_box_->setToolTip(tr("Folder filter (Ctrl+L): the entries of exactly this folder"));
    folder_box_->setMinimumContentsLength(12);
    extension_box_ = new QComboBox(this);
    extension_box_->setToolTip(tr("Extension filter (Ctrl+Shift+L)"));
    extension_box_->setMinimumContentsLength(5);
    auto* find = new QLineEdit(this);
    // build_actions, show_count and select_index find the field by this name; under another name
    // their lookup would return null.
    find->setObjectName(QStringLiteral("find"));
    find->setPlaceholderText(tr("Find in names (Ctrl+F)"));
    find->setToolTip(tr("Lists the entries whose full name holds the text"));
    find->setClearButtonEnabled(true);
    count_label_ = new QLabel(this);
    count_label_->setObjectName(QStringLiteral("count"));

    table_ = new EntryTable(this);
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Switching sorting on sorts at once by the header's indicator. Column -1 takes that back, so
    // the list starts in the model's own order.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected for selected_indices to gather, while the one current row
    // decides what the preview shows.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setDragEnabled(true);
    // The table gives drags but takes no drops, which leaves a file dropped over it to the
    // window's dropEvent.
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    table_->setDefaultDropAction(Qt::CopyAction);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setWordWrap(false);
    // Tab goes on to the next pane, not through the cells.
    table_->setTabKeyNavigation(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(36);
    // The name takes the room the short columns leave, and gives it up when the pane narrows.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would otherwise overwrite the name's mode.
    header->setSectionResizeMode(EntryModel::kName, QHeaderView::Stretch);
    // The full name holds the folder; the listing's own columns, its 8-character name and its
    // folder, are there for who wants them: the header's menu.
    table_->setColumnHidden(EntryModel::kListed, true);
    table_->setColumnHidden(EntryModel::kFolder, true);
    table_->setTextElideMode(Qt::ElideMiddle);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew for each request, so its check marks show the columns as they are
    // now. The name column is not offered and so can't be hidden here.
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        for (int column = 0; column < EntryModel::kColumns; ++column) {
            if (column == EntryModel::kName) continue;
            QAction* item = menu.addAction(
                model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
            item->setCheckable(true);
            item->setChecked(!table_->isColumnHidden(column));
            // Connected after setChecked, so that setting the first check mark doesn't run the
            // lambda.
            connect(item, &QAction::toggled, this,
                    [this, column](bool shown) { table_->setColumnHidden(column, !shown); });
        }
        // The signal gives the point in the header's coordinates, while exec wants it on the
        // screen. exec returns once the menu closes, so a menu on the stack is enough.
        menu.exec(table_->horizontalHeader()->mapToGlobal(at));
    });

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("Folder:"), this));
    filters->addWidget(folder_box_, 1);
    filters->addWidget(new QLabel(tr("Ext:"), this));
    filters->addWidget(extension_box_);
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(4, 4, 4, 4);
    left_layout->addLayout(filters);
    left_layout->addWidget(find);
    left_layout->addWidget(table_, 1);
    left_layout->addWidget(count_label_);

    history_ = new QTreeWidget(this);
    history_->setHeaderLabels({tr("Step"), tr("Archive time"), tr("Size"), tr("Offset")});
    history_->setRootIsDecorated(false);
    history_->setToolTip(tr("History (Ctrl+H): click a step to restore the entry back to it"));
    auto* history_box = new QWidget(this);
    auto* history_layout = new QVBoxLayout(history_box);
    history_layout->setContentsMargins(4, 0, 4, 4);
    history_layout->addWidget(new QLabel(tr("History of the entry"), this));
    history_layout->addWidget(history_);

    auto* entry_split = new QSplitter(Qt::Vertical, this);
    entry_split->addWidget(preview_);
    entry_split->addWidget(history_box);
    entry_split->setStretchFactor(0, 4);
    entry_split->setStretchFactor(1, 1);

    sheet_ = new QListWidget(this);
    sheet_->setViewMode(QListView::IconMode);
    sheet_->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    sheet_->setResizeMode(QListView::Adjust);
    // Icon mode by itself lets items be dragged about; Static pins them to the grid.
    sheet_->setMovement(QListView::Static);
    sheet_->setSpacing(8);
    sheet_->setUniformItemSizes(true);
    sheet_->setWordWrap(true);
    sheet_->setTextElideMode(Qt::ElideMiddle);
    // The cell is 40 pixels wider and 44 higher than the picture, which leaves room for the
    // wrapped name and the gaps.
    sheet_->setGridSize(QSize(kThumbnailSize + 40, kThumbnailSize + 44));

    tabs_ = new QTabWidget(this);
    // The order of the tabs counts: other methods test for index 1 to learn whether the contact
    // sheet is in front.
    tabs_->addTab(entry_split, tr("Entry"));
    tabs_->addTab(sheet_, tr("Contact sheet"));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(tabs_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({420, 680});
    // What verify finds wrong with the archive, above everything while it is open.
    findings_ = new QLabel(this);
    findings_->setObjectName(QStringLiteral("findings"));
    findings_->setWordWrap(true);
    findings_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    findings_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3cd; color: #533f03; border: 1px solid #e0c060; "
                       "padding: 4px; }"));
    // Stays hidden until show_findings has something to tell.
    findings_->hide();
    auto* central = new QWidget(this);
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(2);
    central_layout->addWidget(findings_);
    central_layout->addWidget(split, 1);
    setCentralWidget(central);

    // activated comes from the user's choice, not from setCurrentIndex. reload and select_entry
    // can therefore set both boxes first and then list once by calling relist themselves.
    connect(folder_box_, &QComboBox::activated, this, [this] { relist(); });
    connect(extension_box_, &QComboBox::activated, this, [this] { relist(); });
    // setModel gives the table a new selection model, so these connections must come after it. A
    // change of the current row changes the preview; a change of the selection alone just updates
    // the actions.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MainWindow::selection_changed);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::update_actions);
    connect(find, &QLineEdit::textChanged, this, &MainWindow::find_names);
    connect(find, &QLineEdit::returnPressed, table_, [this] { table_->setFocus(); });
    // A click and the keyboard's activation of a step both lead to the same slot.
    connect(history_, &QTreeWidget::itemClicked, this, &MainWindow::history_activated);
    connect(history_, &QTreeWidget::itemActivated, this, &MainWindow::history_activated);
    connect(sheet_, &QListWidget::itemActivated, this, &MainWindow::sheet_activated);
    // One click selects the entry and leaves the sheet on screen.
    connect(sheet_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Disabled items are passed over. The item's user data is read as the entry's index in the
        // archive, which is not its place on the sheet.
        if (item != nullptr && (item->flags() & Qt::ItemIsEnabled)) {
            select_index(static_cast<int16_t>(item->data(Qt::UserRole).toInt()));
        }
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        // The sheet is filled when its tab comes to the front; show_archive and relist refresh it
        // under the same condition, so a hidden sheet costs no work.
        if (tab == 1) update_sheet();
    });
}

// Makes an action that the rest of the class finds again by its name. A null slot means that the
// caller connects the action itself, as for "quit" or the scales.
QAction* MainWindow::add_action(const QString& name, const QString& text, const QKeySequence& key,
                                void (MainWindow::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    if (slot != nullptr) connect(action, &QAction::triggered, this, slot);
    // Being in the window's own list makes the shortcut work even for an action in no menu, and it
    // is the list that shortcut_table reads.
    addAction(action);
    return action;
}

// Gives null for a name that no action has. The callers use the result unchecked, so a name in
// their lists must match one given to add_action.
QAction* MainWindow::action(const QString& name) const {
    return findChild<QAction*>(name);
}

// Needs the widgets of build_layout and the preview, which several actions are connected to. The
// names given here are the keys that build_menus and update_actions use.
void MainWindow::build_actions() {
    add_action("open", tr("&Open\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
               &MainWindow::choose_and_open);
    add_action("reload", tr("Re&load"), QKeySequence(Qt::Key_F5), &MainWindow::reload);
    add_action("close", tr("&Close archive"), QKeySequence(Qt::CTRL | Qt::Key_W),
               &MainWindow::close_archive);
    add_action("shortcuts", tr("&Keyboard shortcuts"), QKeySequence(Qt::Key_F1),
               &MainWindow::show_shortcuts);
    add_action("about", tr("&About podkit studio"), QKeySequence(Qt::SHIFT | Qt::Key_F1),
               &MainWindow::show_about);
    add_action("quit", tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr);
    // Goes through the window's close, so that closeEvent runs and stops a playing sound.
    connect(action("quit"), &QAction::triggered, this, &QWidget::close);
    add_action("export", tr("&Export selected\u2026"), QKeySequence(Qt::CTRL | Qt::Key_E),
               &MainWindow::ask_export);
    add_action("extract_all", tr("Extract &all\u2026"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &MainWindow::ask_extract_all);
    add_action("replace", tr("&Replace from file\u2026"), QKeySequence(Qt::CTRL | Qt::Key_R),
               &MainWindow::ask_replace);
    add_action("import", tr("&Import picture\u2026"), QKeySequence(Qt::CTRL | Qt::Key_I),
               &MainWindow::ask_import);
    add_action("dither", tr("&Dither on import"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
               nullptr);
    action("dither")->setCheckable(true);
    action("dither")->setToolTip(
        tr("A picture of more than 256 colours is dithered to the palette, not given each "
           "pixel's nearest colour"));
    add_action("edit_text", tr("Edit &text\u2026"), QKeySequence(Qt::CTRL | Qt::Key_T),
               &MainWindow::ask_edit_text);
    add_action("restore", tr("Restore &last"), QKeySequence(Qt::CTRL | Qt::Key_Z),
               &MainWindow::do_restore);
    add_action("show_entry", tr("&Entry"), QKeySequence(Qt::ALT | Qt::Key_1),
               &MainWindow::show_entry_tab);
    add_action("show_sheet", tr("&Contact sheet"), QKeySequence(Qt::ALT | Qt::Key_2),
               &MainWindow::show_sheet);
    // This action and the two for sound go straight to the preview, so they pass no slot of the
    // window.
    add_action("go_to", tr("&Go to offset\u2026"), QKeySequence(Qt::CTRL | Qt::Key_G), nullptr);
    connect(action("go_to"), &QAction::triggered, preview_, &EntryPreview::go_to_offset);
    add_action("play", tr("&Play sound"), QKeySequence(Qt::CTRL | Qt::Key_P), nullptr);
    connect(action("play"), &QAction::triggered, preview_, &EntryPreview::play);
    add_action("stop", tr("&Stop sound"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), nullptr);
    connect(action("stop"), &QAction::triggered, preview_, &EntryPreview::stop);

    // Scale and Show-as are choices of one of several: their menus check the one in force.
    auto* scales = new QActionGroup(this);
    add_action("scale_fit", tr("&Fit"), QKeySequence(Qt::CTRL | Qt::Key_0), nullptr);
    // Scale 0 stands for fit, here and in update_actions.
    connect(action("scale_fit"), &QAction::triggered, this, [this] { preview_->set_scale(0); });
    scales->addAction(action("scale_fit"))->setCheckable(true);
    // The digit keys follow one another in Qt's key codes, so scale 3 becomes "scale_3" on Ctrl+3.
    // This holds up to 9: Key_0 + 10 is no digit key.
    for (int scale = 1; scale <= kLargestScale; ++scale) {
        const QString name = QStringLiteral("scale_%1").arg(scale);
        add_action(name, tr("%1\u00d7").arg(scale),
                   QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + scale)), nullptr);
        connect(action(name), &QAction::triggered, this,
                [this, scale] { preview_->set_scale(scale); });
        scales->addAction(action(name))->setCheckable(true);
    }
    const struct {
        const char* name;
        const char* text;
        Qt::Key key;
        EntryKind kind;
    } kinds[] = {
        {"as_picture", "as &Picture", Qt::Key_P, EntryKind::kPicture},
        {"as_palette", "as Pa&lette", Qt::Key_L, EntryKind::kPalette},
        {"as_sound", "as &Sound", Qt::Key_S, EntryKind::kSound},
        {"as_text", "as &Text", Qt::Key_T, EntryKind::kText},
        {"as_hex", "as &Hex", Qt::Key_H, EntryKind::kHex},
    };
    auto* shown_as = new QActionGroup(this);
    for (const auto& kind : kinds) {
        add_action(kind.name, tr(kind.text), QKeySequence(Qt::CTRL | Qt::ALT | kind.key), nullptr);
        // The lambda copies the kind, since the table is local and gone by the time the action is
        // triggered.
        connect(action(kind.name), &QAction::triggered, this,
                [this, which = kind.kind] { preview_->show_as(which); });
        shown_as->addAction(action(kind.name))->setCheckable(true);
    }

    // Focus moves, so that the keyboard reaches every part of the window.
    const struct {
        const char* name;
        const char* text;
        QKeySequence key;
        QWidget* target;
    } focus[] = {
        {"focus_find", "&Find name", QKeySequence(Qt::CTRL | Qt::Key_F),
         findChild<QLineEdit*>("find")},
        {"focus_folder", "Folder filter", QKeySequence(Qt::CTRL | Qt::Key_L), folder_box_},
        {"focus_extension", "Extension filter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
         extension_box_},
        {"focus_entries", "Entries", QKeySequence(Qt::CTRL | Qt::Key_D), table_},
        {"focus_history", "&History", QKeySequence(Qt::CTRL | Qt::Key_H), history_},
    };
    for (const auto& move : focus) {
        add_action(move.name, tr(move.text), move.key, nullptr);
        // The target widget is the connection's context, so the connection ends with the widget,
        // and the copied pointer is not used after that.
        connect(action(move.name), &QAction::triggered, move.target,
                [target = move.target] { target->setFocus(Qt::ShortcutFocusReason); });
    }
}

// Runs after build_actions, since it fetches the actions by name. Menus and toolbar share the same
// action objects, so enabling or checking one shows in both.
void MainWindow::build_menus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(action("open"));
    recent_menu_ = file->addMenu(tr("Open &recent"));
    recent_menu_->setObjectName(QStringLiteral("recent"));
    file->addAction(action("reload"));
    file->addAction(action("close"));
    file->addSeparator();
    file->addAction(action("export"));
    file->addAction(action("extract_all"));
    file->addSeparator();
    file->addAction(action("quit"));
    // Needs recent_menu_, which was created a few lines above.
    fill_recent_menu();

    QMenu* edit = menuBar()->addMenu(tr("&Entry"));
    edit->addAction(action("replace"));
    edit->addAction(action("import"));
    edit->addAction(action("dither"));
    edit->addAction(action("edit_text"));
    edit->addSeparator();
    edit->addAction(action("restore"));
    edit->addSeparator();
    edit->addAction(action("play"));
    edit->addAction(action("stop"));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(action("show_entry"));
    view->addAction(action("show_sheet"));
    view->addSeparator();
    QMenu* scale = view->addMenu(tr("&Scale"));
    scale->addAction(action("scale_fit"));
    for (int i = 1; i <= kLargestScale; ++i)
        scale->addAction(action(QStringLiteral("scale_%1").arg(i)));
    QMenu* as = view->addMenu(tr("Show &as"));
    for (const char* name : {"as_picture", "as_palette", "as_sound", "as_text", "as_hex"}) {
        as->addAction(action(name));
    }
    view->addAction(action("go_to"));
    view->addSeparator();
    for (const char* name :
         {"focus_find", "focus_folder", "focus_extension", "focus_entries", "focus_history"}) {
        view->addAction(action(name));
    }

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(action("shortcuts"));
    help->addAction(action("about"));

    QToolBar* tools = addToolBar(tr("Main"));
    tools->setObjectName(QStringLiteral("main_toolbar"));
    tools->setMovable(false);
    for (const char* name :
         {"open", "replace", "import", "edit_text", "restore", "export", "extract_all"}) {
        tools->addAction(action(name));
    }
}

// --- opening --------------------------------------------------------------------------------

bool MainWindow::open_archive(const QString& path) {
    // What is wrong with the file is found before the archive open now is let go of.
    const QString problem = open_problem(path);
    // A refusal here leaves the open archive, its list and its preview as they were.
    if (!problem.isEmpty()) {
        fail(problem, true);
        return false;
    }
    // Both are read before anything is cleared, for the way back if the load fails: the path to
    // load again and the entry to select in it.
    const QString previous = archive_.loaded() ? archive_.path() : QString();
    const int16_t keep = current_index();
    // The preview and the model read from archive_, so they let go of its entries before open
    // replaces them.
    preview_->stop();
    preview_->clear();
    model_->clear();
    const int16_t count = archive_.open(path);
    if (count < 0) {
        // The library holds one directory: the archive that was open is loaded again.
        const QString cause = failure_text(path, count);
        // With no earlier archive, or one that can't be loaded again either, the window goes back
        // to its empty state.
        if (previous.isEmpty() || archive_.open(previous) < 0) {
            close_archive();
        } else {
            show_archive(keep);
        }
        // Comes last, because close_archive ends with a note that would otherwise replace the
        // failure in the status bar.
        fail(cause, true);
        return false;
    }
    // Reached after a successful load, so a file that failed to open doesn't enter the recent
    // list.
    remember_recent(path);
    show_archive(0);
    note(tr("%1: %2").arg(archive_.path(), entry_count(count)));
    return true;
}

namespace {

// What verify finds in the file; false with the host kit's reason when it cannot be read.
bool survey_file(const QString& path, pod::Survey& survey, QString& reason) {
    // Reads the file by itself, apart from archive_, so that open_problem can examine a file
    // before it is loaded. On failure the survey is left untouched and the reason is set.
    hostkit::ReadFile file;
    const hostkit::Status opened = file.open(QFile::encodeName(path).toStdString());
    if (!opened.ok()) {
        reason = QString::fromStdString(opened.text);
        return false;
    }
    survey = pod::survey_archive(file.reader(), file.size());
    return true;
}

}  // namespace

void MainWindow::show_findings() {
    // Hidden first, so that the last archive's findings don't stay when this one has none or can't
    // be read.
    findings_->hide();
    if (!archive_.loaded()) return;
    pod::Survey survey;
    QString reason;
    if (!survey_file(archive_.path(), survey, reason) || survey.findings.empty()) return;
    QStringList lines;
    for (const pod::Finding& finding : survey.findings) {
        lines.append(
            QString::fromStdString(hostkit::finding_text(survey, finding)).toHtmlEscaped());
    }
    constexpr qsizetype kShown = 4;
    // Six findings show four lines and "and 2 more findings"; with four or fewer, more is zero or
    // negative and no such line is added.
    const qsizetype more = lines.size() - kShown;
    if (more > 0) {
        lines = lines.mid(0, kShown);
        lines.append(tr("and %1 more %2 (podkit verify lists them all)")
                         .arg(more)
                         .arg(more == 1 ? tr("finding") : tr("findings")));
    }
    // The text is HTML, so the file name is escaped here and the findings were escaped above; a
    // "<" in either would otherwise be taken as markup.
    findings_->setText(
        tr("<b>%1 is damaged</b> \u2014 verify finds:<br>%2")
            .arg(archive_.file_name().toHtmlEscaped(), lines.join(QStringLiteral("<br>"))));
    findings_->show();
}

// Brings the whole window in line with an archive that has just been loaded. The filters are
// filled before relist, which reads them, and row_of is asked after it, once the model has its
// rows.
void MainWindow::show_archive(int16_t select) {
    show_findings();
    setWindowTitle(tr("%1 \u2014 podkit studio").arg(archive_.file_name()));
    setWindowFilePath(archive_.path());
    watch_archive();
    fill_filters();
    preview_->fill_palette_choices();
    relist();
    // An entry that isn't listed gives -1; the first row of the table is then taken instead.
    if (model_->row_of(select) >= 0) {
        select_index(select);
    } else if (proxy_->rowCount() > 0) {
        table_->setCurrentIndex(proxy_->index(0, EntryModel::kName));
    }
    update_history();
    if (tabs_->currentIndex() == 1) update_sheet();
}

QString MainWindow::open_problem(const QString& path) const {
    // An empty path also encodes to nothing. The second test keeps it from being called too long
    // and leaves it to the reading below.
    if (library_path(path).isEmpty() && !path.isEmpty()) {
        return tr("%1: path longer than 255 characters").arg(path);
    }
    // In verify's words: a file that is no archive at all says how.
    pod::Survey survey;
    QString reason;
    if (!survey_file(path, survey, reason)) return path + QStringLiteral(": ") + reason;
    // Just a finding about the head keeps the file from being opened. With other findings it still
    // opens, and show_findings lists them above the entries.
    for (const pod::Finding& finding : survey.findings) {
        if (finding.kind == pod::FindingKind::head) {
            return path + QStringLiteral(": ") +
                   QString::fromStdString(hostkit::finding_text(survey, finding));
        }
    }
    return {};
}

void MainWindow::choose_and_open() {
    const QString path = prompts().open_file(this, tr("Open archive"),
                                             tr("POD archives (*.pod *.POD);;All files (*)"));
    // An empty answer leaves the open archive alone.
    if (!path.isEmpty()) open_archive(path);
}

void MainWindow::open_recent() {
    // The recent items share this slot; the one that sent the signal carries its path as data.
    // Called without a signal, sender is null and nothing happens.
    auto* source = qobject_cast<QAction*>(sender());
    if (source != nullptr) open_archive(source->data().toString());
}

void MainWindow::remember_recent(const QString& path) {
    QSettings settings;
    QStringList recent = settings.value(kRecentKey).toStringList();
    // The absolute form makes one file opened by different relative paths a single item.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known file to the front: with a, b, c in the list,
    // opening c gives c, a, b.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentFiles)
        recent.removeLast();
    settings.setValue(kRecentKey, recent);
    fill_recent_menu();
}

void MainWindow::fill_recent_menu() {
    recent_menu_->clear();
    // Read from the settings again, so the menu shows what was stored there last.
    const QStringList recent = QSettings().value(kRecentKey).toStringList();
    for (int i = 0; i < recent.size(); ++i) {
        QAction* item = recent_menu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]));
        item->setData(recent[i]);
        connect(item, &QAction::triggered, this, &MainWindow::open_recent);
    }
    recent_menu_->setEnabled(!recent.isEmpty());
}

void MainWindow::reload() {
    if (archive_.path().isEmpty()) return;
    // The entry and both filters are read now, because the clearing below and fill_filters lose
    // them.
    const int16_t keep = current_index();
    const QString folder = folder_box_->currentData().toString();
    const QString extension = extension_box_->currentData().toString();
    preview_->clear();
    model_->clear();
    const int16_t count = archive_.reload();
    // Records the state of the file just read, so that check_disk doesn't take the same change for
    // a new one.
    watch_archive();
    if (count < 0) {
        fill_filters();
        update_actions();
        fail(failure_text(archive_.path(), count), true);
        return;
    }
    fill_filters();
    show_findings();
    // A folder that is gone from the archive gives -1, which becomes 0, the item for all folders;
    // the extension works alike.
    folder_box_->setCurrentIndex(std::max(0, folder_box_->findData(folder)));
    extension_box_->setCurrentIndex(std::max(0, extension_box_->findData(extension)));
    preview_->fill_palette_choices();
    relist();
    // The entry is kept by index: with 10 entries now, 7 is selected again, but 12 falls back to
    // 0.
    select_index(keep >= 0 && keep < count ? keep : 0);
}

namespace {

// What tells one state of the file from another: size, modification and status change times.
QString disk_state(const QString& path) {
    // A missing file gives an empty text, which check_disk tells from a changed one. The status
    // change time can reveal a change even where a program has set the modification time back.
    const QFileInfo file(path);
    if (!file.exists()) return {};
    return QStringLiteral("%1 %2 %3")
        .arg(file.size())
        .arg(file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
        .arg(file.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch());
}

}  // namespace

void MainWindow::watch_archive() {
    // Qt warns when asked to remove an empty list of paths, hence the test.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    // The state that check_disk compares with. It has to be taken anew after the program itself
    // loads or writes the file, or that would look like another program's change.
    disk_state_ = disk_state(archive_.path());
    if (archive_.loaded()) watcher_->addPath(archive_.path());
}

void MainWindow::check_disk() {
    // The timer may still fire after the archive was closed.
    if (!archive_.loaded()) return;
    const QString now = disk_state(archive_.path());
    // A file replaced by renaming another over it is no longer watched: watch the new one.
    if (!now.isEmpty() && watcher_->files().isEmpty()) watcher_->addPath(archive_.path());
    if (now == disk_state_) return;  // our own change, or none
    // The entries stay listed when the file is gone; the message alone tells of it.
    if (now.isEmpty()) {
        fail(tr("%1 is no longer on disk").arg(archive_.path()));
        return;
    }
    // reload also records the new state through watch_archive, so the same change isn't reported
    // twice.
    reload();
    note(tr("%1 was changed by another program: it has been loaded again").arg(archive_.path()));
}

void MainWindow::fill_filters() {
    folder_box_->clear();
    extension_box_->clear();
    // Item 0 of each box has empty data, which relist hands to the model as no filter. reload and
    // select_entry rely on its being first.
    folder_box_->addItem(tr("All folders"), QString());
    extension_box_->addItem(tr("All"), QString());
    if (!archive_.loaded()) return;
    // Gathers the folders and extensions that the two loops below read.
    model_->collect_filters();
    for (const QString& folder : model_->folders())
        folder_box_->addItem(folder, folder);
    for (const QString& extension : model_->extensions())
        extension_box_->addItem(extension, extension);
}

// Lists the entries that the two filter boxes let through and keeps the current entry if it is
// still among them; failing that, the first row becomes current.
void MainWindow::relist() {
    if (!archive_.loaded()) return;
    // Read before the model changes its rows, after which the table's current row may be another
    // or none.
    const int16_t keep = current_index();
    const int16_t listed = model_->relist(folder_box_->currentData().toString(),
                                          extension_box_->currentData().toString());
    if (listed < 0) fail(failure_text(archive_.path(), listed));
    show_count();
    if (keep >= 0 && model_->row_of(keep) >= 0) {
        select_index(keep);
    } else if (proxy_->rowCount() > 0) {
        table_->setCurrentIndex(proxy_->index(0, EntryModel::kName));
    } else {
        // With no row to make current, the preview and the history are emptied by hand.
        preview_->clear();
        update_history();
    }
    if (tabs_->currentIndex() == 1) update_sheet();
    update_actions();
}

void MainWindow::find_names(const QString& text) {
    // The text is taken literally, so a dot or an asterisk matches just itself.
    proxy_->setFilterFixedString(text);
    show_count();
    // A current row that still matches stays; if none is left, the first match becomes current and
    // so is shown.
    if (!table_->currentIndex().isValid() && proxy_->rowCount() > 0) {
        table_->setCurrentIndex(proxy_->index(0, EntryModel::kName));
    }
    update_actions();
}

void MainWindow::show_count() {
    const int shown = proxy_->rowCount();
    // Tells an empty result of find from an empty folder or archive. The message takes its text
    // from the field, since the proxy's pattern holds the escaped form.
    if (!proxy_->filterRegularExpression().pattern().isEmpty() && shown == 0) {
        count_label_->setText(tr("No match: no name holds \u201c%1\u201d")
                                  .arg(findChild<QLineEdit*>("find")->text()));
        return;
    }
    // Counted over the whole archive, so changed entries that the filters leave out are included.
    const auto changed = std::count_if(archive_.entries().begin(), archive_.entries().end(),
                                       [](const EntryFacts& facts) { return facts.changed; });
    count_label_->setText(tr("%1 of %2").arg(shown).arg(entry_count(archive_.count())) +
                          (changed > 0 ? tr(" \u00b7 %1 changed").arg(changed) : QString()));
}

bool MainWindow::select_entry(const QString& which) {
    QString error;
    // A negative index means no such entry, and error then holds the text to show.
    const int16_t index = archive_.find(which, error);
    if (index < 0) {
        fail(error, true);
        return false;
    }
    if (model_->row_of(index) < 0) {
        // Filtered out: show everything again so that the entry can be selected.
        folder_box_->setCurrentIndex(0);
        extension_box_->setCurrentIndex(0);
        relist();
    }
    // The text in find may still hide the entry at this point; select_index clears it if so.
    select_index(index);
    return true;
}

// Three numberings meet here: entry 7 may be row 2 of the model under a folder filter and row 0 of
// the table once sorted. An entry that the filter boxes leave out has no model row, and nothing
// happens.
void MainWindow::select_index(int16_t index) {
    const int row = model_->row_of(index);
    if (row < 0) return;
    QModelIndex at = proxy_->mapFromSource(model_->index(row, EntryModel::kName));
    if (!at.isValid()) {
        // Left out by find: find nothing, so that the entry can be shown.
        findChild<QLineEdit*>("find")->clear();
        // Clearing the field has already run find_names through its signal, so the row now has a
        // place in the proxy and can be mapped.
        at = proxy_->mapFromSource(model_->index(row, EntryModel::kName));
    }
    table_->setCurrentIndex(at);
    table_->scrollTo(at);
    // Usually the new current row has already brought the entry up through selection_changed. If
    // the row was current before, no signal came, and a preview that was cleared meanwhile is
    // filled here.
    if (preview_->index() != index) {
        preview_->show_entry(index);
        update_history();
    }
}

// Gives -1 when no row is current. The role passes through the proxy, so no mapping of rows is
// needed.
int16_t MainWindow::current_index() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return -1;
    return static_cast<int16_t>(current.data(EntryModel::kIndexRole).toInt());
}

QList<int16_t> MainWindow::selected_indices() const {
    QList<int16_t> indices;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows()) {
        indices.append(static_cast<int16_t>(row.data(EntryModel::kIndexRole).toInt()));
    }
    // With nothing selected, the current entry stands in for the selection; the list is empty when
    // there is none either.
    if (indices.isEmpty() && current_index() >= 0) indices.append(current_index());
    // Puts the entries in archive order whatever the order of clicking or sorting: 9, 3, 5 becomes
    // 3, 5, 9.
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Gives the archive's file name and the entry's name, or "@12" in place of the name when there is
// no entry 12.
QString MainWindow::entry_label(int16_t index) const {
    const EntryFacts* facts = archive_.entry(index);
    return archive_.file_name() + QStringLiteral(": ") +
           (facts != nullptr ? facts->name : QStringLiteral("@%1").arg(index));
}

void MainWindow::selection_changed() {
    const int16_t index = current_index();
    // The test spares loading an entry that the preview already shows. With no current row, -1 is
    // passed on.
    if (index != preview_->index()) preview_->show_entry(index);
    update_history();
    update_actions();
}

// Derives the state of the actions from the archive, the current entry and the preview, so it must
// run after a change to any of them; the constructor connects it to the preview's signals and the
// table's selection.
void MainWindow::update_actions() {
    const bool loaded = archive_.loaded();
    const int16_t index = loaded ? current_index() : -1;
    const bool entry = index >= 0;
    for (const char* name : {"export", "replace", "restore"}) {
        action(name)->setEnabled(entry);
    }
    // What fits the entry's kind; a text view chosen by hand also lets its bytes be edited.
    const EntryFacts* facts = archive_.entry(index);
    // Without an entry the kind falls back to hex, which enables none of the actions tied to a
    // kind.
    const EntryKind kind = facts != nullptr ? kind_of(*facts) : EntryKind::kHex;
    // What the preview shows counts only while it shows the current entry; it may still hold
    // another one when the selection changes.
    const bool shown_as_text = preview_->index() == index && preview_->kind() == EntryKind::kText;
    action("import")->setEnabled(entry && kind == EntryKind::kPicture);
    action("edit_text")->setEnabled(entry && (kind == EntryKind::kText || shown_as_text));
    action("play")->setEnabled(entry && kind == EntryKind::kSound);
    // Depends on the preview alone, so a playing sound can be stopped whatever is selected.
    action("stop")->setEnabled(preview_->playing());
    for (const char* name : {"extract_all", "reload", "close"})
        action(name)->setEnabled(loaded);
    const QString scale = preview_->scale() == 0
                              ? QStringLiteral("scale_fit")
                              : QStringLiteral("scale_%1").arg(preview_->scale());
    // setChecked emits toggled but not triggered, so the preview isn't told to set the scale it
    // has just reported. The action group unchecks the others.
    action(scale)->setChecked(true);
    // Indexed by the value of EntryKind, so the names must stand in the order of that enumeration,
    // and a new kind needs a name here.
    static const char* const kind_actions[] = {"as_picture", "as_palette", "as_sound", "as_text",
                                               "as_hex"};
    action(kind_actions[static_cast<int>(preview_->kind())])->setChecked(true);
}

// Takes the window back to its empty state; open_archive also ends here when neither the new nor
// the earlier archive can be loaded. The preview and the model are cleared before the archive they
// read is closed.
void MainWindow::close_archive() {
    preview_->stop();
    preview_->clear();
    model_->clear();
    archive_.close();
    findings_->hide();
    // With nothing loaded, this drops the old watch and sets no new one.
    watch_archive();
    setWindowTitle(tr("podkit studio"));
    setWindowFilePath(QString());
    fill_filters();
    show_count();
    update_history();
    // Cleared directly, since update_sheet isn't called on this path.
    sheet_->clear();
    update_actions();
    note(tr("Open an archive (Ctrl+O) or drop one on the window"));
}

// --- help -----------------------------------------------------------------------------------

QString MainWindow::shortcut_table() const {
    QString rows;
    // Taken from the window's own list, so an action made by add_action appears here without
    // further work.
    QList<QAction*> all = actions();
    // Sorts by the text as read, without the mnemonic mark: "Re&load" counts as "Reload". text()
    // returns a copy, so the action keeps its mark.
    std::sort(all.begin(), all.end(), [](const QAction* one, const QAction* other) {
        return one->text().remove(QLatin1Char('&')) < other->text().remove(QLatin1Char('&'));
    });
    for (const QAction* each : all) {
        if (each->shortcut().isEmpty()) continue;
        QString text = each->text();
        text.remove(QLatin1Char('&'));
        rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;<b>%2</b></td></tr>")
                    .arg(text.toHtmlEscaped(),
                         each->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped());
    }
    return QStringLiteral("<table>%1</table>").arg(rows);
}

// qVersion gives the Qt that is running and QT_VERSION_STR the one compiled against; the two can
// differ where Qt is a shared library.
QString MainWindow::about_text() const {
    return tr("<h3>podkit studio %1</h3>"
              "<p>Look inside POD game archives, and change them without losing a byte: every "
              "replacement can be undone.</p>"
              "<p>podkit library %2<br>Qt %3 (built with %4)</p>")
        .arg(QApplication::applicationVersion(), QStringLiteral(PODKIT_VERSION),
             QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

void MainWindow::show_shortcuts() {
    // open returns at once, so the box must outlive this method; WA_DeleteOnClose deletes it when
    // the user closes it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, tr("Keyboard shortcuts \u2014 podkit studio"),
                                shortcut_table(), QMessageBox::Close, this);
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::show_about() {
    QMessageBox::about(this, tr("About podkit studio"), about_text());
}

// --- messages -------------------------------------------------------------------------------

void MainWindow::fail(const QString& message, bool dialog) {
    // Kept for last_message, from which main prints the reason when a grab fails.
    last_message_ = message;
    // Without a time limit the failure stays until another message takes its place.
    statusBar()->showMessage(message);
    // The dialog needs a visible window, and main sets this property for a grab, where nobody is
    // there to close a box.
    if (dialog && isVisible() && !qApp->property("studio_no_dialogs").toBool()) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("podkit studio"), message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void MainWindow::note(const QString& message) {
    last_message_ = message;
    // Unlike a failure, a note leaves the status bar after 8 seconds.
    statusBar()->showMessage(message, 8000);
}

// --- drag and drop --------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // source is null for a drag from another program, so entries dragged out of this window's own
    // table can't be dropped back on it.
    if (event->source() == nullptr && event->mimeData()->hasUrls() &&
        event->mimeData()->urls().first().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString file = urls.first().toLocalFile();
    // Lower case, so that "MAP.PNG" counts as a picture too.
    const QString suffix = QFileInfo(file).suffix().toLower();
    // With no archive loaded, a picture goes on to open_archive like another file, and
    // open_problem judges it there.
    if (archive_.loaded() && (suffix == QLatin1String("png") || suffix == QLatin1String("bmp"))) {
        // A picture file is no archive: it is offered to the raw picture on screen.
        const int16_t index = current_index();
        const EntryFacts* facts = archive_.entry(index);
        // facts is null when no entry is current, which gets the same message as an entry of
        // another kind.
        if (facts == nullptr || kind_of(*facts) != EntryKind::kPicture) {
            fail(tr("%1 is a picture: select a raw picture to import it into, then drop it again")
                     .arg(QFileInfo(file).fileName()),
                 true);
        } else if (prompts().confirm(this,
                                     tr("Import the picture %1 into %2?")
                                         .arg(QFileInfo(file).fileName(), entry_label(index)))) {
            import_picture(file);
        }
        // Leaves here even when the user declines, so the picture isn't opened as an archive
        // instead.
        return;
    }
    open_archive(file);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ends a playing sound before the window closes.
    preview_->stop();
    QMainWindow::closeEvent(event);
}

}  // namespace studio
