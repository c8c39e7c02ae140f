// The union detail view: image variant addresses, the composed picture, the worker against the fake
// server, the card, the dialog and the outside-site button.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/union_ui/union_detail.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

namespace uu = ui::union_ui;

// A 300 x 300 transparent picture with an opaque body of `body` rows; none: no alpha channel.
QPixmap body_image(std::optional<int> body, int width = 300, int height = 300)
{
    // A format without alpha gives the measuring code no transparent border to find the body by.
    // The compose cases use this picture for the fallback scale.
    if (!body) {
        QImage plain(width, height, QImage::Format_RGB32);
        plain.fill(Qt::gray);
        return QPixmap::fromImage(plain);
    }
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The body starts at row 40 and is 60 columns wide, from x 100 to 159. In a 300 row picture it
    // can be at most 260 rows tall before the painter clips it; the largest case uses 250.
    painter.fillRect(QRect(100, 40, 60, *body), Qt::red);
    painter.end();
    return QPixmap::fromImage(image);
}

// Encodes a test picture as PNG bytes, the form in which the card and the dialog receive
// downloaded images. A transparent margin of 10 pixels surrounds the body, so the default 60 x 90
// picture has a 40 x 70 body, and a side of 20 or less would leave nothing to fill.
QByteArray png_bytes(const QColor& colour, int w = 60, int h = 90)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, w - 20, h - 20), colour);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save() can put the encoded picture into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One source address gives two that differ only in wmotion: W04 for the anchor, which is measured,
// and W00 for the display image, which is drawn. Both are compared as whole strings, so the order
// of the keys counts as well as their values.
TEST(UnionDetailVariants, QueryKeysAreSetInPlaceOrAppended)
{
    struct Case
    {
        std::string url;
        std::string anchor;
        std::string display;
    };
    // A key already present keeps its place and only its value changes, while missing ones are
    // appended as action, emotion, wmotion. Other parts keep their encoding, as a+b and %EA%B0%80
    // show, but a bare flag gains an equals sign. A repeated key collapses to its last value, so
    // k=1&k=2 becomes k=2, and a fragment stays at the end.
    const std::vector<Case> cases = {
        {"https://img.test/c/abc", "https://img.test/c/abc?action=A00.0&emotion=E00&wmotion=W04",
         "https://img.test/c/abc?action=A00.0&emotion=E00&wmotion=W00"},
        {"https://img.test/c?x=1&action=Z", "https://img.test/c?x=1&action=A00.0&emotion=E00&wmotion=W04",
         "https://img.test/c?x=1&action=A00.0&emotion=E00&wmotion=W00"},
        {"https://img.test/c?wmotion=W9&a+b=%EA%B0%80&flag#top",
         "https://img.test/c?wmotion=W04&a+b=%EA%B0%80&flag=&action=A00.0&emotion=E00#top",
         "https://img.test/c?wmotion=W00&a+b=%EA%B0%80&flag=&action=A00.0&emotion=E00#top"},
        {"https://img.test/c?k=1&k=2", "https://img.test/c?k=2&action=A00.0&emotion=E00&wmotion=W04",
         "https://img.test/c?k=2&action=A00.0&emotion=E00&wmotion=W00"},
    };
    for (const Case& c : cases) {
        const auto [anchor, display] = uu::_variant_urls(c.url);
        EXPECT_EQ(anchor, c.anchor) << c.url;
        EXPECT_EQ(display, c.display) << c.url;
    }
}

