// The outfit picker with three names chosen, its try-on picture and item list tabs, over the picker
// tests' small catalog and a loopback server that draws the pictures.
#include <filesystem>
#include <optional>
#include <string>

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "ui/shared_scenes.h"
#include "support/qt_events.h"
#include "ui/coordi_picker_support.h"

namespace kelvarn::tools::screenshots {
namespace {

using ui::coordi_picker::CoordiPicker;
using ui::coordi_picker::RemoteImageLabel;

// Stages the picker in a plain host window and saves one picture for each of its two tabs.
// PickerScene reuses a test fixture outside a test run, for its folder and its server;
// coordi_picker then installs a handler for the pictures, builds the widgets, types a query and
// appends three names. Requests are answered while events are processed, so each save comes after
// a wait. The scene is declared before the host window and therefore outlives it.
class PickerScene : public test::PickerEnv
{
public:
    PickerScene()
    {
        // No test runner calls the fixture's hooks here, so the constructor and destructor do it
        // themselves, once each.
        SetUp();
        // The scenes' sheets name the shipped pictures under the install root this scene moves to.
        std::filesystem::create_directory_symlink(std::filesystem::path(KELVARN_SOURCE_DIR) / "assets" / "village",
                                                  dir_ / "assets" / "village");
    }
    ~PickerScene() override { TearDown(); }
    // Does nothing; the test base class needs it defined before an object can be created.
    void TestBody() override {}
    using test::PickerEnv::dir_;
    using test::PickerEnv::server;
};

using testing::png_of;

// Every picture the picker asked for has come.
bool pictures_in(const QWidget* host)
{
    // Labels without an address are skipped because they have nothing to wait for. With no labels
    // at all the result is true, and a picture that fails to load keeps it false until the
    // caller's wait runs out.
    for (const RemoteImageLabel* label : host->findChildren<RemoteImageLabel*>())
        if (!label->current_url().isEmpty() && label->pixmap().isNull())
            return false;
    return true;
}

} // namespace

void coordi_picker(bool day)
{
    PickerScene scene;
    QFile figure_file(QString::fromStdString((scene.dir_ / "assets" / "coordi_default_preview.png").string()));
    figure_file.open(QIODevice::ReadOnly);
    const std::string figure = figure_file.readAll().toStdString();
    QImage gem(32, 32, QImage::Format_ARGB32);
    gem.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded as PNG.
        QPainter p(&gem);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor("#8c79ff"));
        p.setPen(QColor("#3a335c"));
        p.drawEllipse(QRect(4, 4, 24, 24));
    }
    const std::string gem_png = png_of(gem);
    scene.server.set_static_handler(
        [&](const testing::RecordedRequest& r) -> std::optional<testing::ScriptedResponse> {
            testing::ScriptedResponse res;
            res.content_type = "image/png";
            // Look requests get the figure, icon requests get the gem, and other paths get no
            // scripted answer.
            if (r.path.find("character/look") != std::string::npos)
                res.body = figure;
            else if (r.path.find("item/icon") != std::string::npos)
                res.body = gem_png;
            else
                return std::nullopt;
            return res;
        });
    // The page sheet the outfit tool gives the picker, in short.
    const QString stand_in = QStringLiteral(
        "QWidget{font-family:'Malgun Gothic';font-size:12px;color:#EEF5FF;}"
        "#subSectionTitle{font-size:16px;font-weight:900;color:#63D6FF;} #microText{color:#7593B9;font-size:10px;}"
        "#ghostButton{background:#0D2139;border:1px solid #31577E;border-radius:6px;color:#DDE9FA;padding:8px "
        "13px;font-weight:700;}"
        "#detailText{background:#061321;border:1px solid #173A5F;border-radius:7px;color:#BBD0E8;padding:8px;}"
        "QComboBox,QSpinBox,QLineEdit,QDateEdit{background:#08182B;border:1px solid #31577E;border-radius:5px;padding:"
        "6px 8px;color:white;min-height:23px;}");
    QWidget host;
    host.resize(880, 560);
    auto* row = new QHBoxLayout(&host);
    // Created without a parent; adding it to the host's layout makes the host its owner.
    auto* p = new CoordiPicker();
    row->addWidget(p, 1);
    auto* side = new QVBoxLayout();
    // The title and the preview panel belong to the picker but are laid out by whoever embeds it,
    // here as a right-hand column with the same stretch as the picker.
    side->addWidget(p->selected_title);
    side->addWidget(p->preview_panel, 1);
    row->addLayout(side, 1);
    host.setStyleSheet(ui::town::stylesheet(stand_in, day));
    put_scene(&host, day);
    host.show();
    p->query->setPlainText(QStringLiteral("설아"));
    // setPlainText leaves the cursor at the start, so it is moved behind the typed text.
    QTextCursor cursor = p->query->textCursor();
    cursor.movePosition(QTextCursor::End);
    p->query->setTextCursor(cursor);
    test::fire(p->timer);
    p->append_name(QStringLiteral("설아 모자"));
    p->append_name(QStringLiteral("뽀송 셔츠"));
    p->append_name(QStringLiteral("별빛 망토"));
    // Fired once after the third name, so a single preview covers the whole choice.
    test::fire(p->preview_timer);
    // isHidden reads the label's own flag and so works even if its tab is not the one in front.
    testing::process_events_until([&] { return !p->stage->image->body().isNull() && p->stage->loading->isHidden(); });
    for (const int tab : {0, 1}) {
        p->preview_panel->setCurrentIndex(tab);
        // Waits again for each tab, as its labels may have pictures of their own still to load.
        testing::process_events_until([&] { return pictures_in(&host); }, 10000);
        save(&host, QStringLiteral("coordi_picker_%1").arg(tab), day);
    }
}

} // namespace kelvarn::tools::screenshots
