// The failures every module can meet and the texts the fatal error report
// prints for them: one text per kind of file failure, the errno values that map
// to each, and the FileError that carries a text to Program::run.
#pragma once

#include <string>
#include <string_view>

namespace domino {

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
// `file_name` names the file where the code that met the failure knows it,
// for a report outside the window ("dom1_34.bmp: Disk full").
struct FileError {
    std::string text;
    std::string file_name{};
};

// Throws FileError{failure_text(errno_value)}.
[[noreturn]] void throw_file_error(int errno_value);

} // namespace domino