// Checks the two pure steps behind the composed picture: the anchor picture yields a scale with a
// source and a target point, and these yield the size and corner at which a picture is drawn.
TEST(UnionDetailCompose, BodyHeightSetsScaleAndPlacement)
{
    home_env::process_temp(); // the 1280 x 800 screen, before the application exists
    ensure_qt_app();
    struct Case
    {
        std::optional<int> body;
        double scale;
        int size;
        QPoint at;
    };
    // The scale is 170 divided by the body height, held between 0.78 and 1.28: 136 rows give 1.25,
    // 100 rows would give 1.7 and stop at 1.28, 250 would give 0.68 and stop at 0.78. A picture
    // without alpha, or a body of 12 rows or fewer, counts as 150 rows high, hence 170 / 150; 13
    // rows is the first height that is measured.
    const std::vector<Case> cases = {
        {170, 1.0, 300, {0, -37}},
        {100, 1.28, 384, {-42, -93}},
        {250, 0.78, 234, {33, 7}},
        {std::nullopt, 170.0 / 150.0, 340, {-20, -64}},
        {12, 170.0 / 150.0, 340, {-20, -64}},
        {13, 1.28, 384, {-42, -93}},
        {136, 1.25, 375, {-38, -87}},
    };
    for (const Case& c : cases) {
        const QPixmap pix = body_image(c.body);
        // The target point (150, 163) and the source point (150, 200) are the same for each case,
        // so the body height changes only the scale.
        const auto [scale, tx, ty, sx, sy] = uu::_weaponless_anchor_transform(pix, 300, 205);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.body.value_or(-1);
        EXPECT_DOUBLE_EQ(tx, 150.0);
        EXPECT_EQ(ty, 163);
        EXPECT_DOUBLE_EQ(sx, 150.0);
        EXPECT_DOUBLE_EQ(sy, 200.0);
        // The corner is the target minus the scaled source. At scale 1.28 that is 150 - 150 * 1.28
        // = -42 and 163 - 200 * 1.28 = -93, with a side of 300 * 1.28 = 384. At 1.25 the x value
        // is -37.5, which rounds to the even -38.
        const uu::DetailPlacement at = uu::_detail_placement(scale, tx, ty, sx, sy, 300, 300);
        EXPECT_EQ(QSize(at.width, at.height), QSize(c.size, c.size)) << c.body.value_or(-1);
        EXPECT_EQ(QPoint(at.x, at.y), c.at) << c.body.value_or(-1);
    }
    // Ties go to the even neighbour; a tiny picture keeps at least one pixel.
    EXPECT_EQ(uu::_detail_placement(1.25, 150.0, 163, 0.0, 0.0, 306, 2).width, 382);
    // 306 * 1.25 is 382.5 in the check above and goes down to 382, where rounding halves up would
    // give 383.
    EXPECT_EQ(uu::_detail_placement(0.78, 150.0, 163, 0.0, 0.0, 1, 1).width, 1);
}

TEST(UnionDetailCompose, TheDisplayImageIsDrawnWhereTheAnchorPlacesIt)
{
    home_env::process_temp();
    ensure_qt_app();
    EXPECT_TRUE(uu::_compose_detail_pixmap(QPixmap(), QPixmap(), 300, 205).isNull());
    // Body of 170 rows from y 40: drawn at (0, -37) unscaled, so its top row lands at y 3.
    QImage display(300, 300, QImage::Format_ARGB32);
    // A single blue pixel makes the placement exact: the offset (0, -37) moves it from (120, 40)
    // to (120, 3). The red body of the anchor covers that same spot, so finding blue there also
    // shows that the anchor picture is measured but not drawn.
    display.fill(Qt::transparent);
    display.setPixelColor(120, 40, Qt::blue);
    const QImage canvas = uu::_compose_detail_pixmap(body_image(170), QPixmap::fromImage(display), 300, 205).toImage();
    EXPECT_EQ(canvas.size(), QSize(300, 205));
    EXPECT_EQ(canvas.pixelColor(120, 3), QColor(Qt::blue));
    // Canvas pixel (5, 5) comes from (5, 42) of the display image, which is transparent. The
    // canvas must therefore start out transparent and not filled.
    EXPECT_EQ(canvas.pixelColor(5, 5).alpha(), 0);
    // Without a display image the anchor one is measured and drawn.
    const QImage alone = uu::_compose_detail_pixmap(body_image(170), QPixmap(), 300, 205).toImage();
    EXPECT_EQ(alone.pixelColor(110, 3), QColor(Qt::red));
}

