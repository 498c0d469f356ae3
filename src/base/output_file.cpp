// The output file written under a locked temporary and renamed into place,
// the resolution of the name a save or an export writes, and the sweep of the
// temporaries that killed writers left. Calls only the operating system and
// the interrupt cleanup's registry.
#include "base/output_file.h"

#include "base/file_descriptor.h"
#include "base/interruption.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace domino {

using file_detail::close_descriptor;
using file_detail::to_file_offset;
using file_detail::write_all_at;

namespace {

// Names tried for a temporary before a create gives up: the process id,
// then the process id and 1, 2, ... for what is already in the way.
constexpr int temporary_attempts = 100;

// Links followed one after another before a resolution gives up following
// (the system's own limit for a path).
constexpr int max_link_depth = 40;

// The directory that holds `name`.
std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

// The last part of `name`.
std::string base_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes a rename durable. Best effort: the new file is already complete on
// disk, and some file systems refuse to fsync a directory.
void sync_directory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// What a symbolic link holds, or "" when it cannot be read.
std::string link_target(const std::string& link)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return std::string();
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        if (buffer.size() >= 65536)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// The end of the chain of symbolic links that starts at `name`, or `name`
// itself when it is no link.
std::string follow_links(const std::string& name)
{
    std::string followed = name;
    struct stat info {};
    for (int depth = 0; depth < max_link_depth && ::lstat(followed.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
         ++depth) {
        // A chain that ends at an existing file resolves in one step; one
        // that ends at a missing file is followed link by link.
        if (char* resolved = ::realpath(followed.c_str(), nullptr)) {
            followed = resolved;
            std::free(resolved);
            break;
        }
        const std::string target = link_target(followed);
        if (target.empty())
            break;
        if (target.front() == '/') {
            followed = target;
        } else {
            std::string relative = directory_of(followed);
            relative += '/';
            relative += target;
            followed = std::move(relative);
        }
    }
    return followed;
}

// Whether `entry` is a name that OutputFile::create makes for `base`:
// "<base>.tmp<digits>" or "<base>.tmp<digits>.<digits>".
bool is_temporary_of(std::string_view entry, std::string_view base)
{
    const std::string prefix = std::string(base) + ".tmp";
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view rest = entry.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const auto all_digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string_view::npos)
        return all_digits(rest);
    return all_digits(rest.substr(0, dot)) && all_digits(rest.substr(dot + 1));
}

// Removes one leftover of the sweep, `entry` of the open folder
// `folder_fd`, when it is a regular file that nobody holds locked.
void remove_if_unlocked(int folder_fd, const char* entry)
{
    // A device of that name is never opened at all: an open alone can act
    // on some. Then read-only, because the lock needs no more; not through a
    // link; never waiting on a pipe that took the name meanwhile.
    struct stat listed {};
    if (::fstatat(folder_fd, entry, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode))
        return;
    const int fd = ::openat(folder_fd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return; // gone already, a link, or a file this user may not open
    struct stat opened {};
    struct stat named {};
    // A writer holds its lock from right after it created the file until
    // the rename or the removal; with the lock taken here nobody writes it.
    // The name is checked again under the lock, since the writer or another
    // sweep may have replaced it meanwhile.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_fd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
        ::unlinkat(folder_fd, entry, 0);
    ::close(fd);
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
    m_temporary_name.clear();
    m_flushed = true;
    try {
        open_temporary();
        reserve(reserve_bytes);
    } catch (FileError& failure) {
        abandon();
        failure.file_name = m_final_name;
        throw;
    }
}

void OutputFile::open_temporary()
{
    // The temporary takes what a rewrite in place would keep: the mode of
    // the file it replaces and, where only root could change them, its owner
    // and group. The special bits stay behind: no save makes a file setuid.
    struct stat old_info {};
    const bool replaces_file = ::lstat(m_final_name.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);

    const std::string stem = m_final_name + ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string name = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        // Readable too, for the write-back of posix_fallocate's emulation.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // a leftover, or anything else in the way
            throw_file_error(errno);
        }
        // Another holder of a lock on a file this very moment created is a
        // sweep that found it unlocked and removes it: the next name then.
        // Where the file system has no locks at all, a sweep cannot lock the
        // file either and leaves it alone, so the save goes on without one.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        // A sweep may have removed the name between the creation and the
        // lock, and another writer (of the same process id in another PID
        // namespace) may have made it again: the file must still be the one
        // of that name.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(name.c_str(), &named) != 0 || !same_file(opened, named)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temporary_name = std::move(name);
        m_cleanup_slot = interrupt_cleanup::register_temporary(m_temporary_name.c_str(), m_final_name.c_str());

        if (replaces_file && ::geteuid() == 0 &&
            (old_info.st_uid != opened.st_uid || old_info.st_gid != opened.st_gid) &&
            ::fchown(m_fd, old_info.st_uid, old_info.st_gid) != 0)
            throw_file_error(errno);
        // After the owner: a change of owner clears bits of the mode.
        if (replaces_file && ::fchmod(m_fd, old_info.st_mode & 0777) != 0)
            throw_file_error(errno);
        return;
    }
    throw_file_error(EEXIST);
}

