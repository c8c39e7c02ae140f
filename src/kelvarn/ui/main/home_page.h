#pragma once
// The home view of the main window's page stack. Until the village home screen (HomeWidget) exists,
// HomePage is the small stand-in below; the home screen's issue points the alias and create_home_page
// at HomeWidget. The window uses only `actionRequested` and `refresh_theme`.

#include <QString>
#include <QWidget>

#include "kelvarn/ui/home_module/home_module.h"

namespace kelvarn::main {

class HomePlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit HomePlaceholder(QWidget* parent = nullptr);
    void refresh_theme();

signals:
    // "open_equipment", "open_union", "open_coordi", "minimize", "close".
    void actionRequested(const QString& action);
};

using HomePage = ui::home_module::HomeWidget;

// The home page, created without parent.
HomePage* create_home_page();

} // namespace kelvarn::main
