// Long typed and catalog names in the outfit picker: the picker and the set popup keep their usual
// width, and the tool tip of a cut text holds all of it.
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolTip>

#include "ui/coordi_picker_support.h"
#include "ui/long_text_support.h"

namespace {

using kelvarn::testing::long_text::Case;
using kelvarn::testing::long_text::long_runs;

using kelvarn::Json;
using kelvarn::test::outfit_item;
using kelvarn::test::PickerEnv;
using kelvarn::test::set_entry;
using kelvarn::ui::coordi_picker::CoordiPicker;
using kelvarn::ui::coordi_picker::CoordiSetDialog;
namespace coordi = kelvarn::core::coordi_catalog;

QString unbroken(QString text)
{
    return text.remove(QLatin1Char('\n'));
}

// The tool tip shown when the pointer rests at `at` on the widget.
QString tip_at(QWidget* widget, QPoint at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    return QToolTip::text();
}

// The width of `chars` average characters of the widget's font plus `chrome` pixels.
int characters(const QWidget* widget, int chars, int chrome)
{
    return chars * widget->fontMetrics().averageCharWidth() + chrome;
}

class LongNames : public PickerEnv
{
protected:
    void TearDown() override
    {
        QToolTip::hideText();
        PickerEnv::TearDown();
    }
    // A catalog of one hat and one item called `name`, in one set of the same name.
    void catalog_with(const QString& name)
    {
        const std::string text = name.toStdString();
        write_catalog({outfit_item(1002001, "설아 모자", "모자"), outfit_item(1002002, text, "모자")});
        write_sets(Json::array({Json{{"name", text}, {"items", Json::array({set_entry(text, 1002002, "모자")})}}}));
        coordi::_reset();
    }
};

TEST_F(LongNames, PickerKeepsItsWidthAndTheStageCaptionTipHoldsTheNames)
{
    CoordiPicker ordinary;
    ordinary.query->setPlainText(QStringLiteral("설아 모자, "));
    ordinary.refresh();
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        CoordiPicker picker;
        // The name is unknown to the catalog: the caption under the picture lists it whole.
        picker.query->setPlainText(c.text + QStringLiteral(", "));
        picker.refresh();
        const QLabel* caption = picker.stage->caption;
        EXPECT_LE(picker.sizeHint().width(), std::max(ordinary.sizeHint().width(), characters(caption, 80, 40)));
        EXPECT_LE(picker.minimumSizeHint().width(), std::max(ordinary.minimumSizeHint().width(), 320));
        EXPECT_LE(picker.preview_panel->sizeHint().width(),
                  std::max(ordinary.preview_panel->sizeHint().width(), characters(caption, 80, 60)));
        EXPECT_LE(picker.preview_panel->minimumSizeHint().width(),
                  std::max(ordinary.preview_panel->minimumSizeHint().width(), 320));

        ASSERT_TRUE(picker._preview.has_value());
        picker.render_preview(true);
        EXPECT_TRUE(picker.stage->caption->text().contains(c.text));
        picker.preview_panel->resize(360, 420);
        picker.preview_panel->show();
        kelvarn::test::drain();
        EXPECT_EQ(unbroken(tip_at(picker.stage->caption, QPoint(2, 2))), unbroken(picker.stage->caption->text()));
        picker.preview_panel->hide();
    }
}

TEST_F(LongNames, SuggestionRowsAndTheSetPopupKeepTheirWidthAndTipTheWholeName)
{
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        catalog_with(c.text);
        CoordiPicker picker;
        picker.query->setPlainText(c.text.left(3));
        picker.refresh();
        picker.resize(420, 720);
        picker.show();
        kelvarn::test::drain();
        ASSERT_EQ(picker.list->count(), 1);
        EXPECT_LE(picker.list->sizeHint().width(), 420);
        const QRect row = picker.list->visualItemRect(picker.list->item(0));
        EXPECT_EQ(unbroken(tip_at(picker.list->viewport(), row.center())), c.text + QStringLiteral("모자"));

        CoordiSetDialog* popup = picker.show_related(c.text, QPoint(10, 10));
        ASSERT_NE(popup, nullptr);
        kelvarn::test::drain();
        // The popup's width is fixed; its layout never asks for more.
        EXPECT_EQ(popup->width(), 320);
        EXPECT_LE(popup->layout()->minimumSize().width(), 320);
        auto* title = popup->findChild<QLabel*>(QStringLiteral("sectionTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(unbroken(tip_at(title, QPoint(2, 2))), c.text);
        const QRect piece = popup->list->visualItemRect(popup->list->item(0));
        EXPECT_EQ(unbroken(tip_at(popup->list->viewport(), piece.center())), c.text + QStringLiteral("모자"));
        popup->close();
        picker.hide();
    }
}

} // namespace
