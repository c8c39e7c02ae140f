/*
 * Drives the image loader and its labels over real HTTP, then checks cropping, scaling and the
 * bounded caches directly. A label asks a loader for an address; on a cache miss it shows a
 * placeholder, and later gets a pixmap or an error, which RecordingLabel writes down in order.
 * Replies arrive through the Qt event loop of the test thread, so tests pump it with wait_until
 * and often use the length of that record as their signal. The loader behind icons() outlives the
 * single test, while the fake server is new for each.
 */
#include "kelvarn/shared/remote_images/remote_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "kelvarn/paths.h"
#include "support/fake_openapi_server.h"
#include "support/qt_app.h"
#include "support/test_listener.h"

namespace ri = kelvarn::shared::remote_images;
namespace fs = std::filesystem;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using kelvarn::testing::TestListener;

namespace {

// Set once by the environment below. Tests compare cache folders with it, and a test that moves
// the root elsewhere has to put this value back.
fs::path g_root;

// The loaders are process-wide, so the install root is chosen once before any of them exists.
class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        // The process id keeps parallel runs apart. The folder is removed before it is created, so
        // files left by an earlier process with the same id cannot act as a filled disk cache.
        g_root =
            fs::temp_directory_path() / ("kelvarn-remote-images-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(g_root);
        fs::create_directories(g_root);
        kelvarn::paths::override_root(g_root);
    }
    void TearDown() override { fs::remove_all(g_root); }
};
// Runs during static initialisation, which registers the environment before GoogleTest starts any
// test. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Pumps the event loop until the condition holds or the time is up, and returns the condition's
// final value. A condition that already holds returns without handling any event. The condition is
// evaluated many times, so it must not change state. Passing one that is always false simply lets
// events run for the given time.
bool wait_until(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition met by the very last round of events still
    // counts as success.
    return done();
}

// A transparent image with an opaque block, as PNG bytes.
std::string png(int w, int h, QRect opaque, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved below.
    QPainter(&image).fillRect(opaque, color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Builds a source for the crop tests. RGB32 gives a pixmap without an alpha channel, and an empty
// rectangle leaves an image with no opaque block at all.
QPixmap pixmap(int w, int h, QRect opaque, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(format == QImage::Format_RGB32 ? QColor(Qt::white) : QColor(Qt::transparent));
    if (!opaque.isEmpty())
        QPainter(&image).fillRect(opaque, Qt::blue);
    return QPixmap::fromImage(image);
}

// Records each callback by name, in order, so a test can check both the outcome and the number of
// calls. A normal download leaves two entries, the placeholder and then the result, which is why
// many waits look for a size of 2, or of 4 after a second load.
class RecordingLabel : public ri::RemoteImageLabel
{
public:
    using RemoteImageLabel::apply_pixmap;
    using RemoteImageLabel::RemoteImageLabel;

    void show_placeholder() override
    {
        calls.push_back("placeholder");
        RemoteImageLabel::show_placeholder();
    }
    void apply_pixmap(const QPixmap& pm) override
    {
        calls.push_back("pixmap");
        received = pm;
        RemoteImageLabel::apply_pixmap(pm);
    }
    // The qualified call to the base's plain overload does not dispatch to the override above, so
    // a sized delivery is not recorded a second time as a plain one. A size of "big" gives the
    // entry "pixmap:big".
    void apply_pixmap(const QPixmap& pm, const QVariant& size) override
    {
        calls.push_back("pixmap:" + size.toString().toStdString());
        received = pm;
        RemoteImageLabel::apply_pixmap(pm);
    }
    // Replaces the base behaviour instead of extending it, so a failure leaves just the one entry
    // "error".
    void show_error() override
    {
        calls.push_back("error");
        setText(QStringLiteral("!"));
    }

    std::vector<std::string> calls;
    // The pixmap as the loader delivered it, before display scaling. Pixel checks read this one,
    // while pixmap() returns the fitted version.
    QPixmap received;
};

// The server lives for one test, but the loader and its memory cache live on. Tests therefore use
// file names of their own, so that an image cached by an earlier test cannot stand in for a
// download.
class RemoteImagesTest : public ::testing::Test
{
protected:
    void SetUp() override { server = std::make_unique<FakeOpenApiServer>(); }

    // A fresh address on the fake server serving `bytes`.
    QString serve(const std::string& name, std::string bytes, std::string type = "image/png")
    {
        server->set_static(name, std::move(bytes), std::move(type));
        return QString::fromStdString(server->static_base_url() + name);
    }
    // Counts the requests that reached the server for one file. The comparison yields 0 or 1,
    // which is added to the total. Memory hits and joined waits leave it unchanged.
    std::size_t gets(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& request : server->requests())
            n += request.path == "/static/maplestory/" + name;
        return n;
    }
    static ri::RemoteImages& icons() { return ri::RemoteImages::instance(); }

    std::unique_ptr<FakeOpenApiServer> server;
};

// Answers every GET after a delay, or never (delay < 0), keeping connections alive.
class SlowImageServer : public QObject
{
public:
    // Listens on a port chosen by the system. Delay 0 answers from the next turn of the event
    // loop, and a negative delay never answers, which keeps a download slot occupied.
    SlowImageServer(int delay_ms, std::string body) : delay_ms_(delay_ms), body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so all of them
            // are taken.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The socket is also the context object, so the connection goes away together with
                // it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { on_read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(int i) const
    {
        return QStringLiteral("http://127.0.0.1:%1/img/%2.png").arg(server_.serverPort()).arg(i);
    }
    // Counts complete request headers, whether or not an answer follows. Requests that are still
    // queued in the loader do not show up here.
    int received = 0;

private:
    void on_read(QTcpSocket* socket)
    {
        // TCP may split a request over several reads, so the bytes are collected per socket until
        // a blank line ends the header.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        int end;
        // A kept-alive connection can bring more than one request in a single read, so the loop
        // takes every complete header and leaves a partial one in the buffer. With the blank line
        // found at index 50, 54 bytes are removed, as a GET has no body to skip.
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            buffer.remove(0, end + 4);
            ++received;
            if (delay_ms_ < 0)
                continue;
            // The timer belongs to the server and still fires when the client has closed the
            // connection in the meantime. The guarded pointer is null by then, and the answer is
            // dropped.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(delay_ms_, this, [this, guard] {
                if (!guard)
                    return;
                // The no-store header keeps the HTTP disk cache from holding the answer, and the
                // exact length lets the client finish without the connection being closed.
                guard->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: no-store\r\nContent-Length: " +
                    QByteArray::number(qsizetype(body_.size())) + "\r\n\r\n");
                // The length is passed explicitly because PNG data contains zero bytes.
                guard->write(body_.data(), qint64(body_.size()));
            });
        }
    }

    QTcpServer server_;
    int delay_ms_;
    std::string body_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

