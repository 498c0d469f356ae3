// The command line's answer to SIGINT, SIGTERM and SIGHUP: the temporaries of
// the files being written are removed, one line says which files were not
// written, and the process ends with 128 + the signal. The handler does only
// what is safe in a signal handler (unlink, write, _exit) over a fixed
// registry that OutputFile keeps up to date.
#pragma once

#include <string_view>

namespace domino {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. `program` starts the
// line ("domino: interrupted; dom4_16.bmp not written"). Not for the window,
// whose signals end the program through its own quit.
void install_interrupt_cleanup(std::string_view program);

namespace interrupt_cleanup {
// A slot for one live temporary and its final name, or -1 when the registry
// is full (the temporary is then swept by a later run instead). Names longer
// than the slot holds are not registered either.
int register_temporary(const char* temporary_name, const char* final_name) noexcept;
// Frees the slot before the temporary is renamed or removed by its owner.
void release(int slot) noexcept;
} // namespace interrupt_cleanup

} // namespace domino
