// The outfit page on a real window at its default size (1060 x 670): the preview's buttons are drawn
// whole, bottom edge included, as the page opens: the form fits without scrolling.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "real_main_window.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace fs = std::filesystem;
namespace km = kelvarn::main;

namespace {

using kelvarn::testing::process_events_until;

// Whether `button` is drawn whole at its height with the form `area` still at its top.
bool drawn_whole(QScrollArea* area, QPushButton* button)
{
    QCoreApplication::processEvents();
    return area->verticalScrollBar()->value() == 0 && button->isVisible() &&
           (QRegion(button->rect()) - button->visibleRegion()).isEmpty() &&
           button->height() >= button->sizeHint().height();
}

TEST(OutfitPage, PreviewButtonsAreDrawnWholeInTheDefaultWindow)
{
    fs::path root;
    auto window = kelvarn::testing::real_main_window(L"켈반 코디", root);
    ASSERT_TRUE(window);
    window->titlebar->app_buttons.at(QStringLiteral("coordi"))->click();
    ASSERT_TRUE(process_events_until([&] { return window->size() == QSize(1060, 670); }, 5000))
        << window->width() << "x" << window->height();
    auto* page = qobject_cast<kelvarn::ui::coordi_module::CoordiModule*>(window->coordi);
    ASSERT_NE(page, nullptr);
    for (QPushButton* button : {page->picker->retry, page->picker->info})
        EXPECT_TRUE(process_events_until([&] { return drawn_whole(page->scroll, button); }, 3000))
            << button->text().toStdString() << ": " << button->height() << " px of " << button->sizeHint().height()
            << ", drawn " << button->visibleRegion().boundingRect().height() << ", form scrolls "
            << page->scroll->verticalScrollBar()->maximum() << " px";
    window->hide();
    window.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
