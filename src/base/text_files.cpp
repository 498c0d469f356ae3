// Reads of a text file's start and the atomic replacement of a settings
// file or an SVG, whole through an OutputFile. Calls only the operating
// system and the output file; every failure becomes a FileError.
#include "base/text_files.h"

#include "base/file_descriptor.h"
#include "base/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace domino {

using file_detail::Descriptor;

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

void replace_file_atomically(const std::string& name, std::string_view content)
{
    try {
        // Replaced only where a rewrite in place would have been allowed,
        // and through the links a rewrite in place would follow.
        OutputFile file;
        file.create(resolve_output_name(name), content.size());
        file.write_at(0, content.data(), content.size());
        file.flush();
        file.commit();
    } catch (FileError& failure) {
        // Named as the caller knows the file, not as the end of its links.
        failure.file_name = name;
        throw;
    }
}

} // namespace domino
