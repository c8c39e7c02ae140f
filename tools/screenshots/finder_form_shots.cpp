// The finder's form: a saved set with a guild and a union level loaded, the results page with a three-line
// combat note, sections 3, 5 and 6 open at two sizes, and the combat evidence dialog.
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"

namespace kelvarn::tools::screenshots {

namespace cfm = ui::character_finder_module;

// One page gives both shots. Typing, saving, resetting and loading must run in that order: the
// load uses the very name given to the save, so the first shot shows the stored set put back, not
// the text left from typing.
void finder_form(bool day)
{
    auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
    page->setStyleSheet(ui::town::stylesheet(page->styleSheet(), day)); // the reset below keeps the page's sheet
    put_scene(page.get(), day);
    page->resize(1400, 1000);
    page->show();
    page->guild->setText(QStringLiteral("메이플길드"));
    page->union_level_min->setText(QStringLiteral("9000"));
    page->saved_search_bar->save_named(QStringLiteral("길드 유니온"));
    page->reset_all();
    page->saved_search_bar->load_named(QStringLiteral("길드 유니온"));
    save(page.get(), QStringLiteral("finder_loaded_set"), day);

    // The conditions are handed to the page directly, and no search is started here.
    page->show_applied_config(Json{{"guild", "메이플길드"},
                                   {"combat_min", 340000000.0},
                                   {"need_combat_stat", true},
                                   {"infer_preset_combat", true},
                                   {"job", "제논"},
                                   {"use_hexa_resource_filter", false}});
    page->show_page(QStringLiteral("results"));
    save(page.get(), QStringLiteral("finder_combat_note"), day);
}

// Each size gets a page of its own, so nothing opened or scrolled at 1400 x 1000 carries over to
// 1060 x 670.
void finder_sections(bool day)
{
    struct Size
    {
        int width;
        int height;
        const char* name;
    };
    for (const Size& size : {Size{1400, 1000, "wide"}, Size{1060, 670, "narrow"}}) {
        auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
        put_scene(page.get(), day);
        page->resize(size.width, size.height);
        page->show();
        for (QToolButton* toggle : {page->equipment_options_toggle, page->profile_toggle, page->state_toggle})
            toggle->setChecked(true);
        // The suffix tells the sizes apart: "wide" gives finder_sections_wide and
        // finder_page_wide.
        const QString suffix = QLatin1String(size.name);
        save(page->search_page()->findChild<QWidget*>(QStringLiteral("eqScrollHost")),
             QStringLiteral("finder_sections_") + suffix, day);
        save(page.get(), QStringLiteral("finder_page_") + suffix, day);
    }
    auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
    put_scene(page.get(), day);
    page->show();
    // The group is set before the job, since setCurrentText on a combo box that can't be edited
    // changes nothing when no entry has that text.
    page->job_group->setCurrentText(QStringLiteral("해적"));
    page->job_box->setCurrentText(QStringLiteral("제논"));
    // Registered before the click, because a modal dialog runs its own event loop and would hold
    // the click until something closes it, as this callback does after its shot.
    when_modal([day](QWidget* dialog) {
        save(dialog, QStringLiteral("finder_evidence"), day);
        dialog->close();
    });
    page->combat_evidence_button->click();
}

} // namespace kelvarn::tools::screenshots
