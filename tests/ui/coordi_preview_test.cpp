/*
 * Exercises the outfit preview widgets against the fixture's server: loading a look, keeping it on
 * disk, and composing the figure with cape effects. An address given to a preview image is
 * answered by a local picture, a cached file or a request, and the outcome shows in its body, its
 * pixmap and its status texts. Frames can also be handed in directly, which lets the layering
 * tests check single pixels without loading a look. Loading is asynchronous, so the tests poll
 * with wait_for before they check a result, and call drain before they check that no request was
 * made.
 */
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QUrl>

#include "kelvarn/base/digest.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "ui/coordi_picker_support.h"

namespace {

namespace fs = std::filesystem;
using kelvarn::Json;
using kelvarn::test::drain;
using kelvarn::test::PickerEnv;
using kelvarn::test::wait_for;
using kelvarn::ui::coordi_picker::BeautyIcon;
using kelvarn::ui::coordi_picker::CachePreview;
using kelvarn::ui::coordi_picker::OutfitStage;
using kelvarn::ui::coordi_picker::PreviewImage;

// PNG keeps colour and alpha without loss, so a picture served from these bytes can be compared
// with the one that was drawn.
std::string png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The default format has an alpha channel, which a transparent fill needs; the icon test passes
// RGB32 to get an image without one.
QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Shared helpers for tests that serve looks and count what reached the server or the cache folder.
class Preview : public PickerEnv
{
protected:
    // Address of an outfit made of a single hat. Tests use a different id for each look, so that
    // request counts and cache files do not mix.
    std::string look(std::int64_t hat) const
    {
        return kelvarn::core::coordi_catalog::preview_url(
            Json::array({Json{{"id", hat}, {"part", "모자"}, {"name", "x"}}}));
    }
    // Drops host and query, leaving the part that requests are counted by and pictures are served
    // under.
    static std::string path_of(const std::string& url)
    {
        return QUrl(QString::fromStdString(url)).path().toStdString();
    }
    std::size_t png_files() const
    {
        // The folder may not exist yet, and iterating over a missing directory would throw, so
        // that case counts as zero files.
        std::size_t n = 0;
        if (fs::is_directory(cache_folder()))
            for (const auto& e : fs::directory_iterator(cache_folder()))
                n += e.path().extension() == ".png";
        return n;
    }
    void serve_look(const std::string& url, const QImage& image)
    {
        // Static files are registered without the leading "/static/maplestory/". The prefix is cut
        // by its length and not checked, so the address must be one that starts with it.
        server.set_static(path_of(url).substr(std::string("/static/maplestory/").size()), png_bytes(image));
    }
};

TEST_F(Preview, DefaultLookDiskCacheAndFailures)
{
    std::vector<QString> notes;
    PreviewImage image(164);
    // The lambda writes to `notes` by reference; `notes` is declared before `image` and so
    // outlives it.
    QObject::connect(&image, &PreviewImage::status, [&](const QString& s) { notes.push_back(s); });
    EXPECT_EQ(image.text(), "착용 모습 준비 중…");
    EXPECT_EQ(image.request_lane(), "preview");
    EXPECT_EQ(image.request_timeout_ms, 10000);
    EXPECT_DOUBLE_EQ(image.pixel_scale, 1.3);

    // The empty outfit: our own picture, no request, no file.
    const QString empty_outfit = QString::fromStdString(kelvarn::core::coordi_catalog::preview_url(Json::array()));
    image.set_remote(empty_outfit);
    EXPECT_FALSE(image.body().isNull());
    EXPECT_EQ(image.current_url(), empty_outfit);
    EXPECT_EQ(notes.back(), "");
    // Gives a request that was wrongly queued the chance to reach the server before the counts are
    // read.
    drain();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(png_files(), 0u);

    // A look is fetched once, written under its digest, and shown from disk afterwards.
    const std::string first = look(1002001);
    serve_look(first, filled(200, 220, Qt::red));
    image.set_remote(QString::fromStdString(first));
    EXPECT_EQ(notes.back(), "착용 모습 준비 중… 이전 이미지가 있으면 잠시 유지합니다.");
    // The cache name is the SHA-256 hex digest of the whole address, not just of its path,
    // followed by ".png".
    const fs::path file = cache_folder() / (kelvarn::digest::sha256_hex(first) + ".png");
    ASSERT_TRUE(wait_for([&] { return image.body().size() == QSize(200, 220); }));
    EXPECT_EQ(notes.back(), "");
    // The file is written on the global thread pool, after the picture is already on show; without
    // this wait the check below could run too early.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(requests_containing(path_of(first)), 1u);

    // A second widget has no picture of its own. Its body is checked straight after set_remote,
    // with no wait, so the file has to be read within that call.
    PreviewImage again(164);
    again.set_remote(QString::fromStdString(first));
    EXPECT_EQ(again.body().size(), QSize(200, 220));
    drain();
    EXPECT_EQ(requests_containing(path_of(first)), 1u);

    // A failure keeps the picture on show and says so.
    const std::string missing = look(1002002);
    image.set_remote(QString::fromStdString(missing));
    ASSERT_TRUE(wait_for([&] { return notes.back() == "새 이미지를 불러오지 못했어요. 다시 보기를 눌러 주세요."; }));
    EXPECT_FALSE(image.pixmap().isNull());
    EXPECT_EQ(image.body().size(), QSize(200, 220));

    // An empty address clears the label and drops the kept picture.
    image.set_remote(QString());
    EXPECT_TRUE(image.pixmap().isNull());
    EXPECT_TRUE(image.body().isNull());
    EXPECT_TRUE(image.current_url().isEmpty());
    EXPECT_EQ(notes.back(), "");
    image.resize(200, 164);
    EXPECT_TRUE(image.pixmap().isNull());
}

// The cache is trimmed by age as part of writing a new picture, and only ".png" files count
// towards the limit of 200.
TEST_F(Preview, CacheKeepsTheNewest200Files)
{
    fs::create_directories(cache_folder());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 200; ++i) {
        const fs::path f = cache_folder() / ("old" + std::to_string(i) + ".png");
        kelvarn::test::write_file(f, "x");
        // Set after writing, since writing renews the time. old0 becomes 300 hours old and old199
        // 101 hours, so old0 is the first to go.
        fs::last_write_time(f, now - std::chrono::hours(300 - i));
    }
    kelvarn::test::write_file(cache_folder() / "note.txt", "kept");
    CachePreview task(filled(4, 4, Qt::blue), QString::fromStdString((cache_folder() / "new.png").string()));
    // Called directly instead of through a pool, so the write and the trimming are done when it
    // returns. 200 old files and the new one make 201, and one is removed.
    task.run();
    EXPECT_EQ(png_files(), 200u);
    EXPECT_TRUE(fs::exists(cache_folder() / "new.png"));
    EXPECT_FALSE(fs::exists(cache_folder() / "old0.png"));
    EXPECT_TRUE(fs::exists(cache_folder() / "old1.png"));
    EXPECT_TRUE(fs::exists(cache_folder() / "note.txt"));
    // A folder that is gone ends the task quietly.
    CachePreview lost(filled(4, 4, Qt::blue), QString::fromStdString((cache_folder() / "none" / "x.png").string()));
    lost.run();
}

