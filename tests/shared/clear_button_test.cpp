/*
 * Fills a QLineEdit in three ways and expects enable_when_filled to show one clear button that
 * empties the field and reports this through textEdited.
 */
#include "kelvarn/shared/clear_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

namespace cb = kelvarn::shared::clear_button;

// The clear button the player sees at the right of the field, or null.
QToolButton* shown_clear_button(QLineEdit& edit)
{
    // isVisibleTo checks visibility relative to the field, so a hidden button is passed over
    // whether or not the field itself is on screen.
    for (QToolButton* button : edit.findChildren<QToolButton*>())
        if (button->isVisibleTo(&edit))
            return button;
    return nullptr;
}

// Sends key presses straight to the field, so no focus is needed. Unlike setText, this also emits
// textEdited.
void type(QLineEdit& edit, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

TEST(ClearButton, AppearsWithTheFirstTextAndClearsTheField)
{
    kelvarn::testing::ensure_qt_app();
    enum class Fill
    {
        Typed,
        SetText,
        // The text is there before the call, so no later change announces it.
        BeforeEnabling
    };
    for (const Fill fill : {Fill::Typed, Fill::SetText, Fill::BeforeEnabling}) {
        SCOPED_TRACE(int(fill));
        QLineEdit edit;
        if (fill == Fill::BeforeEnabling)
            edit.setText(QStringLiteral("1200"));
        cb::enable_when_filled(&edit);
        edit.show();
        if (fill == Fill::Typed) {
            EXPECT_EQ(shown_clear_button(edit), nullptr);
            type(edit, QStringLiteral("12"));
        } else if (fill == Fill::SetText) {
            edit.setText(QStringLiteral("12"));
        }
        QToolButton* button = shown_clear_button(edit);
        ASSERT_NE(button, nullptr);

        int edits = 0;
        // The placeholder makes the isEmpty check below prove that an empty text was delivered.
        QString edited = QStringLiteral("(none)");
        QObject::connect(&edit, &QLineEdit::textEdited, [&](const QString& text) {
            ++edits;
            edited = text;
        });
        button->click();
        EXPECT_TRUE(edit.text().isEmpty());
        EXPECT_EQ(edits, 1); // as with Qt's own button: an edit by the player
        EXPECT_TRUE(edited.isEmpty());

        // Filled again, the same button clears again.
        type(edit, QStringLiteral("7"));
        ASSERT_NE(shown_clear_button(edit), nullptr);
        shown_clear_button(edit)->click();
        EXPECT_TRUE(edit.text().isEmpty());
        // Hidden buttons count here too, so refilling must reuse the button, not add another.
        EXPECT_EQ(edit.findChildren<QToolButton*>().size(), 1);
    }
}

} // namespace