// Unknown lane names share the default loader, while "preview" has its own loader and folder.
TEST_F(RemoteImagesTest, LanesShareTheirLoaderAndKeepTheirDiskCaches)
{
    ri::RemoteImages& a = ri::RemoteImages::instance();
    EXPECT_EQ(&a, &ri::RemoteImages::instance("icons"));
    EXPECT_EQ(&a, &ri::RemoteImages::instance("anything"));
    ri::RemoteImages& preview = ri::RemoteImages::instance("preview");
    EXPECT_NE(&a, &preview);
    auto folder = [](ri::RemoteImages& loader) {
        // The cache directory can be reported with a trailing slash, and fs::path treats "a/" and
        // "a" as different. Cleaning the path makes the comparison hold.
        return fs::path(QDir::cleanPath(loader.disk_cache()->cacheDirectory()).toStdString());
    };
    EXPECT_EQ(folder(a), g_root / "runtime" / "image_cache");
    EXPECT_EQ(folder(preview), g_root / "runtime" / "preview_http_cache");
    EXPECT_TRUE(fs::is_directory(g_root / "runtime" / "preview_http_cache"));
    // The bound is in bytes: 80 × 1024 × 1024 = 83886080.
    EXPECT_EQ(a.disk_cache()->maximumCacheSize(), 83886080);
}

TEST_F(RemoteImagesTest, NewLabelShowsTheDash)
{
    ri::RemoteImageLabel label;
    EXPECT_EQ(label.size(), QSize(64, 64));
    // Equal minimum and maximum sizes mean that the label has a fixed size and a layout cannot
    // stretch it.
    EXPECT_EQ(label.minimumSize(), label.maximumSize());
    EXPECT_EQ(label.objectName().toStdString(), "equipmentImage");
    EXPECT_EQ(label.text(), QString(QChar(0x2014)));
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label.pixel_art);
    EXPECT_TRUE(label.current_url().isEmpty());
}

TEST_F(RemoteImagesTest, AddressesThatAreNotDownloadableShowThePlaceholder)
{
    // The ftp address names the port the fake server is listening on, so an attempt to connect
    // would have somewhere to go.
    const std::string port = std::to_string(server->port());
    for (const QString& url :
         {QString(), QStringLiteral("http://example.com/a.png"), QStringLiteral("https:///a.png"),
          QString::fromStdString("ftp://127.0.0.1:" + port + "/a.png"), QStringLiteral("not a url")}) {
        RecordingLabel label;
        // There is no wait after this call: the placeholder must appear before set_remote returns,
        // and the refused address is still remembered as the current one. The list covers an empty
        // address, plain http to a host off this machine, a missing host, a foreign scheme and
        // text without a scheme.
        label.set_remote(url);
        EXPECT_EQ(label.calls, (std::vector<std::string>{"placeholder"})) << url.toStdString();
        EXPECT_EQ(label.current_url(), url);
        EXPECT_FALSE(icons().in_flight(url));
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(RemoteImagesTest, TwoLabelsAskingOneAddressCauseOneDownload)
{
    const QString url = serve("two-labels.png", png(32, 32, QRect(0, 0, 32, 32)));
    RecordingLabel first, second;
    first.set_remote(url);
    second.set_remote(url);
    // Nothing can be delivered before the event loop runs, so only the placeholder is recorded
    // here.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"placeholder"}));
    // Waiters are served in the order they asked. Once the second label has its result, the first
    // has been served too.
    ASSERT_TRUE(wait_until([&] { return second.calls.size() == 2; }));
    EXPECT_EQ(gets("two-labels.png"), 1u);
    EXPECT_EQ(first.calls.back(), "pixmap");
    // Equal cache keys mean that both labels hold the same pixmap data and not two decoded copies.
    EXPECT_EQ(first.received.cacheKey(), second.received.cacheKey());
    // Both fitted into 52 x 52 through one shared display pixmap.
    EXPECT_EQ(first.pixmap().size(), QSize(52, 52));
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_TRUE(first.text().isEmpty());
    EXPECT_TRUE(icons().cached(url));
}

TEST_F(RemoteImagesTest, MemoryHitIsDeliveredAtOnceAndBecomesNewest)
{
    const QString a = serve("hit-a.png", png(8, 8, QRect(0, 0, 8, 8)));
    const QString b = serve("hit-b.png", png(8, 8, QRect(0, 0, 8, 8)));
    RecordingLabel label;
    label.set_remote(a);
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 2; }));
    label.set_remote(b);
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 4; }));

    RecordingLabel again;
    again.set_remote(a);
    // A memory hit is delivered inside set_remote, with no placeholder and no turn of the event
    // loop.
    EXPECT_EQ(again.calls, (std::vector<std::string>{"pixmap"}));
    EXPECT_EQ(gets("hit-a.png"), 1u);
    // The image b was loaded last, so a can only be at the newest end because the hit moved it
    // there.
    EXPECT_EQ(icons().cache_order().back(), a);
}

