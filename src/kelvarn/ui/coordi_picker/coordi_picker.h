#pragma once
// The outfit picker: a names box with catalog suggestions, the slot board, the selected conditions and a
// try-on stage with cape effects, plus the popup of the outfit sets that hold an item. GUI thread only,
// apart from the preview cache writes, which run on Qt's global pool.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QTabWidget>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/coordi_effects.h"

class QComboBox;
class QLabel;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kelvarn::ui::coordi_picker {

using shared::remote_images::RemoteImageLabel;

// Frameless popup of the outfit sets that hold one item; a double click on an item hands its name on.
class CoordiSetDialog : public QDialog
{
    Q_OBJECT

public:
    using OnAdd = std::function<void(const QString&)>;
    using SelectedNames = std::function<QStringList()>;

    CoordiSetDialog(QWidget* parent, const QString& name, OnAdd on_add, SelectedNames selected_names = {});

    void add_heading(const QString& text);
    void add_item(QListWidgetItem* item);
    void sync_selection();
    void cancel_images();

    struct Entry
    {
        QString name;
        QLabel* badge;
        RemoteImageLabel* icon;
    };
    std::vector<Entry> entries;
    QListWidget* list;

private:
    OnAdd _on_add;
    SelectedNames _selected_names;
};

// Opens the set popup for `name` at `anchor` (else 12 px right of the cursor), kept on the screen; a
// popup opened earlier for the same parent closes. Null when the name belongs to no set.
CoordiSetDialog* show_set_dialog(QWidget* parent, const QString& name, CoordiSetDialog::OnAdd on_add,
                                 CoordiSetDialog::SelectedNames selected_names = {},
                                 std::optional<QPoint> anchor = std::nullopt);

// Writes one look picture into the preview cache and keeps the 200 newest files there.
class CachePreview : public QRunnable
{
public:
    CachePreview(QImage image, QString path);
    void run() override;

    QImage image;
    QString path;
};

// Hair, face and skin icons: the look picture cut to the figure without its lowest 28 rows.
class BeautyIcon : public RemoteImageLabel
{
    Q_OBJECT

public:
    using RemoteImageLabel::apply_pixmap;
    using RemoteImageLabel::RemoteImageLabel;
    void apply_pixmap(const QPixmap& pm) override;
};

// The try-on picture: the default picture for the empty outfit, a disk cache of look pictures and the
// cape effect drawn behind and in front of the character.
class PreviewImage : public RemoteImageLabel
{
    Q_OBJECT

public:
    explicit PreviewImage(int size = 64, QWidget* parent = nullptr, bool pixel_art = true);

    QString request_lane() const override { return QStringLiteral("preview"); }
    double pixel_scale = 1.3;

    void set_remote(const QString& url) override;
    using RemoteImageLabel::apply_pixmap;
    void apply_pixmap(const QPixmap& pm) override;
    void show_placeholder() override;
    void show_error() override;

    void set_cape(std::int64_t code, bool force = false);
    void display_frame(const QPixmap& pm);
    QPixmap frame(const QSize& size) const;

    // Read by tests and the stage.
    const QPixmap& body() const { return _body; }
    std::int64_t cape_code() const { return _cape_code; }
    const std::optional<QString>& preview_file() const { return _preview_file; }

    coordi_effects::CapeEffectLoader* effects;

signals:
    void status(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _effect_ready(const coordi_effects::CapeEffectPtr& value);

    QPixmap _body;
    coordi_effects::CapeEffectPtr _effect;
    std::int64_t _cape_code = 0;
    std::optional<QString> _preview_file;
};

// Framed try-on panel: heading, picture, a loading note shown only while there is news, and a caption.
class OutfitStage : public QFrame
{
    Q_OBJECT

public:
    explicit OutfitStage(QWidget* parent = nullptr, double pixel_scale = 1.3);

    void show_url(const QString& url, const QString& caption, bool force = false);

    QLabel* heading;
    PreviewImage* image;
    QLabel* loading;
    QLabel* caption;

private:
    void _status_changed(const QString& text);
};

// The selected conditions, asking for 96 px of height.
class SelectedConditionList : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;
    QSize sizeHint() const override;
};

class CoordiPicker : public QWidget
{
    Q_OBJECT

public:
    explicit CoordiPicker(QWidget* parent = nullptr);
    // Deletes preview_panel and selected_title when no host took them.
    ~CoordiPicker() override;

    void select_slot(const QString& part);
    void schedule_refresh();
    void refresh(bool keep_suggestions = false);
    void render_preview(bool force = false);
    void append_name(const QString& name);
    void remove_selected();
    void show_related_at(QListWidget* listing, const QPoint& pos);
    CoordiSetDialog* show_related(const QString& name, std::optional<QPoint> anchor = std::nullopt);
    void choose(QListWidgetItem* row);

    QPlainTextEdit* query;
    QComboBox* part;
    QListWidget* list;
    QLabel* empty;
    QTabWidget* preview_panel; // no parent: the host places it
    OutfitStage* stage;
    QHash<QString, QPushButton*> slot_buttons;
    QLabel* slot_note;
    QLabel* selected_title; // no parent: the host places it
    SelectedConditionList* selected;
    QTimer* timer;
    QTimer* preview_timer;
    QLabel* resource_note;
    QLabel* set_hint;
    QPushButton* retry;
    QPushButton* info;
    QPushButton* remove;

    // Refresh state, read by tests.
    std::optional<std::vector<std::string>> _names;
    std::optional<std::int64_t> _fragment_index;
    QString _suggestion_fragment;
    std::optional<Json> _suggestion_key;
    std::optional<std::pair<QString, QString>> _preview{
        std::pair(QString(), QStringLiteral("코디를 고르면 미리 볼 수 있어요."))};

private:
    void refresh_views(bool keep_suggestions);
    bool address_error_shown = false; // the stage note holds an address error of an earlier refresh
    QPointer<QTabWidget> panel_guard;
    QPointer<QLabel> title_guard;
    std::vector<std::string> current_names() const;
};

} // namespace kelvarn::ui::coordi_picker
