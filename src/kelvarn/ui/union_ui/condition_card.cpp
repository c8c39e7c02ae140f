// One condition card of the union search.

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

// Lets the user enter one search condition, a level and a class, and turns it into JSON. value
// reads the widgets afresh on each call and gives nothing until both fields are filled. An edit of
// either field emits changed, while clear resets both under blocked signals and emits it once. The
// signals are connected at the end of the constructor, since adding the first job entry already
// changes the combo box index.
ConditionCard::ConditionCard(int index_) : QFrame(nullptr), index(index_)
{
    setObjectName(QStringLiteral("conditionCard"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(6);

    auto* slot_no = new QLabel(QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0')));
    slot_no->setObjectName(QStringLiteral("slotNo"));

    level = new QLineEdit;
    level->setObjectName(QStringLiteral("cardLevelEdit"));
    level->setPlaceholderText(QStringLiteral("레벨"));
    level->setAccessibleName(QString::number(index) + QStringLiteral("번 레벨"));
    level->setValidator(new QIntValidator(1, 300, level));
    level->setFixedWidth(80);

    job = new QComboBox;
    job->setObjectName(QStringLiteral("cardCombo"));
    job->setAccessibleName(QString::number(index) + QStringLiteral("번 직업"));
    // Index 0 is this prompt, which value treats as no choice and clear goes back to.
    job->addItem(QStringLiteral("직업 선택"));
    for (const std::string& name : engine::CLASSES())
        job->addItem(QString::fromStdString(name));
    job->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    clear_btn = new QPushButton(QStringLiteral("×"));
    clear_btn->setObjectName(QStringLiteral("slotClearButton"));
    clear_btn->setToolTip(QString::number(index) + QStringLiteral("번 조건 지우기"));
    clear_btn->setFixedSize(22, 26);

    layout->addWidget(slot_no);
    layout->addWidget(level);
    layout->addWidget(job, 1);
    layout->addWidget(clear_btn);

    connect(clear_btn, &QPushButton::clicked, this, &ConditionCard::clear);
    connect(level, &QLineEdit::textChanged, this, &ConditionCard::_changed);
    connect(job, &QComboBox::currentIndexChanged, this, &ConditionCard::_changed);
}

// Zero stands for no usable level: empty text, a non-digit or a number too large for int.
int ConditionCard::level_value() const
{
    const QString text = level->text().trimmed();
    if (text.isEmpty())
        return 0;
    for (QChar c : text)
        if (!c.isDigit())
            return 0;
    // The validator keeps the field to three digits; a pasted longer run still must not overflow.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Level 200 and a chosen class on card 3 give level 200, the canonical class name and row 3.
std::optional<Json> ConditionCard::value() const
{
    const int lv = level_value();
    if (lv <= 0 || job->currentIndex() <= 0)
        return std::nullopt;
    Json condition = Json::object();
    condition["level"] = lv;
    condition["class"] = engine::canonical_job(job->currentText().toStdString());
    condition["row"] = index;
    return condition;
}

void ConditionCard::set_main(bool on)
{
    setProperty("main", on);
    // Qt evaluates property selectors when a widget is polished, so a new value of main shows only
    // after this pair of calls.
    style()->unpolish(this);
    style()->polish(this);
}

void ConditionCard::clear()
{
    // blockSignals returns the former state, which is put back below, so a block set by a caller
    // survives.
    const bool level_blocked = level->blockSignals(true);
    const bool job_blocked = job->blockSignals(true);
    try {
        level->clear();
        job->setCurrentIndex(0);
    } catch (...) {
    }
    level->blockSignals(level_blocked);
    job->blockSignals(job_blocked);
    emit changed();
}

void ConditionCard::_changed()
{
    emit changed();
}

} // namespace kelvarn::ui::union_ui