TEST_F(RemoteImagesTest, SizedAndPlainWaitersAreServedInOrder)
{
    const QString url = serve("sized.png", png(16, 16, QRect(2, 2, 10, 10)));
    std::vector<std::string> order;
    RecordingLabel sized, plain;
    // Uses the loader directly, because set_remote has no size argument here. The sized waiter
    // asks first, so waiting for the plain one covers both.
    icons().request(url, &sized, QVariant(QStringLiteral("big")));
    plain.set_remote(url);
    ASSERT_TRUE(wait_until([&] { return plain.calls.size() == 2; }));
    EXPECT_EQ(sized.calls.back(), "pixmap:big");
    EXPECT_EQ(plain.calls.back(), "pixmap");
    EXPECT_EQ(gets("sized.png"), 1u);
}

TEST_F(RemoteImagesTest, BodiesThatAreNotImagesFailAndAreNotRemembered)
{
    // The content type claims a PNG, but the body decides: it cannot be decoded, so the load ends
    // as an error and is not cached.
    const QString url = serve("broken.png", "this is no image", "image/png");
    RecordingLabel label;
    label.set_remote(url);
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 2; }));
    EXPECT_EQ(label.calls.back(), "error");
    EXPECT_FALSE(icons().cached(url));

    ri::RemoteImageLabel plain; // without its own error state: the dash
    plain.set_remote(QString::fromStdString(server->static_base_url() + "missing.png"));
    // This label keeps no record, and its text is the dash both while it waits and after a
    // failure. The end of the download is therefore the only usable signal.
    ASSERT_TRUE(wait_until([&] { return !icons().in_flight(plain.current_url()); }));
    EXPECT_EQ(plain.text(), QString(QChar(0x2014)));

    label.set_remote(url);
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 4; }));
    // A failure is not remembered, so asking again has to reach the server a second time.
    EXPECT_EQ(gets("broken.png"), 2u);
}

TEST_F(RemoteImagesTest, ASecondRequestReplacesTheFirst)
{
    const QString a = serve("switch-a.png", png(8, 8, QRect(0, 0, 8, 8), Qt::red));
    const QString b = serve("switch-b.png", png(8, 8, QRect(0, 0, 8, 8), Qt::green));
    RecordingLabel label;
    label.set_remote(a);
    label.set_remote(b);
    // The abort happens within the second set_remote, before any event is handled.
    EXPECT_FALSE(icons().in_flight(a)); // the lone waiter left, so its download was aborted
    ASSERT_TRUE(wait_until([&] { return label.calls.back() == "pixmap"; }));
    EXPECT_EQ(label.received.toImage().pixelColor(4, 4), QColor(Qt::green));
    // Exactly one pixmap, checked together with the green pixel above, shows that the red image
    // was not delivered before or after it.
    EXPECT_EQ(std::count(label.calls.begin(), label.calls.end(), "pixmap"), 1);
}

TEST_F(RemoteImagesTest, CancelWithdrawsAWaitButKeepsAShownImage)
{
    const QString url = serve("cancel.png", png(8, 8, QRect(0, 0, 8, 8)));
    RecordingLabel waiting, other;
    waiting.set_remote(url);
    other.set_remote(url);
    waiting.cancel_remote();
    // Cancelling while the label still waits also clears its address. After a delivery, as checked
    // further down, both the address and the image stay.
    EXPECT_TRUE(waiting.current_url().isEmpty());
    EXPECT_TRUE(icons().in_flight(url)); // `other` still waits
    ASSERT_TRUE(wait_until([&] { return other.calls.size() == 2; }));
    // The cancelled label had asked first, so a delivery to it would have come before the one to
    // the other label.
    EXPECT_EQ(waiting.calls, (std::vector<std::string>{"placeholder"}));

    other.cancel_remote();
    EXPECT_EQ(other.current_url(), url);
    EXPECT_FALSE(other.pixmap().isNull());
}

TEST_F(RemoteImagesTest, ADestroyedLabelIsForgottenAndItsLoneDownloadAborted)
{
    const QString url = serve("destroyed.png", png(8, 8, QRect(0, 0, 8, 8)));
    auto* label = new RecordingLabel();
    label->set_remote(url);
    EXPECT_TRUE(icons().in_flight(url));
    // The destructor alone must withdraw the wait and free the slot. Both checks below run without
    // an event loop turn in between.
    delete label;
    EXPECT_FALSE(icons().in_flight(url));
    EXPECT_EQ(icons().active_downloads(), 0u);
    // The loader keeps working afterwards.
    RecordingLabel next;
    next.set_remote(url);
    EXPECT_TRUE(wait_until([&] { return next.calls.size() == 2; }));
}

