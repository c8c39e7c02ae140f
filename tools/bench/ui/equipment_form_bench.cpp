// GUI-thread costs of the equipment form's option row: one typed character in the kind box and the
// reading of a filled row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QStringListModel>
#include <QLineEdit>

#include "../bench_gui.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace bench = kelvarn::bench;

namespace {

namespace em = kelvarn::ui::equipment_module;

// One key in the kind box as the user presses it: the line edit's signals run _update_suggestions
// (textEdited) and sync (current-text change), then the completer's own pass. Typing a character and
// erasing it again alternate, each iteration being one keystroke.
void BM_OptionKindKeystroke(benchmark::State& state)
{
    bench::app();
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.show();
    // "데미" + "지" gives a handful of suggestions, "증" + "가" twenty.
    const bool many = state.range(0) != 0;
    row.kind->setEditText(many ? QStringLiteral("증") : QStringLiteral("데미"));
    QLineEdit* edit = row.kind->lineEdit();
    edit->setFocus();
    bool type = true;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, type ? 0 : int(Qt::Key_Backspace), Qt::NoModifier,
                      type ? (many ? QStringLiteral("가") : QStringLiteral("지")) : QString());
        QApplication::sendEvent(edit, &key);
        type = !type;
    }
    row._update_suggestions(many ? QStringLiteral("증가") : QStringLiteral("데미지"));
    state.counters["suggestions"] = double(row._comp_model->rowCount());
}
BENCHMARK(BM_OptionKindKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OptionCondition(benchmark::State& state)
{
    bench::app();
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.kind->setEditText(QStringLiteral("보스 몬스터 데미지"));
    row.value->setText(QStringLiteral("40"));
    for (auto _ : state)
        benchmark::DoNotOptimize(row.condition());
}
BENCHMARK(BM_OptionCondition)->Unit(benchmark::kMicrosecond);

void BM_FlameCondition(benchmark::State& state)
{
    bench::app();
    em::FlameRow row(0);
    row.kind->setEditText(QStringLiteral("보공"));
    row.value->setText(QStringLiteral("12"));
    for (auto _ : state)
        benchmark::DoNotOptimize(row.condition());
}
BENCHMARK(BM_FlameCondition)->Unit(benchmark::kMicrosecond);

} // namespace
