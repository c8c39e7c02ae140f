// The finder's results page is built at its first need, not with the page: built later it must show
// what a page built at once shows, after a restore of the last search and after a scene switch.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "character_finder_search_support.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/character_finder_module/page/last_search.h"
#include "kelvarn/ui/town/town.h"
#include "scene_looks_support.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

using cfm::DetailedCharacterFinderModule;
namespace town = ui::town;

QString table_text(const QTableWidget* table)
{
    QString out;
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c)
        out +=
            QStringLiteral(" col%1@%2%3").arg(c).arg(header->visualIndex(c)).arg(table->isColumnHidden(c) ? "-" : "");
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* item = table->item(r, c))
                out += QStringLiteral(" [%1,%2]%3|%4").arg(r).arg(c).arg(item->text(), item->toolTip());
    return out;
}

// What the results page shows, one line a widget in build order: kind, name, whether it shows with
// the page, whether it is enabled, its tool tip and its text.
QStringList shown(DetailedCharacterFinderModule& page)
{
    QStringList out;
    for (QWidget* w : page.page_widget(QStringLiteral("results"))->findChildren<QWidget*>()) {
        QString line = QString::fromLatin1(w->metaObject()->className()) + '/' + w->objectName() +
                       (w->isVisibleTo(&page) ? " shown" : " hidden") + (w->isEnabled() ? "" : " disabled") +
                       " tip=" + w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w))
            line += " text=" + label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            line += " text=" + button->text() + (button->isChecked() ? " checked" : "");
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            line += " text=" + edit->text();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            line += " text=" + plain->toPlainText();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            line += " text=" + combo->currentText();
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            line += QStringLiteral(" current=%1").arg(tabs->currentIndex());
        else if (auto* table = qobject_cast<QTableWidget*>(w))
            line += table_text(table);
        out << line;
    }
    return out;
}

// Each widget's own sheet and scene colours on the results page, in build order.
QStringList looks(DetailedCharacterFinderModule& page)
{
    QStringList out;
    for (QWidget* w : page.page_widget(QStringLiteral("results"))->findChildren<QWidget*>()) {
        const QPalette& p = w->palette();
        out << QString::fromLatin1(w->metaObject()->className()) + '/' + w->objectName() + ' ' +
                   p.color(QPalette::Window).name() + ' ' + p.color(QPalette::WindowText).name() + ' ' +
                   p.color(QPalette::Base).name() + ' ' + w->styleSheet();
    }
    return out;
}

bool rows_going_in(DetailedCharacterFinderModule& page)
{
    const shared::result_batches::TableResultBatcher* batcher = page.ensure_results().result_batcher;
    return batcher->finishing() || batcher->pending_count() != 0;
}

// A stored record and its backups, those that exist.
std::vector<std::filesystem::path> record_files(const std::filesystem::path& record)
{
    std::vector<std::filesystem::path> out;
    for (const char* ending : {"", ".bak", ".bak2"})
        if (std::filesystem::path file = record.string() + ending; std::filesystem::exists(file))
            out.push_back(file);
    return out;
}

// The lines where two listings part, or "" when they are the same.
std::string difference(const QStringList& a, const QStringList& b)
{
    std::string out;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString left = i < a.size() ? a[i] : QStringLiteral("<none>");
        const QString right = i < b.size() ? b[i] : QStringLiteral("<none>");
        if (left != right)
            out += "\n#" + std::to_string(i) + "\n  " + left.toStdString() + "\n  " + right.toStdString();
    }
    return out;
}

class FinderResultsBuiltLater : public ::testing::Test
{
protected:
    FinderResultsBuiltLater()
    {
        rank_guild_rankers(env);
    }

    FinderSearchEnv env;
};

TEST_F(FinderResultsBuiltLater, AFreshPageOpensWithoutItAndASwitchBuildsIt)
{
    DetailedCharacterFinderModule page;
    EXPECT_FALSE(page.results_built());
    EXPECT_TRUE(page.page_widget(QStringLiteral("results"))->findChildren<QWidget*>().isEmpty());
    page.show_page(QStringLiteral("logs"));
    page.show_page(QStringLiteral("search"));
    EXPECT_FALSE(page.results_built());

    const QSize room = page.minimumSizeHint();
    page.show_page(QStringLiteral("results"));
    EXPECT_TRUE(page.results_built());
    // Built, it asks the window for no more room than the page did before.
    EXPECT_EQ(page.minimumSizeHint(), room);
    EXPECT_EQ(page.page_index(), 1);
    QTableWidget* table = page.ensure_results().table;
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(page.page_widget(QStringLiteral("results"))->isAncestorOf(table));
    EXPECT_EQ(table->columnCount(), 16);
    // A second call hands back the same page.
    EXPECT_EQ(page.ensure_results().table, table);
    EXPECT_EQ(page.ensure_results().result_count_badge->text(), "0명");
}

