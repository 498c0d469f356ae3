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

// The largest file that read_whole_file accepts; a larger one fails as
// "Overflow" rather than exhausting memory.
constexpr std::uint64_t max_whole_file_bytes = 16u * 1024u * 1024u;

// The whole content of a regular file. Throws FileError (a missing file is
// "Path not found"; a directory, a pipe or a device is refused).
std::string read_whole_file(const std::string& name);

// Replaces the file with exactly `content`: written to a new file beside it,
// flushed to disk, then renamed over the old one, so that a failure at any
// point leaves the previous file whole. Throws FileError.
void replace_file_atomically(const std::string& name, std::string_view content);

// How MappedFile::create gives the file its space: reserved by the file system,
// or by writing every zero byte (the way taken where reserving is unsupported).
enum class SpaceReservation { reserve, write_zeros };

namespace file_detail {
// Writes `count` zero bytes at `offset` of an open file, in chunks, retrying
// interrupted and short writes. Throws FileError.
void write_zeros(int fd, std::uint64_t offset, std::uint64_t count);
} // namespace file_detail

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
    // "Disk full". A file already open is closed first (as close()). When the
    // creation fails, the half-made file is removed. Throws FileError.
    void create(const std::string& name, std::uint64_t size_bytes);
    void create(const std::string& name, std::uint64_t size_bytes, SpaceReservation how);

    // Byte access; offsets at or past the end read 0 and are not written.
    // Throws FileError when a window cannot be mapped. Inline: the byte inside
    // the window last used costs one compare and one memory access.
    void set_byte(std::uint64_t offset, std::uint8_t value)
    {
        const std::uint64_t relative = offset - m_fast_start;
        if (relative < m_fast_length) {
            m_fast_data[relative] = value;
            return;
        }
        if (std::uint8_t* address = byte_address(offset))
            *address = value;
    }
    std::uint8_t get_byte(std::uint64_t offset)
    {
        const std::uint64_t relative = offset - m_fast_start;
        if (relative < m_fast_length)
            return m_fast_data[relative];
        const std::uint8_t* address = byte_address(offset);
        return address != nullptr ? *address : std::uint8_t{0};
    }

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

    // The slow path of the byte access: nullptr past the end, otherwise the
    // byte's address in a window, mapped if need be; makes that window the
    // fast one.
    std::uint8_t* byte_address(std::uint64_t offset);
    Window& map_window_for(std::uint64_t offset);
    // Unmaps every window (after msync when `check`); returns the first errno
    // met, or 0.
    int unmap_all(bool check);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::vector<Window> m_windows;
    std::size_t m_current = 0;  // index of the window last used
    std::uint64_t m_use_clock = 0;
    std::uint64_t m_window_bytes = 0; // length of a full window, a multiple of the page size
    // A copy of the window last used, read by the inline fast path; a length
    // of 0 sends every access to the slow path.
    std::uint64_t m_fast_start = 0;
    std::uint64_t m_fast_length = 0;
    std::uint8_t* m_fast_data = nullptr;
};

} // namespace domino