TEST_F(RemoteImagesTest, TheOnlyWaiterAskingAgainRestartsTheDownload)
{
    const QString url = serve("again.png", png(8, 8, QRect(0, 0, 8, 8)));
    RecordingLabel label, companion;
    label.set_remote(url);
    // The label leaves its old wait before it joins the new one. As the only waiter it thereby
    // ends the first download and starts another, so the active count stays at 1.
    label.set_remote(url);
    EXPECT_TRUE(icons().in_flight(url));
    EXPECT_EQ(icons().active_downloads(), 1u);
    // With a companion waiting, the download survives while the label leaves and joins again.
    companion.set_remote(url);
    label.set_remote(url); // re-joins; no new download
    EXPECT_EQ(icons().active_downloads(), 1u);
    ASSERT_TRUE(wait_until([&] { return label.calls.back() == "pixmap" && companion.calls.back() == "pixmap"; }));
    // The aborted first download may or may not have reached the server before it was ended, so
    // one request and two are both acceptable.
    EXPECT_LE(gets("again.png"), 2u);
}

TEST_F(RemoteImagesTest, LanesKeepSeparateWaiterLists)
{
    const QString url = serve("lanes.png", png(8, 8, QRect(0, 0, 8, 8)));
    RecordingLabel label;
    label.set_remote(url);
    // The preview lane refuses this address and shows a placeholder at once. The label's wait in
    // the icons lane must not be withdrawn by that.
    ri::RemoteImages::instance("preview").request(QStringLiteral("http://example.com/x.png"), &label);
    EXPECT_TRUE(icons().in_flight(url));
    ASSERT_TRUE(wait_until([&] { return icons().cached(url); }));
    // The image arrives in the icons cache, yet the label records no pixmap, only one placeholder
    // for each of its two requests.
    EXPECT_EQ(label.calls, (std::vector<std::string>{"placeholder", "placeholder"}));
}

TEST_F(RemoteImagesTest, AStalledDownloadFailsAtItsDeadline)
{
    SlowImageServer slow(-1, "");
    RecordingLabel label;
    // The server never answers, so the deadline of 150 ms is the only thing that can end this
    // download. It also has to give the slot back.
    label.request_timeout_ms = 150;
    label.set_remote(slow.url(1));
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 2; }));
    EXPECT_EQ(label.calls.back(), "error");
    EXPECT_EQ(icons().active_downloads(), 0u);
}

TEST_F(RemoteImagesTest, QueuedDownloadsStartTheirDeadlineWhenSent)
{
    // Every slot is taken by downloads that never answer. The last of them, the witness, fails at
    // its deadline, which is longer than the deadline of the download queued behind it: that one is
    // sent only after its own deadline, had it started in the queue, was long past.
    SlowImageServer stalled(-1, "");
    SlowImageServer quick(0, png(8, 8, QRect(0, 0, 8, 8)));
    std::vector<std::unique_ptr<RecordingLabel>> blockers;
    // Fills all slots but one, which is left for the witness. With a limit of 6, for example,
    // there would be five blockers and the witness as the sixth.
    for (std::size_t i = 0; i + 1 < ri::RemoteImages::MAX_ACTIVE_DOWNLOADS; ++i) {
        blockers.push_back(std::make_unique<RecordingLabel>());
        // Ten minutes, far beyond the 30 seconds wait_until allows, so no blocker can free a slot
        // early.
        blockers.back()->request_timeout_ms = 600000;
        blockers.back()->set_remote(stalled.url(int(i)));
    }
    RecordingLabel witness, queued;
    witness.request_timeout_ms = 3000;
    witness.set_remote(stalled.url(99));
    queued.request_timeout_ms = 2000;
    queued.set_remote(quick.url(1));
    EXPECT_EQ(icons().active_downloads(), ri::RemoteImages::MAX_ACTIVE_DOWNLOADS); // the last one waits
    // The witness fails after about 3 seconds and frees its slot. A queued deadline counted from
    // the request would have expired at 2 seconds, whereas counted from sending it leaves the
    // quick server time to answer.
    ASSERT_TRUE(wait_until([&] { return witness.calls.size() == 2; }));
    EXPECT_EQ(witness.calls.back(), "error");
    ASSERT_TRUE(wait_until([&] { return queued.calls.size() == 2; }));
    EXPECT_EQ(queued.calls.back(), "pixmap");
    EXPECT_EQ(quick.received, 1);
}

TEST_F(RemoteImagesTest, CancellingAQueuedDownloadNeverSendsIt)
{
    SlowImageServer slow(-1, "");
    std::vector<std::unique_ptr<RecordingLabel>> labels;
    // Eight requests are more than the slots available, so the last one is still in the queue when
    // it is cancelled.
    for (int i = 0; i < 8; ++i) {
        labels.push_back(std::make_unique<RecordingLabel>());
        labels.back()->set_remote(slow.url(i));
    }
    // Copied before the cancel, because cancelling a waiting label clears its address.
    const QString queued = labels[7]->current_url();
    labels[7]->cancel_remote();
    EXPECT_FALSE(icons().in_flight(queued));
    labels.clear();
    EXPECT_EQ(icons().active_downloads(), 0u);
    // Gives a request that was sent by mistake time to arrive before the count is read.
    wait_until([] { return false; }, 100);
    // An upper bound and not an exact count, since the downloads that had started may be aborted
    // before their requests reach the server.
    EXPECT_LE(slow.received, 6);
}

