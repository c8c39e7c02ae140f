/*
 * Builds the modal usage guide: a heading, one scrolling card of rich text and a row of buttons.
 * The text is assembled from the section tables when the dialog is constructed, and the buttons
 * hand local files or folders to the desktop to open. The dialog keeps no state of its own, so its
 * click handlers work out their paths afresh each time.
 */
#include "kelvarn/ui/home_module/usage_guide.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "kelvarn/base/path_text.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/home_module/home_module.h"
#include "kelvarn/ui/home_module/home_module_tables.h"

namespace kelvarn::ui::home_module {

QString guide_text()
{
    QStringList sections;
    // The two-string form of `arg` fills both places in one pass, so a "%1" or "%2" inside a
    // heading or body is left as text. Headings and bodies are inserted unescaped, so markup in
    // the tables takes effect and a literal "<" has to be written as an entity.
    for (const tables::Section& s : tables::GUIDE_SECTIONS)
        sections << QStringLiteral("<b>%1</b><br>%2").arg(QString::fromUtf8(s.heading), QString::fromUtf8(s.body));
    return sections.join(QStringLiteral("<br><br>")) + QStringLiteral("<br><br>") +
           QString::fromUtf8(tables::GUIDE_CREDITS);
}

// Made with `fromLocalFile`, which turns the file path into a file URL, so characters such as "#"
// in a folder name are not read as URL syntax.
QUrl updates_page_url()
{
    return QUrl::fromLocalFile(QString::fromStdString((paths::ASSET_DIR() / "updates.html").string()));
}

std::filesystem::path licenses_folder()
{
    return paths::ROOT_DIR() / "licenses";
}

CommonGuideDialog::CommonGuideDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kelvarn 이용 안내"));
    setModal(true);
    resize(720, 610);
    setStyleSheet(QString::fromUtf8(DIALOG_QSS));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 20, 22, 20);
    root->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("이용 안내"));
    title->setObjectName(QStringLiteral("dlgTitle"));
    root->addWidget(title);
    auto* sub = new QLabel(QStringLiteral("처음 사용하는 분을 위한 Kelvarn 사용 방법입니다."));
    sub->setObjectName(QStringLiteral("dlgSub"));
    root->addWidget(sub);

    // Its edges never cut a line of the text: a low screen leaves the guide a few lines' height.
    auto* scroll = new shared::whole_lines::WholeLinesScroll;
    scroll->setWidgetResizable(true);
    auto* host = new QWidget;
    auto* host_layout = new QVBoxLayout(host);
    // The right margin keeps the card clear of the scroll bar.
    host_layout->setContentsMargins(0, 0, 8, 0);
    host_layout->setSpacing(12);
    shared::dark_surfaces::dark_scroll(scroll, host);

    auto* guide = new QLabel(guide_text());
    guide->setWordWrap(true);
    // Set explicitly so the label does not have to guess from the text whether it is markup.
    guide->setTextFormat(Qt::RichText);
    guide->setStyleSheet(QStringLiteral("font-size:13px;line-height:1.55;color:#DCE8FA;"));
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(18, 16, 18, 16);
    card_layout->addWidget(guide);

    host_layout->addWidget(card);
    // Takes up spare height, so a short text leaves the card at its natural size at the top.
    host_layout->addStretch(1);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* updates = new QPushButton(QStringLiteral("업데이트 기록"));
    connect(updates, &QPushButton::clicked, this, [] {
        try {
            QDesktopServices::openUrl(updates_page_url());
        } catch (...) {
            // A slot: a page that cannot be shown is reported nowhere.
        }
    });
    buttons->addWidget(updates);
    std::error_code ignored;
    // Checked once, while the dialog is built: without the folder there is no button at all. The
    // `error_code` overload reports a failed lookup as false instead of throwing out of the
    // constructor.
    if (std::filesystem::is_directory(licenses_folder(), ignored)) {
        auto* licenses = new QPushButton(QStringLiteral("오픈소스 라이선스"));
        licenses->setToolTip(QStringLiteral("함께 배포하는 오픈소스 구성 요소의 라이선스 폴더를 엽니다."));
        connect(licenses, &QPushButton::clicked, this, [] {
            try {
                QDesktopServices::openUrl(QUrl::fromLocalFile(path_text::to_qstring(licenses_folder())));
            } catch (...) {
                // A slot: a folder that cannot be shown is reported nowhere, as the update page.
            }
        });
        buttons->addWidget(licenses);
    }
    // Pushes the close button to the right edge, away from the buttons that open something.
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    close->setObjectName(QStringLiteral("primary"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    root->addLayout(buttons);

    // Runs last, when the whole widget tree exists, so it is handed the finished dialog.
    dialog_theme::integrate_existing_dialog(this);
}

} // namespace kelvarn::ui::home_module
