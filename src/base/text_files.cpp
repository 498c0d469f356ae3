// Reads of a text file's start and the atomic replacement of a settings
// file: written beside it, flushed, then renamed over it. Calls only the
// operating system; every failure becomes a FileError.
#include "base/text_files.h"

#include "base/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace domino {

using file_detail::Descriptor;
using file_detail::write_all_at;

namespace {

// The directory that holds `name`, for the flush of the rename.
std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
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

// Creates the temporary file beside `name` that the new content goes into.
// The name holds the process id so that two programs in one directory do not
// meet; a name already taken (a leftover of an earlier run, or anything else
// in the way) is skipped for the next one.
int create_temporary_beside(const std::string& name, std::string& temporary_name)
{
    constexpr int attempts = 100;
    const std::string stem = name + ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < attempts; ++attempt) {
        temporary_name = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        const int fd = ::open(temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw_file_error(errno);
    }
    throw_file_error(EEXIST);
}

// The process id in the name of a temporary that create_temporary_beside
// made for `base` ("domino.set.tmp1234" or "domino.set.tmp1234.5"), or 0 when
// `entry` is no such name.
pid_t temporary_owner(std::string_view entry, std::string_view base)
{
    const std::string prefix = std::string(base) + ".tmp";
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix)
        return 0;
    std::string_view rest = entry.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const std::string_view digits = rest.substr(0, dot);
    const std::string_view attempt = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    const auto all_digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(digits) || (dot != std::string_view::npos && !all_digits(attempt)))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// A save that was killed (or lost its power) between creating its temporary
// and the rename leaves the temporary behind, under a name no later save
// takes again. After a save of our own has completed, the leftovers of saves
// by processes that are gone (or by this process, whose own temporary is
// renamed by now) are removed, so they never pile up. Best effort: a
// temporary of a process still running is left alone.
void remove_leftover_temporaries(const std::string& name)
{
    const std::string directory = directory_of(name);
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = temporary_owner(entry->d_name, base);
        if (owner <= 0)
            continue;
        const bool gone = owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
        if (gone)
            leftovers.push_back(directory + "/" + entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& leftover : leftovers) {
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

// Links followed one after another before a save gives up following (the
// system's own limit for a path).
constexpr int max_link_depth = 40;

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

// Removes the temporary file unless the rename has made it the real one.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string name)
        : m_name(std::move(name))
    {
    }
    ~TemporaryFile()
    {
        if (!m_kept)
            ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void keep() { m_kept = true; }

private:
    std::string m_name;
    bool m_kept = false;
};

} // namespace

std::string read_file_start(const std::string& name, std::uint64_t max_bytes)
{
    // O_NONBLOCK so that a pipe of this name cannot stall the open; it is
    // refused right after, and the flag is cleared for the regular file.
    Descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw_file_error(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw_file_error(errno);
    if (!S_ISREG(info.st_mode))
        throw_file_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size < 0)
        throw_file_error(EFBIG);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw_file_error(errno);

    std::string content;
    content.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), max_bytes)));
    std::array<char, std::size_t{ 64 } * 1024> buffer{};
    while (content.size() < max_bytes) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), max_bytes - content.size()));
        const ssize_t got = ::read(file.get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error(errno);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (const int error = file.close(); error != 0)
        throw_file_error(error);
    return content;
}

void replace_file_atomically(const std::string& link_or_name, std::string_view content)
{
    // A symbolic link is followed, as a rewrite in place would follow it: the
    // file it points to is replaced and the link stays. A link to a file
    // that does not exist (yet) gets that file created, as a rewrite in place
    // would create it, instead of losing the link.
    std::string name = link_or_name;
    struct stat link_info {};
    for (int depth = 0; depth < max_link_depth && ::lstat(name.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode);
         ++depth) {
        if (char* resolved = ::realpath(name.c_str(), nullptr)) {
            name = resolved;
            std::free(resolved);
            break;
        }
        const std::string target = link_target(name);
        if (target.empty())
            break;
        if (target.front() == '/') {
            name = target;
        } else {
            std::string relative = directory_of(name);
            relative += '/';
            relative += target;
            name = std::move(relative);
        }
    }
    // A file that may not be written is not replaced behind its back.
    if (::access(name.c_str(), F_OK) == 0 && ::access(name.c_str(), W_OK) != 0)
        throw_file_error(errno);

    // The replacement keeps the permissions of the file it replaces, as
    // rewriting that file in place would.
    struct stat old_info {};
    const bool replaces_regular_file = ::stat(name.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);

    std::string temporary_name;
    Descriptor file(create_temporary_beside(name, temporary_name));
    TemporaryFile temporary(temporary_name);
    if (replaces_regular_file && ::fchmod(file.get(), old_info.st_mode & 0777) != 0)
        throw_file_error(errno);

    write_all_at(file.get(), content.data(), content.size(), 0);
    if (::fsync(file.get()) != 0)
        throw_file_error(errno);
    if (const int error = file.close(); error != 0)
        throw_file_error(error);
    if (::rename(temporary_name.c_str(), name.c_str()) != 0)
        throw_file_error(errno);
    temporary.keep();
    sync_directory(directory_of(name));
    remove_leftover_temporaries(name);
}

} // namespace domino
