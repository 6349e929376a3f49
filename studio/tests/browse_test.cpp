// Looking through an archive in the window: the table, its filters and sorting, each kind of
// entry shown, the contact sheet, and archives that cannot be opened.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "fixture.h"
#include "pictures.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"

using studio::EntryKind;
using studio::EntryModel;
using studiotest::choose;
using studiotest::open_demo;

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The numbers used throughout are places in the demo archive: 0 is the
// palette, 1 to 3 the pictures in ART, 4 to 7 those in ART\TEX, 8 the sound, 9 and 10 the texts.
// Adding or moving a demo entry therefore touches many expectations here.
class BrowseTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test, so the application is prepared before any
    // window exists.
    void initTestCase() { studiotest::prepare_application(); }

    void opens_the_archive_as_one_table() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        QCOMPARE(window->windowTitle(), QStringLiteral("demo.pod \u2014 podkit studio"));
        QAbstractItemModel* rows = window->table()->model();
        QCOMPARE(rows->rowCount(), 11);
        // The full stored name, then the library's rows taken apart: size text, name (8
        // characters), extension, folder.
        const QStringList expected[] = {
            {"768", "ART\\PALETTE.PAL", "PALETTE", "PAL", "ART\\"},
            {"64000", "ART\\SKY.RAW", "SKY", "RAW", "ART\\"},
            {"89", "TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT", "ANCIENT_", "TXT", "TEXT\\LEVELS\\"},
        };
        // The nested choice maps rows 0, 1 and 10 to the three expectations. Row 10 is the one
        // whose stored name is longer than 8 characters, so there the full name and the cut name,
        // ANCIENT_, differ.
        for (const int row : {0, 1, 10}) {
            const QStringList& want = expected[row == 0 ? 0 : row == 1 ? 1 : 2];
            for (int column = 0; column < EntryModel::kColumns; ++column) {
                QCOMPARE(rows->index(row, column).data().toString(), want[column]);
            }
        }
        QStringList folders, extensions;
        // Both loops start at 1 because item 0 is the choice that filters nothing; only the
        // folders and extensions found in the archive are compared.
        for (int i = 1; i < window->folder_filter()->count(); ++i) {
            folders << window->folder_filter()->itemText(i);
        }
        for (int i = 1; i < window->extension_filter()->count(); ++i) {
            extensions << window->extension_filter()->itemText(i);
        }
        QCOMPARE(folders,
                 QStringList({"ART\\", "ART\\TEX\\", "SOUND\\", "TEXT\\", "TEXT\\LEVELS\\"}));
        QCOMPARE(extensions, QStringList({"PAL", "RAW", "TXT", "WAV"}));
    }

    void filters_list_what_the_library_keeps_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("folder") << "ART\\TEX\\"
                                << "All" << QStringList{"BRICK", "GRASS", "WATER", "LAVA"};
        // ANCIENT_RUINS_01 lies in TEXT\LEVELS\, so a filter matching by prefix would list it here
        // too. Only README may appear.
        QTest::newRow("folder without its subfolders") << "TEXT\\"
                                                       << "All" << QStringList{"README"};
        QTest::newRow("extension") << "All folders"
                                   << "TXT" << QStringList{"README", "ANCIENT_"};
        QTest::newRow("both") << "ART\\"
                              << "RAW" << QStringList{"SKY", "TITLE", "BANNER"};
        QTest::newRow("nothing fits") << "SOUND\\"
                                      << "RAW" << QStringList{};
    }
    void filters_list_what_the_library_keeps() {
        QFETCH(QString, folder);
        QFETCH(QString, extension);
        QFETCH(QStringList, names);
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The two filters work together, so a row passes only when it fits both. The names are
        // read from the kListed column, which is why the expected ones are cut to 8 characters.
        choose(window->folder_filter(), folder);
        choose(window->extension_filter(), extension);
        QAbstractItemModel* rows = window->table()->model();
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row) {
            shown << rows->index(row, EntryModel::kListed).data().toString();
        }
        QCOMPARE(shown, names);
        // The first listed entry is shown; with nothing listed, nothing is.
        QCOMPARE(window->preview()->index() >= 0, !names.isEmpty());
    }

    void sorts_sizes_as_numbers_and_finds_names_by_typing() {
        const auto scene = open_demo();
        QTableView* table = scene->window->table();
        table->sortByColumn(EntryModel::kSize, Qt::AscendingOrder);
        QAbstractItemModel* rows = table->model();
        // Starting at -1 lets the first row pass whatever its size, even 0. Reading the sizes as
        // numbers matters: as text, 64000 would come before 768 and 768 before 89.
        qlonglong last = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const qlonglong size = rows->index(row, EntryModel::kSize).data().toLongLong();
            QVERIFY2(size >= last, "sizes out of order");
            last = size;
        }
        // Typing in the table finds a name, whatever column is current.
        table->setFocus();
        // The current cell is put in the size column on purpose. A table view normally searches
        // the current column for typed keys, and no size begins with wat.
        table->setCurrentIndex(rows->index(0, EntryModel::kSize));
        QTest::keyClicks(table, "wat");
        QCOMPARE(table->currentIndex().siblingAtColumn(EntryModel::kName).data().toString(),
                 QStringLiteral("ART\\TEX\\WATER.RAW"));
        QCOMPARE(scene->window->preview()->index(), 6);
        // Arrows move through the entries, and the view follows.
        QTest::keyClick(table, Qt::Key_Down);
        // Which entry lies below WATER depends on the sizes, so the view is compared with the
        // number stored in the current row instead of a fixed one. The next check shows that the
        // key did move the selection.
        QCOMPARE(scene->window->preview()->index(),
                 static_cast<int16_t>(table->currentIndex().data(EntryModel::kIndexRole).toInt()));
        QVERIFY(scene->window->preview()->index() != 6);
    }

    void find_lists_the_full_names_holding_the_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a part of a long name")
            << "ruins" << QStringList{"TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT"};
        QTest::newRow("folders too, any case")
            << "tex" << QStringList{"ART\\TEX\\BRICK.RAW", "ART\\TEX\\GRASS.RAW",
                                    "ART\\TEX\\WATER.RAW", "ART\\TEX\\LAVA.RAW",
                                    "TEXT\\README.TXT",    "TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT"};
        QTest::newRow("no match") << "titlez" << QStringList{};
    }
    void find_lists_the_full_names_holding_the_text() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const auto scene = open_demo();
        auto* window = scene->window.get();
        auto* find = window->findChild<QLineEdit*>(QStringLiteral("find"));
        // The text goes in through the keyboard, one key at a time, so the list is expected to
        // follow typing without a Return.
        QTest::keyClicks(find, text);
        QAbstractItemModel* rows = window->table()->model();
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row) {
            shown << rows->index(row, EntryModel::kName).data().toString();
        }
        QCOMPARE(shown, names);
        QCOMPARE(window->count_label()->text().startsWith(QStringLiteral("No match")),
                 names.isEmpty());
        QCOMPARE(window->preview()->index() >= 0, !names.isEmpty());
        // Naming an entry that find leaves out shows it all the same.
        QVERIFY(window->select_entry(QStringLiteral("sky.raw")));
        QCOMPARE(window->preview()->index(), int16_t(1));
    }

    void the_keyboard_moves_between_panes_and_to_both_ends() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // Keyboard focus belongs to the active window. Without this call focusWidget could be null
        // on a platform that activates no window by itself, and the Tab checks below would fail.
        QApplication::setActiveWindow(window);
        QTableView* table = window->table();
        table->setFocus();
        // Starting from the middle means that End and Home both have to move; from either end one
        // of them could pass without doing anything.
        window->select_index(3);
        QTest::keyClick(table, Qt::Key_End);
        QCOMPARE(window->preview()->index(), int16_t(10));
        QTest::keyClick(table, Qt::Key_Home);
        QCOMPARE(window->preview()->index(), int16_t(0));
        // Tab leaves the entries for the next pane, and the selection stays.
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != nullptr);
        QVERIFY(QApplication::focusWidget() != table);
        // Focus on a child widget of the table would still be focus inside the table, so being a
        // different widget is not enough.
        QVERIFY(!table->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(window->preview()->index(), int16_t(0));
    }

    void the_window_fits_small_and_scaled_screens() {
        // 800 x 600, and 1366 x 768 at a scale of 2 (683 x 384), less a window frame.
        const auto scene = open_demo();
        // The limits of 660 and 350 leave 23 pixels of width and 34 of height out of 683 x 384 for
        // the window frame. On failure the message gives the measured size.
        const QSize least = scene->window->minimumSizeHint();
        QVERIFY2(least.width() <= 660 && least.height() <= 350,
                 qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
        // A new window takes no more than the screen has room for.
        studio::MainWindow fresh;
        const QSize room = fresh.screen()->availableGeometry().size();
        QVERIFY(fresh.width() <= room.width() && fresh.height() <= room.height());
    }

    void help_says_the_shortcuts_and_versions_and_close_empties_the_window() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QString table = window->shortcut_table();
        for (const char* name : {"open", "close", "edit_text", "focus_find", "about"}) {
            // The key is written the way the platform shows it and then escaped, because the
            // shortcut table is HTML: a key such as < would appear there as &lt; and a plain
            // search would miss it.
            const QString key = window->action(QString::fromLatin1(name))
                                    ->shortcut()
                                    .toString(QKeySequence::NativeText);
            QVERIFY2(table.contains(key.toHtmlEscaped()), name);
        }
        const QString about = window->about_text();
        QVERIFY2(about.contains(QStringLiteral(PODKIT_VERSION)), qPrintable(about));
        QVERIFY2(about.contains(QString::fromLatin1(qVersion())), qPrintable(about));

        // Scale and Show-as check the choice in force.
        window->select_index(2);
        window->action(QStringLiteral("scale_3"))->trigger();
        QVERIFY(window->action(QStringLiteral("scale_3"))->isChecked());
        QVERIFY(!window->action(QStringLiteral("scale_fit"))->isChecked());
        QVERIFY(window->action(QStringLiteral("as_picture"))->isChecked());
        window->action(QStringLiteral("as_hex"))->trigger();
        QVERIFY(window->action(QStringLiteral("as_hex"))->isChecked());
        QVERIFY(!window->action(QStringLiteral("as_picture"))->isChecked());

        window->action(QStringLiteral("close"))->trigger();
        QVERIFY(!window->archive().loaded());
        QCOMPARE(window->table()->model()->rowCount(), 0);
        QCOMPARE(window->windowTitle(), QStringLiteral("podkit studio"));
        QCOMPARE(window->preview()->index(), int16_t(-1));
        // These actions need an open archive, so closing has to switch them off along with
        // emptying the table and the preview.
        for (const char* name : {"replace", "export", "extract_all", "close", "reload"}) {
            QVERIFY2(!window->action(QString::fromLatin1(name))->isEnabled(), name);
        }
    }

    void every_action_has_a_shortcut() {
        const auto scene = open_demo();
        QStringList missing;
        // The set of keys seen so far reveals a shortcut given to two actions, where Qt would
        // treat the key as ambiguous and trigger neither.
        QSet<QString> keys;
        for (const QAction* action : scene->window->actions()) {
            const QString key = action->shortcut().toString();
            if (key.isEmpty()) missing << action->objectName();
            QVERIFY2(!keys.contains(key), qPrintable(key + " twice"));
            keys.insert(key);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        // With no actions at all the loop would find nothing missing and nothing doubled. Asking
        // for more than 20 keys keeps the test from passing on an empty list.
        QVERIFY(keys.size() > 20);
    }

    void shows_a_picture_as_the_library_draws_it() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        studio::EntryPreview* preview = window->preview();
        QVERIFY(window->select_entry(QStringLiteral("art/tex/brick.raw")));
        QCOMPARE(preview->kind(), EntryKind::kPicture);
        for (const int scale : {1, 3}) {
            preview->set_scale(scale);
            // The expected image comes straight from the library at the same scale. Both sides are
            // brought to RGB32 because QImage counts images of different formats as unequal, even
            // when they look the same.
            const QImage wanted = studiotest::library_drawing(4, 0, scale);
            QCOMPARE(wanted.size(), QSize(64 * scale, 64 * scale));
            QCOMPARE(preview->picture().convertToFormat(QImage::Format_RGB32), wanted);
            // What reaches the screen: the canvas drawn as the window system would.
            auto* canvas = preview->findChild<studio::PictureCanvas*>();
            QVERIFY(canvas != nullptr);
            QCOMPARE(canvas->grab().toImage().convertToFormat(QImage::Format_RGB32), wanted);
        }
        // Fit takes the largest whole scale the room allows.
        preview->set_scale(0);
        // Scale 0 stands for fit. The room depends on the window, so the exact factor is left
        // open: the width has to be at least twice 64 and a whole multiple of it.
        QVERIFY(preview->picture().width() >= 64 * 2);
        QCOMPARE(preview->picture().width() % 64, 0);
    }

    void fit_scale_takes_the_largest_whole_factor_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("scale");
        // The smaller of the two whole quotients wins: 200 / 64 and 250 / 64 both give 3. In the
        // next row the width would allow 3000 / 320 = 9, but the height only 100 / 25 = 4.
        QTest::newRow("room for three") << QSize(64, 64) << QSize(200, 250) << 3;
        QTest::newRow("height decides") << QSize(320, 25) << QSize(3000, 100) << 4;
        QTest::newRow("never above eight") << QSize(64, 64) << QSize(4000, 4000) << 8;
        // Here 100 / 320 is 0, which is raised to 1, so a picture too big for the room is shown at
        // its own size. An empty picture gives 1 as well, where a plain division would be by zero.
        QTest::newRow("too small a room") << QSize(320, 200) << QSize(100, 100) << 1;
        QTest::newRow("no picture") << QSize(0, 0) << QSize(100, 100) << 1;
    }
    void fit_scale_takes_the_largest_whole_factor() {
        QFETCH(QSize, picture);
        QFETCH(QSize, room);
        QFETCH(int, scale);
        QCOMPARE(studio::fit_scale(picture, room), scale);
    }

    void shows_palettes_sounds_texts_and_bytes() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        studio::EntryPreview* preview = window->preview();

        window->select_index(0);
        QCOMPARE(preview->kind(), EntryKind::kPalette);
        auto* swatches = preview->findChild<studio::SwatchGrid*>();
        const QByteArray palette = studiotest::entry_bytes(window->archive(), 0);
        // A colour takes three bytes, red, green and blue: colour 17 starts at byte 51, and colour
        // 255 ends at byte 767, the last of the 768. The casts matter because char may be signed,
        // and a byte of 200 would then reach QColor as -56.
        for (const int colour : {0, 17, 255}) {
            QCOMPARE(swatches->colour(colour),
                     QColor(static_cast<uint8_t>(palette[3 * colour]),
                            static_cast<uint8_t>(palette[3 * colour + 1]),
                            static_cast<uint8_t>(palette[3 * colour + 2])));
        }

        window->select_index(9);
        QCOMPARE(preview->kind(), EntryKind::kText);
        auto* lines = preview->findChild<QListView*>();
        QCOMPARE(lines->model()->rowCount(), 5);  // the blank line is no item
        QCOMPARE(lines->model()->index(1, 0).data().toString(),
                 QStringLiteral("ART\\ holds a palette and raw 8-bit pictures."));

        // The same entry is now shown as bytes, without being selected again. A row starts with
        // its offset in eight hex digits, then two spaces and the bytes.
        preview->show_as(EntryKind::kHex);
        const QString hex = preview->hex_view()->row_text(0);
        QVERIFY2(hex.startsWith(QStringLiteral("00000000  57 65 6c 63 6f 6d 65 20")),
                 qPrintable(hex.left(60)));

        window->select_index(8);
        QCOMPARE(preview->kind(), EntryKind::kSound);
        auto* state = preview->findChild<QLabel*>(QStringLiteral("sound_state"));
        QVERIFY(state->text().contains(QStringLiteral("0.60 s")));
        preview->play();
        // The host answers -1 while a sound plays and 0 when none does, so the test compares with
        // these values and does not look for a positive one.
        QCOMPARE(HOSTSOUNDPLAYING(), int16_t(-1));
        preview->stop();
        QCOMPARE(HOSTSOUNDPLAYING(), int16_t(0));
    }

    void the_sound_panel_shows_a_sound_playing() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        studio::EntryPreview* preview = window->preview();
        window->select_index(8);  // SOUND\CHIME.WAV, 0.6 s
        auto* state = preview->findChild<QLabel*>(QStringLiteral("sound_state"));
        auto* progress = preview->findChild<QProgressBar*>();
        // The button is found by its caption, and the check after the loop comes before it is
        // used, so a changed caption fails the test cleanly instead of following a null pointer.
        QPushButton* stop_button = nullptr;
        for (auto* button : preview->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Stop")) stop_button = button;
        }
        QVERIFY(stop_button != nullptr);
        QAction* stop = window->action(QStringLiteral("stop"));
        QVERIFY(!stop->isEnabled());

        window->action(QStringLiteral("play"))->trigger();
        QVERIFY2(state->text().startsWith(QStringLiteral("Playing")), qPrintable(state->text()));
        QVERIFY(stop->isEnabled());
        QVERIFY(stop_button->isEnabled());
        // The host's answer for a sound that is playing is -1. It means success here, so the
        // window's message must not show it as an error code.
        QVERIFY(window->last_message().isEmpty() || !window->last_message().contains("(-1)"));
        auto* format = preview->findChild<QLabel*>(QStringLiteral("sound_format"));
        QCOMPARE(format->text(), QStringLiteral("11025 Hz \u00b7 8-bit \u00b7 mono"));
        // The position moves while it plays (a slow runner such as valgrind needs the time).
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 3000);
        const int first = progress->value();
        // The sound lasts only 0.6 s and may end before a second reading on a slow machine. Either
        // a further step or the end of playing is therefore accepted.
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() > first || !preview->playing(), 3000);

        stop->trigger();
        QVERIFY2(state->text().startsWith(QStringLiteral("Stopped")), qPrintable(state->text()));
        QVERIFY(!stop->isEnabled());
        QCOMPARE(HOSTSOUNDPLAYING(), int16_t(0));
        // A second play starts from the beginning.
        window->action(QStringLiteral("play"))->trigger();
        QVERIFY2(state->text().contains(QStringLiteral("0.0 s of 0.60 s")),
                 qPrintable(state->text()));
        // This time nothing stops the sound. The panel has to notice the end by itself and switch
        // the stop action off, well within the 3 seconds allowed for 0.6 s of sound.
        QTRY_VERIFY_WITH_TIMEOUT(state->text().startsWith(QStringLiteral("Stopped")), 3000);
        QVERIFY(!stop->isEnabled());
    }

    void the_hex_view_holds_the_whole_entry_and_goes_to_an_offset() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        studio::EntryPreview* preview = window->preview();
        window->select_index(2);  // ART\TITLE.RAW, 65536 bytes: more than a screen's worth
        // Going to an offset makes sense only among bytes, so the action turns the picture into a
        // hex view before an offset is typed.
        window->action(QStringLiteral("go_to"))->trigger();
        QCOMPARE(preview->kind(), EntryKind::kHex);
        studio::HexView* hex = preview->hex_view();
        // A row holds 16 bytes, so 65536 bytes make 4096 rows. The last row, 4095, starts at 4095
        // x 16 = 65520, which is fff0 in hex.
        QCOMPARE(hex->rows(), 4096);
        const QByteArray bytes = studiotest::entry_bytes(window->archive(), 2);
        QCOMPARE(hex->bytes(), bytes);
        QVERIFY(hex->row_text(4095).startsWith(QStringLiteral("0000fff0  ")));
        auto* go_to = preview->findChild<QLineEdit*>(QStringLiteral("go_to"));
        QTest::keyClicks(go_to, QStringLiteral("0xFF80"));
        QTest::keyClick(go_to, Qt::Key_Return);
        QCOMPARE(hex->marked(), 0xFF80);
        // Offset 0xFF80 lies in row 0xFF80 / 16 = 0xFF8. The view has to have scrolled, so its
        // first row is above 0, but not past the row that holds the marked byte.
        QVERIFY(hex->first_row() > 0 && hex->first_row() <= 0xFF8);
        // Without a prefix the number is read as decimal. It is one past the last offset, 65535,
        // so it tests the exact edge: the view refuses it and the message names it.
        go_to->setText(QStringLiteral("65536"));
        QTest::keyClick(go_to, Qt::Key_Return);
        QVERIFY2(window->last_message().contains(QStringLiteral("no byte at offset 65536")),
                 qPrintable(window->last_message()));
        // A closing h marks hex as 0x does, so 1f0h is 496. Text that is no number gives -1, which
        // can never be an offset.
        QCOMPARE(studio::parse_offset(QStringLiteral("1f0h")), 0x1F0);
        // Shown as the picture it is, the header says its size.
        window->action(QStringLiteral("as_picture"))->trigger();
        window->action(QStringLiteral("scale_2"))->trigger();
        QVERIFY2(preview->title().contains(QStringLiteral("65536 bytes")),
                 qPrintable(preview->title()));
        QVERIFY2(preview->title().endsWith(QStringLiteral("256 \u00d7 256 at 2\u00d7")),
                 qPrintable(preview->title()));
        QCOMPARE(studio::parse_offset(QStringLiteral("x")), -1);
    }

    void contact_sheet_shows_the_folders_pictures() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->action(QStringLiteral("show_sheet"))->trigger();
        // The sheet starts with all folders and shows the seven RAW entries out of eleven.
        // Choosing a folder afterwards has to rebuild it while it is in view.
        QCOMPARE(window->sheet()->count(), 7);
        choose(window->folder_filter(), QStringLiteral("ART\\TEX\\"));
        QCOMPARE(window->sheet()->count(), 4);
        // A thumbnail is the library's drawing, doubled for a 64 x 64 picture.
        const QImage brick = window->sheet()->item(0)->icon().pixmap(128, 128).toImage();
        const QImage drawn = studiotest::library_drawing(4, 0, 1);
        QCOMPARE(brick.size(), QSize(128, 128));
        // Each pixel of the drawing becomes a block of 2 x 2, and the lower right pixel of that
        // block is read: (31, 17) is found at (63, 35), and (63, 63) at (127, 127), the last pixel
        // of the thumbnail. Blended edges would show up as different colours.
        for (const QPoint at : {QPoint(0, 0), QPoint(31, 17), QPoint(63, 63)}) {
            QCOMPARE(QColor(brick.pixel(2 * at.x() + 1, 2 * at.y() + 1)), QColor(drawn.pixel(at)));
        }
        QListWidgetItem* lava = window->sheet()->item(3);
        QCOMPARE(lava->text(), QStringLiteral("ART\\TEX\\LAVA.RAW"));
        QVERIFY(!lava->icon().isNull());
        // The signal is sent directly because the gesture that activates an item differs between
        // platforms. The entry shown has to be LAVA, number 7, not 3, its place in the sheet.
        emit window->sheet()->itemActivated(lava);
        QCOMPARE(window->preview()->index(), 7);
        const QImage shown = window->preview()->picture();
        // LAVA is 64 x 65. At a whole scale n the picture measures 64n x 65n, so both divisions
        // give n, whatever scale the view has chosen.
        QCOMPARE(shown.height() / 65, shown.width() / 64);
        QVERIFY(shown.width() >= 64);
    }

    void the_contact_sheet_names_what_it_cannot_draw() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // LAVA becomes 13 bytes: no picture the library can draw.
        window->select_index(7);
        studiotest::write_bytes(scene->path(QStringLiteral("short.raw")), "thirteen byte");
        // The replacement itself succeeds, since an entry may hold any bytes; only drawing them as
        // a picture fails later, when the sheet is built.
        QVERIFY(window->replace_from_file(scene->path(QStringLiteral("short.raw"))) > 0);
        window->action(QStringLiteral("show_sheet"))->trigger();
        choose(window->folder_filter(), QStringLiteral("ART\\TEX\\"));
        QCOMPARE(window->sheet()->count(), 4);
        QListWidgetItem* lava = window->sheet()->item(3);
        QCOMPARE(lava->text(), QStringLiteral("ART\\TEX\\LAVA.RAW"));
        QVERIFY(!lava->icon().isNull());
        QVERIFY2(lava->toolTip().startsWith(QStringLiteral("ART\\TEX\\LAVA.RAW: ")),
                 qPrintable(lava->toolTip()));
        QVERIFY2(window->last_message().contains(QStringLiteral("1 cannot be drawn")),
                 qPrintable(window->last_message()));
        // One click selects; the sheet stays.
        emit window->sheet()->itemClicked(window->sheet()->item(1));
        QCOMPARE(window->preview()->index(), int16_t(5));
        QCOMPARE(window->sheet()->isVisible(), true);
        // A folder without pictures says so.
        choose(window->folder_filter(), QStringLiteral("SOUND\\"));
        // The single item is the notice, not a picture, so a count of 1 alone does not mean that
        // something was found.
        QCOMPARE(window->sheet()->count(), 1);
        QCOMPARE(window->sheet()->item(0)->text(), QStringLiteral("SOUND\\ holds no raw pictures"));
    }

    void opens_from_recent_files_and_drops() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QString copy = scene->path(QStringLiteral("copy.pod"));
        QVERIFY(QFile::copy(scene->archive, copy));

        // A file dropped on the window is opened.
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(copy)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window: the application would look for a drag in progress first.
        static_cast<QObject*>(window)->event(&drop);
        QCOMPARE(window->archive().path(), copy);
        QCOMPARE(window->windowTitle(), QStringLiteral("copy.pod — podkit studio"));

        // Both are recent now, the latest first; choosing one opens it again.
        auto* recent = window->findChild<QMenu*>(QStringLiteral("recent"));
        QVERIFY(recent != nullptr);
        const QList<QAction*> items = recent->actions();
        // The menu may hold more than the two archives, so only a lower bound is checked. It also
        // guards the two items read next.
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[0]->data().toString(), QFileInfo(copy).absoluteFilePath());
        QCOMPARE(items[1]->data().toString(), QFileInfo(scene->archive).absoluteFilePath());
        items[1]->trigger();
        QCOMPARE(window->archive().path(), QFileInfo(scene->archive).absoluteFilePath());
    }

    void a_failed_open_keeps_the_archive_that_was_open_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        // The expected texts start with the bare file name. The test puts the scene's folder in
        // front of both the file and the text, as the messages give the full path.
        QTest::newRow("missing") << "missing.pod"
                                 << "missing.pod: cannot be opened (no such file or directory)";
        QTest::newRow("a folder") << "."
                                  << ".: a folder, not a regular file";
        QTest::newRow("cut inside the header")
            << "cut.pod"
            << "cut.pod: the file ends inside the 84-byte header: not a POD archive";
        QTest::newRow("too many entries")
            << "too_many.pod"
            << "too_many.pod: entry count 4097 out of range (0 to 1024): not a POD archive";
        QTest::newRow("cut inside the directory")
            << "short_directory.pod"
            << "short_directory.pod: the file ends inside the directory of 11 entries";
    }
    void a_failed_open_keeps_the_archive_that_was_open() {
        QFETCH(QString, file);
        QFETCH(QString, says);
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QByteArray demo = studiotest::file_bytes(scene->archive);
        QByteArray too_many = demo;
        // The entry count is stored low byte first, so 01 10 reads as 0x1001 = 4097. The rest of
        // the file is still the demo, which leaves the count as the only reason to refuse it.
        too_many[0] = '\x01';
        too_many[1] = '\x10';  // 4097 entries
        // Each cut ends in a different part of the file: 60 bytes stop inside the 84-byte header,
        // while 300 bytes hold the whole header but not all 11 directory records.
        studiotest::write_bytes(scene->path(QStringLiteral("cut.pod")), demo.left(60));
        studiotest::write_bytes(scene->path(QStringLiteral("too_many.pod")), too_many);
        studiotest::write_bytes(scene->path(QStringLiteral("short_directory.pod")), demo.left(300));
        window->select_index(9);
        // Any file will do as the new content of entry 9. What matters is the history row it adds:
        // a failed open that reloaded or cleared the window would lose it, and the count of 2
        // below would be wrong.
        window->replace_from_file(scene->path(QStringLiteral("cut.pod")));  // a history row

        QVERIFY(!window->open_archive(scene->path(file)));
        QCOMPARE(window->last_message(), scene->path(says));
        // The archive that was open is still: its rows, its entry, its history, its title.
        QCOMPARE(window->archive().path(), scene->archive);
        QCOMPARE(window->table()->model()->rowCount(), 11);
        QCOMPARE(window->preview()->index(), int16_t(9));
        QCOMPARE(window->history()->topLevelItemCount(), 2);
        QCOMPARE(window->windowTitle(), QStringLiteral("demo.pod \u2014 podkit studio"));
        QVERIFY(window->action(QStringLiteral("replace"))->isEnabled());
    }

    void a_damaged_archive_says_so_on_open() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // isHidden asks whether the banner itself is hidden. isVisible would also be false when
        // only a parent is not on screen, and so would prove less.
        QVERIFY(window->findings_banner()->isHidden());
        // Cut inside the last entries: the directory loads, but the data are not all there.
        const QString cut = scene->path(QStringLiteral("cut.pod"));
        // The first three entries alone need 768 + 64000 + 65536 = 130304 bytes, so 100000 cannot
        // hold them all, while the directory near the start stays whole.
        studiotest::write_bytes(cut, studiotest::file_bytes(scene->archive).left(100000));
        QVERIFY(window->open_archive(cut));
        QLabel* banner = window->findings_banner();
        QVERIFY(!banner->isHidden());
        QVERIFY2(banner->text().contains(QStringLiteral("cut.pod is damaged")),
                 qPrintable(banner->text()));
        QVERIFY2(banner->text().contains(QStringLiteral("ART\\TITLE.RAW")),
                 qPrintable(banner->text()));
        // A sound archive opened next has no banner.
        QVERIFY(window->open_archive(scene->archive));
        QVERIFY(banner->isHidden());
    }

    void a_picture_dropped_on_the_window_is_offered_for_import() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The entry selected at the time of the drop is the target of the import, so BRICK has to
        // be chosen first.
        window->select_index(4);  // ART\TEX\BRICK.RAW
        const QString png = scene->path(QStringLiteral("grass.png"));
        QVERIFY(studiotest::library_drawing(5, 0, 1).save(png, "PNG"));
        QString asked;
        // The answer is given here without a dialog, and the question is kept so that its wording
        // can be checked: it has to name the file, the archive and the entry to be overwritten.
        studio::prompts().confirm = [&asked](QWidget*, const QString& question) {
            asked = question;
            return true;
        };
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(png)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        // QMainWindow declares event as protected, while QObject has it public. The cast makes the
        // call possible, and as the function is virtual it still reaches the window's own
        // handling.
        static_cast<QObject*>(window)->event(&drop);
        QVERIFY2(asked.contains(QStringLiteral("grass.png into demo.pod: ART\\TEX\\BRICK.RAW")),
                 qPrintable(asked));
        QCOMPARE(window->archive().path(), scene->archive);
        // The PNG holds GRASS in colours, and the import turns them back into palette numbers.
        // Equal bytes in entries 4 and 5 show that this round trip lost nothing.
        QCOMPARE(studiotest::entry_bytes(window->archive(), 4),
                 studiotest::entry_bytes(window->archive(), 5));
    }
};

// Makes the main function, which creates the application and runs the slots above. The generated
// file is included after it because a Q_OBJECT class defined in a source file needs its
// meta-object code in the same unit.
QTEST_MAIN(BrowseTest)
#include "browse_test.moc"
