// Output files written to a temporary beside the final name and renamed into
// place when whole.
#include "base/output_file.h"

#include "base/file_descriptor.h"
#include "base/interruption.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace domino {

namespace {

[[noreturn]] void fail(int error, const std::string& name)
{
    throw FileError{ std::string(failure_text(error)), name };
}

} // namespace

OutputFile::~OutputFile()
{
    abandon();
}

void OutputFile::create(const std::string& final_name, std::uint64_t reserve_bytes)
{
    abandon();
    m_final_name = final_name;
    for (int attempt = 0;; ++attempt) {
        m_temporary_name = final_name + ".tmp" + std::to_string(::getpid());
        if (attempt > 0)
            m_temporary_name += "." + std::to_string(attempt);
        m_fd = ::open(m_temporary_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            fail(errno, final_name);
    }
    m_cleanup_slot = interrupt_cleanup::register_temporary(m_temporary_name.c_str(), final_name.c_str());
    if (reserve_bytes > 0) {
        const int error = ::posix_fallocate(m_fd, 0, file_detail::to_file_offset(reserve_bytes));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            abandon();
            fail(error, final_name);
        }
    }
}

void OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t size)
{
    try {
        file_detail::write_all_at(m_fd, static_cast<const char*>(data), size, offset);
    } catch (FileError& failure) {
        failure.file_name = m_final_name;
        throw;
    }
}

void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t size)
{
    ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void OutputFile::flush()
{
    if (::fsync(m_fd) != 0)
        fail(errno, m_final_name);
}

void OutputFile::commit()
{
    interrupt_cleanup::release(m_cleanup_slot);
    m_cleanup_slot = -1;
    const int fd = m_fd;
    m_fd = -1;
    if (const int error = file_detail::close_descriptor(fd); error != 0) {
        ::unlink(m_temporary_name.c_str());
        fail(error, m_final_name);
    }
    if (::rename(m_temporary_name.c_str(), m_final_name.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temporary_name.c_str());
        fail(error, m_final_name);
    }
}

void OutputFile::abandon() noexcept
{
    interrupt_cleanup::release(m_cleanup_slot);
    m_cleanup_slot = -1;
    if (m_fd < 0)
        return;
    file_detail::close_descriptor(m_fd);
    m_fd = -1;
    ::unlink(m_temporary_name.c_str());
}

std::string resolve_output_name(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, name);
    return name;
}

void remove_leftover_temporaries(const std::string&)
{
}

} // namespace domino