TEST_F(RemoteImagesTest, ALabelRepointedWhilePendingShowsOnlyItsLatestImage)
{
    const QString a = serve("repoint-a.png", png(8, 8, QRect(0, 0, 8, 8), Qt::red));
    const QString b = serve("repoint-b.png", png(8, 8, QRect(0, 0, 8, 8), Qt::green));
    RecordingLabel label, companion;
    label.set_remote(a);
    companion.set_remote(a); // keeps the first download running
    label.set_remote(b);
    EXPECT_TRUE(icons().in_flight(a));
    EXPECT_TRUE(icons().is_waiting(&label));
    // Three entries for the repointed label: a placeholder for each address and one pixmap.
    ASSERT_TRUE(wait_until([&] { return companion.calls.size() == 2 && label.calls.size() == 3; }));
    // Lets the remaining downloads end, so that a late delivery of the first image would show up
    // in the record checked next.
    wait_until([&] { return icons().active_downloads() == 0; });
    EXPECT_EQ(label.calls, (std::vector<std::string>{"placeholder", "placeholder", "pixmap"}));
    EXPECT_EQ(label.received.toImage().pixelColor(4, 4), QColor(Qt::green));
    EXPECT_EQ(companion.received.toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_FALSE(icons().is_waiting(&label));
    EXPECT_FALSE(icons().is_waiting(&companion));
}

// Asks for another address from inside the delivery of the first.
class ChainingLabel : public RecordingLabel
{
public:
    using RecordingLabel::apply_pixmap;
    void apply_pixmap(const QPixmap& pm) override
    {
        RecordingLabel::apply_pixmap(pm);
        // The address is taken out of next before the request is made. A request served from
        // memory delivers inside set_remote and comes back here, and it must then find next empty.
        if (!next.isEmpty())
            set_remote(std::exchange(next, QString()));
    }
    // The address to ask for at the next delivery; empty means that no further request follows.
    QString next;
};

TEST_F(RemoteImagesTest, ALabelAskingAgainDuringDeliveryGetsItsNextImage)
{
    const QString a = serve("chain-a.png", png(8, 8, QRect(0, 0, 8, 8), Qt::red));
    const QString b = serve("chain-b.png", png(8, 8, QRect(0, 0, 8, 8), Qt::green));
    ChainingLabel label;
    RecordingLabel after; // served after the chaining label in the same delivery
    // Set before the request, because the delivery reads it.
    label.next = b;
    label.set_remote(a);
    after.set_remote(a);
    // The chaining label changes the loader's waiters in the middle of a delivery. The label
    // behind it must still be served, and must not be left waiting.
    ASSERT_TRUE(wait_until([&] { return after.calls.size() == 2; }));
    EXPECT_FALSE(icons().is_waiting(&after));
    ASSERT_TRUE(wait_until([&] { return label.received.toImage().pixelColor(4, 4) == QColor(Qt::green); }));
    // The second image is not in memory, so a placeholder comes between the two pixmaps.
    EXPECT_EQ(label.calls, (std::vector<std::string>{"placeholder", "pixmap", "placeholder", "pixmap"}));
    EXPECT_EQ(after.received.toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST_F(RemoteImagesTest, ClearingWaitingLabelsSendsNoneOfTheirQueuedDownloads)
{
    SlowImageServer slow(-1, "");
    std::vector<std::unique_ptr<RecordingLabel>> labels;
    // Far more requests than slots, so most of the labels are still queued when the list is
    // cleared.
    for (int i = 0; i < 40; ++i) {
        labels.push_back(std::make_unique<RecordingLabel>());
        labels.back()->set_remote(slow.url(i));
    }
    // Labels are destroyed one after another, and each one with a running download frees a slot
    // while others are still queued. Those freed slots must not send requests for labels about to
    // go as well.
    labels.clear();
    EXPECT_EQ(icons().active_downloads(), 0u);
    EXPECT_FALSE(icons().in_flight(slow.url(39)));
    wait_until([] { return false; }, 100);
    // Repeats the check after the event loop has run, which would reveal a queued download whose
    // start had only been postponed.
    EXPECT_EQ(icons().active_downloads(), 0u);
    EXPECT_LE(slow.received, 6);
}

TEST_F(RemoteImagesTest, AFreedSlotStartsTheNextQueuedDownload)
{
    SlowImageServer slow(-1, "");
    std::vector<std::unique_ptr<RecordingLabel>> labels;
    for (int i = 0; i < 8; ++i) {
        labels.push_back(std::make_unique<RecordingLabel>());
        labels.back()->set_remote(slow.url(i));
    }
    // Frees slots in two ways, by destroying one label and by cancelling another, so both paths
    // have to lead to a refill.
    labels[0].reset();
    labels[1]->cancel_remote();
    EXPECT_TRUE(icons().in_flight(slow.url(7)));
    EXPECT_FALSE(icons().in_flight(slow.url(0)));
    EXPECT_FALSE(icons().in_flight(slow.url(1)));
    // Of the eight requests two are withdrawn, which leaves six to fill the slots. The wait allows
    // the queued ones to be started from the event loop.
    ASSERT_TRUE(wait_until([&] { return icons().active_downloads() == ri::RemoteImages::MAX_ACTIVE_DOWNLOADS; }));
    labels.clear();
    EXPECT_EQ(icons().active_downloads(), 0u);
}

// Builds a 302 answer with an empty body; the loader learns the new address from the Location
// header alone.
ScriptedResponse redirect_to(const std::string& target)
{
    ScriptedResponse answer = ScriptedResponse::raw(302, "", "text/plain");
    answer.headers.emplace_back("Location", target);
    return answer;
}

TEST_F(RemoteImagesTest, RedirectsAreFollowedOnlyWhereTheFirstAddressMayGo)
{
    const std::string image = png(8, 8, QRect(0, 0, 8, 8));
    // Holds the image by reference. The image is declared before the listeners, so it is destroyed
    // after them.
    const auto answer_image = [&image](const httplib::Request&, httplib::Response& res) {
        res.set_content(image, "image/png");
    };
    const kelvarn::testing::OffLoopback off = kelvarn::testing::off_loopback();
    TestListener elsewhere(off.bind_host, answer_image, off.url_host); // stands for another machine
    TestListener other_loopback("127.0.0.2", answer_image);
    ASSERT_TRUE(elsewhere.listening());
    ASSERT_TRUE(other_loopback.listening());
    const std::string base = server->static_base_url();
    // "/static/maplestory/hop/N/x.png" redirects N more times on the fake server, then shows the image.
    server->set_static_handler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        const std::string prefix = "/static/maplestory/";
        if (r.path.rfind(prefix, 0) != 0)
            return std::nullopt;
        const std::string name = r.path.substr(prefix.size());
        if (name == "to-elsewhere.png")
            return redirect_to(elsewhere.url() + "/x.png");
        if (name == "to-other-loopback.png")
            return redirect_to(other_loopback.url() + "/x.png");
        if (name.rfind("hop/", 0) == 0) {
            // stoi stops at the first character that is not a digit, so "10/x.png" gives 10.
            const int left = std::stoi(name.substr(4));
            if (left == 0)
                return ScriptedResponse::raw(200, image, "image/png");
            // Counts down by one for each redirect. Starting at hop/10 takes ten redirects to
            // reach hop/0, where the image is, and hop/11 would need eleven.
            return redirect_to(base + "hop/" + std::to_string(left - 1) + "/x.png");
        }
        return std::nullopt;
    });
    struct Case
    {
        std::string name;
        std::string last_call;
    };
    const std::vector<Case> cases = {
        {"to-elsewhere.png", "error"},
        {"to-other-loopback.png", "pixmap"},
        {"hop/10/x.png", "pixmap"}, // ten redirects
        {"hop/11/x.png", "error"},
    };
    for (const Case& c : cases) {
        RecordingLabel label;
        label.request_timeout_ms = 600000; // only the redirect rule can end a refused download in time
        label.set_remote(QString::fromStdString(base + c.name));
        ASSERT_TRUE(wait_until([&] { return label.calls.size() == 2; })) << c.name;
        EXPECT_EQ(label.calls.back(), c.last_call) << c.name;
    }
    // Zero hits mean that the refusal comes before the other machine is contacted, and not after
    // its answer has been read.
    EXPECT_EQ(elsewhere.hits(), 0u);
    EXPECT_EQ(other_loopback.hits(), 1u);
    // The single request for hop/0 comes from the case with ten redirects. The case with eleven
    // ends at hop/1.
    EXPECT_EQ(gets("hop/0/x.png"), 1u); // the eleventh redirect was not followed
}

// Bodies around the 8 MiB limit, streamed so that only the loader can hold them.
TEST_F(RemoteImagesTest, BodiesPastTheLimitFailWithoutBeingHeld)
{
    constexpr std::size_t limit = std::size_t(ri::RemoteImages::BODY_LIMIT);
    // 64 MiB, eight times the limit, so a body held in full would stand out clearly in the memory
    // measurement.
    constexpr std::size_t huge = 64u << 20;
    // A valid image padded after its end: decodable at any size, so only the limit refuses it.
    const std::string image = png(8, 8, QRect(0, 0, 8, 8));
    TestListener streams("127.0.0.1", [&image](const httplib::Request& req, httplib::Response& res) {
        // "/<size>/<declared 0|1>/<name>.png"
        const std::size_t first = req.path.find('/', 1);
        // For "/8388609/0/one-over.png" the second slash is at index 8. The seven characters
        // before it give the size, and the '0' after it selects a body sent without a declared
        // length.
        const std::size_t size = std::stoull(req.path.substr(1, first - 1));
        kelvarn::testing::stream_body(res, image, size, req.path[first + 1] == '1', "image/png");
    });
    ASSERT_TRUE(streams.listening());
    const auto url = [&](std::size_t size, bool declared, const std::string& name) {
        return QString::fromStdString(streams.url() + "/" + std::to_string(size) + "/" + (declared ? "1/" : "0/") +
                                      name + ".png");
    };
    // Loads one address with a new label and returns the last recorded call. The long deadline
    // leaves the size rule as the only reason for a refusal within the waiting time.
    const auto load = [](const QString& address) {
        RecordingLabel label;
        label.request_timeout_ms = 600000;
        label.set_remote(address);
        EXPECT_TRUE(wait_until([&] { return label.calls.size() == 2; })) << address.toStdString();
        return label.calls.back();
    };
    EXPECT_EQ(load(url(image.size(), true, "warm-up")), "pixmap"); // the connection and its thread exist

    struct Case
    {
        std::size_t size;
        bool declared;
        const char* name;
        const char* last_call;
    };
    // The measured case comes first: a refused chunked body can still be arriving in the network layer
    // while the next case runs, and its buffers would count against that case.
    const std::vector<Case> cases = {
        {huge, true, "huge-declared", "error"},    {limit, true, "exact-declared", "pixmap"},
        {limit, false, "exact-chunked", "pixmap"}, {limit + 1, false, "one-over", "error"},
        {huge, false, "huge-chunked", "error"},
    };
    for (const Case& c : cases) {
        // A chunked body from a sender on this machine can outrun the network layer before its read
        // limit takes hold, so the peak is measured where the loader alone decides: the declared length.
        const bool measured = c.declared && c.size > limit;
        if (kelvarn::testing::kCanResetPeakMemory) {
            // The kernel keeps the highest resident size since the process started. Without a
            // reset, an earlier peak could be counted against this case.
            ASSERT_TRUE(kelvarn::testing::reset_peak_memory());
        }
        const std::int64_t before = kelvarn::testing::status_bytes("VmRSS");
        EXPECT_EQ(load(url(c.size, c.declared, c.name)), c.last_call) << c.name;
        if (measured && kelvarn::testing::kCanResetPeakMemory) {
            // VmHWM is the peak resident size. It may rise by the limit of 8 MiB plus 4 MiB for
            // everything else, 12 MiB in all, which a fully buffered body of 64 MiB would exceed.
            EXPECT_LE(kelvarn::testing::status_bytes("VmHWM") - before, std::int64_t(limit) + (4 << 20)) << c.name;
        }
    }
}

TEST_F(RemoteImagesTest, AnUnusableRuntimeFolderLeavesTheDiskCacheOut)
{
    // A file where the runtime folder should be: no folder can be made below it, not even by root.
    const fs::path blocked = g_root / "blocked";
    fs::create_directories(blocked);
    // The stream is a temporary, so the file is written and closed before the loader is built.
    std::ofstream(blocked / "runtime") << "a file where the folder should be";
    // A Qt message handler is a plain function pointer, so the lambda cannot capture anything and
    // needs a static list. Clearing it matters when the test is repeated within one process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    // The blocked root is in force only while the loader is built. It is constructed directly,
    // because instance("preview") may return a loader that already has its disk cache.
    kelvarn::paths::override_root(blocked);
    std::unique_ptr<ri::RemoteImages> loader;
    EXPECT_NO_THROW(loader = std::make_unique<ri::RemoteImages>(QStringLiteral("preview")));
    // The root and the message handler are put back before the first ASSERT, which would otherwise
    // leave the test early and pass the changed state on to later tests.
    kelvarn::paths::override_root(g_root);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->disk_cache(), nullptr);
    EXPECT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();

    const QString url = serve("without-disk-cache.png", png(8, 8, QRect(0, 0, 8, 8)));
    RecordingLabel label;
    // Without a disk cache the download and the memory cache still have to work.
    loader->request(url, &label);
    ASSERT_TRUE(wait_until([&] { return label.calls.size() == 2; }));
    EXPECT_EQ(label.calls.back(), "pixmap");
    EXPECT_TRUE(loader->cached(url));
}

