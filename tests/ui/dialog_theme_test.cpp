#include "kelvarn/ui/dialog_theme/dialog_theme.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <utility>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

// Readable failures: the texts compared are names and Korean lines.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

namespace dt = kelvarn::ui::dialog_theme;
namespace fs = std::filesystem;
using kelvarn::testing::later;
using kelvarn::testing::send_key;
using kelvarn::testing::send_mouse;

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

// The topmost themed dialog of a running modal loop.
dt::TarnDialog* modal()
{
    return qobject_cast<dt::TarnDialog*>(QApplication::activeModalWidget());
}

QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST_F(Dialogs, ChoiceAnswers)
{
    struct Case
    {
        const char* how;
        std::function<void(dt::TarnDialog*)> close;
        bool result;
    };
    const Case cases[] = {
        {"escape", [](dt::TarnDialog* d) { send_key(d, Qt::Key_Escape); }, false},
        {"enter", [](dt::TarnDialog* d) { send_key(d, Qt::Key_Return); }, true},
        {"close button", [](dt::TarnDialog* d) { button(d, "popupClose")->click(); }, false},
        {"reject button", [](dt::TarnDialog* d) { button(d, "popupSecondary")->click(); }, false},
        {"accept button", [](dt::TarnDialog* d) { button(d, "popupPrimary")->click(); }, true},
    };
    for (const Case& c : cases) {
        QString title, message;
        later([&] {
            dt::TarnDialog* d = modal();
            ASSERT_NE(d, nullptr);
            title = d->header_label->text();
            message = d->findChild<QLabel*>(QStringLiteral("popupLabel"))->text();
            c.close(d);
        });
        EXPECT_EQ(dt::themed_choice(nullptr, QStringLiteral("질문"), QStringLiteral("계속할까요?")), c.result) << c.how;
        EXPECT_EQ(title, QStringLiteral("질문"));
        EXPECT_EQ(message, QStringLiteral("계속할까요?"));
    }
}

TEST_F(Dialogs, ChoiceWithoutRejectTextHasTheAcceptButtonAlone)
{
    int secondary = -1;
    QString accept;
    later([&] {
        dt::TarnDialog* d = modal();
        secondary = int(d->findChildren<QPushButton*>(QStringLiteral("popupSecondary")).size());
        accept = button(d, "popupPrimary")->text();
        button(d, "popupPrimary")->click();
    });
    EXPECT_TRUE(
        dt::themed_choice(nullptr, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("좋아요"), std::nullopt));
    EXPECT_EQ(secondary, 0);
    EXPECT_EQ(accept, QStringLiteral("좋아요"));
}

TEST_F(Dialogs, ActionRowPutsCancelLeftOfTheDefaultAccept)
{
    dt::TarnDialog dialog(QStringLiteral("t"));
    QPushButton* ok = dt::action_row(&dialog, QStringLiteral("저장"));
    QPushButton* cancel = button(&dialog, "popupSecondary");
    ASSERT_NE(cancel, nullptr);
    dialog.show();
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->objectName(), QStringLiteral("popupPrimary"));
    EXPECT_EQ(cancel->text(), QStringLiteral("취소"));
    EXPECT_GE(ok->width(), 96);
    EXPECT_EQ(ok->x() - (cancel->x() + cancel->width()), 9);
    EXPECT_GE(dialog.width(), 420);
    dialog.hide();
}

TEST_F(Dialogs, TextInputReturnsTheTextAsTyped)
{
    struct Case
    {
        bool by_enter;
        QString typed;
        bool accepted;
    };
    const Case cases[] = {{true, QStringLiteral("새 이름"), true}, {false, QStringLiteral(" 그대로 "), false}};
    for (const Case& c : cases) {
        QString selected, placeholder;
        later([&] {
            dt::TarnDialog* d = modal();
            auto* field = d->findChild<QLineEdit*>();
            selected = field->selectedText();
            placeholder = field->placeholderText();
            field->setText(c.typed);
            if (c.by_enter)
                send_key(field, Qt::Key_Return);
            else
                button(d, "popupSecondary")->click();
        });
        const auto [text, accepted] = dt::themed_text_input(nullptr, QStringLiteral("검색 저장"),
                                                            QStringLiteral("이름"), QStringLiteral("이전 이름"));
        EXPECT_EQ(text, c.typed);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(selected, QStringLiteral("이전 이름"));
        EXPECT_EQ(placeholder, QStringLiteral("이름"));
    }
}

