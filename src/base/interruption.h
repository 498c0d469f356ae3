// The command line's answer to SIGINT, SIGTERM and SIGHUP: the temporaries of
// the files being written are removed, one line says which files were not
// written, and the process ends with 128 + the signal. The handler does only
// what is safe in a signal handler (unlink, write, _exit) over a fixed
// registry that OutputFile keeps up to date.
#pragma once

#include <string_view>

#include <signal.h>

namespace domino {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. `program` starts the
// line ("domino: interrupted; dom4_16.bmp not written"). Not for the window,
// whose signals end the program through its own quit.
void install_interrupt_cleanup(std::string_view program);

namespace interrupt_cleanup {
// A slot for one live temporary and its final name, or -1 when the registry
// is full (the temporary is then swept by a later run instead). Names longer
// than the slot holds are not registered either. An empty temporary name
// registers a file that has no name yet (an unnamed temporary, or a text
// still being built): the handler names it and has nothing to remove.
int register_temporary(const char* temporary_name, const char* final_name) noexcept;
// Frees the slot before the temporary is renamed or removed by its owner.
void release(int slot) noexcept;

// Holds SIGINT, SIGTERM and SIGHUP back on this thread for its lifetime, so
// that a file comes into being (or gets its name) and is registered as one
// step: a signal that arrives meanwhile is handled once they are let through
// again, and then finds the file registered. The command line creates its
// files on its one thread.
class HeldSignals {
public:
    HeldSignals() noexcept;
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_previous{};
};

// A file the export is about to write whose content is still being built:
// an interrupt meanwhile names it among the files not written.
class PendingFile {
public:
    explicit PendingFile(std::string_view final_name) noexcept;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

private:
    int m_slot = -1;
};
} // namespace interrupt_cleanup

} // namespace domino