// Runs the real worker thread against the fake server. The static handler answers image requests
// and records them, character() registers the API fixtures, and run() starts the thread, waits for
// it and returns what its signals carried.
class UnionDetailWorker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        server.set_api_key("detail-key");
        server.set_static_handler([this](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
            const std::string motion = r.param("wmotion").value_or("");
            // Image requests are answered away from the test's own thread and may overlap, so the
            // list of paths is only touched under the mutex. The failure switch is atomic because
            // a test sets it without taking the lock.
            std::lock_guard lock(mutex);
            static_paths.push_back(r.path + "?" + r.raw_query);
            if (fail_anchor && motion == "W04")
                return ScriptedResponse::raw(404, "no", "text/plain");
            // The body is the wmotion value itself, so the downloaded bytes tell which variant was
            // fetched: W04 for the anchor, W00 for the display image. They are no real PNG, which
            // is enough here because the worker hands the bytes on undecoded.
            return ScriptedResponse::raw(200, motion.empty() ? "plain" : motion, "image/png");
        });
    }
    void TearDown() override { reset_api_process_state(); }

    // Registers the two answers that a lookup needs: the name leads to an ocid, and the ocid leads
    // to the basic data. The image address points back at the fake server, so the download reaches
    // the static handler; without an image the field is an empty string.
    void character(const std::string& name, bool with_image = true)
    {
        const std::string ocid = "ocid-" + std::to_string(std::hash<std::string>{}(name) % 100000);
        server.set_fixture("id", {{"character_name", name}}, Json{{"ocid", ocid}});
        Json basic = {
            {"date", nullptr},
            {"character_name", name},
            {"world_name", "스카니아"},
            {"character_gender", "여"},
            {"character_class", "비숍"},
            {"character_class_level", "6"},
            {"character_level", 285},
            {"character_exp", 1},
            {"character_exp_rate", "1.000"},
            {"character_guild_name", ""},
            {"character_image", with_image ? server.server_url() + "/static/maplestory/" + ocid + ".png" : ""}};
        server.set_fixture("character/basic", {{"ocid", ocid}}, basic);
    }

    // The default of -1 calls means that loaded never arrived, which a real count cannot be
    // mistaken for. Both signals raise emitted, so a value of 1 proves that the run ended in
    // exactly one outcome.
    struct Outcome
    {
        Json entries;
        QList<QByteArray> images;
        int calls = -1;
        QString failure;
        int emitted = 0;
    };
    Outcome run(const Json& items)
    {
        Outcome out;
        uu::DetailThread thread(QStringLiteral("detail-key"), items);
        // A direct connection runs the lambda in the thread that emits. The thread object belongs
        // to the test's thread, which runs no event loop here, so a queued call would not be
        // delivered before run() returns. The lambdas write to out without a lock, and it is read
        // only after wait() has returned.
        QObject::connect(
            &thread, &uu::DetailThread::loaded, &thread,
            [&out](const Json& e, const QList<QByteArray>& i, int c) {
                out.entries = e;
                out.images = i;
                out.calls = c;
                ++out.emitted;
            },
            Qt::DirectConnection);
        QObject::connect(
            &thread, &uu::DetailThread::failed, &thread,
            [&out](const QString& t) {
                out.failure = t;
                ++out.emitted;
            },
            Qt::DirectConnection);
        thread.start();
        EXPECT_TRUE(thread.wait(QDeadlineTimer(60000)));
        return out;
    }
    static Json item(const std::string& name, const Json& row)
    {
        Json out = {{"name", name}};
        // A null row leaves the key out altogether, which is how a match without a row number is
        // tested.
        if (!row.is_null())
            out["row"] = row;
        return out;
    }

    // The order of these members matters: scoped needs fake, and base needs the address of a
    // server that already exists. Destruction runs backwards, so base goes before the server it
    // points at.
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    home_env::Fixture env;
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    ScopedApiBase base{server.base_url()};
    std::mutex mutex;
    std::vector<std::string> static_paths;
    std::atomic<bool> fail_anchor{false};
};

