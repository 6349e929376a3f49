// The contact sheet: every raw picture of the chosen folder as a thumbnail drawn by the
// library; activating one shows it as the selected entry.
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

#include "host_objects.h"
#include "main_window.h"
#include "pictures.h"
#include "podkit/podkit.h"
#include "words.h"

namespace studio {
namespace {

// A crossed frame: the thumbnail of a picture the library cannot draw.
QImage placeholder(const QPalette& colours) {
    QImage image(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    image.fill(colours.color(QPalette::Base));
    QPainter painter(&image);
    painter.setPen(QPen(colours.color(QPalette::Mid), 2));
    // The frame is inset by 2 pixels so that the 2-pixel pen stays inside the image, and both
    // diagonals reuse its corners.
    const QRect frame = image.rect().adjusted(2, 2, -2, -2);
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomLeft());
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(image.rect(), Qt::AlignCenter, QObject::tr("cannot be drawn"));
    return image;
}

}  // namespace

// Rebuilds the sheet from nothing, so it can be called again whenever the folder, the palette
// choice or the archive changes. With no archive loaded, the sheet is left empty.
void MainWindow::update_sheet() {
    sheet_->clear();
    if (!archive_.loaded()) return;
    // The pictures of the folder as the library lists them (extension RAW).
    HostList names;
    const QString folder = folder_box_->currentData().toString();
    const int16_t listed = PODLISTDIR(0, names.handle(), folder.toLatin1().constData(), "RAW");
    if (listed < 0) {
        fail(failure_text(archive_.path(), listed));
        return;
    }
    int failed = 0;
    for (int row = 0; row < names.count(); ++row) {
        const intptr_t data = names.data(row);
        // A list row carries its entry number as a wider integer. The range is checked before
        // narrowing, since 65536 cut to 16 bits would become 0 and name another entry.
        const EntryFacts* facts =
            archive_.entry(data >= 0 && data <= INT16_MAX ? static_cast<int16_t>(data) : -1);
        if (facts == nullptr) continue;
        QString used;
        DrawnPicture picture;
        // The palette has to be in force before the drawing. Drawing is tried only after a 1, so
        // result keeps the code of the step that failed for the tooltip below.
        int16_t result = apply_palette(archive_, preview_->palette_choice(), facts->index, used);
        if (result == 1) result = draw_picture(facts->index, 1, picture);
        auto* item = new QListWidgetItem(facts->name, sheet_);
        item->setData(Qt::UserRole, facts->index);
        if (result == 1) {
            // The width alone picks the method: narrower pictures keep hard pixel edges when
            // enlarged, the others are smoothed.
            const QImage thumbnail = picture.image.scaled(
                kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio,
                picture.size.width() < kThumbnailSize ? Qt::FastTransformation
                                                      : Qt::SmoothTransformation);
            item->setIcon(QPixmap::fromImage(thumbnail));
            item->setToolTip(tr("%1: %2 \u00d7 %3, palette %4")
                                 .arg(facts->name)
                                 .arg(picture.size.width())
                                 .arg(picture.size.height())
                                 .arg(used));
        } else {
            // A picture that cannot be drawn keeps its place, as a placeholder saying so.
            item->setIcon(QPixmap::fromImage(placeholder(sheet_->palette())));
            item->setToolTip(failure_text(facts->name, result));
            ++failed;
        }
    }
    sheet_->scrollToTop();
    if (sheet_->count() == 0) {
        auto* empty = new QListWidgetItem(
            folder.isEmpty() ? tr("%1 holds no raw pictures").arg(archive_.file_name())
                             : tr("%1 holds no raw pictures").arg(folder),
            sheet_);
        // Without flags the notice cannot be activated. It carries no entry number, and a missing
        // number would read as 0, the first entry.
        empty->setFlags(Qt::NoItemFlags);
        note(empty->text());
        return;
    }
    // The count takes in the placeholders: four pictures with one failure read as 4 pictures, 1
    // cannot be drawn.
    note(tr("%1 in %2")
             .arg(counted(sheet_->count(), tr("picture"), tr("pictures")),
                  folder.isEmpty() ? archive_.file_name() : folder) +
         (failed > 0 ? tr(", %1 cannot be drawn").arg(failed) : QString()));
}

// Takes the entry number that update_sheet stored in the item, selects that entry and brings its
// tab, number 0, to the front; the sheet is tab 1.
void MainWindow::sheet_activated(QListWidgetItem* item) {
    if (item == nullptr || !(item->flags() & Qt::ItemIsEnabled)) return;
    select_index(static_cast<int16_t>(item->data(Qt::UserRole).toInt()));
    tabs_->setCurrentIndex(0);
}

void MainWindow::show_sheet() {
    tabs_->setCurrentIndex(1);
    sheet_->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::show_entry_tab() {
    tabs_->setCurrentIndex(0);
}

}  // namespace studio
