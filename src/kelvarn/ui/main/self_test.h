#pragma once

#include <QString>

namespace kelvarn::main {

// The unattended self-test of an installed build into the folder `target`; 0 when it passed, else 1.
int self_test(const QString& target);

} // namespace kelvarn::main
