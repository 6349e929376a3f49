// Changing an archive from the window: replace, restore and the history, texts, picture
// import, and a change that another program made first.
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "entry_model.h"
#include "fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"
#include "text_edit.h"

using studiotest::entry_bytes;
using studiotest::file_bytes;
using studiotest::open_demo;
using studiotest::write_bytes;

namespace {

// These are entry indexes as select_index() and entry_bytes() take them. Two tests below pass
// kReadme to the command line as "@9", so a change of its value has to be made there as well.
constexpr int16_t kTitle = 2;   // ART\TITLE.RAW of the demo archive, 65536 bytes
constexpr int16_t kChime = 8;   // SOUND\CHIME.WAV
constexpr int16_t kReadme = 9;  // TEXT\README.TXT

// Opens the text editor on the selected entry, as Ctrl+T does.
studio::TextDialog* open_text_dialog(studio::MainWindow* window) {
    // A closed dialog waits for the event loop to delete it, and a test that opens the editor
    // twice does not return to the loop in between. Without this flush findChild() could hand back
    // the old dialog instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last one
    window->action(QStringLiteral("edit_text"))->trigger();
    // The dialog is looked up right after trigger() returns, so the action has to open it without
    // waiting for it to close. The result is null when no editor opened, and callers check for
    // that.
    return window->findChild<studio::TextDialog*>();
}

// Answers the next file question with `file`, and every confirmation with yes.
void answer_with(const QString& file) {
    // The path is captured by copy because the handler runs later, when an action is triggered and
    // this function has long returned.
    studio::prompts().open_file = [file](QWidget*, const QString&, const QString&) { return file; };
    // The yes is needed since the files used here differ in size from the entry, and such a
    // replacement asks first.
    studio::prompts().confirm = [](QWidget*, const QString&) { return true; };
}

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared, except initTestCase(),
// which runs once before them, and the slot ending in _data, which supplies rows to the test of
// the same name. Each test opens a demo scene of its own, so none builds on the edits of another.
class EditTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { studiotest::prepare_application(); }

    // Goes through the history of one entry: two replacements, one undone, one made again, then
    // both undone by a single click. The whole archive file is compared at the end, not just the
    // entry, so an undo that left other bytes behind would fail too.
    void replace_restore_and_history_give_back_the_archive_bytes() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // Read before the first change, as the reference for the file after the last undo.
        const QByteArray original = file_bytes(scene->archive);
        window->select_index(kReadme);

        // The texts have 19 and 28 bytes and the entry starts with 222. No two sizes are equal, so
        // the size column of the history tells which state a row stands for.
        const QByteArray first = "first replacement\r\n", second = "second, longer replacement\r\n";
        write_bytes(scene->path("first.txt"), first);
        write_bytes(scene->path("second.txt"), second);
        // The action is triggered instead of calling replace_from_file(), so the file question and
        // the confirmation are part of what is tested.
        for (const char* file : {"first.txt", "second.txt"}) {
            answer_with(scene->path(file));
            window->action(QStringLiteral("replace"))->trigger();
        }
        QCOMPARE(entry_bytes(window->archive(), kReadme), second);
        // The entry has to stay selected through both replacements, since the second one and the
        // restore below act on the selection.
        QCOMPARE(window->preview()->index(), kReadme);
        // "now" and one step for each replacement, newest first, with the sizes they replaced.
        QTreeWidget* history = window->history();
        QCOMPARE(history->topLevelItemCount(), 3);
        QCOMPARE(history->topLevelItem(0)->text(2), QString::number(second.size()));
        QCOMPARE(history->topLevelItem(1)->text(2), QString::number(first.size()));
        QCOMPARE(history->topLevelItem(2)->text(2), QStringLiteral("222"));