TEST_F(Preview, WithoutTheKeyNoLookIsAsked)
{
    settings(false);
    OutfitStage stage;
    kelvarn::ui::coordi_picker::CoordiPicker picker;
    picker.query->setPlainText("설아 모자, 별빛 망토, 설아 얼굴");
    // Fires the picker's timer by hand instead of waiting for it to run out after the text change.
    kelvarn::test::fire(picker.timer);
    picker.render_preview(true);
    drain();
    EXPECT_EQ(requests_containing("character/look"), 0u);
    EXPECT_EQ(stage.image->text(), "✧");
}

// --- layering ---

class Layering : public Preview
{
protected:
    // Serves a cape effect whose atlas is one red 10 x 10 square and whose sprites are given.
    void serve_effect(std::int64_t code, const Json& sprites)
    {
        // The smallest manifest the tests need: one motion, "stand1", with a single frame holding
        // the given sprites.
        const Json manifest{{"atlasWidth", 10},
                            {"atlasHeight", 10},
                            {"motions", Json{{"stand1", Json{{"frames", Json::array({Json{{"sprites", sprites}}})}}}}}};
        server.set_static("fx-api/api/v1/effects/" + std::to_string(code), manifest.dump(), "application/json");
        server.set_static("fx-img/effects/" + std::to_string(code) + ".png", png_bytes(filled(10, 10, Qt::red)));
    }
    // Each sprite is cut from the atlas corner at 0, 0, so with the default height it is the whole
    // red square. The tests vary the offset, the layer `z` and the lift `pos`.
    static Json sprite(int x, int y, int z, int pos = 0, int height = 10)
    {
        return Json{{"sx", 0}, {"sy", 0}, {"width", 10}, {"height", height},
                    {"x", x},  {"y", y},  {"z", z},      {"pos", pos}};
    }
    // Puts the effect of `code` on `image` and waits for it.
    void with_cape(PreviewImage& image, std::int64_t code)
    {
        image.set_cape(code);
        drain();
        // Expects exactly one atlas request for the code, so a test can use this helper once per
        // code. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(wait_for([&] {
            return requests_containing("fx-img/effects/" + std::to_string(code)) == 1 &&
                   kelvarn::ui::coordi_effects::CapeEffectLoader::_cached(code);
        }));
        drain();
    }
    static QColor at(const PreviewImage& image, int x, int y) { return image.pixmap().toImage().pixelColor(x, y); }
};

