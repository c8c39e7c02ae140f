// The outfit snapshot card, the items popup and where the popup opens beside its card.
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_events.h"
#include "ui/equipment_detail_tabs_support.h"

namespace kelvarn::testing {
namespace {

using ed::OutfitImageCard;
using ed::OutfitItemsPopup;

// Builds the "items" array of an outfit row: n objects that share one part and are numbered from
// 아이템0, so items(2) holds 아이템0 and 아이템1. Zero gives an empty array, not null.
Json items(int n, const std::string& part = "모자")
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"part", part}, {"name", "아이템" + std::to_string(i)}, {"icon", ""}});
    return list;
}

// Works on its own copy, so the row passed in stays as it was. The merge is shallow: a key in
// changes replaces the whole value, such as the full item list, keys not named are kept, and none
// can be removed.
Json row_with(Json row, const Json& changes)
{
    for (const auto& [key, value] : changes.items())
        row[key] = value;
    return row;
}

class OutfitCardTest : public DetailTabsTest
{
};

TEST_F(OutfitCardTest, BadgeHintAndTooltipFollowTheRow)
{
    struct Case
    {
        Json row;
        QString badge, hint, tooltip;
    };
    // The rows fix which key wins. "current" replaces the date on the badge, and a missing date
    // reads "-". "items_loading" beats items already there: the third row has 2 items and still
    // says the query is running. An empty summary gives the same tooltip as a missing one.
    const std::vector<Case> cases = {
        {Json{{"current", true}, {"date", "2024-03-05"}, {"items_loading", true}}, "현재 코디",
         "착용 아이템 조회 중...", "착용 아이템을 확인합니다."},
        {Json{{"date", "2024-03-05"}, {"items", items(5)}, {"summary", "리본 · 망토"}}, "2024-03-05",
         "착용 5개 · 더블클릭", "리본 · 망토"},
        {Json{{"items_loading", true}, {"items", items(2)}}, "-", "착용 아이템 조회 중...",
         "착용 아이템을 확인합니다."},
        {Json{{"date", "2024-03-05"}, {"summary", ""}}, "2024-03-05", "착용 0개 · 더블클릭",
         "착용 아이템을 확인합니다."},
        {Json::object(), "-", "착용 0개 · 더블클릭", "착용 아이템을 확인합니다."},
    };
    QWidget host;
    for (const Case& c : cases) {
        // The card lives on the stack and is declared after its parent, so it is destroyed first
        // and takes itself off host's child list; host never deletes it.
        OutfitImageCard card(c.row, nullptr, &host);
        EXPECT_EQ(card.date_badge->text(), c.badge) << c.row.dump();
        EXPECT_EQ(card.hint->text(), c.hint) << c.row.dump();
        EXPECT_EQ(card.toolTip(), c.tooltip) << c.row.dump();
        EXPECT_EQ(card.objectName(), QStringLiteral("outfitCard"));
        EXPECT_EQ(card.image->objectName(), QStringLiteral("outfitImageLarge"));
    }
}

TEST_F(OutfitCardTest, AnUnchangedImageAddressIsNotAskedForAgain)
{
    // An address the loader refuses shows the dash at once, so a second request would show.
    const Json first = Json{{"date", "2024-03-05"}, {"image_url", "ftp://img/a.png"}, {"items_loading", true}};
    QWidget host;
    OutfitImageCard card(first, nullptr, &host);
    EXPECT_EQ(card.image->current_url(), QStringLiteral("ftp://img/a.png"));
    // This text is a marker put over the dash. A repeated request for the refused address would
    // bring the dash back, so finding the marker after the update proves that the image was left
    // alone while the hint did change.
    card.image->setText(QStringLiteral("drawn"));
    card.update_row(row_with(first, Json{{"items_loading", false}, {"items", items(5)}}));
    EXPECT_EQ(card.image->text(), QStringLiteral("drawn"));
    EXPECT_EQ(card.hint->text(), QStringLiteral("착용 5개 · 더블클릭"));
    card.update_row(row_with(first, Json{{"image_url", "ftp://img/b.png"}}));
    EXPECT_EQ(card.image->current_url(), QStringLiteral("ftp://img/b.png"));
    EXPECT_EQ(card.image->text(), QStringLiteral("—"));
}

