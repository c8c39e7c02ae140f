#pragma once
// The self-test's record of a fatal fault: on an access violation, illegal instruction, arithmetic
// fault, bus error or abort, the fault's name and the call stacks of every thread go into an open file
// descriptor, and the process then dies by the signal's default action (on Windows: with the
// exception's code, or 3 for abort, as it would without the record).

namespace kelvarn::main {

// Installs the handlers (once; a later call only changes the descriptor). The descriptor must stay
// open for the rest of the process. Nothing is written until a fault arrives.
void install_fatal_fault_handler(int fd);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, an error the savers report, in
// place of the SIGXFSZ that would end the process. Called first in main, before any thread starts.
// Nothing to do on Windows, which has no such signal.
void ignore_file_size_signal();

} // namespace kelvarn::main
