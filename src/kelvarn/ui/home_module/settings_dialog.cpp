/*
 * Builds the modal settings dialog as a scrolling column of cards above a fixed button row, and
 * writes its choices back on request. The constructor reads the stored key, speed mode and
 * start-up view into the widgets once; after that the widgets hold the only pending state until
 * `_save` reads them. A successful save accepts the dialog, while a reported failure leaves it
 * open with the typed values intact. The small helpers build the repeated card, label and combo
 * box patterns.
 */
#include "kelvarn/ui/home_module/settings_dialog.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/home_module/home_module.h"
#include "kelvarn/ui/home_module/home_module_tables.h"

namespace kelvarn::ui::home_module {
namespace {

// Returns a frame without a parent; the layout the caller adds it to takes it over. `layout`
// belongs to the frame from here on, yet the caller can go on filling it, and widgets added later
// become the frame's children.
QFrame* card(QBoxLayout* layout, int left, int top, int right, int bottom)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    layout->setContentsMargins(left, top, right, bottom);
    frame->setLayout(layout);
    return frame;
}

// The object name is what the dialog's style sheet selects by; a null `name` leaves the label
// unnamed.
QLabel* label(const QString& text, const char* name, bool wrap = false)
{
    auto* l = new QLabel(text);
    if (name != nullptr)
        l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(wrap);
    return l;
}

// The cards ask for their whole height, the open key guide left out (it scrolls): a dialog with room
// shows every card, one held to a low work area scrolls them.
class CardsScroll : public shared::whole_lines::WholeLinesScroll
{
public:
    QWidget* guide = nullptr;

    // Works from the content's own minimum, so it changes when the guide opens or closes. With
    // cards needing 700, an open guide taking 300 of that and a 1-pixel frame, the height asked
    // for is 700 - 300 + 2 = 402.
    QSize minimumSizeHint() const override
    {
        const QSize least = WholeLinesScroll::minimumSizeHint();
        const QWidget* cards = widget();
        if (cards == nullptr)
            return least;
        int height = cards->minimumSizeHint().height();
        // `isVisibleTo` tells whether the guide would show along with the cards, so the answer is
        // right even before the dialog itself is on screen.
        if (guide != nullptr && guide->isVisibleTo(cards))
            height -= guide->minimumSizeHint().height();
        return {least.width(), std::max(least.height(), height + 2 * frameWidth())};
    }
};

// Each item shows the text and carries the code as its data, which is what `_save` reads back.
// `findData` gives -1 for a stored code not among the choices, and the max turns that into the
// first entry.
void fill(QComboBox* box, const auto& choices, const QString& current)
{
    for (const tables::Choice& c : choices)
        box->addItem(QString::fromUtf8(c.text), QString::fromLatin1(c.data));
    box->setCurrentIndex(std::max(0, box->findData(current)));
}

} // namespace

// The floor applies before the cap: 1040 available gives 560, 600 gives 544, and 400 gives 380
// instead of 344. Zero, passed when no screen is known, also gives 380.
int settings_height(int available)
{
    return std::min(560, std::max(380, available - 56));
}

// Starts from an empty URL so that the base address's path, query and fragment are dropped, while
// its authority, including a port, is kept. A bare host name without a scheme parses as a path,
// has no host and so yields the empty URL.
QUrl guide_page_url(std::string_view openapi_site_url)
{
    const QUrl base(py::qs(openapi_site_url));
    if (!base.isValid() || base.host().isEmpty())
        return {};
    QUrl page;
    page.setScheme(base.scheme());
    page.setAuthority(base.authority());
    page.setPath(QStringLiteral("/ko/guide/prepare-in-advance/"));
    return page;
}

