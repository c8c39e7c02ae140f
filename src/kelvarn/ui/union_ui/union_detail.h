#pragma once
// The detail view of one union result: the worker that fetches each matched character's current
// information and two renderings of its image, the composed card picture, the card and the dialog.
// Everything but the worker's run lives on the GUI thread; the worker hands over records and bytes only.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <QByteArray>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QThread>

#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kelvarn::ui::union_ui {

// The anchor (weaponless) and display addresses of a character image: "action", "emotion" and
// "wmotion" set in the query, every other pair kept in place.
std::pair<std::string, std::string> _variant_urls(const std::string& image_url);

// The whole download of one image, every redirect hop included, within this many seconds: a
// character image is some tens of KB, which arrives in that time on any line that works.
inline constexpr double DETAIL_DOWNLOAD_TIME_LIMIT = 60.0;

// The whole body of one GET, or empty bytes: only https (http to a loopback host), redirects only to
// such addresses, 2xx only, at most 8 MiB, 20 s to connect and per wait for data, `time_limit`
// seconds in all. Never throws.
QByteArray _download_detail_image(const std::string& url, double time_limit = DETAIL_DOWNLOAD_TIME_LIMIT) noexcept;

// Loads the given matched characters (at most six are passed) on a pool of min(6, n) threads and
// reports exactly one of `loaded` and `failed`, after every task has ended. It cannot be stopped.
class DetailThread : public QThread
{
    Q_OBJECT

public:
    DetailThread(QString key, Json items, QObject* parent = nullptr);
    // Waits for a run still under way: a running QThread must never be destroyed.
    ~DetailThread() override;

    void run() override;

    const QString key;
    const Json items;

    // Downloads of the run; the default is _download_detail_image. Called on pool threads.
    std::function<QByteArray(const std::string&)> download;

signals:
    // entries: [item, basic info] pairs in condition-row order; images: anchor and display bytes of
    // each entry, two per entry in the same order; calls: the Open API calls of the load.
    void loaded(const kelvarn::Json& entries, const QList<QByteArray>& images, int calls);
    void failed(const QString& text);
};

// (scale, target_x, target_y, source_x, source_y) of a non-null pixmap on a canvas_w x canvas_h canvas.
std::tuple<double, double, int, double, double> _weaponless_anchor_transform(const QPixmap& anchor_pix, int canvas_w,
                                                                             int canvas_h);

// Where the display image lands on the canvas: its scaled size and its top-left corner.
struct DetailPlacement
{
    int width;
    int height;
    int x;
    int y;
};
DetailPlacement _detail_placement(double scale, double target_x, int target_y, double source_x, double source_y,
                                  int display_w, int display_h);

// The display image (the anchor one when it is null) scaled and pinned by the anchor image on a
// transparent canvas; null when both are null.
QPixmap _compose_detail_pixmap(const QPixmap& anchor_pix, const QPixmap& display_pix, int canvas_w, int canvas_h);

// One matched character on the stage picture: badge, summary strip and composed picture.
class DetailCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CARD_W = 402;
    static constexpr int CARD_H = 294;

    DetailCard(const Json& req, const Json& info, const QByteArray& anchor_data, const QByteArray& display_data);

    // The stage picture, loaded and scaled once per process (a failed load is kept too).
    static QPixmap _backgrounds(int stage_w, int stage_h);
    // "<job>  ·  Lv.<level>  ·  <name>"
    static QString summary_text(const Json& req, const Json& info);

    QPixmap bg;
    QLabel* badge = nullptr;
    QLabel* summary = nullptr;
    QLabel* pic = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DetailDialog;

// The dialog's own header: brand, slogan, close button; dragging moves the dialog.
class DetailHeader : public QFrame
{
    Q_OBJECT

public:
    explicit DetailHeader(DetailDialog& dialog);

    DetailDialog& dialog;
    std::optional<QPoint> drag_pos;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The current state of one result's matched characters, one card each. `api_key` is asked at every
// load.
class DetailDialog : public QDialog
{
    Q_OBJECT

public:
    DetailDialog(QWidget* app, Json result, std::function<QString()> api_key);
    ~DetailDialog() override;

    // Columns of the card grid for a dialog width: min(3, max(1, (width - 46) div 414)).
    static int columns_for(int width);
    // The outside-site address for a candidate name, or empty when no site is set.
    static QString stats_site_address(const QString& name);

    // Deletes the dialog once its worker has ended, at once when none runs.
    void dispose_when_idle();

    void reload();
    void render(const Json& data, const QList<QByteArray>& images, int calls);
    void error(const QString& msg);
    void _show_loading();
    void _clear_cards();

    QWidget* app;
    const Json result;
    std::function<QString()> api_key;
    QPointer<DetailThread> worker;
    Json items = Json::array();
    DetailHeader* header = nullptr;
    QWidget* cards_host = nullptr;
    QGridLayout* cards_layout = nullptr;
    QScrollArea* cards_scroll = nullptr;
    QLabel* footer_status = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* site_btn = nullptr;
    QString candidate_name;

private:
    void open_stats_site();
};

} // namespace kelvarn::ui::union_ui
