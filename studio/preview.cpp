/*
 * Shows one archive entry at a time on a stack of pages, one page per kind. show_entry looks the
 * entry up, settles its kind and calls the matching show_ method, which brings its page forward,
 * reads or draws the entry, and passes a failure to report. index_, kind_, scale_ and palette_
 * hold what is on screen, so a new scale, a new palette or a resize only has to run show_picture
 * again. Sound runs beside this: the library plays it, and a timer keeps asking for its state
 * through update_sound_state.
 */
#include "preview.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "hostkit/wave.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"
#include "words.h"

namespace studio {
namespace {

constexpr int kSwatch = 18;  // pixels of one palette swatch
constexpr int kPaletteColours = 256;

}  // namespace

// The order of the tests decides. A 768-byte .RAW is a picture because its extension is tested
// before the size, while a 768-byte .TXT is a palette because the size is tested before the text
// extensions.
EntryKind kind_of(const EntryFacts& facts) {
    const QString name = facts.name.toUpper();
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    // Without a dot, extension holds the whole name, since mid(0) cuts nothing. Leaving here keeps
    // an entry called just RAW from passing for a picture.
    if (name.lastIndexOf(QLatin1Char('.')) < 0) {
        return facts.size == POD_PALETTE_SIZE ? EntryKind::kPalette : EntryKind::kHex;
    }
    if (extension == QLatin1String("RAW")) return EntryKind::kPicture;
    if (extension == QLatin1String("PAL") || extension == QLatin1String("ACT") ||
        facts.size == POD_PALETTE_SIZE) {
        return EntryKind::kPalette;
    }
    if (extension == QLatin1String("WAV")) return EntryKind::kSound;
    static const QStringList texts = {"TXT", "INI", "CFG", "LST", "DOC", "BAT", "LOG", "ME"};
    if (texts.contains(extension)) return EntryKind::kText;
    return EntryKind::kHex;
}

QString kind_name(EntryKind kind) {
    switch (kind) {
        case EntryKind::kPicture:
            return QObject::tr("picture");
        case EntryKind::kPalette:
            return QObject::tr("palette");
        case EntryKind::kSound:
            return QObject::tr("sound");
        case EntryKind::kText:
            return QObject::tr("text");
        case EntryKind::kHex:
            break;
    }
    return QObject::tr("data");
}

// rows_ is a copy of the list's count, taken between the two reset calls. The library fills the
// list without telling Qt, and the copy keeps rowCount at the number the views were last told
// until the next refresh.
void HostListModel::refresh() {
    beginResetModel();
    rows_ = static_cast<int>(list_.count());
    endResetModel();
}

int HostListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, and a row has no children.
    return parent.isValid() ? 0 : rows_;
}

QVariant HostListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    // Latin-1 turns each byte into exactly one character, so no byte of a line can fail to decode.
    return QString::fromLatin1(QByteArray::fromStdString(list_.text(index.row())));
}

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {}

// Takes over the device context together with the image, because paintEvent reads the context's
// bits long after the caller has returned. The fixed size matches the image, which lets the
// surrounding scroll area work out its scroll bars.
void PictureCanvas::show_picture(DrawnPicture picture) {
    picture_ = std::move(picture);
    setFixedSize(picture_.image.size());
    update();
}

void PictureCanvas::clear() {
    picture_ = DrawnPicture();
    setFixedSize(0, 0);
    update();
}

QSize PictureCanvas::sizeHint() const {
    return picture_.image.size();
}

void PictureCanvas::paintEvent(QPaintEvent* /*event*/) {
    if (picture_.image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_.image);
}

SwatchGrid::SwatchGrid(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events would arrive only while a button is held, and the tooltip
    // needs them on plain hovering.
    setMouseTracking(true);
    // 16 cells of 18 pixels make 288. The extra pixel holds the right and bottom outline, as
    // drawRect draws one pixel past the rectangle's width and height.
    setFixedSize(16 * kSwatch + 1, 16 * kSwatch + 1);
}

void SwatchGrid::show_palette(const QByteArray& bytes) {
    bytes_ = bytes.left(POD_PALETTE_SIZE);
    update();
}

