// Memory figures of the benchmark process, read from /proc/self/status.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace domino {

// A field of /proc/self/status in MiB ("VmRSS:" for the resident set now,
// "VmHWM:" for its peak so far; mapped file pages included); 0 when missing.
inline double process_memory_mib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return static_cast<double>(std::strtoull(line.c_str() + field.size(), nullptr, 10)) / 1024.0;
    return 0;
}

} // namespace domino