// --- cropping and display scaling ---

class PixmapTest : public ::testing::Test
{
protected:
    // A loader of its own for each test, so the counts of cached crops and displays start at zero.
    ri::RemoteImages loader{QStringLiteral("icons")};
};

TEST_F(PixmapTest, CropWorkedExample)
{
    const QPixmap source = pixmap(100, 80, QRect(30, 10, 30, 40));
    struct Case
    {
        double ratio;
        QSize size;
        QPoint first_opaque; // where the opaque block begins inside the crop
    };
    // The padding is the ratio times the longer side of the opaque block, but at least 2. The
    // block is 30 x 40: ratio 0.025 gives 1, raised to 2, so the crop is 34 x 44; ratio 0.1 gives
    // 4, so it is 38 x 48.
    for (const Case& c : {Case{0, {34, 44}, {2, 2}}, Case{0.025, {34, 44}, {2, 2}}, Case{0.1, {38, 48}, {4, 4}}}) {
        const QImage crop = loader.crop_pixmap(source, c.ratio).toImage();
        EXPECT_EQ(crop.size(), c.size) << c.ratio;
        EXPECT_EQ(crop.pixelColor(c.first_opaque).alpha(), 255) << c.ratio;
        // The pixel diagonally before the block must be transparent, which pins the block to the
        // expected corner and not just the crop to its size.
        EXPECT_EQ(crop.pixelColor(c.first_opaque - QPoint(1, 1)).alpha(), 0) << c.ratio;
    }
}

