// GUI-thread costs of the equipment form's option row: one typed character in the kind box and the
// reading of a filled row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace {

namespace em = kelvarn::ui::equipment_module;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "equipment-form-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

// The work of one keystroke: new suggestions, then the units and value box for the new text.
void BM_OptionKindKeystroke(benchmark::State& state)
{
    app();
    em::OptionRow row(QStringLiteral("potential"), 0);
    const QString texts[] = {QStringLiteral("데"), QStringLiteral("데미"), QStringLiteral("공격"),
                             QStringLiteral("보스 몬스터"), QStringLiteral("힘")};
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& text = texts[i++ % std::size(texts)];
        row.kind->lineEdit()->setText(text); // runs sync through the current-text signal
        row._update_suggestions(text);
        row.sync();
    }
}
BENCHMARK(BM_OptionKindKeystroke)->Unit(benchmark::kMicrosecond);

void BM_OptionCondition(benchmark::State& state)
{
    app();
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.kind->setEditText(QStringLiteral("보스 몬스터 데미지"));
    row.value->setText(QStringLiteral("40"));
    for (auto _ : state)
        benchmark::DoNotOptimize(row.condition());
}
BENCHMARK(BM_OptionCondition)->Unit(benchmark::kMicrosecond);

void BM_FlameCondition(benchmark::State& state)
{
    app();
    em::FlameRow row(0);
    row.kind->setEditText(QStringLiteral("보공"));
    row.value->setText(QStringLiteral("12"));
    for (auto _ : state)
        benchmark::DoNotOptimize(row.condition());
}
BENCHMARK(BM_FlameCondition)->Unit(benchmark::kMicrosecond);

} // namespace