TEST(DefaultSuffix, FirstPatternLettersAndDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        {"CSV (*.csv)", "csv"}, {"Images (*.png *.jpg)", "png"}, {"Archive (*.tar.gz)", "tar"},
        {"All files (*)", ""},  {"PNG 이미지 (*.png)", "png"},   {"Data (data*.json2)", "json2"},
    };
    for (const auto& [filter, suffix] : cases)
        EXPECT_EQ(dt::default_suffix(QString::fromUtf8(filter)), QString::fromLatin1(suffix)) << filter;
}

class SaveFile : public Dialogs
{
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        dir_ = QDir(QString::fromStdString(fs::canonical(kelvarn::testing::make_temp_dir("kelvarn-save")).string()));
    }
    // Windows keeps a folder the picker's file watcher still holds; the Windows run clears its Temp after.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_.path().toStdString(), ignored);
    }

    static QFileDialog* picker() { return modal()->findChild<QFileDialog*>(); }

    // Presses the picker's own Save button, as the user does.
    static void save(QFileDialog* p)
    {
        QPushButton* button = p->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    // Types each of `names` into the open picker and saves, then `last`; the line under the picker after
    // each (empty while hidden), whether the picker stayed open through them, and the path saved.
    struct Tried
    {
        QStringList said;
        bool kept_open = true;
        QString path;
    };
    Tried try_names(const QStringList& names, const QString& last)
    {
        Tried tried;
        later([&] {
            QFileDialog* p = picker();
            auto* name_box = p->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name_box, nullptr);
            auto* hint = modal()->findChild<QLabel*>(QStringLiteral("saveNameHint"));
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(hint->isHidden());
            for (const QString& name : names) {
                name_box->setText(name);
                save(p);
                tried.said << (hint->isVisible() ? hint->text() : QString());
                tried.kept_open = tried.kept_open && p->isVisible() && modal() != nullptr;
            }
            name_box->setText(last);
            save(p);
        });
        tried.path = dt::themed_save_file(nullptr, QStringLiteral("저장"), dir_.filePath(QStringLiteral("a.csv")),
                                          QStringLiteral("CSV (*.csv)"))
                         .first;
        return tried;
    }

    QDir dir_;
};

