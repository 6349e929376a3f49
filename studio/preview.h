// The selected entry shown by its kind: a raw picture at a scale with a palette, a palette as
// swatches, a sound with play and stop, a text line by line, anything else as hex.
#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>

#include "archive.h"
#include "hex_view.h"
#include "host_objects.h"
#include "pictures.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace studio {

enum class EntryKind { kPicture, kPalette, kSound, kText, kHex };

// What an entry is taken for: by its extension, and a 768-byte entry as a palette.
EntryKind kind_of(const EntryFacts& facts);
QString kind_name(EntryKind kind);

// A list box of the library's shown as a list: every row read with HOSTSENDMESSAGE.
class HostListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HostListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    podkit_handle handle() const { return list_.handle(); }
    void refresh();  // after the library changed the list
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    HostList list_;
    int rows_ = 0;
};

class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);
    void show_picture(DrawnPicture picture);
    void clear();
    const QImage& image() const { return picture_.image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrawnPicture picture_;
};

class SwatchGrid : public QWidget {
    Q_OBJECT
public:
    explicit SwatchGrid(QWidget* parent = nullptr);
    void show_palette(const QByteArray& bytes);  // 768 bytes of red, green, blue
    QColor colour(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int cell_at(QPoint point) const;
    QByteArray bytes_;
};

class EntryPreview : public QWidget {
    Q_OBJECT
public:
    explicit EntryPreview(const Archive& archive, QWidget* parent = nullptr);
    ~EntryPreview() override;

    // Shows the entry (-1 for none) as its kind, or as `kind` when given.
    void show_entry(int16_t index);
    void show_as(EntryKind kind);
    void refresh() { show_entry(index_); }
    void clear();

    int16_t index() const { return index_; }
    EntryKind kind() const { return kind_; }
    const QImage& picture() const { return canvas_->image(); }
    QString title() const;
    int scale() const { return scale_; }  // 0 for fit
    void set_scale(int scale);
    void set_palette(const PaletteChoice& choice);
    const PaletteChoice& palette_choice() const { return palette_; }
    void fill_palette_choices();  // after the archive was loaded
    bool showing() const { return showing_; }
    bool playing() const { return was_playing_; }

    void play();
    void stop();
    // Shows the entry in hex and puts the keyboard in the offset field.
    void go_to_offset();
    HexView* hex_view() const { return hex_view_; }

signals:
    void failed(const QString& message);
    void shown(int16_t index);  // the entry is on screen
    void playing_changed(bool playing);
    void scale_changed(int scale);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_picture();
    void show_palette();
    void show_sound();
    void show_text();
    void show_hex();
    void report(int32_t code);
    void update_sound_state();
    void choose_palette(int row);

    const Archive& archive_;
    int16_t index_ = -1;
    EntryKind kind_ = EntryKind::kHex;
    bool forced_ = false;
    bool showing_ = false;
    int scale_ = 0;
    PaletteChoice palette_;
    QString palette_used_;
    QString title_base_;  // name, index, size, place and kind

    QLabel* title_;
    QStackedWidget* pages_;
    QWidget* picture_page_;
    QComboBox* scale_box_;
    QComboBox* palette_box_;
    QLabel* palette_label_;
    QScrollArea* scroll_;
    PictureCanvas* canvas_;
    QScrollArea* palette_page_;
    SwatchGrid* swatches_;
    QWidget* sound_page_;
    QPushButton* play_button_;
    QPushButton* stop_button_;
    QLabel* sound_label_;
    QLabel* sound_format_;  // rate, bits and channels
    QTimer* sound_timer_;
    QProgressBar* sound_progress_;
    QElapsedTimer sound_clock_;  // since the sound started
    double sound_seconds_ = -1;
    bool was_playing_ = false;
    QListView* text_view_;
    HostListModel* text_model_;
    QWidget* hex_page_;
    HexView* hex_view_;
    QLineEdit* go_to_;
    QLabel* message_;
};

}  // namespace studio
