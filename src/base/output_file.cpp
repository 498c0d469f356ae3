// The output file written to an unnamed or a locked, marked temporary and
// renamed into place, the resolution of the name a save or an export writes
// (with the kernel's rule for links in shared folders), and the sweep of the
// temporaries that killed writers left. Calls only the operating system and
// the interrupt cleanup's registry.
#include "base/output_file.h"

#include "base/file_descriptor.h"
#include "base/interruption.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace domino {

using file_detail::close_descriptor;
using file_detail::to_file_offset;
using file_detail::write_all_at;
using interrupt_cleanup::HeldSignals;

namespace {

// The names a temporary may take, "<final name>.tmp1" to ".tmp16": the
// first that is free. A sweep looks at these names only, never lists the
// folder.
constexpr int temporary_names = 16;

// The mark on every temporary this program makes, an extended attribute:
// the sweep removes only marked files, never another program's of a
// similar name. Where the file system keeps no such attributes, the name
// and the lock are all there is.
constexpr const char* temporary_mark = "user.domino.temporary";

// The test seam that makes every file take a named temporary, as on a file
// system without unnamed files.
bool named_temporaries_only()
{
    const char* forced = std::getenv("DOMINO_TEST_NAMED_TEMPORARIES");
    return forced != nullptr && *forced != '\0';
}

// Whether an unnamed file can be given a name here: through the link
// /proc/self/fd/N, which needs /proc mounted.
bool can_link_unnamed_files()
{
    static const bool proc_mounted = ::access("/proc/self/fd", X_OK) == 0;
    return proc_mounted;
}

std::string temporary_name_of(const std::string& final_name, int index)
{
    return final_name + ".tmp" + std::to_string(index);
}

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

// Whether the open file carries this program's mark, or lies on a file
// system that keeps no marks at all (where the name has to do).
bool marked_or_unmarkable(int fd)
{
    std::array<char, 8> value{};
    if (::fgetxattr(fd, temporary_mark, value.data(), value.size()) >= 0)
        return true;
    return errno == ENOTSUP || errno == EOPNOTSUPP;
}

// Marks a new temporary as this program's. Best effort: where the file
// system keeps no marks, the sweep goes by the name and the lock.
void mark_temporary(int fd)
{
    ::fsetxattr(fd, temporary_mark, "1", 1, 0);
}

// Whether this user may give a file to `group`: as its member.
bool member_of(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Gives the temporary `fd` what a rewrite in place would keep of the file
// it replaces (`old_info`): its group wherever this user may give it (root
// also its owner), then its mode without the special bits: no save makes a
// file setuid. Throws FileError.
void keep_owner_and_mode(int fd, const struct stat& old_info)
{
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        throw_file_error(errno);
    const bool root = ::geteuid() == 0;
    const uid_t owner = root && old_info.st_uid != opened.st_uid ? old_info.st_uid : static_cast<uid_t>(-1);
    const gid_t group = old_info.st_gid != opened.st_gid && (root || member_of(old_info.st_gid))
                            ? old_info.st_gid
                            : static_cast<gid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(fd, owner, group) != 0)
        throw_file_error(errno);
    // After the owner: a change of owner clears bits of the mode.
    if (::fchmod(fd, old_info.st_mode & 0777) != 0)
        throw_file_error(errno);
}

// Whether the kernel's rule for links in shared folders lets this user
// follow the link described by `link_info` that lies in `folder`: not in a
// sticky folder every user may write, unless the link is this user's or the
// folder owner's (the rule of fs.protected_symlinks, whatever that says).
bool may_follow(const std::string& folder, const struct stat& link_info)
{
    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0)
        return false;
    const bool shared = (folder_info.st_mode & S_ISVTX) != 0 && (folder_info.st_mode & S_IWOTH) != 0;
    return !shared || link_info.st_uid == ::geteuid() || link_info.st_uid == folder_info.st_uid;
}

// Walks `name` part by part as the kernel resolves a path and refuses
// ("Permission denied", as the kernel's rule does) the first link that
// rule forbids following, in any part of the path. Stops quietly at a
// missing part or a loop: the write then fails or creates as the system
// says.
void check_links_may_be_followed(const std::string& name)
{
    std::vector<std::string> parts; // the parts still to walk, the next last
    const auto push_parts = [&parts](const std::string& path) {
        std::vector<std::string> found;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start)
                found.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        parts.insert(parts.end(), found.rbegin(), found.rend());
    };
    push_parts(name);
    std::string walked = name.starts_with('/') ? "" : ".";
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        if (part == ".")
            continue;
        // What was walked holds no link any more, so ".." is its parent.
        std::string path = walked;
        path += '/';
        path += part;
        struct stat info {};
        if (part != ".." && ::lstat(path.c_str(), &info) != 0)
            return;
        if (part == ".." || !S_ISLNK(info.st_mode)) {
            walked = std::move(path);
            continue;
        }
        if (!may_follow(walked.empty() ? "/" : walked, info))
            throw FileError{ std::string(report_text::permission_denied), name };
        const std::string target = link_target(path);
        if (++links > max_link_depth || target.empty())
            return;
        if (target.front() == '/')
            walked.clear();
        push_parts(target);
    }
}

