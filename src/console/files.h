// File access in the current directory: whole text files, the atomic
// replacement of a settings file, and fixed-size bitmap files whose single
// bytes are changed in place. Every failure becomes a FileError carrying the
// report text that the fatal error report prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// The report texts.
namespace report_text {
constexpr std::string_view disk_full = "Disk full";
constexpr std::string_view too_many_files = "Too many files";
constexpr std::string_view path_not_found = "Path not found";
constexpr std::string_view access_error = "Path/File access error";
constexpr std::string_view permission_denied = "Permission denied";
constexpr std::string_view disk_not_ready = "Disk not ready";
constexpr std::string_view device_io = "Device I/O error";
constexpr std::string_view overflow = "Overflow";
} // namespace report_text

// The report text for an errno value: ENOSPC/EDQUOT "Disk full"; EMFILE/ENFILE
// "Too many files"; ENOENT/ENOTDIR "Path not found"; EACCES/EPERM/EROFS
// "Permission denied"; EIO "Device I/O error"; EOVERFLOW/EFBIG/ERANGE
// "Overflow"; anything else "Path/File access error".
std::string_view failure_text(int errno_value);

// A file operation that failed; `text` is one of the report texts.
struct FileError {
    std::string text;
};

// Throws FileError{failure_text(errno_value)}.
[[noreturn]] void throw_file_error(int errno_value);

// The whole content of a file. Throws FileError (a missing file is
// "Path not found").
std::string read_whole_file(const std::string& name);

// Replaces the file with exactly `content`: written to a new file beside it,
// flushed to disk, then renamed over the old one, so that a failure at any
// point leaves the previous file whole. Throws FileError.
void replace_file_atomically(const std::string& name, std::string_view content);

// A file of fixed length whose single bytes are read and changed in place,
// through a small cache of memory-mapped windows: a byte costs a memory
// access, and the process memory stays small whatever the file size.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile(); // unmaps and closes without reporting; use close() to check
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Creates (or replaces) the file at exactly `size_bytes` bytes, all zero,
    // with its space reserved up front so that a full disk is reported here as
    // "Disk full". Throws FileError.
    void create(const std::string& name, std::uint64_t size_bytes);

    // Byte access; offsets at or past the end read 0 and are not written.
    // Throws FileError when a window cannot be mapped.
    void set_byte(std::uint64_t offset, std::uint8_t value);
    std::uint8_t get_byte(std::uint64_t offset);

    // Writes all changes back, flushes the file to disk and closes it. A write
    // error that shows only now is thrown as FileError; the file is closed in
    // any case and what was written so far stays on disk.
    void close();

    bool is_open() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }

private:
    struct Window {
        std::uint64_t start = 0;       // file offset of the first mapped byte
        std::uint64_t length = 0;      // bytes mapped
        std::uint8_t* data = nullptr;  // nullptr when unused
        std::uint64_t last_use = 0;    // for least-recently-used replacement
    };

    std::uint8_t* byte_address(std::uint64_t offset);
    Window& map_window_for(std::uint64_t offset);
    void unmap_all(bool check);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::vector<Window> m_windows;
    std::size_t m_current = 0;  // index of the window last used
    std::uint64_t m_use_clock = 0;
};

} // namespace domino
