#pragma once
// The input pieces of the equipment search forms: option and flame condition rows, the ranking-day
// field, small inputs, the shared sheet EQUIP_QSS of the equipment pages and a plain dialog for one
// result row. GUI thread only.

#include <filesystem>
#include <optional>
#include <utility>

#include <QCompleter>
#include <QDialog>
#include <QFrame>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/shared/calendar.h"

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QVBoxLayout;

namespace kelvarn::ui::equipment_module {

// The install's read-only assets folder (paths::ASSET_DIR).
const std::filesystem::path& BASE_DIR();

// The sheet of the equipment pages and their dialogs; begins and ends with a line break.
extern const char* const EQUIP_QSS;

// A new parentless label; `obj`, when not empty, becomes its object name for the sheet.
QLabel* L(const QString& text, const QString& obj = QString());

// Greys the days of the visible page that lie outside [minimum_qdate, maximum_qdate] or outside the
// shown month, now and at every page change, for as long as the calendar lives.
void _dim_unavailable_calendar_dates(QCalendarWidget* calendar, const QDate& minimum_qdate, const QDate& maximum_qdate);

// The ranking-day field: up to the newest complete Korea-time day, with the calendar picture.
class DatePicker : public shared::calendar::RankingDatePicker
{
    Q_OBJECT

public:
    explicit DatePicker(const QString& value = QString(), QWidget* parent = nullptr);
};

// A yes-or-no question in the dialog look; true only when accepted.
bool themed_confirm(QWidget* parent, const QString& title, const QString& message,
                    const QString& accept_text = QStringLiteral("불러오기"),
                    const QString& reject_text = QStringLiteral("새로 검색"));

// A star-force count: the whole text is selected on focus and click, and the special-value text goes
// at once with Backspace or Delete.
class StarforceSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A counter panel: caption, large value and a note under it.
class MetricBox : public QFrame
{
    Q_OBJECT

public:
    explicit MetricBox(const QString& caption, const QString& value = QStringLiteral("0"),
                       const QString& sub = QString());

    QLabel* value;
    QLabel* sub;
};

// One potential ("potential") or additional-potential ("additional") option line of the form.
class OptionRow : public QWidget
{
    Q_OBJECT

public:
    OptionRow(const QString& mode, int idx);

    // Unit and value boxes follow the kind text.
    void sync();
    // The value box follows the unit.
    void sync_value();
    void clear();
    void set_enabled(bool enabled, bool clear = false);
    // slot, key, op, display, kind, unit, value; none for an empty line. Throws InputError.
    std::optional<Json> condition() const;

    void _update_suggestions(const QString& text);
    void _accept_completion(const QString& text);

    const QString mode;
    const int idx;
    QComboBox* kind;
    QComboBox* unit;
    QLineEdit* value;
    QPushButton* clear_btn;
    QStringList _all_names;
    QStringListModel* _comp_model;
    QCompleter* _completer;

private:
    std::string mode_u8_;
};

// One flame (additional option) line of the form.
class FlameRow : public QWidget
{
    Q_OBJECT

public:
    explicit FlameRow(int idx);

    void sync();
    void clear();
    void set_enabled(bool enabled, bool clear = false);
    // field, label, unit, op, value; none for an empty line. Throws InputError.
    std::optional<Json> condition() const;

    const int idx;
    QComboBox* kind;
    QComboBox* unit;
    QLineEdit* value;
    QPushButton* clear_btn;
};

// A read-only table of one result row. Not the character detail dialog of equipment_detail.
class EquipmentDetailDialog : public QDialog
{
    Q_OBJECT

public:
    EquipmentDetailDialog(QWidget* parent, const Json& row);
};

// Completes the last of several comma-separated item names and keeps the names before it.
class CommaItemCompleter : public QCompleter
{
    Q_OBJECT

public:
    using QCompleter::QCompleter;

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;
};

// The equipment search page. For now it holds the page header and numbered card builders, which
// read nothing of a page and serve every tool page.
class EquipmentModule
{
public:
    // "pageHeader": title, subtitle, a stretch and the right widget when given. Parentless.
    static QFrame* _page_header(QWidget* owner, const QString& title, const QString& subtitle,
                                QWidget* right_widget = nullptr);
    // "sectionPanel" with the numbered header strip; returns the card and its body's layout. Parentless.
    static std::pair<QFrame*, QVBoxLayout*> _card(QWidget* owner, int no, const QString& title, const QString& hint);
};

} // namespace kelvarn::ui::equipment_module
