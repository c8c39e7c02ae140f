#include "kelvarn/shared/toolkit_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvarn::shared::toolkit_translation {

bool load_toolkit_translation(const QString& folder)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return false;
    auto* translator = new QTranslator(app);
    if (!translator->load(QString::fromLatin1(CATALOG), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        qWarning("toolkit translation %s.qm not loaded from %s; its dialogs stay in English", CATALOG,
                 qPrintable(folder));
        return false;
    }
    return true;
}

void install_toolkit_translation()
{
    load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace kelvarn::shared::toolkit_translation
