// The shared system-call wrappers of the file layer: offsets, the owned
// descriptor, and the writes that retry. Calls only the operating system.
#include "base/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include <unistd.h>

namespace domino::file_detail {

namespace {

constexpr std::uint64_t largest_file_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

} // namespace

off_t to_file_offset(std::uint64_t value)
{
    if (value > largest_file_offset)
        throw_file_error(EFBIG);
    return static_cast<off_t>(value);
}

int close_descriptor(int fd)
{
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Descriptor::close()
{
    const int fd = m_fd;
    m_fd = -1;
    return close_descriptor(fd);
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void write_all_at(int fd, const char* data, std::size_t size, std::uint64_t offset)
{
    if (size > largest_file_offset - std::min(offset, largest_file_offset))
        throw_file_error(EFBIG);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, to_file_offset(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error(errno);
        }
        if (written == 0) // a regular file never accepts nothing without an error
            throw_file_error(EIO);
        const auto count = static_cast<std::size_t>(written);
        data += count;
        size -= count;
        offset += count;
    }
}

void write_zeros(int fd, std::uint64_t offset, std::uint64_t count)
{
    static const std::array<char, std::size_t{ 256 } * 1024> zeros{};
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
        write_all_at(fd, zeros.data(), chunk, offset);
        offset += chunk;
        count -= chunk;
    }
}

} // namespace domino::file_detail
