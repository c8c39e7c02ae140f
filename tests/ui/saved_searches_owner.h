/*
 * Puts real widgets behind the form code's owner interface, so that capture and restore run
 * against live signals. The constructor registers the widgets in form_members, and their change
 * signals pass a choice on: the group refills the jobs, the job redraws the level grid, a row's
 * kind refills its units, and the unit clears or enables the value. A restore therefore has to set
 * each filler before the control it fills. Counters, statuses and the log show what the form code
 * did, and reset_throws_from makes a reset fail on demand.
 */
#pragma once
// A small search page for the form code: a job group that refills the jobs, plain fields, a live map,
// option rows whose name refills the units, a ranking date picker, a ranking popup window and a HEXA
// grid over a catalog file. `log` records every non-empty value the form receives, in order.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"

namespace kelvarn::testing {

namespace ss = ui::saved_searches;

// The widgets belong to the page through its layout, so freeing a row frees just this struct.
struct TestRow
{
    QComboBox* kind = nullptr;
    QComboBox* unit = nullptr;
    QLineEdit* value = nullptr;
    QPushButton* clear = nullptr;
};

// Follows the replaceable clock: with Korea at 2026-03-10 02:00 this is 2026-03-09. A chrono month
// converts explicitly to unsigned, not to int, hence the double cast.
inline QDate latest_qdate()
{
    const auto day = core::equipment_engine::latest_complete_historical_date_kst();
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

class TestOwner : public QWidget, public ss::FormOwner
{
public:
    // `extra_fields` adds that many line edits under the map "extra" (for large forms).
    explicit TestOwner(const std::filesystem::path& catalog_path, bool with_hexa = true, int extra_fields = 0)
    {
        auto* layout = new QVBoxLayout(this);
        search = new QWidget(this);
        layout->addWidget(search);
        auto* form = new QVBoxLayout(search);
        const auto add = [&](auto* widget) {
            form->addWidget(widget);
            return widget;
        };

        job_group = add(new QComboBox);
        job_group->addItems({"전체", "전사", "해적"});
        form_members.store("job_group", job_group);
        job_box = add(new QComboBox);
        form_members.store("job", job_box);
        // Refilling the emptied box selects its first entry, 전체, so a job set before its group is
        // lost. A group outside JOBS gets 전체 alone.
        connect(job_group, &QComboBox::currentTextChanged, this, [this](const QString& group) {
            job_box->clear();
            job_box->addItems(JOBS.value(group, {"전체"}));
        });
        // The group's items were added before the connection above, so the first job has to be
        // filled in by hand.
        job_box->addItems({"전체"});
        // Connected after the first fill because the catalog is created further down; a job signal
        // before that would go through a null pointer.
        if (with_hexa)
            connect(job_box, &QComboBox::currentTextChanged, this,
                    [this](const QString& job) { _render_hexa_groups(catalog->get(job.toStdString())); });

        lv_min = add(new QSpinBox);
        lv_min->setRange(0, 300);
        form_members.store("lv_min", lv_min);
        name = add(new QLineEdit);
        form_members.store("name", name);
        flag = add(new QCheckBox("flag"));
        form_members.store("flag", flag);
        // Stored while still empty: the entry refers to the map itself, so boxes inserted
        // afterwards are found when the form is walked.
        form_members.store("toggles", ss::FormEntry::map(toggles));
        toggles.insert("a", add(new QCheckBox("a")));

        date_picker = new shared::calendar::RankingDatePicker({}, search);
        form->addWidget(date_picker);
        form_members.store("date", date_picker->edit);
        saved_search_name = add(new QLineEdit);
        form_members.store("saved_search_x", saved_search_name);

        // Two rows per list give paths such as pot_rows/0/kind and pot_rows/1/kind; the tag serves
        // the log ids.
        for (auto* rows : {&pot_rows, &add_rows, &flame_rows}) {
            for (int i = 0; i < 2; ++i)
                rows->push_back(make_row(form, rows == &pot_rows ? "pot" : rows == &add_rows ? "add" : "flame", i));
        }
        form_members.store("pot_rows", ss::FormEntry::list(pot_rows));
        form_members.store("add_rows", ss::FormEntry::list(add_rows));
        form_members.store("flame_rows", ss::FormEntry::list(flame_rows));
        // A row outside the three row lists is not walked.
        stray = make_row(form, "stray", 0);
        form_members.store("stray_row", ss::FormEntry::row(stray.get()));

        // The limit sits in a dialog of its own, and although its name is registered it must not
        // turn up among the captured controls.
        ranking_popup = new QDialog(search);
        rank_limit = new QSpinBox(ranking_popup);
        rank_limit->setRange(1, 5000);
        form_members.store("rank_limit", rank_limit);

        // Zero padding keeps the map's key order equal to the build order: 7 becomes f007 and
        // sorts before f010.
        for (int i = 0; i < extra_fields; ++i)
            extra.insert(QString("f%1").arg(i, 3, 10, QChar('0')), add(new QLineEdit));
        if (extra_fields)
            form_members.store("extra", ss::FormEntry::map(extra));

        if (with_hexa) {
            catalog = std::make_unique<core::hexa_catalog::HexaCoreCatalog>(catalog_path);
            hexa_host = add(new QWidget);
            new QVBoxLayout(hexa_host);
        }
    }

    QWidget* search_page() override { return search; }
    shared::calendar::PopupDatePicker* date() override { return date_picker; }
    QComboBox* job() override { return job_box; }
    void reset_all() override
    {
        // The counter grows at the end of a reset that succeeds, so after one failure the next
        // call fails too. With reset_throws_from 1 the first reset passes and raises resets to 1,
        // then 1 >= 1 throws; -1 turns this off.
        if (reset_throws_from >= 0 && resets >= reset_throws_from)
            throw std::runtime_error("reset failed"); // a kind the form code does not name
        // The job needs no line of its own: leaving another group refills its box, and 전체 has a
        // single job.
        job_group->setCurrentIndex(0);
        lv_min->setValue(0);
        name->clear();
        flag->setChecked(false);
        for (QCheckBox* box : toggles)
            box->setChecked(false);
        for (auto* rows : {&pot_rows, &add_rows, &flame_rows})
            for (auto& row : *rows) {
                // Emptying the kind empties the unit through the signals. Empty texts are not
                // logged, so a reset adds nothing to the log.
                row->kind->setCurrentText("");
                row->value->clear();
            }
        for (QLineEdit* edit : extra)
            edit->clear();
        rank_limit->setValue(300);
        date_picker->setDate(latest_qdate());
        for (auto& [key, spin] : spins)
            spin->setValue(0);
        ++resets;
    }
    bool search_running() override { return running; }
    void status(const QString& msg) override { statuses.push_back(msg); }
    // Null stands for a page without a level grid.
    const ss::HexaLevelSpins* hexa_level_spins() override { return catalog ? &spins : nullptr; }
    core::hexa_catalog::HexaCoreCatalog* hexa_catalog() override { return catalog.get(); }
    // Levels above zero are carried over by type and name, so a core present before and after
    // keeps its level, while a new one starts at 0.
    void _render_hexa_groups(const Json& groups) override
    {
        if (!catalog)
            return;
        QMap<QPair<QString, QString>, int> kept;
        for (auto& [key, spin] : spins) {
            if (spin->value() > 0)
                kept.insert({key.first, key.second}, spin->value());
            delete spin;
        }
        // The boxes are deleted by now, so their pointers must go before anything reads the list
        // again.
        spins.clear();
        for (const auto& item : core::hexa_catalog::ordered_group_items(groups))
            for (const Json& core_entry : *item.entries) {
                const std::pair<QString, QString> key{QString::fromStdString(item.type),
                                                      QString::fromStdString(core_entry["name"].get<std::string>())};
                auto* spin = new QSpinBox(hexa_host);
                spin->setRange(0, 30);
                spin->setValue(kept.value({key.first, key.second}, 0));
                hexa_host->layout()->addWidget(spin);
                spins.emplace_back(key, spin);
            }
        ++renders;
    }
    void _expand_applied_sections() override { ++expanded; }

    QStringList hexa_levels() const
    {
        // One text per box in grid order, such as 스킬 코어/A=3; zero levels are included, unlike in a
        // capture.
        QStringList out;
        for (const auto& [key, spin] : spins)
            out << QString("%1/%2=%3").arg(key.first, key.second).arg(spin->value());
        return out;
    }

    inline static const QMap<QString, QStringList> JOBS = {
        {"전체", {"전체"}}, {"전사", {"전체", "히어로", "팔라딘"}}, {"해적", {"전체", "바이퍼", "제논"}}};

    QWidget* search = nullptr;
    QComboBox* job_group = nullptr;
    QComboBox* job_box = nullptr;
    QSpinBox* lv_min = nullptr;
    QLineEdit* name = nullptr;
    QCheckBox* flag = nullptr;
    QMap<QString, QCheckBox*> toggles;
    QMap<QString, QLineEdit*> extra;
    shared::calendar::RankingDatePicker* date_picker = nullptr;
    QLineEdit* saved_search_name = nullptr;
    // Held by pointer so that a row's address, captured in its signal handlers, survives the
    // growth of the vector.
    std::vector<std::unique_ptr<TestRow>> pot_rows, add_rows, flame_rows;
    std::unique_ptr<TestRow> stray;
    QDialog* ranking_popup = nullptr;
    QSpinBox* rank_limit = nullptr;
    QWidget* hexa_host = nullptr;
    // Keyed by type and name. The boxes belong to hexa_host and are replaced at each render, so a
    // pointer must not be kept across a job change.
    ss::HexaLevelSpins spins;
    // Stays null when built without hexa, which also makes hexa_level_spins return null and a
    // render do nothing.
    std::unique_ptr<core::hexa_catalog::HexaCoreCatalog> catalog;
    bool running = false;
    QStringList statuses;
    // Entries look like pot1/unit=수치 and show the order in which a restore set the rows.
    QStringList log;
    int resets = 0, renders = 0, expanded = 0;
    int reset_throws_from = -1; // the reset of that number and later ones throw

private:
    std::unique_ptr<TestRow> make_row(QVBoxLayout* form, const QString& tag, int index)
    {
        auto row = std::make_unique<TestRow>();
        row->kind = new QComboBox;
        // Editable, so a saved name that matches no item can still stand as free text.
        row->kind->setEditable(true);
        row->kind->addItems({"", "STR", "MaxHP", "캐릭터 9레벨 당 STR"});
        row->unit = new QComboBox;
        row->value = new QLineEdit;
        row->clear = new QPushButton("x");
        for (QWidget* w : {(QWidget*)row->kind, (QWidget*)row->unit, (QWidget*)row->value, (QWidget*)row->clear})
            form->addWidget(w);
        const QString id = QString("%1%2").arg(tag).arg(index);
        TestRow* r = row.get();
        // A new kind puts the unit on its empty first item, and that in turn clears the value, so
        // a unit or value set before its kind is lost.
        connect(r->kind, &QComboBox::currentTextChanged, this, [this, r, id](const QString& text) {
            r->unit->clear();
            if (!text.isEmpty())
                r->unit->addItems({"", "%", "수치", "값 없음"});
            if (!text.isEmpty())
                log << id + "/kind=" + text;
        });
        // An empty unit and 값 없음 both mean that no number applies: the value is cleared and
        // locked.
        connect(r->unit, &QComboBox::currentTextChanged, this, [this, r, id](const QString& text) {
            const bool usable = !text.isEmpty() && text != "값 없음";
            if (!usable)
                r->value->clear();
            r->value->setEnabled(usable);
            if (!text.isEmpty())
                log << id + "/unit=" + text;
        });
        connect(r->value, &QLineEdit::textChanged, this, [this, id](const QString& text) {
            if (!text.isEmpty())
                log << id + "/value=" + text;
        });
        r->kind->setCurrentText("");
        r->unit->clear();
        return row;
    }
};

} // namespace kelvarn::testing