// Removes one leftover of the sweep, `entry` of the open folder
// `folder_fd`, when it is a regular file of this program's that nobody
// holds locked.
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
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && marked_or_unmarkable(fd) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder_fd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(opened, named))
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
    // The temporary takes what a rewrite in place would keep of the regular
    // file it replaces.
    struct stat old_info {};
    const bool replaces_file = ::lstat(m_final_name.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);
    // The dead leftovers of this name first: the space they hold may be
    // the space this file needs.
    remove_leftover_temporaries(m_final_name);
    if (!named_temporaries_only() && can_link_unnamed_files() && open_unnamed_temporary(replaces_file, old_info))
        return;
    open_named_temporary(replaces_file, old_info);
}

// An unnamed temporary in the folder of the final name, or false where the
// file system has none.
bool OutputFile::open_unnamed_temporary(bool replaces_file, const struct stat& old_info)
{
    // Unnamed, in the folder of the final name: nothing for anyone to
    // see, and nothing left behind whenever the process ends before the
    // commit. Signals wait until the cleanup knows the file.
    const HeldSignals held;
    const int fd = ::open(directory_of(m_final_name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
        mark_temporary(fd);
        // Locked for the moment it is named at the commit, as a named
        // temporary is all along.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_fd = fd;
        m_unnamed = true;
        m_cleanup_slot = interrupt_cleanup::register_temporary("", m_final_name.c_str());
        if (replaces_file)
            keep_owner_and_mode(m_fd, old_info);
        return true;
    }
    // A file system without unnamed files (or a kernel before them)
    // takes a named temporary; any other failure is the folder's.
    if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL)
        throw_file_error(errno);
    return false;
}

// A named temporary beside the final name, under the first of its names free.
void OutputFile::open_named_temporary(bool replaces_file, const struct stat& old_info)
{
    for (int index = 1; index <= temporary_names; ++index) {
        std::string name = temporary_name_of(m_final_name, index);
        const HeldSignals held;
        // Readable too, for the write-back of posix_fallocate's emulation.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // a live writer's, another program's, or anything else in the way
            throw_file_error(errno);
        }
        // Marked before the lock: a sweep that finds the file unlocked and
        // marked in this moment removes it, and the name check below sees it.
        mark_temporary(fd);
        // Another holder of a lock on a file this very moment created is a
        // sweep that found it unlocked and removes it: the next name then.
        // Where the file system has no locks at all, a sweep cannot lock the
        // file either and leaves it alone, so the save goes on without one.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        // A sweep may have removed the name between the creation and the
        // lock, and another writer may have made it again: the file must
        // still be the one of that name.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(name.c_str(), &named) != 0 || !same_file(opened, named)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temporary_name = std::move(name);
        m_cleanup_slot = interrupt_cleanup::register_temporary(m_temporary_name.c_str(), m_final_name.c_str());
        if (replaces_file)
            keep_owner_and_mode(m_fd, old_info);
        return;
    }
    throw_file_error(EEXIST);
}

void OutputFile::name_unnamed_file()
{
    // The lock descriptor is the open file itself; the kernel links it
    // through its entry in /proc, to the first free temporary name.
    const std::string link = "/proc/self/fd/" + std::to_string(m_lock_fd);
    for (int index = 1; index <= temporary_names; ++index) {
        std::string name = temporary_name_of(m_final_name, index);
        if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary_name = std::move(name);
            return;
        }
        if (errno != EEXIST)
            fail(errno);
    }
    fail(EEXIST);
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
    {
        // Named and renamed into place with the signals held: an interrupt
        // meanwhile comes after, when the file is whole under its name.
        const HeldSignals held;
        if (m_unnamed)
            name_unnamed_file();
        if (::rename(m_temporary_name.c_str(), m_final_name.c_str()) != 0)
            fail(errno);
        interrupt_cleanup::release(std::exchange(m_cleanup_slot, -1));
        // The temporary's name is gone now, and may be made again by anyone.
        ::close(std::exchange(m_lock_fd, -1));
        sync_directory(directory_of(m_final_name));
    }
}

void OutputFile::abandon() noexcept
{
    if (m_fd < 0 && m_lock_fd < 0)
        return;
    interrupt_cleanup::release(std::exchange(m_cleanup_slot, -1));
    // Removed while the lock is still held, so the name is surely this
    // file's: no sweep can have removed it and no other writer remade it.
    // An unnamed file goes with its last descriptor.
    if (!m_temporary_name.empty())
        ::unlink(m_temporary_name.c_str());
    m_temporary_name.clear();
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
    check_links_may_be_followed(name);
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

bool remove_earlier_file(const std::string& name)
{
    const std::string earlier = resolve_output_name(name);
    struct stat info {};
    if (::lstat(earlier.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (::unlink(earlier.c_str()) != 0) {
        if (errno == ENOENT)
            return false;
        throw FileError{ std::string(failure_text(errno)), name };
    }
    sync_directory(directory_of(earlier));
    return true;
}

void remove_leftover_temporaries(const std::string& final_name)
{
    // O_PATH: the names are looked up, the folder need not be readable.
    const int folder = ::open(directory_of(final_name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const std::string base = base_of(final_name);
    for (int index = 1; index <= temporary_names; ++index)
        remove_if_unlocked(folder, temporary_name_of(base, index).c_str());
    ::close(folder);
}

} // namespace domino
