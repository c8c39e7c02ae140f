// The composed character picture, the detail card and the detail dialog with its header.

#include <algorithm>
#include <exception>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/union_ui/union_detail.h"

namespace kelvarn::ui::union_ui {

namespace {

// Shows a candidate's matched characters as picture cards in a frameless dialog. The dialog's
// constructor keeps up to six named matches, builds the widgets and calls reload, which starts a
// worker thread; the worker's loaded signal leads to render and its failed signal to error, and
// both re-enable the refresh button that reload disabled. The card grid is replaced as a whole:
// _clear_cards runs before a loading text, cards or an error message go in. Each card scales and
// places its picture by an anchor image, so the characters stand on the same point of the stage.
constexpr int CANVAS_W = 300;
constexpr int CANVAS_H = 205;

// The label starts without a parent; the layout it is added to gives it one, and with that an
// owner. Style sheet rules select it by the object name.
QLabel* named(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A line holding a character name or world from the API: one line, elided, in the fixed-size dialog.
QLabel* named_elided(const QString& text, const char* name)
{
    auto* label = new shared::bounded_label::BoundedLabel(text, shared::bounded_label::Fit::Elide);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The text of a record field with blanks around it removed; empty for a missing or null value.
QString stripped(const Json& record, std::string_view key)
{
    const Json& value = json::member(record, key);
    if (value.is_null())
        return {};
    return py::qs(py::strip(py::str(value)));
}

// Height of the rows holding a visible pixel; none for an image without alpha or nothing visible.
std::optional<int> visible_height(const QPixmap& pix)
{
    if (!pix.hasAlphaChannel())
        return std::nullopt;
    // The conversion guarantees 32-bit pixels, which the cast of each scan line to QRgb below
    // relies on.
    const QImage image = pix.toImage().convertToFormat(QImage::Format_ARGB32);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                if (top < 0)
                    top = y;
                bottom = y;
                // One visible pixel settles the row, so the rest of it is not read.
                break;
            }
        }
    }
    if (top < 0)
        return std::nullopt;
    return bottom - top + 1;
}

} // namespace

// Returns the scale, the target point on the canvas and the source point in the anchor picture
// that has to land on it. The source point lies halfway across and two thirds down the picture;
// the target is the middle of the canvas, 42 pixels above its bottom, which is (150, 163) on the
// 300 by 205 canvas.
std::tuple<double, double, int, double, double> _weaponless_anchor_transform(const QPixmap& anchor_pix, int canvas_w,
                                                                             int canvas_h)
{
    const double source_x = anchor_pix.width() * 0.5;
    const double source_y = anchor_pix.height() * 0.6666666666666666;
    // Half the picture's height stands in for the body when nothing can be measured or when the
    // measured height is 12 rows or less.
    double body_height = anchor_pix.height() * 0.5;
    try {
        if (const std::optional<int> measured = visible_height(anchor_pix); measured && *measured > 12)
            body_height = *measured;
    } catch (const std::exception&) {
    }
    // Aims at a body 170 pixels high, within limits: a body of 200 gives 0.85, one of 100 would
    // give 1.7 and is held at 1.28, one of 300 would give 0.57 and is raised to 0.78. The inner
    // max keeps the divisor at 1 or more.
    const double scale = std::max(0.78, std::min(1.28, 170.0 / std::max(1.0, body_height)));
    return {scale, canvas_w / 2.0, canvas_h - 42, source_x, source_y};
}

// Gives the scaled size and the top-left corner that put the source point on the target. With
// scale 1, target (150, 163), source (150, 200) and a 300 by 300 picture, the corner is (0, -37),
// so the top 37 rows fall outside the canvas.
DetailPlacement _detail_placement(double scale, double target_x, int target_y, double source_x, double source_y,
                                  int display_w, int display_h)
{
    DetailPlacement out{};
    // A side never rounds down to 0, which would make the scaled pixmap null.
    out.width = int(std::max<std::int64_t>(1, py::round_to_int(display_w * scale)));
    out.height = int(std::max<std::int64_t>(1, py::round_to_int(display_h * scale)));
    out.x = int(py::round_to_int(target_x - source_x * scale));
    out.y = int(py::round_to_int(target_y - source_y * scale));
    return out;
}

