/*
 * Shows an outfit picture with an optional cape effect drawn behind and in front of it. set_remote
 * tries the default picture, then a copy on disk, then the base class's download; apply_pixmap
 * shows an arriving picture and queues its saving. They all display through display_frame, which
 * keeps the bare picture in _body, so a resize or a cape change recomposes it with frame and
 * fetches nothing.
 */
#include <filesystem>
#include <system_error>

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QThreadPool>

#include "kelvarn/base/digest.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace kelvarn::ui::coordi_picker {

namespace {

namespace catalog = core::coordi_catalog;

constexpr const char* CACHE_FOLDER = "coordi_preview_cache";
constexpr const char* DEFAULT_PICTURE = "coordi_default_preview.png";

bool look_codes_on()
{
    const auto& s = service_settings::current();
    return !s.lookcode_aes_key_hex.empty() && !s.lookcode_aes_iv_hex.empty();
}

// Whether `url` is the look of the empty outfit. Without look codes there is no such address, and a
// failure to build it only means the default picture is not used.
bool is_default_look(const QString& url)
{
    if (url.isEmpty() || !look_codes_on())
        return false;
    try {
        return url == QString::fromStdString(catalog::preview_url(Json::array()));
    } catch (...) {
        return false;
    }
}

QString look_prefix()
{
    return QString::fromStdString(core::nexon_avatar::IMAGE_ROOT() + "character/look/");
}

} // namespace

PreviewImage::PreviewImage(int size, QWidget* parent, bool pixel_art) : RemoteImageLabel(size, parent, pixel_art)
{
    request_timeout_ms = 10000;
    // Named with its class because a virtual call made during construction cannot reach an
    // override in a derived class.
    PreviewImage::show_placeholder();
    effects = new coordi_effects::CapeEffectLoader(this);
    connect(effects, &coordi_effects::CapeEffectLoader::ready, this, &PreviewImage::_effect_ready);
}

void PreviewImage::set_remote(const QString& url)
{
    cancel_remote();
    // Forgotten first, so that apply_pixmap cannot save the new picture under the previous
    // address's file name.
    _preview_file.reset();
    if (is_default_look(url)) {
        const QPixmap picture(QString::fromStdString((paths::ASSET_DIR() / DEFAULT_PICTURE).string()));
        // A picture that is missing or cannot be decoded loads as null, and the address then takes
        // the ordinary route below.
        if (!picture.isNull()) {
            set_current_url(url);
            display_frame(picture);
            emit status(QString());
            return;
        }
    }
    if (!url.isEmpty() && url.startsWith(look_prefix())) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path folder = paths::RUNTIME_DIR() / CACHE_FOLDER;
        fs::create_directories(folder, ec);
        if (!ec) {
            // The hash turns an address of any length into 64 hex digits, free of characters a
            // file name cannot hold.
            const std::string digest = digest::sha256_hex(url.toUtf8().toStdString());
            _preview_file = QString::fromStdString((folder / (digest + ".png")).string());
            if (fs::exists(path_text::from_qstring(*_preview_file), ec) && !ec) {
                const QPixmap cached(*_preview_file);
                if (!cached.isNull()) {
                    set_current_url(url);
                    display_frame(cached);
                    emit status(QString());
                    return;
                }
            }
            // An absent file is no error to fs::exists, so the path stays set and apply_pixmap
            // fills it later. An undecodable file is replaced the same way; only a failed query
            // turns saving off.
            if (ec)
                _preview_file.reset();
        }
    }
    if (!url.isEmpty()) {
        try {
            RemoteImageLabel::set_remote(url);
        } catch (...) {
            show_error(); // the lane's cache folder could not be made
        }
        return;
    }
    // Nothing to show: drop the kept picture too, so a resize or a cape change cannot bring it back.
    clear();
    _body = QPixmap();
    set_current_url(QString());
    emit status(QString());
}

void PreviewImage::apply_pixmap(const QPixmap& pm)
{
    display_frame(pm);
    emit status(QString());
    // Converted here because a QPixmap belongs to the GUI thread, while a QImage may be used on a
    // pool thread.
    if (_preview_file)
        QThreadPool::globalInstance()->start(new CachePreview(pm.toImage(), *_preview_file));
}

