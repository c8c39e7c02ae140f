#pragma once
// The self-test's record of a fatal fault: on an access violation, illegal instruction, arithmetic
// fault, bus error or abort, the fault's name and the call stacks of every thread go into an open file
// descriptor, and the process then dies by the signal's default action.

namespace kelvarn::main {

// Installs the handlers (once; a later call only changes the descriptor). The descriptor must stay
// open for the rest of the process. Nothing is written until a fault arrives.
void install_fatal_fault_handler(int fd);

} // namespace kelvarn::main