TEST_F(PixmapTest, CropKeepsThePixmapWholeWhenNothingToCut)
{
    const QPixmap no_alpha = pixmap(20, 20, {}, QImage::Format_RGB32);
    // An equal cache key means that the same pixmap came back and no copy was made. That holds
    // without an alpha channel, without any opaque pixel, and for a block only 2 pixels wide.
    EXPECT_EQ(loader.crop_pixmap(no_alpha).cacheKey(), no_alpha.cacheKey());
    const QPixmap clear = pixmap(20, 20, {});
    EXPECT_EQ(loader.crop_pixmap(clear).cacheKey(), clear.cacheKey());
    const QPixmap thin = pixmap(20, 20, QRect(5, 5, 2, 10));
    EXPECT_EQ(loader.crop_pixmap(thin).cacheKey(), thin.cacheKey());
    const QPixmap small = pixmap(20, 20, QRect(5, 5, 3, 3));
    // A block of 3 x 3 is large enough to be cropped: 3 + 2 + 2 = 7 on each side.
    EXPECT_EQ(loader.crop_pixmap(small).size(), QSize(7, 7));
    const QPixmap at_edge = pixmap(50, 50, QRect(0, 10, 10, 10));
    // The padding stops at the edge of the image. The block touches the left side, so the width
    // gains 2 only on the right, 10 + 2 = 12, while the height gains both, 14.
    EXPECT_EQ(loader.crop_pixmap(at_edge).size(), QSize(12, 14));
    const QPixmap opaque = pixmap(30, 20, QRect(0, 0, 30, 20));
    const QPixmap full = loader.crop_pixmap(opaque);
    EXPECT_EQ(full.size(), QSize(30, 20));
    const QPixmap large = pixmap(200, 200, QRect(10, 10, 120, 50));
    // The longer side decides for both directions: 120 × 0.025 = 3, so 120 x 50 becomes 126 x 56.
    EXPECT_EQ(loader.crop_pixmap(large, 0.025).size(), QSize(126, 56)); // padding 3
}

