// A file that is whole or absent: written to a temporary in the folder of
// its final name, with its space reserved up front, flushed, and renamed onto
// the final name only when whole. An earlier file of the final name stays
// untouched until then. Where the file system has unnamed files (O_TMPFILE)
// the temporary has no name until it is whole: it is linked to a temporary
// name and renamed into place in one step with the signals held, and a
// process that ends before leaves nothing. Elsewhere it is named from the
// start. While a named temporary exists its writer holds an flock on it and
// it carries this program's mark, so that a sweep of leftovers (the
// temporaries of killed writers) removes only this program's that no live
// process holds, whatever PID namespace the writer runs in. Calls only the
// operating system; every failure is a FileError that names the final name.
#pragma once

#include "base/failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace domino {

// A failure in any call abandons the file before it is thrown (the
// temporary is removed), and a call on a file that is not open fails as
// "Path/File access error": no byte is ever taken for written that was not.
// A child process forked while the file is open shares its lock until it
// closes the descriptor or ends.
class OutputFile {
public:
    OutputFile() = default;
    // Removes the temporary unless it was committed (as abandon()).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Sweeps the dead leftovers of `final_name`, then creates its temporary
    // in its folder (the name as given: a caller that follows links resolves
    // it first, with resolve_output_name): unnamed where the file system can,
    // else "<final_name>.tmp<n>" (the first free n from 1 to 16), locked and
    // marked; and reserves `reserve_bytes` where the file system can
    // (posix_fallocate; where reserving is unsupported it is skipped and a
    // full disk shows at a write). A failure to reserve is "Disk full" here,
    // before any byte is written; the reserved bytes that are never written
    // read as zeros. The temporary takes the mode of the regular file it will
    // replace and its group wherever this user may give it (root also its
    // owner), else 0666 less the umask. Registers the temporary with the
    // interrupt cleanup (base/interruption.h) before a signal can end the
    // process. A file already open is abandoned first. The environment
    // variable DOMINO_TEST_NAMED_TEMPORARIES, set, makes every temporary a
    // named one (the tests' seam). Throws FileError.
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

    // After flush() (commit flushes first itself when a write came after
    // the last flush): closes the temporary (checked), names an unnamed one
    // "<final_name>.tmp<n>", renames it onto the final name and frees its
    // cleanup slot (these three with the signals held), and flushes the
    // folder. On a failure the temporary is removed and the final name keeps
    // what it had. Throws FileError.
    void commit();

    // Removes and closes the temporary without reporting; nothing when none
    // is open.
    void abandon() noexcept;

    bool is_open() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::string& final_name() const { return m_final_name; }
    // "" while an unnamed temporary is open.
    const std::string& temporary_name() const { return m_temporary_name; }
    // Whether the open temporary has no name (O_TMPFILE).
    bool unnamed() const { return m_unnamed; }

private:
    void open_temporary();
    bool open_unnamed_temporary(bool replaces_file, const struct stat& old_info);
    void open_named_temporary(bool replaces_file, const struct stat& old_info);
    // Links the unnamed temporary to the first free temporary name.
    void name_unnamed_file();
    void reserve(std::uint64_t reserve_bytes);
    // Abandons the file and throws the failure named after the final name.
    [[noreturn]] void fail(int errno_value);

    int m_fd = -1;
    int m_lock_fd = -1;     // during commit: holds the lock past the checked close, and is what is named
    bool m_flushed = true;  // no write since the last flush
    bool m_unnamed = false; // an O_TMPFILE temporary
    std::string m_final_name;
    std::string m_temporary_name;
    int m_cleanup_slot = -1; // in the interrupt cleanup's registry
};

// The name a save or an export writes for `name`: a chain of symbolic links
// is followed as a rewrite in place would follow it (the file at its end is
// replaced and the links stay; a link to a missing file gives that file's
// path). Refused where an in-place write would not replace a file: what the
// name leads to exists and is no regular file (a device, a pipe, a
// directory, a socket), or exists and this user may not write it. A link in
// any part of the path that the kernel's rule for shared folders forbids
// following is refused ("Permission denied"), whatever the system's setting
// of that rule: one in a sticky folder every user may write, owned neither
// by this user nor by the folder's owner. A missing file is fine. Throws
// FileError named `name`.
std::string resolve_output_name(const std::string& name);

// Removes the earlier file that a save of `name` would replace (through the
// links resolve_output_name follows, under the same rules and refusals), so
// that a file left out of an export stands no more beside the new ones as if
// it were theirs. Returns whether there was one; nothing when the name leads
// to no file. Throws FileError named `name`.
bool remove_earlier_file(const std::string& name);

// Removes the temporaries beside `final_name` (same folder, the names
// "<base>.tmp1" to "<base>.tmp16" that OutputFile::create makes, looked up
// one by one: the folder is never listed) that carry this program's mark and
// that no process holds locked, and nothing else: not a file without the
// mark (on a file system that keeps no marks, the name and the lock decide),
// not a link or anything but a regular file, not a temporary this user
// cannot open. Best effort.
void remove_leftover_temporaries(const std::string& final_name);

} // namespace domino