QColor SwatchGrid::colour(int index) const {
    // All three bytes of a colour must be there, otherwise the colour is invalid, which callers
    // test for. With 100 bytes, index 32 ends at byte 98 and is valid, while index 33 would need
    // byte 101.
    if (index < 0 || 3 * index + 2 >= bytes_.size()) return {};
    // The casts matter where char is signed: a byte of 255 would otherwise reach QColor as -1.
    return QColor(static_cast<uint8_t>(bytes_[3 * index]),
                  static_cast<uint8_t>(bytes_[3 * index + 1]),
                  static_cast<uint8_t>(bytes_[3 * index + 2]));
}

QSize SwatchGrid::sizeHint() const {
    return {16 * kSwatch + 1, 16 * kSwatch + 1};
}

// Gives the palette index under a point, or -1 outside the grid. Point (40, 20) is column 2, row
// 1, so index 18; x = 288 lies on the closing outline, gives column 16 and so -1.
int SwatchGrid::cell_at(QPoint point) const {
    const int column = point.x() / kSwatch, row = point.y() / kSwatch;
    if (column < 0 || column > 15 || row < 0 || row > 15) return -1;
    return row * 16 + column;
}

void SwatchGrid::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    for (int i = 0; i < kPaletteColours; ++i) {
        const QRect cell((i % 16) * kSwatch, (i / 16) * kSwatch, kSwatch, kSwatch);
        const QColor shown = colour(i);
        // Cells past the end of a short palette take the window's colour, so they look empty
        // rather than black.
        painter.fillRect(cell, shown.isValid() ? shown : palette().color(QPalette::Window));
        painter.drawRect(cell);
    }
}

void SwatchGrid::mouseMoveEvent(QMouseEvent* event) {
    const int cell = cell_at(event->position().toPoint());
    const QColor shown = colour(cell);
    // Covers both a point outside the grid, where cell is -1, and a cell without a colour.
    if (!shown.isValid()) return;
    QToolTip::showText(event->globalPosition().toPoint(),
                       tr("%1: red %2, green %3, blue %4")
                           .arg(cell)
                           .arg(shown.red())
                           .arg(shown.green())
                           .arg(shown.blue()),
                       this);
}