void PreviewImage::show_placeholder()
{
    emit status(QStringLiteral("착용 모습 준비 중… 이전 이미지가 있으면 잠시 유지합니다."));
    // A QLabel holds either text or a pixmap, so setting text would discard a picture still on
    // view; in that case only the status signal carries the message. show_error follows the same
    // rule.
    if (pixmap().isNull())
        setText(QStringLiteral("착용 모습 준비 중…"));
}

void PreviewImage::show_error()
{
    emit status(QStringLiteral("새 이미지를 불러오지 못했어요. 다시 보기를 눌러 주세요."));
    if (pixmap().isNull())
        setText(QStringLiteral("이미지 준비 실패"));
}

void PreviewImage::resizeEvent(QResizeEvent* event)
{
    RemoteImageLabel::resizeEvent(event);
    if (!_body.isNull())
        display_frame(_body);
}

void PreviewImage::set_cape(std::int64_t code, bool force)
{
    if (code == _cape_code && !force)
        return;
    _cape_code = code;
    // Dropped before load, so the old cape disappears at once and an effect delivered during the
    // call is not overwritten.
    _effect = nullptr;
    effects->load(code);
    if (!_body.isNull())
        display_frame(_body);
}

void PreviewImage::_effect_ready(const coordi_effects::CapeEffectPtr& value)
{
    _effect = value;
    if (!_body.isNull())
        display_frame(_body);
}

void PreviewImage::display_frame(const QPixmap& pm)
{
    _body = pm;
    // Must precede setPixmap, since setting text removes the label's pixmap.
    setText(QString());
    setPixmap(frame(size()));
}

QPixmap PreviewImage::frame(const QSize& size) const
{
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The body point (150, 200) sits mid-width, 8 px above the bottom, whatever the label's width.
    painter.translate(size.width() / 2 - 150 * pixel_scale, size.height() - 8 - 200 * pixel_scale);
    // Drawing below uses the picture's own pixels. For a 300 x 200 label at scale 2 the origin
    // lands at (-150, -208), which puts the body point at (150, 192).
    painter.scale(pixel_scale, pixel_scale);

    const auto layer = [&](bool front) {
        if (!_effect)
            return;
        // Each layer gets its own pixmap because the fade below changes everything already drawn
        // on its target, and on the canvas it would fade the body too.
        QPixmap overlay(size);
        overlay.fill(Qt::transparent);
        QPainter brush(&overlay);
        brush.setRenderHint(QPainter::SmoothPixmapTransform, true);
        brush.setTransform(painter.transform());
        for (const coordi_effects::CapeSprite& s : _effect->sprites) {
            if ((s.z > 0) != front)
                continue;
            // Sprite offsets are subtracted from the body point: y = 30 draws at 170, or at 120
            // when pos is 1.
            const double lift = s.pos == 1 ? 50 : 0;
            brush.drawPixmap(QPointF(150.0 - double(s.x), 200.0 - double(s.y) - lift), _effect->atlas,
                             QRectF(double(s.sx), double(s.sy), double(s.width), double(s.height)));
        }
        // The fade is measured in label pixels, whatever the picture's scale.
        brush.resetTransform();
        if (size.height() < 300) {
            // A short label cuts the effect off at the top; fade it in rather than show a hard edge.
            QLinearGradient fade(0, 0, 0, 24);
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            // Multiplies what is drawn by the gradient's alpha: nothing remains at the top edge,
            // about half at 12 px, and all of it from 24 px down.
            brush.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            brush.fillRect(overlay.rect(), fade);
        }
        brush.end();
        painter.save();
        // The overlay already has the transform applied; drawing it under the painter's own would
        // apply it twice.
        painter.resetTransform();
        painter.drawPixmap(0, 0, overlay);
        painter.restore();
    };

    layer(false);
    painter.drawPixmap(0, 0, _body);
    layer(true);
    painter.end();
    return canvas;
}

} // namespace kelvarn::ui::coordi_picker
