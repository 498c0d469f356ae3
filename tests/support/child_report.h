// Runs a piece of a test in a child process of its own, for what must not
// touch the test process: a changed user, a private mount, a kill, a limit
// that stays. The child's answer comes back as text through a pipe.
#pragma once

#include "base/failure.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace domino::testing {

// Runs `action` in a child process and returns what it reports; a crash in
// the child shows as a report of its own.
inline std::string report_from_child(const std::function<std::string()>& action)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = action();
        } catch (const FileError& failure) {
            report = "uncaught FileError: " + failure.text;
        }
        const ssize_t ignored = ::write(channel[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return report + "child ended by signal " + std::to_string(WTERMSIG(status));
    return report;
}

} // namespace domino::testing
