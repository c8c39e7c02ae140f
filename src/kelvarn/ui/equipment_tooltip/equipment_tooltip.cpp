/*
 * Builds the tooltip of one item as a column of labels from its JSON record. The constructor does
 * nearly all the work: it reads the record from top to bottom and appends through add() and
 * divider(), so the order of the calls is the order on screen. Parts whose data is empty are
 * mostly left out, while a few show a fallback text instead. Record text goes in as plain text,
 * and rich text is kept for HTML built by the core tooltip helpers. Once built, full_height()
 * tells the owner how tall the column is at a given width.
 */
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/remote_image_label.h"

namespace kelvarn::ui::equipment_tooltip {

namespace tip = kelvarn::core::equipment_tooltip;
using kelvarn::py::qs;

namespace {

// Missing, null or "": the narrow emptiness of the level and the scissors count, so that 0 shows.
bool blank(const Json* value)
{
    return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

// Draws the stars in lines of fifteen, split into groups of five. A count of 17 gives one line of
// three full groups and a second line with two stars. Missing, non-numeric, zero or negative
// values give an empty string.
QString star_text(const Json* starforce)
{
    if (starforce == nullptr)
        return {};
    const std::optional<Decimal> stars = tip::numeric(*starforce);
    if (!stars || *stars <= Decimal("0"))
        return {};
    // The cap is tested before the conversion, so a huge number is never turned into an integer.
    // Fractions are cut off: 12.7 gives 12 stars, and 0.5 gives none.
    const int count = *stars >= Decimal("100") ? 100 : int(stars->floor().to_int64());
    QStringList lines;
    for (int start = 0; start < count; start += 15) {
        const int end = std::min(count, start + 15);
        QStringList groups;
        // The last group holds what is left: for 17 stars the group starting at 15 gets min(5, 2)
        // = 2.
        for (int group = start; group < end; group += 5)
            groups << QString(std::min(5, count - group), QChar(0x2605));
        lines << groups.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

QString grade_color(const std::string& grade, const char* fallback)
{
    const auto color = tip::grade_color(grade);
    return color ? qs(*color) : QString::fromLatin1(fallback);
}

} // namespace

QString plain_tool_tip(const QString& text)
{
    // Qt would render text that looks like markup, so such text is turned into HTML with its
    // special characters escaped. Other text is returned as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// The body reads the member copy, not the argument, so the pointers returned by find_member()
// below point into data that lives as long as this widget.
EquipmentTooltipContent::EquipmentTooltipContent(const Json& item_, QWidget* parent)
    : QWidget(parent), item(item_.is_object() ? item_ : Json::object())
{
    setObjectName(QStringLiteral("itemTooltipContent"));
    shared::dark_surfaces::dark_surface(this, QStringLiteral("#191B20"));
    setStyleSheet(QString::fromUtf8(TOOLTIP_QSS));
    // The tooltip keeps its dark game look in both scenes: its stat rows colour their numbers inline,
    // and those colours are made for the dark background.
    setProperty(KEEP_LOOK, true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 10, 14, 14);
    layout_->setSpacing(4);
    // The layout puts no size limits on the widget; the owner sets the height from full_height().
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    layout_->setAlignment(Qt::AlignTop);

    const QString stars = star_text(json::find_member(item, "starforce"));
    if (!stars.isEmpty())
        add(stars, QStringLiteral("itemStars"), true);

    const std::string soul = py::truthy_text(item, "soul_name");
    if (!soul.empty()) {
        // A name such as "A 소울 적용" is shortened to "A" for the line above the title. The view only
        // borrows from soul, which keeps the full name for the soul block further down.
        static constexpr std::string_view applied = " 소울 적용";
        std::string_view prefix = soul;
        if (prefix.ends_with(applied))
            prefix.remove_suffix(applied.size());
        add(qs(tip::span(prefix, "#DCEF31")), QStringLiteral("itemSoulPrefix"), true, true);
    }

    add(qs(tip::item_title(item)), QStringLiteral("itemTitle"), true);
    const std::string grade = py::truthy_text(item, "potential_option_grade");
    add(grade.empty() ? QStringLiteral("일반 아이템") : QStringLiteral("(%1 아이템)").arg(qs(grade)),
        QStringLiteral("itemGrade"), true);
    divider();

    auto* icon = new shared::remote_images::RemoteImageLabel(66, this);
    icon->setObjectName(QStringLiteral("itemTooltipIcon"));
    icon->setStyleSheet(
        QStringLiteral("background:#F9FAFC;border:2px solid %1;border-radius:8px;").arg(grade_color(grade, "#7C8796")));
    icon->setProperty(KEEP_LOOK, true);
    icon->set_remote(qs(py::truthy_text(item, "item_icon")));
    auto* icon_row = new QHBoxLayout();
    icon_row->addWidget(icon);
    icon_row->addStretch();
    layout_->addLayout(icon_row);
    layout_->addSpacing(7);

    // The part comes first, then the slot, and "기타" when both are empty.
    std::string part = py::truthy_text(item, "item_equipment_part");
    if (part.empty())
        part = py::truthy_text(item, "item_equipment_slot");
    add(QStringLiteral("장비분류 : ") + (part.empty() ? QStringLiteral("기타") : qs(part)));

    const Json* base = json::find_member(item, "item_base_option");
    // A missing base option, or one that is not a map, leaves level null. blank() is true for
    // null, so the pointer is not dereferenced below.
    const Json* level =
        base != nullptr && base->is_object() ? json::find_member(*base, "base_equipment_level") : nullptr;
    if (!blank(level))
        add(QStringLiteral("기본 착용 레벨 : ") + qs(py::str(*level)), QStringLiteral("itemGrade"));

    const std::vector<tip::StatRow> rows = tip::stat_rows(item);
    for (const tip::StatRow& row : rows)
        add(qs(row.html), QStringLiteral("itemStat"), false, true);
    if (rows.empty())
        add(QStringLiteral("표시할 능력치가 없습니다."), QStringLiteral("itemGrade"));

    QStringList legend;
    for (const tip::Component& component : tip::COMPONENTS)
        legend << qs(tip::span(component.label, component.color));
    add(legend.join(QStringLiteral(" · ")), QStringLiteral("itemLegend"), false, true);

    // One potential block: its title, the stem of its line keys and the key of its grade. The stem
    // "potential_option" leads to potential_option_1 up to potential_option_3.
    struct Block
    {
        const char* title;
        const char* prefix;
        const char* grade_key;
    };
    for (const Block& block :
         {Block{"잠재능력", "potential_option", "potential_option_grade"},
          Block{"에디셔널 잠재능력", "additional_potential_option", "additional_potential_option_grade"}}) {
        QStringList lines;
        for (int i = 1; i <= 3; ++i) {
            const std::string line = py::truthy_text(item, std::string(block.prefix) + "_" + std::to_string(i));
            if (!line.empty())
                lines << qs(line);
        }
        const std::string block_grade = py::truthy_text(item, block.grade_key);
        // A block is skipped only when it has neither lines nor grade. A grade without lines still
        // gets its heading with "없음" below it, and lines without a grade get a heading without
        // one.
        if (lines.isEmpty() && block_grade.empty())
            continue;
        divider();
        std::string heading = std::string("▣ ") + block.title;
        if (!block_grade.empty())
            heading += " · " + block_grade;
        add(qs(tip::span(heading, py::u8(grade_color(block_grade, "#C5CDD9")))), QStringLiteral("itemText"), false,
            true);
        if (lines.isEmpty())
            lines << QStringLiteral("없음");
        for (const QString& line : lines)
            add(line);
    }

    const tip::SoulSummary soul_info = tip::soul_display(item);
    // One filled part is enough to show the block. When the name is the missing part, the heading
    // falls back to "소울".
    if (!soul.empty() || !soul_info.effects.empty() || soul_info.has_potentials || !soul_info.metadata.empty()) {
        // The metadata is not shown as a row but as a tool tip on the name, effects and potential
        // heading, which is why the label returned by add() is used here.
        const QString hint = plain_tool_tip(qs(soul_info.metadata));
        divider();
        add(qs(tip::span(soul.empty() ? std::string_view("소울") : std::string_view(soul), "#E5DE43")),
            QStringLiteral("itemSoulName"), false, true)
            ->setToolTip(hint);
        if (!soul_info.effects.empty())
            add(qs(soul_info.effects), QStringLiteral("itemSoulEffects"))->setToolTip(hint);
        if (soul_info.has_potentials) {
            std::string heading = tip::span("▣ 소울 잠재능력", "#A8ED62");
            if (!soul_info.amplification.empty())
                heading += " " + tip::span("(" + soul_info.amplification + ")", "#EEF0F4");
            add(qs(heading), QStringLiteral("itemSoulPotentialTitle"), false, true)->setToolTip(hint);
            for (const std::string& line : soul_info.potentials)
                add(qs(line), QStringLiteral("itemSoulPotential"));
            if (soul_info.potentials.empty())
                add(QStringLiteral("없음"), QStringLiteral("itemSoulPotential"));
        }
    }

    const Json* cut = json::find_member(item, "cuttable_count");
    // A count of 0 is not blank and shows as "0회", while the value 255 is shown as having no
    // scissors count.
    if (!blank(cut)) {
        divider();
        const std::string text = py::str(*cut);
        add(text == "255" ? QStringLiteral("가위 횟수 없음") : QStringLiteral("가위 사용 가능 : %1회").arg(qs(text)),
            QStringLiteral("itemGrade"));
    }
}

QLabel* EquipmentTooltipContent::add(const QString& text, const QString& name, bool center, bool rich)
{
    auto* label = new QLabel(this);
    // The name has to be set before polishing, because style sheet rules that select by object
    // name are matched at that point.
    label->setObjectName(name);
    // Styled before it holds text: a font change later would lay its text out once more.
    label->ensurePolished();
    // Setting the format before the text keeps Qt from guessing: plain text that contains tags is
    // shown as written.
    label->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (center)
        label->setAlignment(Qt::AlignCenter);
    layout_->addWidget(label);
    return label;
}

void EquipmentTooltipContent::divider()
{
    layout_->addSpacing(5);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("itemDivider"));
    line->setFixedHeight(1);
    layout_->addWidget(line);
    layout_->addSpacing(5);
}

// The width is that of the whole content, margins included. Polishing first makes the fonts of the
// style sheet count, and invalidate() drops sizes the layout has cached. A negative result means
// that the layout has no height for a width, so the size hint is used.
int EquipmentTooltipContent::full_height(int width)
{
    ensurePolished();
    layout_->invalidate();
    int h = layout_->heightForWidth(width);
    if (h < 0)
        h = layout_->sizeHint().height();
    return std::max(h, 1);
}

} // namespace kelvarn::ui::equipment_tooltip