TEST_F(OutfitCardTest, OnlyALeftDoubleClickCallsBack)
{
    // Declared before the card because the callback holds it by reference and must not outlive it.
    std::vector<std::pair<OutfitImageCard*, Json>> calls;
    QWidget host;
    const Json row = Json{{"date", "2024-03-05"}, {"image_url", ""}};
    OutfitImageCard card(
        row, [&](OutfitImageCard* c, const Json& r) { calls.emplace_back(c, r); }, &host);
    host.resize(400, 400);
    host.show();
    // The card was built without items; the callback has to hand over this later row, not the one
    // given to the constructor.
    const Json newer = row_with(row, Json{{"items", items(1)}});
    card.update_row(newer);
    const QPoint on_image = card.image->mapToGlobal(card.image->rect().center());
    // The picture ignores the mouse, so the event goes to the card at that point.
    QWidget* target = QApplication::widgetAt(on_image);
    // widgetAt() may find nothing at that point, which is accepted; finding the image or another
    // child is not. The attribute check at the end covers the image in both cases.
    EXPECT_EQ(target == nullptr || target == &card, true);
    // The right button goes first, while calls is still empty, so the single call counted below
    // can only come from the left one.
    send_mouse(&card, QEvent::MouseButtonDblClick, on_image, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(calls.empty());
    send_mouse(&card, QEvent::MouseButtonDblClick, on_image, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &card);
    EXPECT_EQ(calls[0].second, newer);
    EXPECT_TRUE(card.image->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OutfitCardTest, PopupTitleListAndHeight)
{
    struct Case
    {
        Json row;
        QString title;
        int height;
        std::vector<QString> lines; // item lines, or the one empty-state line
    };
    // The expected heights fit 44 px a line, held between 120 and 330: 2 items would need 88 and
    // get 120, 3 get 132, 7 get 308, and 8 would need 352 and get 330. An empty date falls back to
    // 코디 기록 in the title. In the last row a missing or empty part reads 기타, and a missing or blank
    // name reads "-".
    const std::vector<Case> cases = {
        {Json{{"current", true}, {"date", "현재"}, {"items_loading", true}},
         "현재 코디 · 조회 중",
         120,
         {"착용 아이템을 불러오는 중입니다."}},
        {Json{{"date", "2024-03-05"}, {"items", Json::array()}},
         "2024-03-05 · 0개",
         120,
         {"표시할 캐시 장비 정보가 없습니다."}},
        {Json{{"date", ""}, {"items", items(1)}}, "코디 기록 · 1개", 120, {"모자  ·  아이템0"}},
        {Json{{"date", "2024-03-05"}, {"items", items(2)}},
         "2024-03-05 · 2개",
         120,
         {"모자  ·  아이템0", "모자  ·  아이템1"}},
        {Json{{"date", "2024-03-05"}, {"items", items(3)}}, "2024-03-05 · 3개", 132, {}},
        {Json{{"date", "2024-03-05"}, {"items", items(7)}}, "2024-03-05 · 7개", 308, {}},
        {Json{{"date", "2024-03-05"}, {"items", items(8)}}, "2024-03-05 · 8개", 330, {}},
        {Json{{"date", "2024-03-05"}, {"items", items(20)}}, "2024-03-05 · 20개", 330, {}},
        {Json{{"date", "2024-03-05"},
              {"items", Json::array({Json{{"part", ""}, {"name", " "}}, Json{{"name", "리본"}}, Json::object()})}},
         "2024-03-05 · 3개",
         132,
         {"기타  ·  -", "기타  ·  리본", "기타  ·  -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.dump());
        // The popup has no parent, so the loop deletes it by hand. The checks in between are
        // EXPECTs, because an ASSERT would return early and leak it.
        auto* popup = new OutfitItemsPopup(c.row);
        EXPECT_EQ(popup->title->text(), c.title);
        EXPECT_EQ(popup->scroll->height(), c.height);
        EXPECT_EQ(popup->scroll->maximumHeight(), c.height);
        EXPECT_EQ(popup->width(), 390);
        EXPECT_EQ(popup->scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // An empty list means the lines are not compared for that case, not that the popup should
        // show none.
        if (!c.lines.empty()) {
            std::vector<QString> texts;
            // Item lines and the empty-state line carry different object names. Collecting both
            // means a leftover loading line beside real items would fail the comparison too.
            for (QLabel* label : popup->scroll->widget()->findChildren<QLabel*>())
                if (label->objectName() == QStringLiteral("outfitPopupItem") ||
                    label->objectName() == QStringLiteral("mutedText"))
                    texts.push_back(label->text());
            EXPECT_EQ(texts, c.lines);
        }
        // The list ends with the stretch.
        EXPECT_NE(popup->items_layout->itemAt(popup->items_layout->count() - 1)->spacerItem(), nullptr);
        delete popup;
    }
}

TEST_F(OutfitCardTest, AnUnchangedRowRebuildsNothing)
{
    const Json row = Json{{"date", "2024-03-05"}, {"image_url", "u"}, {"items", items(3)}, {"items_loading", false}};
    // Starts in the loading state so that the first update is a real change and builds the three
    // lines; only the second update is the one that must do nothing.
    OutfitItemsPopup popup(Json{{"date", "2024-03-05"}, {"image_url", "u"}, {"items_loading", true}});
    EXPECT_EQ(popup.title->text(), QStringLiteral("2024-03-05 · 조회 중"));
    popup.update_row(row);
    EXPECT_EQ(popup.title->text(), QStringLiteral("2024-03-05 · 3개"));
    const QList<QLabel*> lines = popup.scroll->widget()->findChildren<QLabel*>(QStringLiteral("outfitPopupItem"));
    ASSERT_EQ(lines.size(), 3);
    popup.title->setText(QStringLiteral("marker"));
    // Equal items with their keys in another order count as unchanged.
    Json reordered = row;
    reordered["items"][0] = Json{{"icon", ""}, {"name", "아이템0"}, {"part", "모자"}};
    popup.update_row(reordered);
    EXPECT_EQ(popup.title->text(), QStringLiteral("marker"));
    // Compares label pointers, not texts: a rebuild that produced the same words would still fail
    // here.
    EXPECT_EQ(popup.scroll->widget()->findChildren<QLabel*>(QStringLiteral("outfitPopupItem")), lines);
    EXPECT_EQ(popup.row_key, ed::outfit_row_key(row));
}

// The popup goes 8 px right of the card, or 8 px left when it would not fit, centred on the card's
// height but never starting above its top. The result is then kept 4 px inside the area, with the
// left and top limits winning when the popup is larger than the area. Without an area nothing is
// clamped.
TEST(OutfitPopupPosition, BesideTheCardInsideTheArea)
{
    struct Case
    {
        const char* name;
        QRect card;
        QSize popup;
        std::optional<QRect> area;
        QPoint at;
    };
    const QRect screen(0, 0, 1600, 1000); // right() 1599, bottom() 999
    // Right, centred: x = 100 + 220 + 8 = 328, y = 100 + (300 - 200) / 2 = 150. At card width 201
    // the popup starts at 1209 and 1209 + 390 = 1599 just fits, then the margin pulls it to 1599 -
    // 390 - 4 = 1205. One pixel wider gives 1600, so it goes left to 1000 - 390 - 8 = 602. Near
    // the bottom, y is cut to 999 - 300 - 4 = 695.
    const std::vector<Case> cases = {
        {"right, centred", {100, 100, 220, 300}, {390, 200}, screen, {328, 150}},
        {"taller popup: tops line up", {100, 100, 220, 300}, {390, 400}, screen, {328, 100}},
        {"odd height difference", {100, 100, 220, 301}, {390, 200}, screen, {328, 150}},
        {"no room right: left", {1200, 100, 220, 300}, {390, 200}, screen, {802, 150}},
        {"fits right, kept 4 px from the edge", {1000, 100, 201, 300}, {390, 200}, screen, {1205, 150}},
        {"one past: left", {1000, 100, 202, 300}, {390, 200}, screen, {602, 150}},
        {"no room either side: clamped left", {200, 100, 1200, 300}, {390, 200}, screen, {4, 150}},
        {"larger than the area: 4 px from left and top", {10, 10, 50, 50}, {390, 200}, QRect(0, 0, 300, 200), {4, 4}},
        {"near the bottom: pulled up", {100, 900, 220, 90}, {390, 300}, screen, {328, 695}},
        {"above the top: pushed down", {100, -50, 220, 90}, {390, 60}, screen, {328, 4}},
        {"offset area", {2000, 100, 220, 300}, {390, 200}, QRect(1600, 0, 1280, 1000), {2228, 150}},
        {"no screen", {1500, 950, 220, 300}, {390, 200}, std::nullopt, {1728, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ed::outfit_popup_position(c.card, c.popup, c.area), c.at) << c.name;
}

TEST_F(OutfitCardTest, OneOpenPopupAtATime)
{
    auto* d = open();
    d->resize(1080, 800);
    d->show();
    d->tabs->setCurrentIndex(3);
    Json rows = outfit_rows(2, true);
    emit outfits.back()->partial(outfit_payload(rows));
    // Partial results are drawn when the batch timer fires, so the cards can be looked up only
    // after it; at() throws for a key that has no card.
    wait_timer(d->_outfit_batch.timer());
    settle();
    auto* first_card = d->_outfit_cards.at(ed::outfit_row_key(rows[1]));
    auto* second_card = d->_outfit_cards.at(ed::outfit_row_key(rows[2]));

    d->_show_outfit_items(first_card, first_card->outfit_row);
    // A QPointer turns null when the popup is destroyed, which is how the later checks see that it
    // is really gone.
    QPointer<OutfitItemsPopup> first = d->_outfit_popup;
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), d);
    EXPECT_EQ(first->title->text(), QStringLiteral("2024-03-01 · 조회 중"));
    // The helper works in screen coordinates, so the card's corner is mapped to global before the
    // comparison.
    const QRect card_rect(first_card->mapToGlobal(QPoint(0, 0)), first_card->size());
    EXPECT_EQ(first->pos(),
              ed::outfit_popup_position(card_rect, first->size(), first_card->screen()->availableGeometry()));

    // Renders pass the shown row's newest state; the popup stays where it is.
    const QPoint placed = first->pos();
    // Only the loading flag and the items change. The list grows from the 120 px minimum to 132 px
    // for three items, yet the popup must not be placed anew.
    rows[1]["items_loading"] = false;
    rows[1]["items"] = items(3);
    emit outfits.back()->partial(outfit_payload(rows));
    wait_timer(d->_outfit_batch.timer());
    EXPECT_EQ(first->title->text(), QStringLiteral("2024-03-01 · 3개"));
    EXPECT_EQ(first->pos(), placed);

    // A second popup closes the first, whose late destruction leaves the new one in place.
    d->_show_outfit_items(second_card, second_card->outfit_row);
    QPointer<OutfitItemsPopup> second = d->_outfit_popup;
    EXPECT_NE(second.data(), first.data());
    // Lets the first popup's pending deletion run; its end must not clear _outfit_popup, which
    // already points to the second.
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(d->_outfit_popup.data(), second.data());

    // Escape closes the popup only.
    send_key(second, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(d->_outfit_popup, nullptr);
    // QDialog rejects itself on Escape, so these two checks show that the key stopped at the
    // popup.
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->_closing);
}

} // namespace
} // namespace kelvarn::testing
