#include "kelvarn/shared/toolkit_translation.h"

#include <cstring>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvarn::shared::toolkit_translation {

namespace {

struct Gap
{
    const char* context;
    const char* source;
    const char* korean;
};

// The file dialog's texts that the distribution's catalog lacks (Qt 6 moved the file types into a
// context of their own), in the words Windows Explorer uses.
constexpr Gap GAPS[] = {
    {"QAbstractFileIconProvider", "File Folder", "파일 폴더"}, {"QAbstractFileIconProvider", "Folder", "폴더"},
    {"QAbstractFileIconProvider", "Drive", "드라이브"},        {"QAbstractFileIconProvider", "File", "파일"},
    {"QAbstractFileIconProvider", "Shortcut", "바로 가기"},    {"QAbstractFileIconProvider", "Alias", "별칭"},
    {"QAbstractFileIconProvider", "Unknown", "알 수 없음"},    {"QSidebar", "Remove", "제거"},
};

class GapTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (context == nullptr || source == nullptr)
            return {};
        for (const Gap& gap : GAPS)
            if (std::strcmp(context, gap.context) == 0 && std::strcmp(source, gap.source) == 0)
                return QString::fromUtf8(gap.korean);
        return {};
    }
};

} // namespace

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
    // Asked before the catalog (the last installed is asked first); it answers only for the gaps.
    QCoreApplication::installTranslator(new GapTranslator(app));
    return true;
}

void install_toolkit_translation()
{
    load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace kelvarn::shared::toolkit_translation