CommonSettingsDialog::CommonSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kelvarn 설정"));
    setModal(true);
    // The dialog opens over its parent, so the parent's screen is the one it will be on.
    QScreen* on = parent != nullptr ? parent->screen() : screen();
    if (on == nullptr)
        on = QGuiApplication::primaryScreen();
    resize(648, settings_height(on != nullptr ? on->availableGeometry().height() : 0));
    setStyleSheet(QString::fromUtf8(DIALOG_QSS) + QString::fromUtf8(tables::SETTINGS_QSS));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(10);

    // Its bottom edge stops between lines: a low screen never shows a note cut through its middle.
    auto* cards_scroll = new CardsScroll;
    settings_scroll = cards_scroll;
    settings_scroll->setWidgetResizable(true);
    settings_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* cards = new QVBoxLayout(inner);
    cards->setContentsMargins(0, 0, 6, 0);
    cards->setSpacing(10);

    auto* key_layout = new QVBoxLayout;
    key_layout->setSpacing(10);
    cards->addWidget(card(key_layout, 18, 16, 18, 16));
    key_layout->addWidget(label(QStringLiteral("NEXON Open API 키"), "section"));
    api_status = new QLabel;
    key_layout->addWidget(api_status);
    api_edit = new QLineEdit;
    api_edit->setEchoMode(QLineEdit::Password);
    api_edit->setPlaceholderText(QStringLiteral("본인의 NEXON Open API Key 입력"));
    api_edit->setText(py::qs(dev_config::get_saved_api_key()));
    key_layout->addWidget(api_edit);
    key_layout->addWidget(label(QStringLiteral("대량 검색에는 서비스 단계(라이브)를 권장합니다. 입력한 키는 이 PC의 "
                                               "사용자 설정에 저장됩니다."),
                                "dlgSub", true));
    key_help = new QPushButton(QStringLiteral("API 키 종류와 호출 한도 보기"));
    key_help->setObjectName(QStringLiteral("guideToggle"));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in the key
    // field could toggle the guide.
    key_help->setAutoDefault(false);
    key_help->setCheckable(true);
    key_layout->addWidget(key_help);
    key_guide = _build_key_guide();
    key_guide->hide();
    key_layout->addWidget(key_guide);
    // Set after the guide is built and hidden; until then the scroll area's size hint treats it as
    // absent.
    cards_scroll->guide = key_guide;
    connect(key_help, &QPushButton::toggled, this, [this](bool opened) {
        try {
            _toggle_key_guide(opened);
        } catch (...) {
            // A slot: the panel stays as it was.
        }
    });
    _refresh_api();

    auto* speed_layout = new QVBoxLayout;
    speed_layout->setSpacing(10);
    cards->addWidget(card(speed_layout, 18, 14, 18, 14));
    speed_layout->addWidget(label(QStringLiteral("검색 속도"), "section"));
    speed = new QComboBox;
    fill(speed, tables::SPEED_CHOICES, py::qs(dev_config::get_speed_mode()));
    speed_layout->addWidget(speed);
    speed_layout->addWidget(label(QStringLiteral("실제 호출 가능 횟수는 발급받은 키의 넥슨 API 제한을 따릅니다.\n"
                                                 "고속 모드는 높은 호출 한도를 승인받은 키 전용입니다."),
                                  "dlgSub", true));

    auto* startup_layout = new QHBoxLayout;
    cards->addWidget(card(startup_layout, 18, 12, 18, 12));
    startup_layout->addWidget(new QLabel(QStringLiteral("다음 실행 시 첫 화면")));
    startup = new QComboBox;
    fill(startup, tables::STARTUP_CHOICES, shared::startup::STARTUP_STORE().get_startup_view());
    startup_layout->addWidget(startup, 1);
    cards->addStretch(1);

    // The inner widget already has its layout and cards here; QScrollArea needs the layout in
    // place before it takes the widget.
    settings_scroll->setWidget(inner);
    root->addWidget(settings_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* clear = new QPushButton(QStringLiteral("키 지우기"));
    clear->setObjectName(QStringLiteral("danger"));
    // Empties the field only. The stored key is untouched until a save, so closing the dialog
    // after this keeps it.
    connect(clear, &QPushButton::clicked, api_edit, &QLineEdit::clear);
    buttons->addWidget(clear);
    auto* save = new QPushButton(QStringLiteral("설정 저장"));
    save->setObjectName(QStringLiteral("primary"));
    connect(save, &QPushButton::clicked, this, [this] {
        try {
            _save();
        } catch (...) {
            // A slot: an unexpected failure leaves the dialog open and unchanged.
        }
    });
    buttons->addWidget(save);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    root->addLayout(buttons);

    dialog_theme::integrate_existing_dialog(this);
}

// The status line follows `get_nexon_api_key`, whereas the edit field is filled from
// `get_saved_api_key`, so the two are separate readings.
void CommonSettingsDialog::_refresh_api()
{
    if (!dev_config::get_nexon_api_key().empty()) {
        api_status->setText(QStringLiteral("● API 키가 등록되어 있습니다."));
        api_status->setObjectName(QStringLiteral("statusOk"));
    } else {
        api_status->setText(QStringLiteral("● API 키 미등록 · 검색 전 등록이 필요합니다."));
        api_status->setObjectName(QStringLiteral("statusWarn"));
    }
    // A style sheet is not matched again when only the object name changes; unpolishing and
    // polishing makes the new name's colours take effect.
    api_status->style()->unpolish(api_status);
    api_status->style()->polish(api_status);
}

// Passes the speed and start-up codes, not the displayed texts. The three expected kinds of
// failure become a notice; anything else leaves through the slot's catch-all, without a message
// and without accepting.
void CommonSettingsDialog::_save()
{
    // An optional rather than a plain string, so a failure whose message is empty still counts as
    // one.
    std::optional<QString> failure;
    try {
        // Goes first: if it throws, the start-up view is not written.
        dev_config::save_public_settings(py::u8(api_edit->text()), py::u8(speed->currentData().toString()));
        shared::startup::STARTUP_STORE().set_startup_view(startup->currentData().toString());
    } catch (const InputError& e) {
        failure = QString::fromUtf8(e.what());
    } catch (const FileError& e) {
        failure = QString::fromStdString(core::player_error::player_error_text(e));
    } catch (const std::filesystem::filesystem_error& e) {
        failure = QString::fromStdString(core::player_error::player_error_text(e));
    }
    if (failure) {
        common_shell::show_notice(this, QStringLiteral("설정 저장 실패"), *failure, QStringLiteral("warning"));
        return;
    }
    accept();
}

} // namespace kelvarn::ui::home_module