// Body pixel 150, 200 of a 300 x 300 frame is the anchor. In a 240 x 164 label it lands at x 120,
// half the width, and y 156, 8 px above the lower edge.
TEST_F(Layering, BodyPointLandsMidWidthAboveTheFoot)
{
    PreviewImage image(164);
    image.setFixedSize(240, 164);
    QImage body = filled(300, 300, Qt::transparent);
    body.setPixelColor(150, 200, Qt::blue);
    body.setPixelColor(151, 200, Qt::blue);
    image.display_frame(QPixmap::fromImage(body));
    EXPECT_GT(at(image, 120, 156).alpha(), 0);
    EXPECT_EQ(at(image, 120, 150).alpha(), 0);
    EXPECT_EQ(at(image, 110, 156).alpha(), 0);
    // Resizing composes again at the new width.
    image.show();
    // Qt holds back the resize event of a hidden widget until it is shown, hence the show() first.
    // The anchor then moves from x 120 to 150.
    image.setFixedSize(300, 164);
    EXPECT_EQ(image.pixmap().width(), 300);
    EXPECT_GT(at(image, 150, 156).alpha(), 0);
}

TEST_F(Layering, SpritesBehindInFrontLiftedAndFaded)
{
    settings(true, true);
    // Two sprites in one effect: z 0 lies behind the body, z 1 in front of it.
    serve_effect(1102001, Json::array({sprite(0, 0, 0), sprite(-20, 0, 1)}));
    serve_effect(1102002, Json::array({sprite(0, 0, 1, 1)}));
    serve_effect(1102003, Json::array({sprite(0, 0, 1, 0)}));
    serve_effect(1102004, Json::array({sprite(0, 226, 1, 0, 10)}));

    // An opaque blue body hides what is behind it; in front shows red. x 0 at the body point, x -20 to its right.
    PreviewImage image(164);
    image.setFixedSize(240, 164);
    image.display_frame(QPixmap::fromImage(filled(300, 300, Qt::blue)));
    with_cape(image, 1102001);
    EXPECT_EQ(at(image, 122, 160), QColor(Qt::blue));
    // Offsets count against the screen direction: x -20 at scale 1.3 is 26 px to the right, and
    // the 10 unit square is 13 px wide.
    EXPECT_EQ(at(image, 122 + 26, 160), QColor(Qt::red));

    // "pos" 1 lifts the sprite by 50 units, 65 px at scale 1.3.
    const QPixmap clear = QPixmap::fromImage(filled(300, 300, Qt::transparent));
    image.display_frame(clear);
    with_cape(image, 1102003);
    EXPECT_EQ(at(image, 123, 160), QColor(Qt::red));
    EXPECT_EQ(at(image, 123, 160 - 65).alpha(), 0);
    with_cape(image, 1102002);
    EXPECT_EQ(at(image, 123, 160).alpha(), 0);
    EXPECT_EQ(at(image, 123, 160 - 65), QColor(Qt::red));
    image.set_cape(0);
    EXPECT_EQ(at(image, 123, 160 - 65).alpha(), 0);

    // A sprite across the top rows: faded in at 299 px high, not at 300.
    for (const int height : {299, 300}) {
        // The sprite's y of 226 is 293.8 px at scale 1.3. Measured up from the anchor, 8 px above
        // the lower edge, its top is at about -2.8 for height 299 and -1.8 for 300, so row 4 is
        // inside the sprite both times.
        PreviewImage tall(164);
        tall.setFixedSize(240, height);
        tall.display_frame(clear);
        tall.set_cape(1102004);
        ASSERT_TRUE(wait_for([&] { return kelvarn::ui::coordi_effects::CapeEffectLoader::_cached(1102004); }));
        drain();
        tall.display_frame(clear);
        const int row = 4;
        if (height == 299)
            EXPECT_LT(at(tall, 123, row).alpha(), 60) << row;
        else
            EXPECT_EQ(at(tall, 123, row).alpha(), 255) << row;
    }
}