// Draws the display picture with a transform measured on the anchor picture. The source point is
// in anchor coordinates, so the two pictures are taken to share their top-left corner, and extra
// width or height in the display picture changes neither the scale nor where the body stands. If
// one picture is null the other serves for both; if both are, the result is a null pixmap.
QPixmap _compose_detail_pixmap(const QPixmap& anchor_pix, const QPixmap& display_pix, int canvas_w, int canvas_h)
{
    const QPixmap display = display_pix.isNull() ? anchor_pix : display_pix;
    if (display.isNull())
        return {};
    const auto [scale, target_x, target_y, source_x, source_y] =
        _weaponless_anchor_transform(anchor_pix.isNull() ? display : anchor_pix, canvas_w, canvas_h);
    const DetailPlacement at =
        _detail_placement(scale, target_x, target_y, source_x, source_y, display.width(), display.height());
    const QPixmap scaled = display.scaled(at.width, at.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap canvas(canvas_w, canvas_h);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(at.x, at.y, scaled);
    // Painting ends before the return, so the canvas is not handed on with a painter still active
    // on it.
    painter.end();
    return canvas;
}

// The picture is loaded and scaled on the first call and kept for every later card, so the size of
// that first call decides; the constructor passes the fixed card size. A failed load is kept too,
// as a null pixmap, and is not tried again: paintEvent then fills with a plain colour.
QPixmap DetailCard::_backgrounds(int stage_w, int stage_h)
{
    static std::optional<QPixmap> stage;
    if (!stage) {
        QPixmap loaded(QString::fromStdString((paths::ASSET_DIR() / "detail_stage_bg.png").string()));
        // Expanding keeps the proportions and covers the whole card, so one side may come out
        // larger than asked; paintEvent cuts off the surplus.
        stage = loaded.isNull()
                    ? QPixmap()
                    : loaded.scaled(stage_w, stage_h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    return *stage;
}

// Joins class, level and name, as in "Hero  ·  Lv.250  ·  Name". A blank class becomes "-" and a
// null level 0. The name comes from info, then from the request; "-" appears only when the request
// has no name field at all, while a blank one there stays blank.
QString DetailCard::summary_text(const Json& req, const Json& info)
{
    QString job = stripped(info, "class");
    if (job.isEmpty())
        job = QStringLiteral("-");
    const Json& level = json::member(info, "level");
    const QString level_text = QStringLiteral("Lv.") + (level.is_null() ? QStringLiteral("0") : py::qs(py::str(level)));
    QString name = stripped(info, "name");
    if (name.isEmpty())
        name = json::find_member(req, "name") == nullptr ? QStringLiteral("-") : stripped(req, "name");
    const QString dot = QStringLiteral("  ·  ");
    return job + dot + level_text + dot + name;
}

// The parts inside the visual frame are placed by fixed coordinates rather than by a layout, so
// their offsets depend on each other and on the card size.
DetailCard::DetailCard(const Json& req, const Json& info, const QByteArray& anchor_data, const QByteArray& display_data)
{
    setObjectName(QStringLiteral("detailCharacterCard"));
    setFixedSize(CARD_W, CARD_H);
    const int stage_w = CARD_W;
    const int stage_h = CARD_H;
    bg = _backgrounds(stage_w, stage_h);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* visual = new QFrame;
    visual->setObjectName(QStringLiteral("detailVisual"));
    visual->setFixedHeight(CARD_H);
    visual->setStyleSheet(QStringLiteral("QFrame#detailVisual{background:transparent;border:none;}"));

    auto* overlay = new QLabel(visual);
    overlay->setObjectName(QStringLiteral("detailStageOverlay"));
    overlay->setGeometry(0, 0, stage_w, stage_h);
    overlay->setStyleSheet(QStringLiteral(
        "background:qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(6,14,42,44), stop:0.32 rgba(8,18,50,10), "
        "stop:0.80 rgba(4,10,30,0), stop:1 rgba(4,10,28,0));border:none;"));
    // Mouse events pass through the overlay to what lies beneath it.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);

    const Json& row = json::member(req, "row");
    badge = new QLabel(QStringLiteral("후보 ") + (row.is_null() ? QStringLiteral("-") : py::qs(py::str(row))), visual);
    badge->setObjectName(QStringLiteral("detailConditionBadge"));
    badge->setFixedSize(70, 26);
    badge->move(14, 13);
    badge->setAlignment(Qt::AlignCenter);

    // The strip starts at 92, 8 pixels right of the badge, which ends at 14 + 70 = 84, and leaves
    // 14 pixels free at the card's right edge.
    const int info_w = stage_w - 92 - 14;
    auto* info_box = new QFrame(visual);
    info_box->setObjectName(QStringLiteral("detailInfoBox"));
    info_box->setGeometry(92, 12, info_w, 30);
    info_box->setStyleSheet(QStringLiteral("QFrame#detailInfoBox{background:rgba(6,18,48,150);border:1px solid "
                                           "rgba(190,220,255,54); border-radius:7px;}"));
    auto* info_layout = new QHBoxLayout(info_box);
    info_layout->setContentsMargins(10, 0, 10, 0);
    info_layout->setSpacing(0);
    const QString text = summary_text(req, info);
    summary = named_elided(text, "detailCardSummary");
    summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Takes the largest of the three sizes at which the whole text fits; the 20 subtracted is the
    // strip's left and right margin of 10 each. If even 9 points is too wide, that size stays and
    // the label elides the text.
    for (int points : {11, 10, 9}) {
        QFont font(QStringLiteral("Malgun Gothic"), points);
        font.setBold(true);
        summary->setFont(font);
        if (QFontMetrics(font).horizontalAdvance(text) <= info_w - 20)
            break;
    }
    // The strip sits on the dark stage picture in both scenes: the theme leaves its colours alone.
    summary->setProperty("villageCustom", true);
    info_box->setProperty("villageCustom", true);
    summary->setStyleSheet(QStringLiteral("color:#F1F5FF; background:transparent;"));
    info_layout->addWidget(summary, 1);

    pic = new QLabel(visual);
    pic->setFixedSize(CANVAS_W, CANVAS_H);
    pic->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    pic->setObjectName(QStringLiteral("detailCharacterImage"));
    // 163 is CANVAS_H less the 42 pixels that the transform leaves below its target point, so that
    // point lands at 80% of the stage height. A change to either number has to be carried over
    // here.
    pic->move((stage_w - CANVAS_W) / 2, int(py::round_to_int(stage_h * 0.8)) - 163);
    // The picture label was created after the strip and the badge and would cover them where they
    // overlap; raising puts both back on top.
    info_box->raise();
    badge->raise();

    // Empty bytes and bytes that cannot be decoded both leave the pixmap null, so the check below
    // handles them alike. One usable picture is enough to draw the card.
    QPixmap anchor_pm;
    QPixmap display_pm;
    if (!anchor_data.isEmpty())
        anchor_pm.loadFromData(anchor_data);
    if (!display_data.isEmpty())
        display_pm.loadFromData(display_data);
    if (anchor_pm.isNull() && display_pm.isNull()) {
        pic->setText(QStringLiteral("이미지 없음"));
        pic->setObjectName(QStringLiteral("detailImageMissing"));
    } else {
        pic->setPixmap(_compose_detail_pixmap(anchor_pm, display_pm, CANVAS_W, CANVAS_H));
    }
    layout->addWidget(visual);
}

// Paints the stage picture behind the child widgets. The clip path is set first, so the background
// is cut to the rounded corners as well.
void DetailCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(clip);
    if (bg.isNull()) {
        painter.fillRect(rect(), QColor(QStringLiteral("#07152f")));
    } else {
        // Cuts the middle out of the larger picture without scaling it again: a background 100
        // pixels wider than the card loses 50 on either side.
        const int x = std::max(0, (bg.width() - width()) / 2);
        const int y = std::max(0, (bg.height() - height()) / 2);
        painter.drawPixmap(rect(), bg, QRect(x, y, width(), height()));
    }
    painter.setPen(QPen(QColor(118, 154, 255, 210), 1));
    painter.setBrush(Qt::NoBrush);
    // One pixel less in width and height keeps the right and bottom border lines inside the
    // widget.
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 12, 12);
    painter.end();
}

// The dialog has no window frame, so this row supplies the closing and moving a title bar would.
// It keeps a reference to the dialog and must not outlive it; the dialog's layout makes it a
// child.
DetailHeader::DetailHeader(DetailDialog& dialog_) : dialog(dialog_)
{
    setObjectName(QStringLiteral("detailHeader"));
    setFixedHeight(52);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 10, 0);
    layout->setSpacing(8);
    layout->addWidget(named(QStringLiteral("✦"), "detailHeaderLeaf"));
    layout->addWidget(named(QStringLiteral("TARN UNION CHAMPION FINDER"), "detailHeaderBrand"));
    layout->addStretch();
    layout->addWidget(named(QStringLiteral("MORE THAN A GAME · MAPLESTORY"), "detailHeaderSlogan"));
    auto* close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("detailCloseButton"));
    close->setFixedSize(42, 36);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(close);
}