TEST_F(UnionDetailWorker, EntriesComeInRowOrderWithBothRenderings)
{
    for (const char* name : {"셋째", "첫째", "둘째"})
        character(name);
    character("그림없음", false);
    // The items are given out of order on purpose, with one row as the string "2" and one missing.
    // Text rows must sort as numbers and a missing row goes last.
    const Outcome out = run(
        Json::array({item("셋째", 3), item("그림없음", nullptr), item("첫째", 1), item("둘째", "2")}));
    ASSERT_EQ(out.emitted, 1);
    ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    std::vector<std::string> names;
    for (const Json& entry : out.entries)
        names.push_back(entry[0]["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"첫째", "둘째", "셋째", "그림없음"}));
    EXPECT_EQ(out.entries[0][1]["level"], 285);
    // Two slots per entry, anchor then display, in the order of the sorted entries. The character
    // without an image is fourth and so owns slots 6 and 7, which stay as empty placeholders to
    // keep the pairs aligned.
    ASSERT_EQ(out.images.size(), 8);
    EXPECT_EQ(out.images[0], QByteArray("W04"));
    EXPECT_EQ(out.images[1], QByteArray("W00"));
    EXPECT_TRUE(out.images[6].isEmpty());
    EXPECT_TRUE(out.images[7].isEmpty());
    // Four characters at two API requests each, one for the id and one for the basic data. Image
    // downloads are not counted.
    EXPECT_EQ(out.calls, 8);
    for (const RecordedRequest& r : server.requests()) {
        if (r.path.rfind("/static/", 0) == 0) {
            EXPECT_EQ(r.header("User-Agent").value_or(""), "TarnUnionChampionFinder/2.1.16");
        }
    }
}

TEST_F(UnionDetailWorker, AFailedAnchorDownloadGivesTheDisplayBytesTwice)
{
    character("가나다라");
    fail_anchor = true;
    // The display bytes stand in for the missing anchor, so the load still succeeds and the
    // picture can be measured from the display image.
    const Outcome out = run(Json::array({item("가나다라", 1)}));
    ASSERT_EQ(out.images.size(), 2);
    EXPECT_EQ(out.images[0], QByteArray("W00"));
    EXPECT_EQ(out.images[1], QByteArray("W00"));
}

TEST_F(UnionDetailWorker, AnUnknownNameFailsTheLoadAfterTheOtherTasksEnd)
{
    for (const char* name : {"하나", "둘", "셋"})
        character(name);
    // The name is answered, but with an object that holds no ocid. This leads to the message with
    // the character's name instead of a general request error.
    server.set_fixture("id", {{"character_name", "모르는이름"}}, Json::object());
    // Takes the place of the handler from SetUp, since only the number of image requests matters
    // here.
    server.set_static_handler([this](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        std::lock_guard lock(mutex);
        static_paths.push_back("x");
        return ScriptedResponse{200, "img", "image/png", {}, 0.3};
    });
    const Outcome out = run(Json::array({item("하나", 1), item("모르는이름", 2), item("둘", 3), item("셋", 4)}));
    EXPECT_EQ(out.emitted, 1);
    EXPECT_EQ(out.failure, QStringLiteral("OCID를 찾지 못했습니다: 모르는이름"));
    EXPECT_EQ(out.calls, -1);
    // Every other character's downloads ran to their end before the failure was sent.
    std::lock_guard lock(mutex);
    // Three known characters with two variants each make six downloads.
    EXPECT_EQ(static_paths.size(), 6u);
}

TEST_F(UnionDetailWorker, EmptyListsAndUnsafeAddressesMakeNoRequest)
{
    const Outcome out = run(Json::array());
    EXPECT_EQ(out.failure, QStringLiteral("표시할 일치 캐릭터가 없습니다."));
    EXPECT_EQ(server.requests().size(), 0u);
    // Each address is refused before a request is sent: a local file, plain http to an outside
    // host, a scheme other than http or https, an address with a user name and password, and an
    // empty one.
    for (const std::string url : {"file:///etc/hostname", "http://example.com/a.png", "ftp://127.0.0.1/a.png",
                                  "https://user:pw@127.0.0.1/a.png", ""})
        EXPECT_TRUE(uu::_download_detail_image(url).isEmpty()) << url;
    EXPECT_EQ(server.requests().size(), 0u);
    // A loopback redirect to a plain-http outside address is not followed.
    server.set_static_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.path == "/static/hop")
            return ScriptedResponse{302, "", "text/plain", {{"Location", "http://example.com/x.png"}}};
        return std::nullopt;
    });
    EXPECT_TRUE(uu::_download_detail_image(server.server_url() + "/static/hop").isEmpty());
    // One byte more than 8 MiB gives an empty result, not a cut-off image, while the 1000 bytes
    // below come back whole.
    server.set_static("big.png", std::string(8 * 1024 * 1024 + 1, 'x'));
    EXPECT_TRUE(uu::_download_detail_image(server.static_base_url() + "big.png").isEmpty());
    server.set_static("fits.png", std::string(1000, 'x'));
    EXPECT_EQ(uu::_download_detail_image(server.static_base_url() + "fits.png").size(), 1000);
}

