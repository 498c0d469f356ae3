// Whole files for the tests: read and written straight through the system
// calls, around the program's own file layer, so that what a test compares is
// what the disk holds. A file that cannot be read or written fails the test
// that asked, naming the file and the reason; try_read_text is for the
// callers to whom a missing or unreadable file is an outcome of its own.
// A failure inside a child process stays in the child: such callers compare
// what they read, as with any other result of the child.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace domino::testing {

using Bytes = std::vector<std::uint8_t>;

namespace files_detail {

inline std::string reason_of(int error_number)
{
    return std::generic_category().message(error_number);
}

// Reads the regular file at `path` whole into `into`; returns why it could
// not, or "". Opened without blocking, so that a pipe at the name is refused
// instead of waited on; read to its end, so that the files of the tests that
// run to many megabytes come in whole.
template <typename Container>
std::string read_whole(const std::filesystem::path& path, Container& into)
{
    into.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return reason_of(errno);
    std::string reason;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        reason = reason_of(errno);
    else if (!S_ISREG(info.st_mode))
        reason = "not a regular file";
    else
        into.reserve(static_cast<std::size_t>(info.st_size));
    constexpr std::size_t chunk = 64 * 1024;
    while (reason.empty()) {
        const std::size_t had = into.size();
        into.resize(had + chunk);
        const ssize_t got = ::read(fd, into.data() + had, chunk);
        const int read_error = errno;
        into.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got == 0)
            break;
        if (got < 0 && read_error != EINTR)
            reason = reason_of(read_error);
    }
    ::close(fd);
    if (!reason.empty())
        into.clear();
    return reason;
}

// Replaces the file at `path` with `size` bytes from `data`, created as an
// ofstream creates it; returns why it could not, or "". A short write and a
// failed close are failures.
inline std::string write_whole(const std::filesystem::path& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return reason_of(errno);
    std::string reason;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size && reason.empty();) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put > 0)
            done += static_cast<std::size_t>(put);
        else if (put == 0)
            reason = "nothing written";
        else if (errno != EINTR)
            reason = reason_of(errno);
    }
    if (::close(fd) != 0 && reason.empty())
        reason = reason_of(errno);
    return reason;
}

} // namespace files_detail

// The whole of the file, or nothing when it is missing, no regular file or
// cannot be read.
inline std::optional<std::string> try_read_text(const std::filesystem::path& path)
{
    std::string text;
    if (!files_detail::read_whole(path, text).empty())
        return std::nullopt;
    return text;
}

// The whole of the file as text (any bytes, CR LF kept). One that cannot be
// read fails the test and reads as "".
inline std::string read_text(const std::filesystem::path& path)
{
    std::string text;
    const std::string reason = files_detail::read_whole(path, text);
    if (!reason.empty())
        ADD_FAILURE() << "cannot read " << path << ": " << reason;
    return text;
}

// The whole of the file as bytes. One that cannot be read fails the test and
// reads as no bytes.
inline Bytes read_bytes(const std::filesystem::path& path)
{
    Bytes bytes;
    const std::string reason = files_detail::read_whole(path, bytes);
    if (!reason.empty())
        ADD_FAILURE() << "cannot read " << path << ": " << reason;
    return bytes;
}

// Replaces the file with exactly these bytes. A file that cannot be written
// whole fails the test.
inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes)
{
    const std::string reason = files_detail::write_whole(path, bytes.data(), bytes.size());
    if (!reason.empty())
        ADD_FAILURE() << "cannot write " << path << ": " << reason;
}

// Replaces the file with exactly this text, byte for byte (no line ends are
// translated). A file that cannot be written whole fails the test.
inline void write_text(const std::filesystem::path& path, std::string_view text)
{
    const std::string reason = files_detail::write_whole(path, text.data(), text.size());
    if (!reason.empty())
        ADD_FAILURE() << "cannot write " << path << ": " << reason;
}

// Every file of a folder by name, with its bytes.
inline std::map<std::string, std::string> files_in(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_text(entry.path());
    return files;
}

} // namespace domino::testing
