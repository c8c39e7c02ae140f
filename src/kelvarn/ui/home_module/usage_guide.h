#pragma once

#include <filesystem>

#include <QDialog>
#include <QString>
#include <QUrl>

namespace kelvarn::ui::home_module {

// The guide label's rich text: the five sections, then the credits block, each "<b>heading</b><br>body",
// joined by "<br><br>".
QString guide_text();

// The local address of the update history page, assets/updates.html.
QUrl updates_page_url();

// The shipped components' licences and their notice, licenses/ beside the program (the Windows zip).
std::filesystem::path licenses_folder();

// The usage guide for first-time users; "업데이트 기록" opens the update history page, "오픈소스 라이선스"
// (where the install has licenses_folder) opens that folder, "닫기" accepts.
class CommonGuideDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommonGuideDialog(QWidget* parent = nullptr);
};

} // namespace kelvarn::ui::home_module
