#pragma once
// The self-test's record of a fatal fault: on an access violation, illegal instruction, arithmetic
// fault, bus error or abort, the fault's name and the call stacks of every thread go into an open file
// descriptor, and the process then dies by the signal's default action (on Windows: with the
// exception's code, or 3 for abort, as it would without the record).

namespace kelvarn::main {

// Installs the handlers (once; a later call only changes the descriptor). The descriptor must stay
// open for the rest of the process. Nothing is written until a fault arrives.
void install_fatal_fault_handler(int fd);

// Keeps the process's memory, and so the API key in it, out of every crash dump; called first in main.
// Linux: the process is made non-dumpable, so a crash writes no core file and hands no core to a
// handler such as systemd-coredump or apport (the core size limit binds neither the piped handlers
// nor does it stay with us alone: the programs we start would inherit it, while the dumpable flag is
// reset for them). Windows: a crash reaches no Windows Error Reporting, which could write a dump of
// the whole memory; the process ends with the exception's code. The record above still works: it is
// written by the process itself, which may always read its own /proc entries.
void keep_memory_out_of_crash_dumps();

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, an error the savers report, in
// place of the SIGXFSZ that would end the process. Called first in main, before any thread starts.
// Nothing to do on Windows, which has no such signal.
void ignore_file_size_signal();

} // namespace kelvarn::main