TEST_F(UnionDetailWorker, ImageTricklingPastTheWholeLimitEndsEmpty)
{
    // A byte every 20 ms keeps each wait for data short but takes twenty seconds in all.
    server.set_static_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.path == "/static/hop")
            return ScriptedResponse{302, "", "text/plain", {{"Location", "/static/slow.png"}}};
        if (r.path == "/static/slow.png")
            return ScriptedResponse::trickle(std::string(1000, 'x'), 1, 0.02);
        return ScriptedResponse::trickle(std::string(1000, 'x'), 100, 0.0);
    });
    // The 0.3 seconds bound the whole download, not each wait, so 1000 bytes at 0.02 seconds each
    // cannot finish. The second address reaches the same slow picture through a redirect, so
    // following one must not lift the limit.
    EXPECT_TRUE(uu::_download_detail_image(server.server_url() + "/static/slow.png", 0.3).isEmpty());
    EXPECT_TRUE(uu::_download_detail_image(server.server_url() + "/static/hop", 0.3).isEmpty());
    // Pieces that come quickly make the whole image.
    EXPECT_EQ(uu::_download_detail_image(server.server_url() + "/static/quick.png", 0.3), QByteArray(1000, 'x'));
}

// Receives the addresses the dialog opens.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // QDesktopServices looks this up by the name "open" and passes it the address, so it must stay
    // an invokable slot with a single QUrl. That is also why the class needs Q_OBJECT and the moc
    // include at the end.
    void open(const QUrl& url) { urls.push_back(url); }
};

class UnionDetailDialog : public ::testing::Test
{
protected:
    UnionDetailDialog()
    {
        host.resize(1060, 670);
        // Settings are shared by the whole process. They are saved here and put back in the
        // destructor, so a test that changes them and then stops at a failed assertion does not
        // affect the next one.
        previous = service_settings::current();
    }
    ~UnionDetailDialog() override { service_settings::override_for_tests(previous); }