TEST_F(SaveFile, AddsTheMissingExtension)
{
    QString opened_in, prefilled;
    later([&] {
        QFileDialog* p = picker();
        opened_in = p->directory().absolutePath();
        prefilled = p->selectedFiles().value(0);
        p->selectFile(QStringLiteral("report"));
        save(p);
    });
    const auto [path, filter] =
        dt::themed_save_file(nullptr, QStringLiteral("CSV 저장"),
                             dir_.filePath(QStringLiteral("equipment_statistics.csv")), QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(opened_in, dir_.absolutePath());
    EXPECT_EQ(prefilled, dir_.filePath(QStringLiteral("equipment_statistics.csv")));
    EXPECT_EQ(path, dir_.filePath(QStringLiteral("report.csv")));
    EXPECT_EQ(filter, QStringLiteral("CSV (*.csv)"));
}

// A name with a character Windows refuses is refused in the dialog, with a Korean line, on every
// system: the dialog stays open on the name, and a name without one then saves.
TEST_F(SaveFile, ANameWithACharacterWindowsRefusesIsRefusedInTheDialog)
{
    const QString refused_text = QStringLiteral("파일 이름에는 다음 문자를 사용할 수 없습니다: \\ / : * ? \" < > |");
    QStringList names = {"*", "a:b", "c?d", "e\"f", "g<h>", "i|j"};
    // Windows reads a backslash as the folder separator, as Explorer does; elsewhere it is a character.
    if (QDir::separator() == QLatin1Char('/'))
        names << QStringLiteral("k\\l");
    const Tried tried = try_names(names, QStringLiteral("report"));
    EXPECT_EQ(tried.said, QStringList(names.size(), refused_text));
    EXPECT_TRUE(tried.kept_open);
    EXPECT_EQ(tried.path, dir_.filePath(QStringLiteral("report.csv")));
    EXPECT_TRUE(dir_.entryList(QDir::Files).isEmpty()); // nothing was written by the dialog
}

// A name Windows would not save under (a device's name, one ending in a dot or a space, a control
// character, a folder before it that does not exist) is refused in the dialog with its reason, the dialog kept open on
// it; a folder that exists before the name is taken as in Explorer.
TEST_F(SaveFile, NamesThatCannotBeSavedAreRefusedInTheDialog)
{
    const QString device = QStringLiteral("CON, PRN, AUX, NUL, COM¹~COM³, LPT¹~LPT³, COM0~COM9, LPT0~LPT9는 "
                                          "Windows의 장치 이름이라 파일 이름으로 사용할 수 없습니다.");
    const QString control = QStringLiteral("파일 이름에는 탭이나 줄바꿈 같은 제어 문자를 사용할 수 없습니다.");
    const QString name_end = QStringLiteral("파일 이름은 마침표(.)나 공백으로 끝날 수 없습니다.");
    const auto missing = [](const char* folder) {
        return QStringLiteral("'%1' 폴더를 찾을 수 없습니다. 있는 폴더를 고르거나 파일 이름만 입력하세요.")
            .arg(QString::fromUtf8(folder));
    };
    QList<std::pair<QString, QString>> cases = {
        {"CON", device},
        {"nul.csv", device},
        {"Com3", device},
        {"lpt9.txt", device},
        {"aux .csv", device},
        {"prn.tar.gz", device},
        {"COM0", device},
        {"lpt0.csv", device},
        {"COM¹", device},
        {"com².csv", device},
        {"LPT³.txt", device},
        {"a\tb", control},
        {"줄\n바꿈", control},
        {QStringLiteral("c") + QChar(0x01) + u'd', control},
        {QStringLiteral("e") + QChar(0x7F), control},
        {"report.", name_end},
        {"report.csv.", name_end},
        {"report.csv ", name_end},
        {"p/q.csv", missing("p")},
        {"없는 폴더/안/q", missing(QDir::separator() == QLatin1Char('/') ? "없는 폴더/안" : "없는 폴더\\안")},
    };
    // Windows reads a backslash as the folder separator, as Explorer does.
    if (QDir::separator() == QLatin1Char('\\'))
        cases.append({QStringLiteral("p\\q.csv"), missing("p")});
    ASSERT_TRUE(dir_.mkdir(QStringLiteral("하위")));
    QStringList names, expected;
    for (const auto& [name, reason] : cases) {
        names << name;
        expected << name + u'|' + reason;
    }
    const Tried tried = try_names(names, QStringLiteral("하위/report"));
    QStringList said;
    for (int i = 0; i < tried.said.size(); ++i)
        said << names.value(i) + u'|' + tried.said[i];
    EXPECT_EQ(said, expected);
    EXPECT_TRUE(tried.kept_open);
    EXPECT_EQ(tried.path, dir_.filePath(QStringLiteral("하위/report.csv")));
    EXPECT_TRUE(dir_.entryList(QDir::Files).isEmpty()); // nothing was written by the dialog
}

// The longest name of `c` up to `from` characters that the picker takes without a line under it, as typed
// into its name box; 0 when none does.
int longest_typed(QLineEdit* box, QLabel* hint, QChar c, int from)
{
    for (int n = from; n > 0; --n) {
        box->setText(QString(n, c));
        if (hint->isHidden())
            return n;
    }
    return 0;
}

// How the system counts a name's length: bytes of UTF-8 on Linux, UTF-16 units on Windows.
qsizetype system_length(const QString& text)
{
    return QDir::separator() == QLatin1Char('/') ? text.toUtf8().size() : text.size();
}

QString counted(qsizetype length)
{
    return QLocale(QLocale::Korean).toString(qlonglong(length)) +
           (QDir::separator() == QLatin1Char('/') ? QStringLiteral("바이트") : QStringLiteral("자"));
}

// Whether `path` takes a whole file, written as the program saves: a temporary file beside it first.
// The error's text when it does not.
std::optional<std::string> refused_write(const QString& path)
{
    try {
        kelvarn::atomic_file::write_bytes(kelvarn::path_text::from_qstring(path), "x");
        return std::nullopt;
    } catch (const kelvarn::FileError& error) {
        return std::string(error.what());
    }
}

// A name too long for the disk is refused in the dialog, counted as the disk counts it: bytes of UTF-8
// on Linux (a Hangul syllable is three), UTF-16 units on Windows. The line comes as the name is typed
// (the toolkit greys 저장 for some), 저장 keeps the dialog open on the typed name, and the longest name
// let through really saves, while on Linux one character more is what the disk refuses.
TEST_F(SaveFile, NamesTooLongForTheDiskAreRefusedAsTheyAreTyped)
{
    const bool linux_names = QDir::separator() == QLatin1Char('/');
    int longest = 0;
    QStringList said;
    QString kept;
    bool kept_open = false;
    later([&] {
        QFileDialog* p = picker();
        auto* box = p->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* hint = modal()->findChild<QLabel*>(QStringLiteral("saveNameHint"));
        ASSERT_TRUE(box != nullptr && hint != nullptr);
        const auto typed = [&](const QString& name) {
            box->setText(name);
            return name.left(3) + u'×' + QString::number(name.size()) + u'|' +
                   (hint->isVisible() ? hint->text() : QString());
        };
        longest = longest_typed(box, hint, u'x', 300);
        said << typed(QString(300, u'x')) << typed(QString(90, u'가')) << typed(QString(240, u'가'));
        // 저장 on a refused name: the line stays, and so do the dialog and the name.
        QPushButton* save_button = p->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        if (save_button->isEnabled())
            save_button->click();
        kept_open = p->isVisible() && modal() != nullptr && hint->isVisible();
        kept = box->text();
        box->setText(QString(longest, u'x'));
        save(p);
    });
    const QString path = dt::themed_save_file(nullptr, QStringLiteral("저장"), dir_.filePath(QStringLiteral("a.csv")),
                                              QStringLiteral("CSV (*.csv)"))
                             .first;
    ASSERT_GT(longest, 0) << "no name of x was taken";
    const QString name = QString(longest, u'x') + QStringLiteral(".csv");
    EXPECT_EQ(path, dir_.filePath(name));
    // The line names the length of the name with its extension, and the longest the picker takes.
    const auto line = [&](const QString& typed) {
        if (system_length(typed) <= system_length(name))
            return QString();
        return QStringLiteral("파일 이름이 너무 깁니다. 확장자까지 %1이며, %2까지 쓸 수 있습니다%3.")
            .arg(counted(system_length(typed)), counted(system_length(name)),
                 linux_names && typed.toUtf8().size() != typed.size() ? QStringLiteral(" (한글은 한 글자에 3바이트)")
                                                                      : QString());
    };
    const auto expected = [&](QChar c, int n) {
        return QString(n, c).left(3) + u'×' + QString::number(n) + u'|' + line(QString(n, c) + QStringLiteral(".csv"));
    };
    if (linux_names) {
        EXPECT_EQ(said, QStringList({expected(u'x', 300), expected(u'가', 90), expected(u'가', 240)}));
    } else {
        // Windows' temporary folder may be deep enough that the whole path, not the name, sets the longest
        // name taken here: the lines name their own length, and 90 syllables fit.
        const auto starts = [](QChar c, int n) {
            return QString(n, c).left(3) + u'×' + QString::number(n) +
                   QStringLiteral("|파일 이름이 너무 깁니다. 확장자까지 %1자이며, ").arg(n + 4);
        };
        EXPECT_TRUE(said.value(0).startsWith(starts(u'x', 300))) << said.value(0).toStdString();
        EXPECT_EQ(said.value(1), QStringLiteral("가가가×90|"));
        EXPECT_TRUE(said.value(2).startsWith(starts(u'가', 240))) << said.value(2).toStdString();
    }
    EXPECT_TRUE(kept_open);
    EXPECT_EQ(kept, QString(240, u'가'));
    // The disk agrees: the name taken saves whole, one more character does not (Windows under wine keeps
    // its files on a Linux disk, which counts otherwise).
    EXPECT_EQ(refused_write(path), std::nullopt);
    if (linux_names) {
        const std::optional<std::string> longer = refused_write(dir_.filePath(QStringLiteral("x") + name));
        ASSERT_TRUE(longer.has_value());
        EXPECT_EQ(kelvarn::file_cause::errno_in(*longer), ENAMETOOLONG) << *longer;
    }
}

// A folder deep enough that the whole path is past the system's limit (PATH_MAX on Linux, MAX_PATH on
// Windows) refuses the name with a line of its own, counted in the system's units; the longest path let
// through saves.
TEST_F(SaveFile, APathPastTheSystemsLimitIsRefusedInTheDialog)
{
    const bool linux_names = QDir::separator() == QLatin1Char('/');
    // Folders of 100 characters until the path is within 100 of the limit of its system.
    const int limit = linux_names ? 4095 : 259;
    QString folder = dir_.absolutePath();
    while (system_length(folder) + 101 < limit - 100)
        folder += u'/' + QString(100, u'd');
    ASSERT_TRUE(QDir().mkpath(folder));
    int longest = 0;
    QString said;
    later([&] {
        QFileDialog* p = picker();
        auto* box = p->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* hint = modal()->findChild<QLabel*>(QStringLiteral("saveNameHint"));
        ASSERT_TRUE(box != nullptr && hint != nullptr);
        longest = longest_typed(box, hint, u'n', 200);
        box->setText(QString(longest + 1, u'n'));
        said = hint->isVisible() ? hint->text() : QString();
        box->setText(QString(longest, u'n'));
        save(p);
    });
    const QString path = dt::themed_save_file(nullptr, QStringLiteral("저장"), folder + QStringLiteral("/a.csv"),
                                              QStringLiteral("CSV (*.csv)"))
                             .first;
    ASSERT_GT(longest, 0);
    const QString taken = folder + u'/' + QString(longest, u'n') + QStringLiteral(".csv");
    EXPECT_EQ(path, taken);
    const QString over = folder + u'/' + QString(longest + 1, u'n') + QStringLiteral(".csv");
    EXPECT_EQ(said, QStringLiteral("폴더와 파일 이름을 합친 경로가 너무 깁니다. %1이며, %2까지 쓸 수 있습니다. 이름을 "
                                   "줄이거나 더 짧은 경로의 폴더를 고르세요.")
                        .arg(counted(system_length(QDir::toNativeSeparators(over))),
                             counted(system_length(QDir::toNativeSeparators(taken)))));
    EXPECT_EQ(refused_write(path), std::nullopt);
    if (linux_names) {
        const std::optional<std::string> longer = refused_write(over);
        ASSERT_TRUE(longer.has_value());
        EXPECT_EQ(kelvarn::file_cause::errno_in(*longer), ENAMETOOLONG) << *longer;
    }
}

TEST_F(SaveFile, ANewlySelectedFilterSetsTheSuffix)
{
    later([&] {
        QFileDialog* p = picker();
        auto* combo = p->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(1);
        emit combo->activated(1); // as the user's choice does
        emit combo->textActivated(combo->currentText());
        p->selectFile(QStringLiteral("card"));
        save(p);
    });
    const auto [path, filter] =
        dt::themed_save_file(nullptr, QStringLiteral("저장"), dir_.filePath(QStringLiteral("a.csv")),
                             QStringLiteral("CSV (*.csv);;PNG 이미지 (*.png)"));
    EXPECT_EQ(path, dir_.filePath(QStringLiteral("card.png")));
    EXPECT_EQ(filter, QStringLiteral("PNG 이미지 (*.png)"));
}

TEST_F(SaveFile, OverwriteQuestionNamesTheFileAndCancelKeepsThePickerOpen)
{
    std::ofstream(dir_.filePath(QStringLiteral("exists.csv")).toStdString()) << "old";
    QStringList questions;
    bool shown_again = false;
    later([&] {
        QFileDialog* p = picker();
        auto answer = [&](const char* name) {
            later([&questions, name] {
                dt::TarnDialog* q = modal();
                questions << q->header_label->text() + u'|' +
                                 q->findChild<QLabel*>(QStringLiteral("popupLabel"))->text();
                button(q, name)->click();
            });
        };
        p->selectFile(QStringLiteral("exists.csv"));
        answer("popupSecondary"); // "취소"
        save(p);
        shown_again = p->isVisible() && modal() != nullptr && modal()->isVisible();
        answer("popupPrimary"); // "덮어쓰기"
        save(p);
    });
    const auto [path, filter] = dt::themed_save_file(
        nullptr, QStringLiteral("저장"), dir_.filePath(QStringLiteral("a.csv")), QStringLiteral("CSV (*.csv)"));
    const QString question = QStringLiteral("파일 덮어쓰기|exists.csv 파일이 이미 있어요. 덮어쓸까요?");
    EXPECT_EQ(questions, QStringList({question, question}));
    EXPECT_TRUE(shown_again);
    EXPECT_EQ(path, dir_.filePath(QStringLiteral("exists.csv")));
    EXPECT_EQ(filter, QStringLiteral("CSV (*.csv)"));
}

TEST_F(SaveFile, CancelEscapeAndCloseGiveTwoEmptyTexts)
{
    const std::function<void()> closers[] = {
        [] { picker()->reject(); },
        [] { send_key(picker(), Qt::Key_Escape); },
        [] { button(modal(), "popupClose")->click(); },
    };
    for (const auto& close : closers) {
        later(close);
        const auto result = dt::themed_save_file(nullptr, QStringLiteral("저장"),
                                                 dir_.filePath(QStringLiteral("a.csv")), QStringLiteral("CSV (*.csv)"));
        EXPECT_EQ(result, std::make_pair(QString(), QString()));
    }
}

TEST_F(Dialogs, IntegrateRefusesDialogsWithoutAVerticalLayoutAndChangesNothing)
{
    QDialog none;
    QDialog horizontal;
    new QHBoxLayout(&horizontal);
    QDialog grid;
    new QGridLayout(&grid);
    for (QDialog* d : {&none, &horizontal, &grid}) {
        const Qt::WindowFlags flags = d->windowFlags();
        try {
            dt::integrate_existing_dialog(d, QStringLiteral("설정"));
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Themed existing dialogs require a vertical top-level layout");
        }
        EXPECT_EQ(d->windowFlags(), flags);
        EXPECT_EQ(d->findChild<dt::PopupHeader*>(), nullptr);
        EXPECT_FALSE(d->property("villageSurface").isValid());
    }
}

TEST_F(Dialogs, IntegrateInsertsAClosingHeaderAboveTheContent)
{
    for (const std::optional<QString>& title : {std::optional<QString>(), std::optional<QString>(QString())}) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Kelvarn 설정"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* body = new QLabel(QStringLiteral("본문"));
        layout->addWidget(body);
        const Qt::WindowFlags before = dialog.windowFlags();

        dt::PopupHeader* header = dt::integrate_existing_dialog(&dialog, title);
        EXPECT_EQ(layout->itemAt(0)->widget(), header);
        EXPECT_EQ(layout->itemAt(1)->widget(), body);
        EXPECT_EQ(body->parentWidget(), &dialog);
        EXPECT_EQ(dialog.windowFlags(), before | Qt::FramelessWindowHint);
        EXPECT_TRUE(dialog.property("villageSurface").toBool());
        EXPECT_EQ(header->findChild<QLabel*>()->text(), QStringLiteral("Kelvarn 설정"));
        QPushButton* close = header->findChild<QPushButton*>();
        EXPECT_EQ(close->toolTip(), QStringLiteral("닫기"));
        EXPECT_EQ(close->accessibleName(), QStringLiteral("창 닫기"));
        int rejected = 0;
        QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });
        close->click();
        EXPECT_EQ(rejected, 1);
    }
    QDialog named;
    new QVBoxLayout(&named);
    EXPECT_EQ(dt::integrate_existing_dialog(&named, QStringLiteral("가이드"))->findChild<QLabel*>()->text(),
              QStringLiteral("가이드"));
}

