// The few system-call wrappers that the text files and the mapped file share:
// an owned descriptor with a checked close, file offsets in the system's
// range, and writes that retry until every byte is written. Calls only the
// operating system; every failure becomes a FileError.
#pragma once

#include "base/failure.h"

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

namespace domino::file_detail {

// A file offset or length as the system calls take it; "Overflow" beyond
// their range, where the file could not be that large anyway.
off_t to_file_offset(std::uint64_t value);

// Closes a descriptor; 0 or the errno. On Linux the descriptor is gone even
// when close reports EINTR, and every writer here has already flushed, so an
// interrupted close loses nothing.
int close_descriptor(int fd);

// Owns an open descriptor until it is closed with a check; closes it silently
// when a failure leaves the scope first.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // The checked close: 0 or the errno.
    int close();
    // Hands the descriptor over to a new owner.
    int release();

private:
    int m_fd;
};

// Writes all `size` bytes at `offset`, retrying interrupted and short writes.
void write_all_at(int fd, const char* data, std::size_t size, std::uint64_t offset);

// Writes `count` zero bytes at `offset` of an open file, in chunks, retrying
// interrupted and short writes. Throws FileError.
void write_zeros(int fd, std::uint64_t offset, std::uint64_t count);

} // namespace domino::file_detail
