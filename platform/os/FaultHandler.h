#pragma once

#include <cstddef>
#include <cstdint>

// Hardware faults reported the way the program's error log names them: as
// Windows-style structured-exception codes with their names.
namespace plat::os {

// The name of a structured-exception code ("access violation"), "<unkown>"
// for codes without one.
const char* FaultCodeName(uint32_t code);

// Writes "A Win32 structured exception has occurred at address 0x...: 'name'
// (0x...)" with all bits of the address; safe inside a signal handler.
// Returns the length written (the text is cut to the buffer and ends with NUL).
size_t FormatFaultMessage(uintptr_t address, uint32_t code, char* buffer, size_t size);

// Turns fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE) into a report: the
// fault message goes to the error log file and to standard error, the final
// box "An exception occurred. Terminating." is written on the non-blocking
// path, and the signal is raised again with its default action, so the
// process ends as it would have. The handlers run on an alternate stack, so a
// stack overflow is reported too.
void InstallFaultHandlers(const char* errorLogPath);

// Reports a fatal error of the program itself the same way (error log,
// standard error, final box); safe inside a signal handler.
void ReportFatalError(const char* message);

}  // namespace plat::os