TEST_F(FinderResultsBuiltLater, ARestoredSearchShowsAsInAPageBuiltAtOnce)
{
    const std::filesystem::path record = paths::USER_DATA_DIR() / "last_detailed_search.json";
    const std::filesystem::path checkpoint = paths::USER_DATA_DIR() / shared::search_session::DETAILED_CHECKPOINT_FILE;
    {
        DetailedCharacterFinderModule searched;
        searched.guild->setText("길드A");
        searched.lv_min->setValue(280);
        searched.lv_max->setValue(290);
        searched.search_btn->click();
        ASSERT_TRUE(wait_released(searched));
        ASSERT_EQ(searched.ensure_results().table->rowCount(), 3) << searched.status_label->text().toStdString();
    }
    ASSERT_TRUE(std::filesystem::exists(record));
    ASSERT_TRUE(std::filesystem::exists(checkpoint));

    // First with the stored rows, then with the conditions alone.
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows restored" : "conditions restored");
        if (!rows)
            for (const std::filesystem::path& file : record_files(checkpoint))
                std::filesystem::remove(file);
        DetailedCharacterFinderModule later;
        // Rows coming back fill the page at once; the conditions alone wait for its first need.
        EXPECT_EQ(later.results_built(), rows);

        // The same restore into a page whose results page was there before it.
        const std::vector<std::filesystem::path> stored = record_files(record);
        for (const std::filesystem::path& file : stored)
            std::filesystem::rename(file, file.string() + ".aside");
        DetailedCharacterFinderModule at_once;
        for (const std::filesystem::path& file : stored)
            std::filesystem::rename(file.string() + ".aside", file);
        at_once.ensure_results();
        cfm::restore_last_search(at_once);

        // The restored rows go into each table a batch per event-loop turn.
        ASSERT_TRUE(process_events_until([&] { return !rows_going_in(later) && !rows_going_in(at_once); }));
        EXPECT_EQ(later.ensure_results().table->rowCount(), rows ? 3 : 0);
        EXPECT_EQ(later.page_index(), rows ? 1 : 0);
        EXPECT_EQ(later.page_index(), at_once.page_index());
        EXPECT_EQ(difference(shown(later), shown(at_once)), "");
        EXPECT_NE(later.ensure_results().applied_conditions->text(), "적용 조건 · 검색을 실행하면 표시됩니다.");
    }
}

TEST_F(FinderResultsBuiltLater, APageBuiltAfterASceneSwitchIsTonedForTheNewScene)
{
    for (const bool day_first : {false, true}) {
        SCOPED_TRACE(day_first ? "day to night" : "night to day");
        QWidget at_once_host;
        QWidget later_host;
        town::Theme* at_once_theme = scene::put(&at_once_host, day_first);
        town::Theme* later_theme = scene::put(&later_host, day_first);
        auto* at_once = new DetailedCharacterFinderModule(&at_once_host);
        auto* later = new DetailedCharacterFinderModule(&later_host);
        at_once->show_page(QStringLiteral("results"));
        at_once_host.show();
        later_host.show();
        scene::settle();
        ASSERT_FALSE(later->results_built());

        qApp->setProperty(town::DAY_PROPERTY, !day_first);
        at_once_theme->apply();
        later_theme->apply();
        later->show_page(QStringLiteral("results"));
        scene::settle();

        EXPECT_EQ(difference(looks(*later), looks(*at_once)), "");
        QLabel* conditions = later->ensure_results().applied_conditions;
        EXPECT_EQ(conditions->styleSheet(),
                  town::stylesheet(QStringLiteral("background:#102239;border:1px solid #31577E;border-radius:7px;"
                                                  "padding:8px 10px;color:#BBD0E8;"),
                                   !day_first));
    }
    qApp->setProperty(town::DAY_PROPERTY, QVariant());
}

} // namespace
} // namespace kelvarn::testing