// Stores where inside the window the press fell. With the window at (100, 100) and a press at
// (130, 110) the offset is (30, 10); moving the pointer to (230, 160) then puts the window at
// (200, 150).
void DetailHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drag_pos = event->globalPosition().toPoint() - dialog.frameGeometry().topLeft();
}

void DetailHeader::mouseMoveEvent(QMouseEvent* event)
{
    // Both tests are needed: the offset shows that a left press began on the header, the button
    // state that it is still held.
    if (drag_pos && (event->buttons() & Qt::LeftButton))
        dialog.move(event->globalPosition().toPoint() - *drag_pos);
}

void DetailHeader::mouseReleaseEvent(QMouseEvent*)
{
    drag_pos.reset();
}

// Reckons each card with a gap of 12; the 12 added to the width makes up for the gap the last card
// does not need. At width 1276 this leaves 1230, so three columns come out if CARD_W + 12 is at
// most 410. The result is held between 1 and 3, which also keeps render from dividing by zero.
int DetailDialog::columns_for(int width)
{
    return std::min(3, std::max(1, (width - 58 + 12) / (DetailCard::CARD_W + 12)));
}

// Returns an empty string unless both the address and the site's name are configured. The name is
// percent-encoded as UTF-8, so a space becomes %20; "/" is exempted and stays as it is.
QString DetailDialog::stats_site_address(const QString& name)
{
    const auto& settings = service_settings::current();
    if (settings.stats_site_url.empty() || settings.stats_site_name.empty())
        return {};
    return py::qs(settings.stats_site_url) + QStringLiteral("/ko/info?name=") +
           QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

// The key is passed as a function and asked for at each reload, so a key changed while the dialog
// is open is used by the next refresh. app_ may be null; the sizes then come from the primary
// screen.
DetailDialog::DetailDialog(QWidget* app_, Json result_, std::function<QString()> api_key_)
    : QDialog(app_), app(app_), result(std::move(result_)), api_key(std::move(api_key_))
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setObjectName(QStringLiteral("detailDialog"));
    const Json& matched = json::member(result, "matched_chars");
    if (matched.is_array()) {
        for (const Json& item : matched) {
            const Json& name = json::member(item, "name");
            // Entries without a name are dropped, and they do not use up one of the six places.
            if (py::truthy(name) && items.size() < 6)
                items.push_back(item);
        }
    }
    const bool one_row = items.size() <= 3;
    QWidget* top = app != nullptr ? app->window() : nullptr;
    QScreen* screen = top != nullptr ? top->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int top_w = top != nullptr ? top->width() : available.width();
    const int top_h = top != nullptr ? top->height() : available.height();
    // The smallest limit wins on each side. With four cards, a 1200 by 700 main window and a 1366
    // by 728 free screen area, the width is min(1276, 1200, 1326) = 1200 and the height min(825,
    // 700, 688) = 688.
    setFixedSize(std::min({1276, top_w, available.width() - 40}),
                 std::min({one_row ? 505 : 825, top_h, available.height() - 40}));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    header = new DetailHeader(*this);
    outer->addWidget(header);
    auto* content = new QFrame;
    content->setObjectName(QStringLiteral("detailContent"));
    outer->addWidget(content, 1);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(22, 13, 22, 13);
    body->setSpacing(9);

    const Json& candidate = json::member(result, "candidate");
    const Json* name_field = json::find_member(candidate, "name");
    // The stripped name serves the site button and its address; the heading uses the field's own
    // text and shows "-" when the field is missing.
    candidate_name = stripped(candidate, "name");
    auto* hero = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(named(QStringLiteral("✦  캐릭터 상세"), "detailHeroTitle"));
    const QString shown_name = name_field == nullptr ? QStringLiteral("-") : py::qs(py::str(*name_field));
    titles->addWidget(named_elided(QStringLiteral("유니온 챔피언 후보  ·  ") + shown_name +
                                       QStringLiteral("  ·  일치 ") + py::qs(py::str(json::member(result, "score"))) +
                                       QStringLiteral("/") + py::qs(py::str(json::member(result, "total"))),
                                   "detailHeroSub"));
    hero->addLayout(titles);
    hero->addStretch();
    const QString world = stripped(candidate, "world");
    if (!world.isEmpty()) {
        auto* server = named_elided(QStringLiteral("서버  ·  ") + world, "detailGlobalWorld");
        server->setFixedHeight(34);
        server->setStyleSheet(
            QStringLiteral("background:rgba(51,76,145,0.46);border:1px solid rgba(121,158,255,0.60);border-radius:7px;"
                           "padding:4px 10px;color:#dbe9ff;font-size:11px;font-weight:800;"));
        hero->addWidget(server, 0, Qt::AlignRight | Qt::AlignVCenter);
        hero->addSpacing(8);
    }
    const auto& settings = service_settings::current();
    // The same condition as in stats_site_address, so an enabled button has an address to open.
    // The tooltip explains only a missing site, not a blank candidate name.
    const bool site_set = !settings.stats_site_url.empty() && !settings.stats_site_name.empty();
    site_btn = new QPushButton(site_set ? py::qs(settings.stats_site_name) + QStringLiteral(" 열기")
                                        : QStringLiteral("외부 사이트 열기"));
    site_btn->setObjectName(QStringLiteral("detailActionButton"));
    site_btn->setFixedSize(148, 34);
    site_btn->setEnabled(site_set && !candidate_name.isEmpty());
    if (!site_set)
        site_btn->setToolTip(QStringLiteral("외부 캐릭터 정보 사이트가 설정되지 않았어요."));
    connect(site_btn, &QPushButton::clicked, this, &DetailDialog::open_stats_site);
    hero->addWidget(site_btn, 0, Qt::AlignRight | Qt::AlignVCenter);
    body->addLayout(hero);

    cards_scroll = new QScrollArea;
    cards_scroll->setWidgetResizable(true);
    cards_scroll->setFrameShape(QFrame::NoFrame);
    cards_scroll->setStyleSheet(QStringLiteral("QScrollArea {background:transparent; border:0;}"));
    cards_host = new QWidget;
    cards_host->setObjectName(QStringLiteral("detailCardsHost"));
    cards_layout = new QGridLayout(cards_host);
    cards_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    cards_layout->setContentsMargins(0, 0, 0, 0);
    cards_layout->setSpacing(14);
    cards_scroll->setWidget(cards_host);
    shared::dark_surfaces::dark_scroll(cards_scroll, cards_host);
    body->addWidget(cards_scroll, 1);

    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("detailFooter"));
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(12, 6, 10, 6);
    foot->setSpacing(8);
    footer_status = named(QStringLiteral("●  현재 정보 조회 중..."), "detailFooterStatus");
    foot->addWidget(footer_status);
    foot->addStretch();
    refresh_btn = new QPushButton(QStringLiteral("새로고침"));
    refresh_btn->setObjectName(QStringLiteral("detailActionButton"));
    refresh_btn->setFixedSize(98, 30);
    connect(refresh_btn, &QPushButton::clicked, this, &DetailDialog::reload);
    foot->addWidget(refresh_btn, 0, Qt::AlignVCenter);
    auto* close = new QPushButton(QStringLiteral("×  닫기"));
    close->setObjectName(QStringLiteral("detailActionButton"));
    close->setFixedSize(76, 30);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    foot->addWidget(close, 0, Qt::AlignVCenter);
    body->addWidget(footer);

    _show_loading();
    // Has to come last: reload uses refresh_btn and cards_layout, and an exception caught there
    // goes to error, which also writes to footer_status.
    reload();
}

