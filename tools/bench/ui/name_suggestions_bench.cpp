// One user keystroke in the item-name field whose completer holds 20,000 names: the field's edit, the
// suggestion handler, the contains-filtering of all names and the popup update. Target: under 16 ms of
// GUI-thread time per keystroke; the repaint that follows is reported apart. The completer's match cache
// is emptied before each keystroke, as a new prefix would find it.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <memory>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

#include "../bench_gui.h"
#include "kelvarn/ui/name_suggestions.h"

namespace bench = kelvarn::bench;

namespace {

constexpr int NAMES = 20000;

// Suggests for the part after the last comma, as the finder's item-name completer does.
class CommaCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;
    QStringList splitPath(const QString& path) const override
    {
        QString text = path;
        text.replace(QChar(0xFF0C), QLatin1Char(','));
        const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
        return {(comma < 0 ? text : text.mid(comma + 1)).trimmed()};
    }
};

QStringList item_names()
{
    const char* sets[] = {"제네시스", "데스티니", "아케인셰이드", "앱솔랩스",   "에테르넬", "루타비스", "카오스",
                          "트릭스터", "하이네스", "이글아이",     "파프니르",   "마이스터", "블랙빈",   "칠흑의",
                          "여명의",   "광휘의",   "루즈",         "도미네이터", "에스텔라", "몽환의"};
    const char* kinds[] = {"투핸드소드", "블레이드", "스태프", "완드", "보우",       "크로스보우", "아대",
                           "대거",       "너클",     "건",     "캐논", "나이트헬름", "슈트",       "슈즈",
                           "글러브",     "망토",     "숄더",   "벨트", "링",         "펜던트",     "이어링",
                           "엠블렘",     "뱃지",     "훈장",   "포켓", "하트"};
    QStringList names;
    names.reserve(NAMES);
    for (int i = 0; names.size() < NAMES; ++i)
        names.push_back(QStringLiteral("%1 %2 %3")
                            .arg(QString::fromUtf8(sets[i % std::size(sets)]))
                            .arg(QString::fromUtf8(kinds[(i / std::size(sets)) % std::size(kinds)]))
                            .arg(i));
    names.sort();
    return names;
}

struct Field
{
    Field()
    {
        bench::app();
        window = std::make_unique<QWidget>();
        edit = new QLineEdit;
        (new QVBoxLayout(window.get()))->addWidget(edit);
        model = new QStringListModel(item_names(), window.get());
        completer = new CommaCompleter(model, edit);
        kelvarn::ui::name_suggestions::attach_suggestions(edit, completer);
        window->resize(500, 80);
        window->show();
        QApplication::setActiveWindow(window.get());
        edit->setFocus();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QStringListModel* model = nullptr;
    QCompleter* completer = nullptr;
};

// Each case: the field's text before the keystroke and the typed text.
void keystrokes(benchmark::State& state, const char* before, const char* typed)
{
    Field field;
    const QStringList names = field.model->stringList();
    double worst = 0, worst_paint = 0;
    for (auto _ : state) {
        field.model->setStringList(names); // empties the completer's match cache
        field.edit->setText(QString::fromUtf8(before));
        QApplication::processEvents();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(typed));
        const double start = bench::thread_ms();
        QApplication::sendEvent(field.edit, &press);
        const double ms = bench::thread_ms() - start;
        QApplication::processEvents();
        worst_paint = std::max(worst_paint, bench::thread_ms() - start - ms);
        worst = std::max(worst, ms);
        benchmark::DoNotOptimize(field.completer->completionCount());
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_repaint_ms"] = worst_paint;
    state.counters["shown"] = field.completer->popup()->isVisible() ? 1 : 0;
}

// A first syllable: about a twentieth of the names match.
void BM_FirstSyllable(benchmark::State& state)
{
    keystrokes(state, "", "제");
}
// A second name after a comma, narrowing to a few hundred.
void BM_SecondNameAfterComma(benchmark::State& state)
{
    keystrokes(state, "데스티니 블레이드, 제네시스 ", "투");
}
// No name matches: every name is compared and the popup is hidden.
void BM_NoMatch(benchmark::State& state)
{
    keystrokes(state, "데스티니, 없는이", "름");
}
// A blank after a comma: the handler hides the list, the field's own completion lists every name.
void BM_BlankAfterComma(benchmark::State& state)
{
    keystrokes(state, "데스티니,", " ");
}

} // namespace

BENCHMARK(BM_FirstSyllable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_SecondNameAfterComma)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_NoMatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_BlankAfterComma)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
