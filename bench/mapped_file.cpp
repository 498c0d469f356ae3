// The whole-file mapping of a bitmap file: the creation with its space
// reserved, the mapping, and the checked write-back at the close. Calls only
// the operating system.
#include "bench/mapped_file.h"

#include "base/file_descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace domino {

using file_detail::Descriptor;
using file_detail::to_file_offset;

namespace {

// Gives a new, empty regular file its `size` bytes of zeros, with the disk
// space allocated now: a full disk fails here as "Disk full" instead of later
// as a fault on a mapped page.
void reserve_space(int fd, std::uint64_t size, SpaceReservation how)
{
    if (size == 0)
        return;
    const off_t length = to_file_offset(size);
    if (how == SpaceReservation::reserve) {
        int result = 0;
        do {
            result = ::posix_fallocate(fd, 0, length); // returns the error, leaves errno alone
        } while (result == EINTR);
        if (result == 0)
            return;
        if (result != EOPNOTSUPP && result != EINVAL)
            throw_file_error(result);
    }
    // The length is set first so that a size beyond what the file system
    // allows fails at once, before any zero is written.
    if (::ftruncate(fd, length) != 0)
        throw_file_error(errno);
    file_detail::write_zeros(fd, 0, size);
}

// The whole file, readable and writable, shared with the page cache. Every
// byte had its disk space reserved, so a store cannot fault with SIGBUS
// (short of another process cutting the file).
std::uint8_t* map_whole(int fd, std::uint64_t size)
{
    if (size == 0)
        return nullptr; // nothing to map; an empty mapping is refused anyway
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        throw_file_error(errno);
    return static_cast<std::uint8_t*>(mapped);
}

} // namespace

MappedFile::~MappedFile()
{
    if (m_data != nullptr)
        ::munmap(m_data, static_cast<std::size_t>(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
}

void MappedFile::create(const std::string& name, std::uint64_t size_bytes)
{
    create(name, size_bytes, SpaceReservation::reserve);
}

void MappedFile::create(const std::string& name, std::uint64_t size_bytes, SpaceReservation how)
{
    close();
    // Checked before the open, so that an impossible size leaves an existing
    // file alone.
    if (size_bytes > max_size_bytes)
        throw_file_error(EFBIG);
    to_file_offset(size_bytes);

    Descriptor file(::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.get() < 0)
        throw_file_error(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw_file_error(errno);
    if (!S_ISREG(info.st_mode)) // a pipe or a device of that name is no bitmap file
        throw_file_error(EINVAL);
    std::uint8_t* data = nullptr;
    try {
        reserve_space(file.get(), size_bytes, how);
        data = map_whole(file.get(), size_bytes);
    } catch (const FileError&) {
        // A half-made file is of no use, and on a full disk its blocks are
        // better given back.
        ::unlink(name.c_str());
        throw;
    }
    m_data = data;
    m_size = size_bytes;
    m_fd = file.release();
}

void MappedFile::prefault_for_writing()
{
#ifdef MADV_POPULATE_WRITE
    if (m_data != nullptr)
        (void)::madvise(m_data, static_cast<std::size_t>(m_size), MADV_POPULATE_WRITE);
#endif
}

void MappedFile::close()
{
    if (m_fd < 0)
        return;
    int error = 0;
    if (m_data != nullptr) {
        if (::msync(m_data, static_cast<std::size_t>(m_size), MS_SYNC) != 0)
            error = errno;
        if (::munmap(m_data, static_cast<std::size_t>(m_size)) != 0 && error == 0)
            error = errno;
    }
    if (::fsync(m_fd) != 0 && error == 0)
        error = errno;
    if (const int close_error = file_detail::close_descriptor(m_fd); close_error != 0 && error == 0)
        error = close_error;
    m_fd = -1;
    m_size = 0;
    m_data = nullptr;
    if (error != 0)
        throw_file_error(error);
}

} // namespace domino