TEST_F(PixmapTest, DisplayFitsIntoTheBox)
{
    EXPECT_EQ(loader.display_pixmap(pixmap(32, 32, QRect(0, 0, 32, 32)), 52, true).size(), QSize(52, 52));
    // The crop comes before the scaling: 36 x 76 with a padding of 2 is 40 x 80, which fits the
    // box as 26 x 52. The uncropped 60 x 100 would come out wider.
    EXPECT_EQ(loader.display_pixmap(pixmap(60, 100, QRect(10, 10, 36, 76)), 52).size(), QSize(26, 52));
    // A box of size 0 gives a null pixmap.
    EXPECT_TRUE(loader.display_pixmap(pixmap(32, 32, QRect(0, 0, 32, 32)), 0).isNull());
}

TEST_F(PixmapTest, PixelArtScalesWithHardEdges)
{
    QImage checker(2, 2, QImage::Format_ARGB32);
    checker.setPixelColor(0, 0, Qt::black);
    checker.setPixelColor(1, 1, Qt::black);
    checker.setPixelColor(1, 0, Qt::white);
    checker.setPixelColor(0, 1, Qt::white);
    const QPixmap source = QPixmap::fromImage(checker); // bounds 2 x 2: not cropped
    auto colours = [](const QImage& image) {
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    // Hard edges only repeat the two source colours. Smooth scaling blends neighbouring pixels and
    // so produces further ones.
    EXPECT_EQ(colours(loader.display_pixmap(source, 40, true).toImage()), 2u);
    EXPECT_GT(colours(loader.display_pixmap(source, 40, false).toImage()), 2u);
}

TEST_F(PixmapTest, CachesShareCropsAndEvictTheLeastRecentlyUsed)
{
    const QPixmap source = pixmap(40, 40, QRect(10, 10, 10, 10));
    const qint64 first = loader.crop_pixmap(source).cacheKey();
    // The ratio is part of the crop key, so one source can hold several entries.
    loader.crop_pixmap(source, 0.5);
    EXPECT_EQ(loader.cropped_count(), 2u);
    loader.display_pixmap(source, 52);
    loader.display_pixmap(source, 28);
    EXPECT_EQ(loader.processed_count(), 2u);
    EXPECT_EQ(loader.cropped_count(), 2u); // both displays used the ratio-0 crop
    // This lookup also makes the ratio-0 crop newer than the 0.5 crop, which was not used since it
    // was made.
    EXPECT_EQ(loader.crop_pixmap(source).cacheKey(), first);

    // Fill the crop cache; a looked-up entry outlives the eviction that takes the oldest.
    std::vector<QPixmap> others;
    // The 2 crops already held and 254 new ones make exactly 256, which fills the cache without
    // evicting anything.
    for (int i = 0; i < 254; ++i) {
        others.push_back(pixmap(8, 8, QRect(1, 1, 4, 4)));
        loader.crop_pixmap(others.back());
    }
    EXPECT_EQ(loader.cropped_count(), 256u);
    // Without this lookup the 0.5 crop would be the oldest entry and the next one to go.
    const qint64 oldest_other = loader.crop_pixmap(source, 0.5).cacheKey(); // (source, 0.5) now newest
    others.push_back(pixmap(8, 8, QRect(1, 1, 4, 4)));
    loader.crop_pixmap(others.back()); // evicts (source, 0) - least recently used since the displays
    EXPECT_EQ(loader.cropped_count(), 256u);
    EXPECT_EQ(loader.crop_pixmap(source, 0.5).cacheKey(), oldest_other);
    // A new cache key shows that the crop had been evicted and was made again.
    EXPECT_NE(loader.crop_pixmap(source).cacheKey(), first);

    // The 600 different ratios give 600 different keys, more than the 512 displays the cache may
    // hold.
    for (int i = 0; i < 600; ++i)
        loader.display_pixmap(source, 8, true, 0.001 * i);
    EXPECT_EQ(loader.processed_count(), 512u);
}

TEST(LruMap, DropsTheLeastRecentlyUsedBeyondItsBound)
{
    ri::LruMap<int, int> map(3);
    map.put(1, 10);
    map.put(2, 20);
    map.put(3, 30);
    // The lookup changes the order from 1, 2, 3 to 2, 3, 1, so the next insertion drops 2 and not
    // 1.
    ASSERT_NE(map.get(1), nullptr); // 1 becomes the newest
    map.put(4, 40);
    EXPECT_EQ(map.keys(), (std::vector<int>{3, 1, 4}));
    // Replaces the value without growing the map, so nothing is evicted and 1 and 4 stay.
    map.put(3, 31); // an existing key moves to the newest end
    EXPECT_EQ(map.keys(), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(*map.get(3), 31);
    EXPECT_EQ(map.get(2), nullptr);
}

} // namespace