TEST_F(Dialogs, HeaderDragsItsDialogWithTheLeftButtonOnly)
{
    dt::TarnDialog dialog(QStringLiteral("끌기"));
    dialog.move(100, 100);
    dialog.show();
    auto* header = dialog.findChild<dt::PopupHeader*>();
    const QPoint start = dialog.frameGeometry().topLeft();
    const QPoint grip = header->mapToGlobal(QPoint(40, 10));

    send_mouse(header, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(header->drag_offset().has_value());
    send_mouse(header, QEvent::MouseMove, grip + QPoint(50, 50), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), start);
    send_mouse(header, QEvent::MouseButtonRelease, grip, Qt::RightButton, Qt::NoButton);

    send_mouse(header, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(header->drag_offset().has_value()); // the offscreen window system moves nothing itself
    send_mouse(header, QEvent::MouseMove, grip + QPoint(120, 35), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), start + QPoint(120, 35));
    send_mouse(header, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(header->drag_offset().has_value());
    send_mouse(header, QEvent::MouseMove, grip + QPoint(300, 300), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), start + QPoint(120, 35));
    dialog.hide();
}

TEST_F(Dialogs, ScriptedDialogsRecordAndAnswerWithoutAModalLoop)
{
    dt::ScriptedDialogs script;
    dt::DialogAnswer typed;
    typed.accepted = true;
    typed.text = QStringLiteral("내 검색");
    script.answer(typed);
    dt::DialogAnswer saved;
    saved.accepted = true;
    saved.path = QStringLiteral("/tmp/out.csv");
    script.answer(saved);

    EXPECT_EQ(dt::themed_text_input(nullptr, QStringLiteral("저장"), QStringLiteral("이름"), QStringLiteral("기본")),
              std::make_pair(QStringLiteral("내 검색"), true));
    EXPECT_EQ(
        dt::themed_save_file(nullptr, QStringLiteral("CSV"), QStringLiteral("a.csv"), QStringLiteral("CSV (*.csv)")),
        std::make_pair(QStringLiteral("/tmp/out.csv"), QStringLiteral("CSV (*.csv)")));
    // answers used up: every dialog is answered by rejection
    EXPECT_FALSE(dt::themed_choice(nullptr, QStringLiteral("질문"), QStringLiteral("지울까요?")));
    EXPECT_EQ(dt::themed_text_input(nullptr, QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("기본")),
              std::make_pair(QStringLiteral("기본"), false));
    script.accept_next();
    EXPECT_TRUE(dt::themed_choice(nullptr, QStringLiteral("질문 2"), QStringLiteral("m")));

    ASSERT_EQ(script.records().size(), 5u);
    EXPECT_EQ(script.records()[0].kind, dt::DialogKind::TextInput);
    EXPECT_EQ(script.records()[0].text, QStringLiteral("이름"));
    EXPECT_EQ(script.records()[0].detail, QStringLiteral("기본"));
    EXPECT_EQ(script.records()[1].kind, dt::DialogKind::SaveFile);
    EXPECT_EQ(script.records()[2].title, QStringLiteral("질문"));
    EXPECT_EQ(script.records()[2].text, QStringLiteral("지울까요?"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