// Waiting blocks the calling thread for as long as the worker still runs; dispose_when_idle avoids
// that by putting off the deletion.
DetailDialog::~DetailDialog()
{
    // The worker is a child; it has no stop, so its end is awaited before it goes.
    if (worker)
        worker->wait();
}

// Hides the dialog at once and deletes it when no worker is running. A repeated call does no harm:
// the connection is unique, and deleteLater may be called more than once.
void DetailDialog::dispose_when_idle()
{
    hide();
    if (worker && worker->isRunning()) {
        connect(worker, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
        // The worker may have finished between the first check and the connect, and its signal
        // would then have been missed. Checking again lets such a case fall through to deleteLater
        // instead of leaving a hidden dialog behind.
        if (worker->isRunning())
            return;
    }
    deleteLater();
}

void DetailDialog::open_stats_site()
{
    if (candidate_name.isEmpty())
        return;
    const QString address = stats_site_address(candidate_name);
    // The address already holds percent escapes; fromEncoded takes them as they are instead of
    // encoding the name a second time.
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8()));
}

// Starts one lookup for the stored items and does nothing while another is running. An exception
// from the key function or from creating the thread ends in error, so the button does not stay
// disabled.
void DetailDialog::reload()
{
    if (worker && worker->isRunning())
        return;
    refresh_btn->setEnabled(false);
    _show_loading();
    try {
        auto* next = new DetailThread(api_key ? api_key() : QString(), items, this);
        worker = next;
        connect(next, &DetailThread::loaded, this, &DetailDialog::render);
        connect(next, &DetailThread::failed, this, &DetailDialog::error);
        // Started only after both signals are connected, so no result can arrive unheard.
        next->start();
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
}

void DetailDialog::_show_loading()
{
    _clear_cards();
    auto* label = named(QStringLiteral("캐릭터들의 현재 정보를 불러오는 중입니다..."), "detailLoading");
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(180);
    cards_layout->addWidget(label, 0, 0);
}

// Taking an item out of the layout passes it to the caller, and deleting it leaves its widget
// alive, so the two are disposed of separately.
void DetailDialog::_clear_cards()
{
    while (cards_layout->count() > 0) {
        QLayoutItem* item = cards_layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only once control is back in the event loop; hiding keeps the old
            // card from showing behind the new content until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Expects an array of pairs, request first and fetched info second, and two images per pair. A
// value that is not an array counts as empty and leaves the grid without cards.
void DetailDialog::render(const Json& data, const QList<QByteArray>& images, int calls)
{
    refresh_btn->setEnabled(true);
    try {
        _clear_cards();
        const int columns = columns_for(width());
        const std::size_t count = data.is_array() ? data.size() : 0;
        for (std::size_t index = 0; index < count; ++index) {
            const Json& entry = data[index];
            // Entry 2 takes images 4 and 5, anchor before display. If the list is too short, the
            // missing ones become empty bytes and the card copes with them.
            const qsizetype at = qsizetype(index) * 2;
            const QByteArray anchor = at < images.size() ? images[at] : QByteArray();
            const QByteArray display = at + 1 < images.size() ? images[at + 1] : QByteArray();
            // at() throws when an entry has no such element; the handler below then replaces the
            // cards already placed with the error text.
            auto* card = new DetailCard(entry.at(0), entry.at(1), anchor, display);
            // Fills row by row: with three columns, index 4 goes to row 1, column 1.
            cards_layout->addWidget(card, int(index) / columns, int(index) % columns);
        }
        footer_status->setText(QStringLiteral("●  현재 정보 조회 완료  ·  ") + QString::number(count) +
                               QStringLiteral("명  ·  API ") + QString::number(calls) + QStringLiteral("회"));
    } catch (const std::exception& e) {
        error(QStringLiteral("상세 화면 렌더링 오류: ") + QString::fromUtf8(e.what()));
    }
}

// Common end of a failed lookup, a failed start and a failed render. It clears the grid first,
// since render may have stopped halfway, and enables the refresh button so that the user can try
// again.
void DetailDialog::error(const QString& msg)
{
    refresh_btn->setEnabled(true);
    _clear_cards();
    // The API's message may hold a long run without blanks: it wraps inside it.
    auto* label = new shared::bounded_label::BoundedLabel(QStringLiteral("상세 조회 중 오류가 발생했습니다.\n") + msg);
    label->setObjectName(QStringLiteral("dangerText"));
    label->setAlignment(Qt::AlignCenter);
    cards_layout->addWidget(label, 0, 0);
    footer_status->setText(QStringLiteral("●  상세 조회 실패"));
}

} // namespace kelvarn::ui::union_ui
