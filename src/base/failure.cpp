// The report text of each errno value.
#include "base/failure.h"

#include <cerrno>

namespace domino {

std::string_view failure_text(int errno_value)
{
    switch (errno_value) {
    case ENOSPC:
    case EDQUOT:
        return report_text::disk_full;
    case EMFILE:
    case ENFILE:
        return report_text::too_many_files;
    case ENOENT:
    case ENOTDIR:
        return report_text::path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
        return report_text::permission_denied;
    case EIO:
        return report_text::device_io;
    case EOVERFLOW:
    case EFBIG:
    case ERANGE:
        return report_text::overflow;
    default:
        return report_text::access_error;
    }
}

void throw_file_error(int errno_value)
{
    throw FileError{ std::string(failure_text(errno_value)) };
}

} // namespace domino