// The cape code is still remembered although no effect is asked for or drawn.
TEST_F(Layering, UnsetEffectServiceAsksNothing)
{
    PreviewImage image(164);
    image.setFixedSize(240, 164);
    image.display_frame(QPixmap::fromImage(filled(300, 300, Qt::transparent)));
    image.set_cape(1102001);
    drain();
    EXPECT_EQ(image.cape_code(), 1102001);
    EXPECT_EQ(requests_containing("fx-"), 0u);
    EXPECT_EQ(at(image, 123, 160).alpha(), 0);
}

// --- stage and beauty icon ---

TEST_F(Preview, StageLoadsOnlyNewAddressesUnlessForced)
{
    OutfitStage stage;
    EXPECT_EQ(stage.image->text(), "✧");
    EXPECT_TRUE(stage.loading->isHidden());
    EXPECT_EQ(stage.caption->text(), "코디를 고르면 미리 볼 수 있어요.");
    stage.show_url(QString(), "빈 코디");
    EXPECT_EQ(stage.image->text(), "✧");
    EXPECT_EQ(stage.caption->text(), "빈 코디");

    const std::string url = look(1002011);
    const std::string path = path_of(url);
    serve_look(url, filled(300, 300, Qt::green));
    stage.show_url(QString::fromStdString(url), "하나");
    EXPECT_FALSE(stage.loading->isHidden());
    ASSERT_TRUE(wait_for([&] { return !stage.image->body().isNull(); }));
    EXPECT_TRUE(stage.loading->isHidden());
    // Same address, new caption: the text changes while the picture stays and no request goes out.
    stage.show_url(QString::fromStdString(url), "둘");
    EXPECT_EQ(stage.caption->text(), "둘");
    drain();
    EXPECT_EQ(requests_containing(path), 1u);
    // A failed look leaves no file behind, so a forced showing asks the server again.
    const std::string other = look(1002012);
    stage.show_url(QString::fromStdString(other), "셋", true);
    ASSERT_TRUE(wait_for([&] { return stage.loading->text().startsWith("새 이미지"); }));
    // Without force the address counts as already shown, even though its load failed, so the count
    // stays at 1.
    stage.show_url(QString::fromStdString(other), "셋");
    drain();
    EXPECT_EQ(requests_containing(path_of(other)), 1u);
    stage.show_url(QString::fromStdString(other), "셋", true);
    EXPECT_TRUE(wait_for([&] { return requests_containing(path_of(other)) == 2; }));
}

// The visible part is 100 x 100 px, from 10, 20 on. The lowest 28 of its 100 rows are cut and the
// rest is scaled to the icon's width of 28, which gives 28 * 72 / 100 = 20 rows.
TEST_F(Preview, BeautyIconKeepsTheFigureWithoutItsFeet)
{
    // 100 visible rows: blue above, red in the lowest 28.
    QImage figure = filled(120, 160, Qt::transparent);
    QPainter p(&figure);
    p.fillRect(QRect(10, 20, 100, 72), Qt::blue);
    p.fillRect(QRect(10, 92, 100, 28), Qt::red);
    p.end();
    BeautyIcon icon(40);
    icon.apply_pixmap(QPixmap::fromImage(figure));
    const QImage shown = icon.pixmap().toImage();
    EXPECT_EQ(shown.width(), 28);
    EXPECT_EQ(shown.height(), 28 * 72 / 100);
    bool red = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red = red || shown.pixelColor(x, y).red() > 128;
    EXPECT_FALSE(red);

    // Without alpha the whole image is passed on.
    QImage opaque = filled(100, 100, Qt::blue, QImage::Format_RGB32);
    QPainter q(&opaque);
    q.fillRect(QRect(0, 80, 100, 20), Qt::red);
    q.end();
    icon.apply_pixmap(QPixmap::fromImage(opaque));
    const QImage whole = icon.pixmap().toImage();
    EXPECT_EQ(whole.size(), QSize(28, 28));
    // Rows 80 to 99 are red; scaled by 0.28 they begin near row 22, so row 27 shows red only if
    // the bottom was kept.
    EXPECT_GT(whole.pixelColor(14, 27).red(), 128);
}

} // namespace