        // Takes back one step only: the entry goes from 28 bytes to 19, and the history from three
        // rows to two, "now" and the 222 bytes.
        window->action(QStringLiteral("restore"))->trigger();
        QCOMPARE(entry_bytes(window->archive(), kReadme), first);
        QCOMPARE(history->topLevelItemCount(), 2);
        // The list marks the entries that have history, and only those.
        const QAbstractItemModel* rows = window->table()->model();
        // A row number is not taken for an entry index: kIndexRole tells which entry a row shows,
        // so the check does not depend on the order of the table.
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex at = rows->index(row, studio::EntryModel::kName);
            QCOMPARE(at.data(studio::EntryModel::kChangedRole).toBool(),
                     at.data(studio::EntryModel::kIndexRole).toInt() == kReadme);
        }
        // QVERIFY2 prints the label's real text on failure, where QVERIFY would only say that the
        // condition was false.
        QVERIFY2(window->count_label()->text().endsWith(QStringLiteral("1 changed")),
                 qPrintable(window->count_label()->text()));

        // Replace once more, then one click on the oldest step goes back past both.
        answer_with(scene->path("second.txt"));
        window->action(QStringLiteral("replace"))->trigger();
        QCOMPARE(history->topLevelItemCount(), 3);
        // The signal is emitted directly, so the test needs no mouse position on a visible row.
        // Row 2 is the state before both replacements, which is why one click undoes two steps.
        emit history->itemClicked(history->topLevelItem(2), 0);
        QCOMPARE(file_bytes(scene->archive), original);
        QCOMPARE(history->topLevelItemCount(), 1);
        // The word itself has to go, so a label that ended in "0 changed" would fail as well.
        QVERIFY(!window->count_label()->text().contains(QStringLiteral("changed")));
        QVERIFY(window->last_message().contains(QStringLiteral("2 replacements undone")));

        // Nothing left to undo: the library says so, and the archive stays as it is.
        QCOMPARE(window->restore_last(), int16_t(0));
        QVERIFY(window->last_message().contains(QStringLiteral("nothing to restore")));
        QCOMPARE(file_bytes(scene->archive), original);
    }

    // The file is never written, so reading it has to fail. The expected message is built by
    // failure_text() from the result that came back, which ties the message to the code without
    // fixing which code it is.
    void a_failed_replace_names_the_file_and_changes_nothing() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QByteArray original = file_bytes(scene->archive);
        // replace_from_file() takes no entry: it works on the selected one, so the selection has
        // to come first.
        window->select_index(kReadme);
        const QString missing = scene->path("missing.txt");
        const int16_t result = window->replace_from_file(missing);
        QVERIFY(result < 0);
        QCOMPARE(window->last_message(), studio::failure_text(missing, result));
        QCOMPARE(file_bytes(scene->archive), original);
    }

    // Passes bytes straight to store_text(), without the dialog, then checks both what the entry
    // holds and what the preview shows of it.
    void stores_an_edited_text() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        // The byte E9 followed by a carriage return is not valid UTF-8, so a path that decoded the
        // text as UTF-8 and encoded it again would not give these bytes back.
        const QByteArray bytes = "One\r\nTwo \xe9\r\n\r\nThree";
        QVERIFY(window->store_text(bytes) >= 0);
        QCOMPARE(entry_bytes(window->archive(), kReadme), bytes);
        QAbstractItemModel* lines = window->preview()->findChild<QListView*>()->model();
        QCOMPARE(lines->rowCount(), 3);
        // Row 1 is the second line. Its last byte E9 is shown as the character U+00E9, one
        // character for one byte.
        QCOMPARE(lines->index(1, 0).data().toString(), QStringLiteral("Two \u00e9"));
    }

    // Each text goes in, the editor opens on it: Save stays off and storing the same bytes makes
    // no step; then one line is changed and only that line's bytes change.
    void a_text_edit_changes_only_what_was_typed_data() {
        // The column names and types have to match the QFETCH lines of the test, which look the
        // values up by name.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("edited");  // "X" typed at the end of the first line
        // The literal is split after \xa0 because a hex escape takes in all hex digits that
        // follow: written together, "\xa0b" would be read as one escape with the value A0B. The
        // case matters because QTextDocument's plain text turns a no-break space into an ordinary
        // one, which would change a line nobody touched.
        QTest::newRow("no-break space, LF") << QByteArray(
                                                   "a\xa0"
                                                   "b\nc\n")
                                            << QByteArray(
                                                   "a\xa0"
                                                   "bX\nc\n");
        // Three kinds of line ending and a last line without one. QTextDocument splits a text into
        // blocks at each of them and does not keep which one stood there, so the editor's text
        // alone is not enough to write the endings back.
        QTest::newRow("mixed endings")
            << QByteArray("one\r\ntwo\nthree\rfour") << QByteArray("oneX\r\ntwo\nthree\rfour");
        QByteArray every;
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never reach 256.
        for (int byte = 0; byte < 256; ++byte) {
            // The two line ending bytes are left out so that the other 254 form a single line. The
            // byte 0 is kept, as a QByteArray stores its length and does not stop there.
            if (byte != '\n' && byte != '\r') every += static_cast<char>(byte);
        }
        // The X comes after the byte FF and before the line ending, since the end of the first
        // line is the end of all 254 bytes.
        QTest::newRow("every byte") << every + "\r\n" << every + "X\r\n";
    }
    void a_text_edit_changes_only_what_was_typed() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, edited);
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        QVERIFY(window->store_text(text) >= 0);
        QCOMPARE(entry_bytes(window->archive(), kReadme), text);
        // Counted after store_text(), so that the setup's own change belongs to the baseline and
        // only the steps made through the dialog are measured.
        const int steps = window->history()->topLevelItemCount();

        studio::TextDialog* dialog = open_text_dialog(window);
        QVERIFY(dialog != nullptr);
        QVERIFY(!dialog->save_button()->isEnabled());
        // A click would do nothing while Save is off, so accept() is called directly. Storing has
        // to compare the bytes itself and not rely on the button.
        dialog->accept();  // Enter, or a Save enabled by an edit taken back
        QCOMPARE(entry_bytes(window->archive(), kReadme), text);
        QCOMPARE(window->history()->topLevelItemCount(), steps);

        // The first dialog has been accepted; open_text_dialog() clears it away before it looks
        // for the new one.
        dialog = open_text_dialog(window);
        QVERIFY(dialog != nullptr);
        // textCursor() returns a copy. Moving it does not move the editor's cursor until
        // setTextCursor() hands it back.
        QTextCursor cursor = dialog->editor()->textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::EndOfBlock);
        dialog->editor()->setTextCursor(cursor);
        // Sent as key events, so the change reaches the document the way typing does and Save is
        // switched on by the editor's own signals.
        QTest::keyClicks(dialog->editor(), QStringLiteral("X"));
        QVERIFY(dialog->save_button()->isEnabled());
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        // For the mixed endings the entry is now "oneX", CR LF, "two", LF, "three", CR, "four":
        // one byte more, and the three endings as they were.
        QCOMPARE(entry_bytes(window->archive(), kReadme), edited);
        QCOMPARE(window->history()->topLevelItemCount(), steps + 1);
    }

    // A sound does not offer text editing until it is shown as text, and even then a question
    // comes first. The answer here is no, so no editor may open.
    void text_editing_fits_texts_and_asks_for_others() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        QAction* edit = window->action(QStringLiteral("edit_text"));
        window->select_index(kChime);
        QVERIFY(!edit->isEnabled());
        // Shown as text by choice, its bytes may be edited, once the user says so.
        window->action(QStringLiteral("as_text"))->trigger();
        QVERIFY(edit->isEnabled());
        QString asked;
        // Keeps the question for the check below and declines, which also shows that the answer is
        // obeyed.
        studio::prompts().confirm = [&asked](QWidget*, const QString& question) {
            asked = question;
            return false;
        };
        edit->trigger();
        QVERIFY2(asked.contains(QStringLiteral("is a sound, not a text")), qPrintable(asked));
        // Uses findChild() directly, since open_text_dialog() would trigger the action and ask a
        // second time.
        QCOMPARE(window->findChild<studio::TextDialog*>(), nullptr);
    }

    // The editor holds unsaved text while the command line tool replaces the same entry. Saving
    // then has to ask, and a no has to leave the other program's text in the entry.
    void saving_a_text_another_program_changed_meanwhile_asks_first() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        studio::TextDialog* dialog = open_text_dialog(window);
        QVERIFY(dialog != nullptr);
        // Makes the text differ from the entry, so that Save is enabled when it is clicked further
        // down.
        dialog->editor()->setPlainText(QStringLiteral("mine"));

        const QByteArray theirs = "written by another program\r\n";
        write_bytes(scene->path("theirs.txt"), theirs);
        QProcess other;
        // PODKIT_CLI has to be a string literal from the build, as QStringLiteral accepts nothing
        // else. "@9" names the entry by its index, here kReadme.
        other.start(QStringLiteral(PODKIT_CLI), {QStringLiteral("replace"), scene->archive,
                                                 QStringLiteral("@9"), scene->path("theirs.txt")});
        // Blocks without running the window's event loop, so the window cannot react to the
        // changed file before the wait below.
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        QTest::qWait(500);  // the window notices and loads the archive again

        QString asked;
        studio::prompts().confirm = [&asked](QWidget*, const QString& question) {
            asked = question;
            return false;
        };
        // The question has to come from the save itself: by now the window has loaded the new
        // archive, but the dialog was opened on the old text.
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        QVERIFY2(asked.contains(QStringLiteral("changed by another program since you opened it")),
                 qPrintable(asked));
        QCOMPARE(entry_bytes(window->archive(), kReadme), theirs);
    }

    // Each row gives an entry and whether import, edit and play fit it. Entry 0 is the palette,
    // which fits none of the three, while replacing is offered for all four.
    void actions_fit_the_entrys_kind() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const struct {
            int16_t entry;
            bool import, edit, play;
        } cases[] = {{kTitle, true, false, false},
                     {kChime, false, false, true},
                     {kReadme, false, true, false},
                     {0, false, false, false}};
        for (const auto& kind : cases) {
            window->select_index(kind.entry);
            QCOMPARE(window->action(QStringLiteral("import"))->isEnabled(), kind.import);
            QCOMPARE(window->action(QStringLiteral("edit_text"))->isEnabled(), kind.edit);
            QCOMPARE(window->action(QStringLiteral("play"))->isEnabled(), kind.play);
            QVERIFY(window->action(QStringLiteral("replace"))->isEnabled());
        }
    }

    // The first half answers no to the question and expects the archive untouched; the second half
    // offers a file that fits and expects no question.
    void a_replacement_of_another_size_or_kind_is_confirmed() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QByteArray original = file_bytes(scene->archive);
        window->select_index(kTitle);
        // The text is 13 bytes long, the number the question has to name beside the 65536 of the
        // entry.
        write_bytes(scene->path("note.txt"), "thirteen byte");
        QString asked;
        studio::prompts().open_file = [&](QWidget*, const QString&, const QString&) {
            return scene->path("note.txt");
        };
        studio::prompts().confirm = [&asked](QWidget*, const QString& question) {
            asked = question;
            return false;
        };
        window->action(QStringLiteral("replace"))->trigger();
        QVERIFY2(asked.contains(QStringLiteral("a picture of 65536 bytes")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("a text of 13 bytes")), qPrintable(asked));
        QCOMPARE(file_bytes(scene->archive), original);

        // The same size and kind goes in without a question.
        asked.clear();
        write_bytes(scene->path("same.raw"), QByteArray(65536, '\x07'));
        studio::prompts().open_file = [&](QWidget*, const QString&, const QString&) {
            return scene->path("same.raw");
        };
        window->action(QStringLiteral("replace"))->trigger();
        QVERIFY(asked.isEmpty());
        QCOMPARE(entry_bytes(window->archive(), kTitle), QByteArray(65536, '\x07'));
    }

    // Copies BRICK, entry 4, into two other entries by way of picture files and compares the
    // stored indices, then tries two files that have to be refused.
    void imports_a_picture_file() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The library's own BMP of BRICK goes into GRASS: the same 64 x 64 indices.
        const QString bmp = scene->path("brick.bmp");
        // Neither library call names an archive, so both work on the one the library has open
        // through the window. Entry 0 is the palette and entry 4 is BRICK.
        QCOMPARE(PODSETPALETTE(0), int16_t(POD_PALETTE_SIZE));
        QCOMPARE(PODSAVEPIC(studio::library_path(bmp).constData(), 4), int16_t(1));
        window->select_index(5);
        answer_with(bmp);
        window->action(QStringLiteral("import"))->trigger();
        QCOMPARE(entry_bytes(window->archive(), 5), entry_bytes(window->archive(), 4));
        // The preview may be enlarged, so the expected drawing is made at the same scale: a
        // preview 256 pixels wide gives 256 / 64 = 4.
        QCOMPARE(window->preview()->picture(),
                 studiotest::library_drawing(4, 0, window->preview()->picture().width() / 64));

        // A PNG of true colours drawn from the palette: the same indices once more, into WATER.
        const QString png = scene->path("brick.png");
        QVERIFY(studiotest::library_drawing(4, 0, 1).save(png, "PNG"));
        window->select_index(6);
        QCOMPARE(window->import_picture(png), int16_t(1));
        QCOMPARE(entry_bytes(window->archive(), 6), entry_bytes(window->archive(), 4));
        // The history belongs to the selected entry: "now" and one step for WATER. The step made
        // on GRASS is not counted here.
        QCOMPARE(window->history()->topLevelItemCount(), 2);

        // A picture of another size says which size fits, and changes nothing.
        const QByteArray unchanged = file_bytes(scene->archive);
        const QString small = scene->path("small.png");
        QVERIFY(studiotest::library_drawing(4, 0, 1).copy(0, 0, 32, 32).save(small, "PNG"));
        QVERIFY(window->import_picture(small) < 0);
        QVERIFY2(window->last_message().contains(QStringLiteral("64 x 64")),
                 qPrintable(window->last_message()));
        QCOMPARE(file_bytes(scene->archive), unchanged);

        // A file that is no picture: the file and the cause, the entry unchanged.
        const QByteArray before = file_bytes(scene->archive);
        const QString text = scene->path("not_a_picture.bmp");
        // Only the name says BMP. Five bytes of text cannot be a picture, so the import has to
        // fail on the content.
        write_bytes(text, "hello");
        QVERIFY(window->import_picture(text) < 0);
        QVERIFY2(window->last_message().startsWith(text + QStringLiteral(": ")),
                 qPrintable(window->last_message()));
        QCOMPARE(file_bytes(scene->archive), before);
    }

    // Imports one picture twice into the same entry, first with dithering off and then with it on.
    // The option is the only difference, so different bytes in the entry come from it.
    void import_dithers_when_asked() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // 4096 colours: more than a palette holds, so they are fitted one way or the other.
        QImage colours(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y) {
            // Red gives x and green gives y, so no two pixels share a colour. The largest value is
            // 63 * 4 = 252, within the 255 a channel holds.
            for (int x = 0; x < 64; ++x)
                colours.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
        }
        const QString png = scene->path("colours.png");
        QVERIFY(colours.save(png, "PNG"));
        window->select_index(4);
        QCOMPARE(window->import_picture(png), int16_t(1));
        QVERIFY2(window->last_message().contains(QStringLiteral("each pixel its nearest colour")),
                 qPrintable(window->last_message()));
        const QByteArray nearest = entry_bytes(window->archive(), 4);
        // import_picture() takes no option for this; it follows the state of the action, so the
        // action is set before the call.
        window->action(QStringLiteral("dither"))->setChecked(true);
        QCOMPARE(window->import_picture(png), int16_t(1));
        QVERIFY2(window->last_message().contains(QStringLiteral("(dithered)")),
                 qPrintable(window->last_message()));
        QVERIFY(entry_bytes(window->archive(), 4) != nearest);
    }

    // Makes one change from the window and one from the command line tool, and tells them apart by
    // the window's message.
    void a_change_on_disk_by_another_program_is_loaded() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        // Our own change is no news.
        write_bytes(scene->path("mine.txt"), "mine\r\n");
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(1));
        // Runs the event loop long enough for a file notification to arrive. If the window took
        // its own write for a foreign one, the message checked next would have been replaced.
        QTest::qWait(500);
        QVERIFY2(window->last_message().contains(QStringLiteral("replaced from")),
                 qPrintable(window->last_message()));

        const QByteArray theirs = "written by another program\r\n";
        write_bytes(scene->path("theirs.txt"), theirs);
        QProcess other;
        other.start(QStringLiteral(PODKIT_CLI), {QStringLiteral("replace"), scene->archive,
                                                 QStringLiteral("@9"), scene->path("theirs.txt")});
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        // Runs the event loop and evaluates entry() again on each try, until the size goes from
        // the 6 bytes of "mine" to the 28 of the other text or ten seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(window->archive().entry(kReadme)->size,
                                  static_cast<int32_t>(theirs.size()), 10000);
        QVERIFY2(window->last_message().contains(QStringLiteral("changed by another program")),
                 qPrintable(window->last_message()));
        QCOMPARE(window->preview()->index(), kReadme);
        // "now", the step of our replacement and the step of the other program's, which is
        // recorded in the history too.
        QCOMPARE(window->history()->topLevelItemCount(), 3);
    }

    // The opposite case to the test above: the window is given no chance to notice the change
    // before it tries to write. The write is refused, the archive is loaded again, and the same
    // call then works.
    void a_change_by_another_program_is_said_and_reloaded() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        // Another program replaces the entry while the window holds the old directory.
        const QByteArray theirs = "written by another program\r\n";
        write_bytes(scene->path("theirs.txt"), theirs);
        QProcess other;
        other.start(QStringLiteral(PODKIT_CLI),
                    {QStringLiteral("replace"), scene->archive, QStringLiteral("TEXT\\README.TXT"),
                     scene->path("theirs.txt")});
        // No event loop runs between here and replace_from_file(), so the window still holds the
        // old directory. A qWait() in between could let it reload first, and the refusal would not
        // be tested.
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        const QByteArray after_theirs = file_bytes(scene->archive);

        write_bytes(scene->path("mine.txt"), "mine\r\n");
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(POD_ERR_CHANGED));
        QVERIFY2(window->last_message().contains(QStringLiteral("changed by another program")),
                 qPrintable(window->last_message()));
        // Nothing of ours was written, and the window now shows their change.
        QCOMPARE(file_bytes(scene->archive), after_theirs);
        QCOMPARE(window->archive().entry(kReadme)->size, static_cast<int32_t>(theirs.size()));
        QCOMPARE(window->preview()->index(), kReadme);
        // "now" and the other program's step; the refused replacement has left none.
        QCOMPARE(window->history()->topLevelItemCount(), 2);
        // Now that it holds the archive as it is, the change goes through.
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(1));
        QCOMPARE(entry_bytes(window->archive(), kReadme), QByteArray("mine\r\n"));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(EditTest)
#include "edit_test.moc"
