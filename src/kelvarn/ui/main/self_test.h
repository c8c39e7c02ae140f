#pragma once

#include <QString>

namespace kelvarn::main {

// The unattended self-test of an installed build into the folder `target`: writes "native-trace.log",
// a screenshot per view and "report.json" there, and returns 0 when the report's "ok" is true, else 1.
// When the folder, the trace or the report cannot be made it writes the reason to standard error and
// returns 1 without a report.
int self_test(const QString& target);

} // namespace kelvarn::main
