/*
 * Shows one equipment record as a clickable card: icon, name, slot, stars and potential lines at
 * once, further option groups and the soul on demand. The constructor builds the head, and the
 * first expansion builds the rest from the same stored record; later toggles just show or hide it.
 * The card does not set its own height: it emits geometryChanged when its width or expansion
 * changes, and required_height() tells the height for a given width. Mouse presses and releases
 * leave as signals that carry the card, so selection and the detail view are up to the receiver.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

namespace kelvarn::ui::equipment_profile {

namespace equipment_engine = kelvarn::core::equipment_engine;
using kelvarn::py::qs;

namespace {

const QString COLLAPSED = QStringLiteral("추옵 · 작 · 소울 보기");
const QString EXPANDED = QStringLiteral("추옵 · 작 · 소울 접기");

// Reaches the labels that exist at the time of the call. Labels added later need another call, as
// set_expanded() makes for the details.
void no_text_interaction(QWidget* root)
{
    for (QLabel* child : root->findChildren<QLabel*>())
        child->setTextInteractionFlags(Qt::NoTextInteraction);
}

// prefix is not a complete key: the constructor appends "_1" to "_3" to it, while grade_key is
// used as it stands.
struct Potential
{
    const char* title;
    const char* prefix;
    const char* grade_key;
};
constexpr Potential POTENTIALS[] = {
    {"잠재능력", "potential_option", "potential_option_grade"},
    {"에디셔널 잠재능력", "additional_potential_option", "additional_potential_option_grade"},
};

// One group of option values: the heading shown and the record key that holds its map.
struct Detail
{
    const char* title;
    const char* key;
};
constexpr Detail DETAILS[] = {
    {"기본 능력치", "item_base_option"},  {"추가옵션", "item_add_option"},
    {"주문서 증가치", "item_etc_option"}, {"스타포스 증가치", "item_starforce_option"},
    {"합산 능력치", "item_total_option"}, {"익셉셔널", "item_exceptional_option"},
};

} // namespace

// Wrapping lets a text grow in height, eliding keeps it on one line. The text is selectable here;
// cards switch that off again.
QLabel* label(const QString& text, const QString& name, bool wrap)
{
    // Names and options come from the API: a long run wraps or elides instead of widening the card.
    namespace bounded = shared::bounded_label;
    auto* result = new bounded::BoundedLabel(text, wrap ? bounded::Fit::Wrap : bounded::Fit::Elide);
    result->setObjectName(name);
    result->setWordWrap(wrap);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return result;
}

namespace {

// A wrapped line of the card's head: a few lines at most, the rest in the tool tip, so the head stays
// beside its icon.
QLabel* head_line(const QString& text, const QString& name, int max_lines)
{
    // The cast holds because label() creates a BoundedLabel in both modes. If label() returned
    // another type, this would be undefined behaviour.
    auto* line = static_cast<shared::bounded_label::BoundedLabel*>(label(text, name, true));
    line->set_max_lines(max_lines);
    return line;
}

} // namespace

// A record that is not an object is replaced by an empty one, so the lookups below find nothing
// and the card shows its placeholders.
EquipmentCard::EquipmentCard(const Json& item_, bool matched)
    : QFrame(nullptr), item(item_.is_object() ? item_ : Json::object())
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("equipmentCard"));
    setProperty("matched", matched);
    setMinimumWidth(0);

    _layout = new QVBoxLayout(this);
    // Together with the minimum width of 0 this stops the content from forcing a minimum size on
    // the card.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
    _layout->setAlignment(Qt::AlignTop);
    _layout->setContentsMargins(14, 12, 14, 12);
    _layout->setSpacing(7);

    auto* head = new QHBoxLayout();
    auto* icon = new shared::remote_images::RemoteImageLabel(64);
    const Json* icon_url = json::find_member(item, "item_icon");
    icon->set_remote(icon_url != nullptr && py::truthy(*icon_url) ? qs(py::str(*icon_url)) : QString());
    head->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    const std::string name = py::truthy_text(item, "item_name");
    titles->addWidget(
        head_line(name.empty() ? QStringLiteral("이름 없음") : qs(name), QStringLiteral("equipmentName"), 3));

    // Slot first, then part, then the fallback text "기타".
    std::string slot = py::truthy_text(item, "item_equipment_slot");
    if (slot.empty())
        slot = py::truthy_text(item, "item_equipment_part");
    QString meta = slot.empty() ? QStringLiteral("기타") : qs(slot);
    const Json* cut = json::find_member(item, "cuttable_count");
    // Tested for null and not for truth, so a count of 0 still shows as "가위 0회". 255 reads as
    // having no count, and 5 gives "가위 5회".
    if (cut != nullptr && !cut->is_null()) {
        const std::string count = py::str(*cut);
        meta += count == "255" ? QStringLiteral(" · 가위 횟수 없음") : QStringLiteral(" · 가위 %1회").arg(qs(count));
    }
    titles->addWidget(head_line(meta, QStringLiteral("equipmentMeta"), 2));

    const std::string stars = py::truthy_text(item, "starforce");
    titles->addWidget(label(QStringLiteral("★ %1성%2")
                                .arg(stars.empty() ? QStringLiteral("0") : qs(stars),
                                     matched ? QStringLiteral(" · 검색된 장비") : QString()),
                            QStringLiteral("equipmentStars")));
    head->addLayout(titles, 1);
    _layout->addLayout(head);

    for (const Potential& potential : POTENTIALS) {
        QString heading = QString::fromUtf8(potential.title);
        const std::string grade = py::truthy_text(item, potential.grade_key);
        if (!grade.empty())
            heading += QStringLiteral(" · ") + qs(grade);
        QStringList lines;
        // Builds keys such as "potential_option_1". Empty lines are skipped, so with only the
        // first and third filled the text is "A · C" without a gap.
        for (const char* ending : {"_1", "_2", "_3"}) {
            const std::string line = py::truthy_text(item, std::string(potential.prefix) + ending);
            if (!line.empty())
                lines << qs(line);
        }
        section(_layout, heading, lines.isEmpty() ? QStringLiteral("없음") : lines.join(QStringLiteral(" · ")));
    }

    expand = new QToolButton(this);
    expand->setObjectName(QStringLiteral("equipmentExpand"));
    expand->setCheckable(true);
    expand->setArrowType(Qt::RightArrow);
    expand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    expand->setText(COLLAPSED);
    connect(expand, &QToolButton::toggled, this, &EquipmentCard::set_expanded);
    _layout->addWidget(expand);

    setToolTip(QStringLiteral("클릭하면 장비의 전체 옵션을 확인할 수 있습니다."));
    // Presses on the texts belong to the card (selection, popup), so none of them selects text.
    no_text_interaction(this);
}

// Changes what required_height() returns but emits no geometryChanged, so a caller that has
// already sized the card has to measure it again.
void EquipmentCard::set_compact(bool compact)
{
    if (compact) {
        _layout->setContentsMargins(12, 8, 12, 8);
        _layout->setSpacing(5);
    } else {
        _layout->setContentsMargins(14, 12, 14, 12);
        _layout->setSpacing(7);
    }
}

// Runs on each toggle of the expand button. The details are built on the first expansion and kept,
// so most cards in a long list never pay for them unless opened.
void EquipmentCard::set_expanded(bool expanded)
{
    if (expanded && detail_host == nullptr) {
        detail_host = new QWidget(this);
        detail_host->setObjectName(QStringLiteral("equipmentDetails"));
        auto* detail_layout = new QVBoxLayout(detail_host);
        detail_layout->setContentsMargins(0, 4, 0, 0);
        detail_layout->setSpacing(6);
        _build_details(item, detail_layout);
        _layout->addWidget(detail_host);
        // The call in the constructor ran before these labels existed; without this one they would
        // take the presses meant for the card.
        no_text_interaction(detail_host);
    }
    if (detail_host != nullptr)
        detail_host->setVisible(expanded);
    expand->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    expand->setText(expanded ? EXPANDED : COLLAPSED);
    // The cached sizes are dropped before the signal goes out, so a receiver that calls
    // required_height() at once gets the new height.
    updateGeometry();
    _layout->invalidate();
    emit geometryChanged();
    // Opening a card also activates it, except while _restoring is set. geometryChanged is emitted
    // in both cases, and collapsing does not activate.
    if (expanded && !_restoring)
        emit activated(this);
}

// A missing or empty map is summarised as an empty object, and a group whose summary is empty gets
// no heading. The soul block follows the groups.
void EquipmentCard::_build_details(const Json& record, QVBoxLayout* detail_layout)
{
    for (const Detail& detail : DETAILS) {
        const Json* map = json::find_member(record, detail.key);
        const std::string summary =
            equipment_engine::option_dict_summary(map != nullptr && py::truthy(*map) ? *map : Json::object());
        if (!summary.empty())
            section(detail_layout, QString::fromUtf8(detail.title), qs(summary));
    }

    const core::equipment_tooltip::SoulSummary soul = core::equipment_tooltip::soul_display(record);
    // Metadata alone is enough to show the block: it then has the plain title "소울" with the
    // metadata as its tool tip.
    if (soul.name.empty() && soul.effects.empty() && !soul.has_potentials && soul.metadata.empty())
        return;
    const QString hint = equipment_tooltip::plain_tool_tip(qs(soul.metadata));
    QLabel* name =
        label(soul.name.empty() ? QStringLiteral("소울") : qs(soul.name), QStringLiteral("equipmentSoulName"), true);
    name->setToolTip(hint);
    detail_layout->addWidget(name);
    if (!soul.effects.empty())
        detail_layout->addWidget(label(qs(soul.effects), QStringLiteral("equipmentOption"), true));
    // has_potentials is separate from the list: false ends the block here, while true with an
    // empty list gives the heading and "없음".
    if (!soul.has_potentials)
        return;
    QString heading = QStringLiteral("▣ 소울 잠재능력");
    if (!soul.amplification.empty())
        heading += QStringLiteral(" (%1)").arg(qs(soul.amplification));
    QLabel* potential = label(heading, QStringLiteral("equipmentSoulPotential"), true);
    potential->setToolTip(hint);
    detail_layout->addWidget(potential);
    for (const std::string& line : soul.potentials)
        detail_layout->addWidget(label(qs(line), QStringLiteral("equipmentOption"), true));
    if (soul.potentials.empty())
        detail_layout->addWidget(label(QStringLiteral("없음"), QStringLiteral("equipmentOption"), true));
}

void EquipmentCard::section(QVBoxLayout* layout, const QString& title, const QString& text)
{
    layout->addWidget(label(title, QStringLiteral("equipmentSection")));
    layout->addWidget(label(text, QStringLiteral("equipmentOption"), true));
}

// Measures the height for a width without resizing the card. With a frame 1 wide and width 300,
// the layout is asked about 298, and an answer of 200 gives 202. Widths that leave less than 80
// are measured as 80.
int EquipmentCard::required_height(int width)
{
    // Applies pending layout changes first, so that a fresh expansion is part of the measurement.
    _layout->activate();
    const int frame = 2 * frameWidth();
    const int hint = _layout->heightForWidth(std::max(80, width - frame));
    // A negative answer means the layout has no height for a width; its size hint is used instead.
    const int body = hint >= 0 ? hint : _layout->sizeHint().height();
    return std::max({body + frame, minimumSizeHint().height(), 1});
}

// A left click sends activated on the press and detailRequested on the release, so receivers get
// the selection before the request for details.
void EquipmentCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit activated(this);
    QFrame::mousePressEvent(event);
}

void EquipmentCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the card gives up the detail request; the activation from the press
    // stands.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit detailRequested(this);
    QFrame::mouseReleaseEvent(event);
}

void EquipmentCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The needed height depends on the width. Reporting height changes too would make a receiver
    // that sets the height in answer to the signal trigger it again.
    if (event->oldSize().width() != width())
        emit geometryChanged();
}

} // namespace kelvarn::ui::equipment_profile
