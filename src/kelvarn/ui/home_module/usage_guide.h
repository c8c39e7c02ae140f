#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

namespace kelvarn::ui::home_module {

// The guide label's rich text: the five sections, then the credits block, each "<b>heading</b><br>body",
// joined by "<br><br>".
QString guide_text();

// The local address of the update history page, assets/updates.html.
QUrl updates_page_url();

// The usage guide for first-time users; "업데이트 기록" opens the update history page, "닫기" accepts.
class CommonGuideDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommonGuideDialog(QWidget* parent = nullptr);
};

} // namespace kelvarn::ui::home_module