void OutputFile::reserve(std::uint64_t reserve_bytes)
{
    if (reserve_bytes == 0)
        return;
    const off_t length = to_file_offset(reserve_bytes);
    int result = 0;
    do {
        result = ::posix_fallocate(m_fd, 0, length); // returns the error, leaves errno alone
    } while (result == EINTR);
    // Where the file system cannot reserve, a full disk shows at a write.
    if (result != 0 && result != EOPNOTSUPP && result != EINVAL)
        throw_file_error(result);
}

void OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_fd < 0)
        fail(EBADF);
    m_flushed = false;
    try {
        write_all_at(m_fd, static_cast<const char*>(data), size, offset);
    } catch (FileError& failure) {
        abandon();
        failure.file_name = m_final_name;
        throw;
    }
}

void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t size)
{
    if (m_fd < 0 || size == 0)
        return;
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > largest || size > largest - offset)
        return;
    ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void OutputFile::flush()
{
    if (m_fd < 0)
        fail(EBADF);
    if (::fsync(m_fd) != 0)
        fail(errno);
    m_flushed = true;
}

void OutputFile::commit()
{
    if (m_fd < 0)
        fail(EBADF);
    if (!m_flushed)
        flush();
    // The lock lives on the open file, not the descriptor: a second
    // descriptor keeps it past the checked close, so that no sweep takes the
    // finished temporary away before the rename.
    m_lock_fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_lock_fd < 0)
        fail(errno);
    // A write error that the file system reports only at the close (as a
    // network file system may) is a failure like any other.
    if (const int error = close_descriptor(std::exchange(m_fd, -1)); error != 0)
        fail(error);
    interrupt_cleanup::release(std::exchange(m_cleanup_slot, -1));
    if (::rename(m_temporary_name.c_str(), m_final_name.c_str()) != 0)
        fail(errno);
    // The temporary's name is gone now, and may be made again by anyone.
    ::close(std::exchange(m_lock_fd, -1));
    sync_directory(directory_of(m_final_name));
    remove_leftover_temporaries(m_final_name);
}

void OutputFile::abandon() noexcept
{
    if (m_fd < 0 && m_lock_fd < 0)
        return;
    interrupt_cleanup::release(std::exchange(m_cleanup_slot, -1));
    // Removed while the lock is still held, so the name is surely this
    // file's: no sweep can have removed it and no other writer remade it.
    ::unlink(m_temporary_name.c_str());
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_lock_fd >= 0)
        ::close(std::exchange(m_lock_fd, -1));
}

void OutputFile::fail(int errno_value)
{
    abandon();
    throw FileError{ std::string(failure_text(errno_value)), m_final_name };
}

std::string resolve_output_name(const std::string& name)
{
    std::string followed = follow_links(name);
    struct stat info {};
    if (::stat(followed.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return followed; // made by the save
        throw FileError{ std::string(failure_text(errno)), name };
    }
    // A device, a pipe or a directory is never replaced by a file.
    if (!S_ISREG(info.st_mode))
        throw FileError{ std::string(report_text::access_error), name };
    // Nor is a file that may not be written replaced behind its back.
    if (::access(followed.c_str(), W_OK) != 0)
        throw FileError{ std::string(failure_text(errno)), name };
    return followed;
}

void remove_leftover_temporaries(const std::string& final_name)
{
    const std::string base = base_of(final_name);
    DIR* folder = ::opendir(directory_of(final_name).c_str());
    if (folder == nullptr)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        if (is_temporary_of(entry->d_name, base))
            leftovers.emplace_back(entry->d_name);
    }
    for (const std::string& leftover : leftovers)
        remove_if_unlocked(::dirfd(folder), leftover.c_str());
    ::closedir(folder);
}

} // namespace domino