    // Builds the search result that a dialog is opened with. The unnamed matches come before the
    // named ones, so a test can see whether they are dropped before or after the list is cut to
    // its maximum.
    static Json result_with(int named, int unnamed_first = 0, const std::string& name = "가나다",
                            const Json& world = "스카니아")
    {
        Json matched = Json::array();
        for (int i = 0; i < unnamed_first; ++i)
            matched.push_back(Json{{"name", ""}, {"row", 1}});
        for (int i = 0; i < named; ++i)
            matched.push_back(Json{{"name", "캐릭" + std::to_string(i + 1)}, {"row", i + 1}});
        return Json{
            {"candidate", {{"name", name}, {"world", world}}}, {"score", 3}, {"total", 4}, {"matched_chars", matched}};
    }
    // Waits for the dialog's worker, then lets its outcome arrive.
    static void settle(uu::DetailDialog& dialog)
    {
        if (dialog.worker)
            dialog.worker->wait(60000);
        // The worker's signals are queued to this thread and arrive only when events are
        // processed. Deferred deletions are sent separately, because processEvents() alone does
        // not carry them out outside a running event loop.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static std::vector<uu::DetailCard*> cards(uu::DetailDialog& dialog)
    {
        std::vector<uu::DetailCard*> out;
        // The same layout also holds the loading and the error label, which the cast leaves out.
        for (int i = 0; i < dialog.cards_layout->count(); ++i)
            if (auto* card = qobject_cast<uu::DetailCard*>(dialog.cards_layout->itemAt(i)->widget()))
                out.push_back(card);
        return out;
    }

    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    home_env::Fixture env;
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    ScopedApiBase base{server.base_url()};
    QMainWindow host;
    service_settings::ServiceSettings previous;
    std::function<QString()> key = [] { return QStringLiteral("detail-key"); };
};

TEST_F(UnionDetailDialog, SizeFollowsTheRowsAndTheMainWindow)
{
    struct Case
    {
        int named;
        QSize size;
    };
    // The width stays that of the 1060 x 670 main window. Three cards need a height of 505, while
    // four take the full 670.
    for (const Case& c : std::vector<Case>{{3, {1060, 505}}, {4, {1060, 670}}}) {
        uu::DetailDialog dialog(&host, result_with(c.named), key);
        EXPECT_EQ(dialog.size(), c.size) << c.named;
        settle(dialog);
        // Windows enforces the layout's constraints on every move: they must not make it taller.
        EXPECT_LE(QLayout::closestAcceptableSize(&dialog, dialog.size()).height(), dialog.height()) << c.named;
    }
    // The second column starts at exactly 874. The third is still absent at 1276 and present at
    // 1288, and however wide the view gets there are no more than three.
    EXPECT_EQ(uu::DetailDialog::columns_for(873), 1);
    EXPECT_EQ(uu::DetailDialog::columns_for(874), 2);
    EXPECT_EQ(uu::DetailDialog::columns_for(1276), 2);
    EXPECT_EQ(uu::DetailDialog::columns_for(1288), 3);
    EXPECT_EQ(uu::DetailDialog::columns_for(5000), 3);
}

TEST_F(UnionDetailDialog, LoadingShownAndFailedStates)
{
    // Two unnamed and eight named matches leave the first six named ones. Cutting to six before
    // dropping the unnamed would have left only four.
    uu::DetailDialog dialog(&host, result_with(8, 2), key);
    ASSERT_EQ(dialog.items.size(), 6u);
    EXPECT_EQ(dialog.items[0]["name"], "캐릭1");
    EXPECT_EQ(dialog.items[5]["name"], "캐릭6");
    EXPECT_EQ(dialog.footer_status->text(), QStringLiteral("●  현재 정보 조회 중..."));
    EXPECT_FALSE(dialog.refresh_btn->isEnabled());
    auto* loading = qobject_cast<QLabel*>(dialog.cards_layout->itemAt(0)->widget());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->objectName(), QStringLiteral("detailLoading"));
    // No fixture knows these names: the load fails in place.
    settle(dialog);
    EXPECT_EQ(dialog.footer_status->text(), QStringLiteral("●  상세 조회 실패"));
    auto* danger = qobject_cast<QLabel*>(dialog.cards_layout->itemAt(0)->widget());
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->objectName(), QStringLiteral("dangerText"));
    EXPECT_TRUE(danger->text().startsWith(QStringLiteral("상세 조회 중 오류가 발생했습니다.\n")));
    EXPECT_TRUE(dialog.refresh_btn->isEnabled());

    Json entries = Json::array();
    QList<QByteArray> images;
    // Each entry is a pair of the requested item and the fetched info, and images holds two
    // pictures per entry, anchor first. This is the shape that the worker's loaded signal
    // delivers.
    for (const Json& item : dialog.items) {
        entries.push_back(Json::array({item, Json{{"name", item["name"]}, {"level", 280}, {"class", "비숍"}}}));
        images << png_bytes(Qt::green) << png_bytes(Qt::yellow);
    }
    dialog.render(entries, images, 4);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cards(dialog).size(), 6u);
    EXPECT_EQ(dialog.footer_status->text(), QStringLiteral("●  현재 정보 조회 완료  ·  6명  ·  API 4회"));

    // Drops the last three entries but keeps all twelve images. The new cards must replace the six
    // old ones, and the surplus images are ignored.
    entries.erase(entries.begin() + 3, entries.end());
    dialog.render(entries, images, 4);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cards(dialog).size(), 3u);
    EXPECT_EQ(dialog.footer_status->text(), QStringLiteral("●  현재 정보 조회 완료  ·  3명  ·  API 4회"));

    // A card that cannot be built turns into the failed state.
    dialog.render(Json::array({Json::array({Json{{"name", "x"}}})}), {}, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cards(dialog).empty());
    EXPECT_EQ(dialog.footer_status->text(), QStringLiteral("●  상세 조회 실패"));
}

