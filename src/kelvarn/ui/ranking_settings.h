#pragma once
// The ranking collection limits of the search pages: the three controls, the header button that opens
// them in a popup, their reading into the search configuration and their reset. The module keeps no
// state: everything it builds is kept by the owner page in its RankingLimits. GUI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

#include "kelvarn/base/json.h"

class QBoxLayout;
class QCheckBox;
class QDialog;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kelvarn::ui::ranking_settings {

// The tool tip of a page's world list while its world type is "전체": it is closed, as every world is read.
inline constexpr const char* ALL_WORLDS_REASON =
    "월드 유형이 전체이면 모든 월드에서 찾습니다. 월드를 고르려면 월드 유형을 일반이나 에오스·핼리오스로 바꾸세요.";

// What an owner page keeps of its ranking limits; each member stays null until built. A page with a
// single limit of its own gets only `ranking_popup` and `ranking_button`.
struct RankingLimits
{
    QSpinBox* rank_limit = nullptr;        // pages per world type before any extension
    QCheckBox* rank_auto_expand = nullptr; // whether gathering may go past rank_limit
    QSpinBox* rank_ceiling = nullptr;      // the last page the extension may reach
    QDialog* ranking_popup = nullptr;
    QPushButton* ranking_button = nullptr;
};

// Creates the three controls in a grid box added to `layout` and stores them in `limits` (replacing any
// earlier ones). The ceiling's minimum follows the first limit; the ceiling is editable only while the
// extension is ticked.
void add_ranking_settings(QWidget* owner, RankingLimits& limits, QBoxLayout* layout);

// {"max_pages", "rank_auto_expand", "rank_max_pages"}, read anew from the controls of
// add_ranking_settings (which must have run).
Json ranking_config(QWidget* owner, const RankingLimits& limits);

// Back to 300, 3000 and ticked, in this order so the ceiling is never clamped by an earlier higher limit.
void reset_ranking_settings(QWidget* owner, RankingLimits& limits);

// The header row: the "수집 한도" button, which opens the popup "rankingPopup" (a child window of
// `owner`, built here once and reused), followed by `reset_button`. Without `single_limit` the popup
// holds the three controls; with it, the label "수집 한도" and that widget only.
QWidget* ranking_header(QWidget* owner, RankingLimits& limits, QWidget* reset_button, QWidget* single_limit = nullptr);

// Where the popup opens: 4 pixels below the button's bottom-left corner, kept inside `area` on the left
// and right (the right bound wins for a popup wider than the area) and pulled up to keep its bottom inside.
QPoint popup_position(QPoint button_top_left, int button_height, QSize popup, const QRect& area);

} // namespace kelvarn::ui::ranking_settings
