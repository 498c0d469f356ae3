// A file that is whole or absent: written under a temporary name in the
// folder of its final name, with its space reserved up front, flushed, and
// renamed onto the final name only when whole. An earlier file of the final
// name stays untouched until then. While a temporary exists its writer holds
// an flock on it, so that a sweep of leftovers (the temporaries of killed
// writers) removes only those no live process holds, whatever PID namespace
// the writer runs in. Calls only the operating system; every failure is a
// FileError that names the final name.
#pragma once

#include "base/failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace domino {

class OutputFile {
public:
    OutputFile() = default;
    // Removes the temporary unless it was committed (as abandon()).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary "<final_name>.tmp<pid>[.<n>]" beside `final_name`
    // (the name as given: a caller that follows links resolves it first),
    // locks it, and reserves `reserve_bytes` where the file system can
    // (posix_fallocate; where reserving is unsupported it is skipped and a
    // full disk shows at a write). A failure to reserve is "Disk full" here,
    // before any byte is written. Registers the temporary with the interrupt
    // cleanup (base/interruption.h). Throws FileError.
    void create(const std::string& final_name, std::uint64_t reserve_bytes = 0);

    // Writes all `size` bytes at `offset`, retrying short and interrupted
    // writes. Throws FileError.
    void write_at(std::uint64_t offset, const void* data, std::size_t size);

    // Asks the kernel to start writing the range back now, so that dirty
    // pages never pile up and the final flush has little left to do. Only
    // advice: never fails.
    void start_writeback(std::uint64_t offset, std::uint64_t size);

    // Flushes the temporary to disk (fsync), checked. May run on another
    // thread than the writes, but not beside another call on this object.
    // Throws FileError.
    void flush();

    // After flush(): closes the temporary (checked), renames it onto the
    // final name, flushes the folder, and sweeps the dead leftovers of the
    // final name. On a failure the temporary is removed and the final name
    // keeps what it had. Throws FileError.
    void commit();

    // Closes and removes the temporary without reporting; nothing when none
    // is open.
    void abandon() noexcept;

    bool is_open() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::string& final_name() const { return m_final_name; }
    const std::string& temporary_name() const { return m_temporary_name; }

private:
    int m_fd = -1;
    std::string m_final_name;
    std::string m_temporary_name;
    int m_cleanup_slot = -1; // in the interrupt cleanup's registry
};

// The file a save of `name` replaces: `name` itself, or the file the chain
// of symbolic links starting at it names (created when missing), as a write
// in place would follow it. Refuses (FileError named with `name`) what an
// in-place write could not have replaced: a device, FIFO, directory or
// socket, or an existing file this user may not write.
std::string resolve_output_name(const std::string& name);

// Removes the temporaries beside `final_name` (same folder, names as
// OutputFile::create makes them) that no process holds locked, and nothing
// else: not a file of another pattern, not a link, not a temporary this user
// cannot open. Best effort.
void remove_leftover_temporaries(const std::string& final_name);

} // namespace domino