// Builds all pages once; later calls only switch between them and refill them. The pages are added
// to the stack in any order, because they are brought forward by widget pointer and not by
// position.
EntryPreview::EntryPreview(const Archive& archive, QWidget* parent)
    : QWidget(parent), archive_(archive) {
    // Long texts wrap rather than widen the window: it fits small and scaled screens.
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    pages_ = new QStackedWidget(this);

    // Picture: scale and palette above the drawing.
    picture_page_ = new QWidget(this);
    scale_box_ = new QComboBox(picture_page_);
    // The item data is the value scale_ takes, with 0 for fit. set_scale finds the row again by
    // this data, so each value it can store needs a row here.
    scale_box_->addItem(tr("Fit"), 0);
    for (int scale = 1; scale <= kLargestScale; ++scale) {
        scale_box_->addItem(tr("%1\u00d7").arg(scale), scale);
    }
    scale_box_->setToolTip(tr("Scale (Ctrl+0 fits, Ctrl+1 to Ctrl+8)"));
    palette_box_ = new QComboBox(picture_page_);
    palette_box_->setToolTip(
        tr("Palette the picture is drawn with: automatic takes the one named after the picture, "
           "else the only one in its folder, else the archive's first"));
    palette_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    palette_box_->setMinimumContentsLength(10);
    palette_label_ = new QLabel(picture_page_);
    palette_label_->setWordWrap(true);
    // With the Ignored policy a long palette name does not count towards the width the row asks
    // for; the label takes what is left and wraps.
    palette_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Created without a parent because setWidget makes the scroll area its owner.
    canvas_ = new PictureCanvas;
    scroll_ = new QScrollArea(picture_page_);
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Scale:"), picture_page_));
    controls->addWidget(scale_box_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("Palette:"), picture_page_));
    controls->addWidget(palette_box_);
    controls->addWidget(palette_label_, 1);
    auto* picture_layout = new QVBoxLayout(picture_page_);
    picture_layout->setContentsMargins(0, 0, 0, 0);
    picture_layout->addLayout(controls);
    picture_layout->addWidget(scroll_, 1);
    pages_->addWidget(picture_page_);
    // activated fires only when the user picks a row. set_scale and choose_palette can therefore
    // set the current row themselves without being called again.
    connect(scale_box_, &QComboBox::activated, this,
            [this](int row) { set_scale(scale_box_->itemData(row).toInt()); });
    connect(palette_box_, &QComboBox::activated, this, &EntryPreview::choose_palette);

    // Palette.
    palette_page_ = new QScrollArea(this);
    auto* palette_page = new QWidget;
    swatches_ = new SwatchGrid(palette_page);
    auto* palette_layout = new QVBoxLayout(palette_page);
    palette_layout->addWidget(swatches_, 0, Qt::AlignLeft | Qt::AlignTop);
    palette_layout->addStretch(1);
    palette_page_->setWidget(palette_page);
    palette_page_->setWidgetResizable(true);
    palette_page_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(palette_page_);

    // Sound.
    sound_page_ = new QWidget(this);
    play_button_ = new QPushButton(tr("Play"), sound_page_);
    play_button_->setToolTip(tr("Play (Ctrl+P)"));
    stop_button_ = new QPushButton(tr("Stop"), sound_page_);
    stop_button_->setToolTip(tr("Stop (Ctrl+Shift+P)"));
    sound_label_ = new QLabel(sound_page_);
    sound_label_->setWordWrap(true);
    sound_label_->setObjectName(QStringLiteral("sound_state"));
    sound_format_ = new QLabel(sound_page_);
    sound_format_->setObjectName(QStringLiteral("sound_format"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(play_button_);
    buttons->addWidget(stop_button_);
    buttons->addStretch(1);
    sound_progress_ = new QProgressBar(sound_page_);
    // The bar counts in thousandths of the sound's length, which is the unit update_sound_state
    // computes.
    sound_progress_->setRange(0, 1000);
    sound_progress_->setTextVisible(false);
    auto* sound_layout = new QVBoxLayout(sound_page_);
    sound_layout->addLayout(buttons);
    sound_layout->addWidget(sound_progress_);
    sound_layout->addWidget(sound_label_);
    sound_layout->addWidget(sound_format_);
    sound_layout->addStretch(1);
    pages_->addWidget(sound_page_);
    sound_timer_ = new QTimer(this);
    sound_timer_->setInterval(100);
    connect(sound_timer_, &QTimer::timeout, this, &EntryPreview::update_sound_state);
    connect(play_button_, &QPushButton::clicked, this, &EntryPreview::play);
    connect(stop_button_, &QPushButton::clicked, this, &EntryPreview::stop);

    // Text and hex.
    text_model_ = new HostListModel(this);
    text_view_ = new QListView(this);
    text_view_->setModel(text_model_);
    // Lets the view take one row's size for all of them, so a long text need not be measured row
    // by row.
    text_view_->setUniformItemSizes(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    text_view_->setFont(fixed);
    pages_->addWidget(text_view_);
    hex_page_ = new QWidget(this);
    hex_view_ = new HexView(hex_page_);
    hex_view_->setObjectName(QStringLiteral("hex"));
    go_to_ = new QLineEdit(hex_page_);
    go_to_->setObjectName(QStringLiteral("go_to"));
    go_to_->setPlaceholderText(tr("offset, e.g. 4096 or 0x1000"));
    go_to_->setToolTip(tr("Go to offset (Ctrl+G): a decimal offset, or hex as 0x1000"));
    auto* go_to_row = new QHBoxLayout;
    go_to_row->addWidget(new QLabel(tr("Go to offset:"), hex_page_));
    go_to_row->addWidget(go_to_, 1);
    auto* hex_layout = new QVBoxLayout(hex_page_);
    hex_layout->setContentsMargins(0, 0, 0, 0);
    hex_layout->addLayout(go_to_row);
    hex_layout->addWidget(hex_view_, 1);
    pages_->addWidget(hex_page_);
    connect(go_to_, &QLineEdit::returnPressed, this, [this] {
        const qsizetype offset = parse_offset(go_to_->text());
        if (!hex_view_->go_to(offset)) {
            emit failed(tr("%1: no byte at offset %2 (the entry has %3)")
                            .arg(archive_.entry(index_) ? archive_.entry(index_)->name : QString(),
                                 go_to_->text(), byte_count(hex_view_->bytes().size())));
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(pages_, 1);
    // Comes last because it uses the title, the message, the canvas, the hex view and the pages,
    // which must all exist by then.
    clear();
}

// The sound is played by the library and not by a child widget, so destroying the children would
// not end it.
EntryPreview::~EntryPreview() {
    stop();
}

// Besides emptying the views, this sets index_ to -1, so the next entry shown counts as a
// different one and loses a kind forced by show_as. Clearing the canvas also frees the picture's
// device context.
void EntryPreview::clear() {
    index_ = -1;
    showing_ = false;
    title_->setText(tr("No entry selected"));
    message_->hide();
    canvas_->clear();
    hex_view_->set_bytes({});
    pages_->setCurrentWidget(hex_page_);
}

// The item data tells choose_palette what a row means: -1 is the automatic rule, 0 and above an
// entry index, -2 the file prompt. The choice goes back to automatic because an entry index has
// meaning only within the archive it was taken from. Nothing is redrawn here.
void EntryPreview::fill_palette_choices() {
    palette_box_->clear();
    palette_box_->addItem(tr("Automatic"), -1);
    for (int16_t index : archive_.palette_entries()) {
        palette_box_->addItem(archive_.entry(index)->name, index);
    }
    palette_box_->addItem(tr("Palette file\u2026"), -2);
    palette_ = PaletteChoice();
}

// Builds a fresh choice and hands it to set_palette only at the end, so a cancelled prompt, an
// unreadable file or a short one leaves palette_ as it was. The Automatic row enters neither
// branch and keeps the default kRule.
void EntryPreview::choose_palette(int row) {
    const int data = palette_box_->itemData(row).toInt();
    PaletteChoice choice;
    if (data >= 0) {
        choice.kind = PaletteChoice::kEntry;
        choice.entry = static_cast<int16_t>(data);
    } else if (data == -2) {
        const QString file = prompts().open_file(this, tr("Palette file"),
                                                 tr("Palettes: 768 bytes of red, green, blue (*)"));
        if (file.isEmpty()) return;
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            emit failed(tr("%1: cannot be read (%2)").arg(file, input.errorString()));
            return;
        }
        choice.kind = PaletteChoice::kFile;
        choice.file = file;
        // The bytes are kept in the choice, so later redraws do not need the file again. Anything
        // after the first 768 bytes is ignored.
        choice.bytes = input.read(POD_PALETTE_SIZE);
        if (choice.bytes.size() < POD_PALETTE_SIZE) {
            emit failed(tr("%1: a palette needs 768 bytes, the file has %2")
                            .arg(file)
                            .arg(choice.bytes.size()));
            return;
        }
        // Inserts the file's row just before the prompt row, which stays last. With 5 rows it goes
        // in at 4; there are then 6, and 6 - 2 = 4 selects it.
        palette_box_->insertItem(palette_box_->count() - 1, QFileInfo(file).fileName(), -3);
        palette_box_->setCurrentIndex(palette_box_->count() - 2);
    }
    set_palette(choice);
}

void EntryPreview::set_palette(const PaletteChoice& choice) {
    palette_ = choice;
    if (index_ >= 0 && kind_ == EntryKind::kPicture) show_picture();
}

// Values out of range are clamped: 12 becomes 8, and -3 becomes 0, which is fit. The box is
// brought into line too, since shortcuts and other callers can get here without touching it.
void EntryPreview::set_scale(int scale) {
    scale_ = std::clamp(scale, 0, kLargestScale);
    scale_box_->setCurrentIndex(scale_box_->findData(scale_));
    if (index_ >= 0 && kind_ == EntryKind::kPicture) show_picture();
    emit scale_changed(scale_);
}

void EntryPreview::show_entry(int16_t index) {
    const EntryFacts* facts = archive_.entry(index);
    if (facts == nullptr) {
        clear();
        return;
    }
    // A kind set by show_as lasts while the same entry is shown again, for example by refresh, and
    // ends when another index arrives.
    if (index != index_) forced_ = false;
    index_ = index;
    if (!forced_) kind_ = kind_of(*facts);
    title_base_ = tr("%1  \u00b7  @%2  \u00b7  %3 at %4  \u00b7  %5")
                      .arg(facts->name)
                      .arg(index)
                      .arg(byte_count(facts->size))
                      .arg(facts->offset)
                      .arg(kind_name(kind_));
    title_->setText(title_base_);
    // Hidden before the page is filled, so that a message set by the show_ method below stays
    // visible.
    message_->hide();
    // While this is false, resizeEvent does not redraw. Bringing a page forward can change sizes,
    // and a fitted picture would otherwise be drawn again from within its own drawing.
    showing_ = false;
    switch (kind_) {
        case EntryKind::kPicture:
            show_picture();
            break;
        case EntryKind::kPalette:
            show_palette();
            break;
        case EntryKind::kSound:
            show_sound();
            break;
        case EntryKind::kText:
            show_text();
            break;
        case EntryKind::kHex:
            show_hex();
            break;
    }
    // Set even when the entry could not be read: the page is then up with its message, and shown
    // follows any failed signal.
    showing_ = true;
    emit shown(index_);
}

QString EntryPreview::title() const {
    return title_->text();
}

void EntryPreview::show_as(EntryKind kind) {
    forced_ = true;
    kind_ = kind;
    refresh();
}

// Puts a failure both in the message line above the page and in the failed signal. The signal's
// text also carries the archive's name, as its receiver may show it away from this widget.
void EntryPreview::report(int32_t code) {
    if (code == POD_ERR_CHANGED) {
        // A read waits for the lock of a program that is changing the archive; once that is
        // done, loading the archive again shows its change.
        const QString text = tr("%1 is being changed by another program; reload it (F5) once "
                                "that is done")
                                 .arg(archive_.file_name());
        message_->setText(text);
        message_->show();
        emit failed(text);
        return;
    }
    const QString text =
        failure_text(archive_.entry(index_) ? archive_.entry(index_)->name : QString(), code);
    message_->setText(text);
    message_->show();
    emit failed(archive_.file_name() + QStringLiteral(": ") + text);
}

void EntryPreview::show_picture() {
    pages_->setCurrentWidget(picture_page_);
    QString used;
    // Must come before the drawing, which uses whatever palette the library has at that moment. A
    // failure does not stop the picture; the label then shows the bare text left in used, without
    // "drawn with".
    const int16_t set = apply_palette(archive_, palette_, index_, used);
    palette_label_->setText(set == 1 ? tr("drawn with %1").arg(used) : used);
    QSize size;
    int16_t result = picture_size(index_, size);
    DrawnPicture picture;
    if (result == 1) {
        // Fit is worked out anew on each drawing from the scroll area's visible part, which is why
        // the size is measured first and why a resize needs a redraw.
        const int scale = scale_ == 0 ? fit_scale(size, scroll_->viewport()->size()) : scale_;
        result = draw_picture(index_, scale, picture);
    }
    if (result != 1) {
        canvas_->clear();
        report(result);
        return;
    }
    // Starts from title_base_ and not from the current title, so repeated redraws do not pile up
    // sizes. It also reads picture.scale before the move below empties picture.
    title_->setText(tr("%1  \u00b7  %2 \u00d7 %3 at %4\u00d7")
                        .arg(title_base_)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(picture.scale));
    canvas_->show_picture(std::move(picture));
}

void EntryPreview::show_palette() {
    pages_->setCurrentWidget(palette_page_);
    int32_t code = 0;
    const QByteArray bytes = archive_.read(index_, POD_PALETTE_SIZE, code);
    // The swatches take whatever arrived, even after a failure, so the previous entry's colours do
    // not stay on screen.
    swatches_->show_palette(bytes);
    if (code < 0)
        report(code);
    else if (bytes.size() < POD_PALETTE_SIZE) {
        // Whole colours only: 500 bytes give 166, and the two bytes left over are not shown.
        message_->setText(
            tr("Only %1 of 256 colours: a palette has 768 bytes").arg(bytes.size() / 3));
        message_->show();
    }
}

void EntryPreview::show_sound() {
    pages_->setCurrentWidget(sound_page_);
    int32_t code = 0;
    const QByteArray bytes = archive_.read(index_, -1, code);
    const hostkit::WaveFormat format =
        code < 0 ? hostkit::WaveFormat()
                 : hostkit::wave_format(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size()));
    // Kept for update_sound_state, which runs long after the bytes are gone. A negative length
    // reads as unknown there.
    sound_seconds_ = format.seconds;
    QStringList details;
    // Only fields above zero are listed, so a rate of 22050 with 8 bits and 1 channel reads "22050
    // Hz · 8-bit · mono", and a head that gives none of them falls through to the unknown text.
    if (format.rate > 0) details.append(tr("%1 Hz").arg(format.rate));
    if (format.bits > 0) details.append(tr("%1-bit").arg(format.bits));
    if (format.channels > 0) {
        details.append(format.channels == 1   ? tr("mono")
                       : format.channels == 2 ? tr("stereo")
                                              : tr("%1 channels").arg(format.channels));
    }
    sound_format_->setText(details.isEmpty()
                               ? tr("format unknown: not a WAVE head the player reads")
                               : details.join(QStringLiteral(" \u00b7 ")));
    if (code < 0) report(code);
    update_sound_state();
}

void EntryPreview::play() {
    if (index_ < 0) return;
    // -1 is the library's "started"; other negative results are failures.
    const int16_t started = PODSHOWWAV(index_);
    if (started < -1) {
        report(started);
        return;
    }
    if (started == 0) {
        message_->setText(
            tr("The sound did not start: no audio device, or not a sound the player takes"));
        message_->show();
        update_sound_state();
        return;
    }
    message_->hide();
    // The clock must run before update_sound_state is called: without a valid clock that method
    // takes the sound as stopped and would halt the timer just started.
    sound_clock_.start();
    sound_timer_->start();
    update_sound_state();
}

void EntryPreview::stop() {
    // With nothing playing there is no block to hand over, but the buttons may still show the old
    // state, so they are brought up to date.
    if (HOSTSOUNDPLAYING() == 0) {
        update_sound_state();
        return;
    }
    // The library stops the playing sound before it starts the next; an empty block plays
    // nothing, so handing one over is the stop.
    const HostBlock silence(0);
    if (silence.valid()) SOUNDPLAYMEM(silence.handle());
    update_sound_state();
}

// Called on each timer tick and after each play, stop or change of sound. It asks the library
// whether sound is playing, so a sound that ends by itself is noticed at the next tick, within
// about 100 ms, and the timer then stops itself.
void EntryPreview::update_sound_state() {
    const bool playing = HOSTSOUNDPLAYING() != 0 && sound_clock_.isValid();
    if (!playing) {
        sound_timer_->stop();
        sound_clock_.invalidate();
    }
    play_button_->setEnabled(!playing);
    stop_button_->setEnabled(playing);
    const QString length =
        sound_seconds_ < 0 ? tr("length unknown") : tr("%1 s").arg(sound_seconds_, 0, 'f', 2);
    const double elapsed = playing ? sound_clock_.elapsed() / 1000.0 : 0;
    // After 1.5 s of a 2 s sound this gives 750 of 1000. The bar stays at 0 when the length is
    // unknown or zero, which also avoids dividing by it, and min keeps a late tick from passing
    // the end.
    sound_progress_->setValue(playing && sound_seconds_ > 0
                                  ? static_cast<int>(std::min(1.0, elapsed / sound_seconds_) * 1000)
                                  : 0);
    const double shown = sound_seconds_ > 0 ? std::min(elapsed, sound_seconds_) : elapsed;
    sound_label_->setText(
        playing ? tr("Playing \u00b7 %1 of %2").arg(tr("%1 s").arg(shown, 0, 'f', 1), length)
                : tr("Stopped \u00b7 %1").arg(length));
    // Signals only a change, as the timer gets here ten times a second. was_playing_ is set first,
    // so a slot that asks playing() already gets the new answer.
    if (playing != was_playing_) {
        was_playing_ = playing;
        emit playing_changed(playing);
    }
}

void EntryPreview::show_text() {
    pages_->setCurrentWidget(text_view_);
    // The library writes the lines into the list box behind the model's handle. refresh follows
    // even on a failure, since the list may have changed before the error.
    const int16_t lines = PODSHOWTEXT(text_model_->handle(), index_);
    text_model_->refresh();
    if (lines < 0) report(lines);
}

void EntryPreview::show_hex() {
    pages_->setCurrentWidget(hex_page_);
    int32_t code = 0;
    // As with the swatches, the view gets the result before the code is checked, so it does not
    // keep the last entry's bytes.
    hex_view_->set_bytes(archive_.read(index_, -1, code));
    if (code < 0) report(code);
}

void EntryPreview::go_to_offset() {
    if (index_ < 0) return;
    // Forces hex for this entry until another is shown. An entry already in hex is left alone,
    // which saves reading it again.
    if (kind_ != EntryKind::kHex) show_as(EntryKind::kHex);
    go_to_->setFocus(Qt::ShortcutFocusReason);
    go_to_->selectAll();
}

void EntryPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a fitted picture depends on the room, so a fixed scale is not redrawn. The base class
    // is called first.
    if (index_ >= 0 && kind_ == EntryKind::kPicture && scale_ == 0 && showing_) show_picture();
}

}  // namespace studio