TEST_F(UnionDetailDialog, CardSummaryBadgeAndMissingImage)
{
    // The fetched name wins over the requested one, and name and class are trimmed for the
    // summary.
    const uu::DetailCard card(Json{{"name", "요청이름"}, {"row", 2}},
                              Json{{"name", " 가나다 "}, {"level", 285}, {"class", " 비숍 "}}, {}, {});
    EXPECT_EQ(card.summary->text(), QStringLiteral("비숍  ·  Lv.285  ·  가나다"));
    EXPECT_EQ(card.badge->text(), QStringLiteral("후보 2"));
    EXPECT_EQ(card.pic->text(), QStringLiteral("이미지 없음"));
    EXPECT_EQ(card.pic->objectName(), QStringLiteral("detailImageMissing"));
    EXPECT_EQ(card.size(), QSize(402, 294));

    struct Case
    {
        Json req;
        Json info;
        QString summary;
    };
    // A missing or empty class shows a dash and a missing level shows 0. Without a fetched name
    // the requested one is used; the dash for the name appears only when the request has no name
    // key, so an empty requested name stays empty.
    const std::vector<Case> cases = {
        {{{"name", "요청"}}, Json::object(), "-  ·  Lv.0  ·  요청"},
        {Json::object(), {{"name", ""}, {"class", ""}}, "-  ·  Lv.0  ·  -"},
        {{{"name", ""}}, {{"level", 200}}, "-  ·  Lv.200  ·  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uu::DetailCard::summary_text(c.req, c.info), c.summary);
    // The first picture is good and the second cannot be decoded, so the card falls back to the
    // anchor picture and does not report a missing image. The x of 51 centres the 300 wide picture
    // in the 402 wide card.
    const uu::DetailCard unnumbered(Json::object(), Json::object(), png_bytes(Qt::green), QByteArray("broken"));
    EXPECT_EQ(unnumbered.badge->text(), QStringLiteral("후보 -"));
    EXPECT_EQ(unnumbered.pic->objectName(), QStringLiteral("detailCharacterImage"));
    EXPECT_EQ(unnumbered.pic->pixmap().size(), QSize(300, 205));
    EXPECT_EQ(unnumbered.pic->pos(), QPoint(51, 72));
}

TEST_F(UnionDetailDialog, OutsideSiteButtonBothWays)
{
    {
        service_settings::ServiceSettings s = previous;
        // With no address the configured name is ignored as well: the button shows its general
        // text and the tooltip gives the reason.
        s.stats_site_url.clear();
        s.stats_site_name = "통계";
        service_settings::override_for_tests(s);
        uu::DetailDialog dialog(&host, result_with(1), key);
        EXPECT_EQ(dialog.site_btn->text(), QStringLiteral("외부 사이트 열기"));
        EXPECT_FALSE(dialog.site_btn->isEnabled());
        EXPECT_EQ(dialog.site_btn->toolTip(), QStringLiteral("외부 캐릭터 정보 사이트가 설정되지 않았어요."));
        settle(dialog);
    }
    service_settings::ServiceSettings s = previous;
    s.stats_site_url = server.server_url();
    s.stats_site_name = "통계소";
    service_settings::override_for_tests(s);
    UrlSink sink;
    // The site address is the fake server's, which is plain http, so taking over that scheme sends
    // the click to the sink and no browser is opened.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
    {
        // A name of spaces only leaves nothing to look up, so the button is disabled although a
        // site is set.
        uu::DetailDialog blank(&host, result_with(1, 0, "  "), key);
        EXPECT_FALSE(blank.site_btn->isEnabled());
        settle(blank);
    }
    uu::DetailDialog dialog(&host, result_with(1), key);
    EXPECT_EQ(dialog.site_btn->text(), QStringLiteral("통계소 열기"));
    ASSERT_TRUE(dialog.site_btn->isEnabled());
    dialog.site_btn->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(sink.urls.size(), 1u);
    // The name is sent as percent-encoded UTF-8, three bytes for each of its three syllables.
    EXPECT_EQ(sink.urls[0].toEncoded().toStdString(),
              server.server_url() + "/ko/info?name=%EA%B0%80%EB%82%98%EB%8B%A4");
    settle(dialog);
}

TEST_F(UnionDetailDialog, AClosedDialogGoesOnlyAfterItsWorkerEnds)
{
    // The answer waits until the dialog was told to go, so its worker is surely still running then.
    ScriptedResponse slow = ScriptedResponse::raw(200, R"({"ocid":"slow"})", "application/json");
    // The response pushed to the server is a copy, but it shares this event, so setting it here
    // later releases the answer.
    slow.hold = std::make_shared<Event>();
    server.push_response("id", slow);
    QPointer<uu::DetailDialog> dialog = new uu::DetailDialog(&host, result_with(1), key);
    QPointer<uu::DetailThread> worker = dialog->worker;
    ASSERT_TRUE(worker && worker->isRunning());
    dialog->dispose_when_idle();
    // If the dialog had asked for its deletion straight away, this would carry it out while the
    // thread still runs. The QPointer becomes null on deletion and so shows that it has not.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog.isNull());
    slow.hold->set();
    worker->wait(60000);
    QElapsedTimer timer;
    timer.start();
    // The end of the thread reaches the dialog as an event, and the deletion that follows is a
    // second one, so both are pumped until the dialog is gone. The limit of 30 seconds turns a
    // dialog that never goes into a failure instead of a hang.
    while (dialog && timer.elapsed() < 30000) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(dialog.isNull());

    // With the worker already finished there is nothing to wait for, so a single round of deferred
    // deletions is enough.
    QPointer<uu::DetailDialog> idle = new uu::DetailDialog(&host, result_with(1), key);
    settle(*idle);
    idle->dispose_when_idle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(idle.isNull());
}

} // namespace
} // namespace kelvarn::testing

#include "union_detail_test.moc"
