// Runs the built program as a child process, as a user or a script would:
// chosen arguments, environment and working directory, standard input from
// /dev/null, standard output and error collected (or either handed to a
// descriptor of the test's: a terminal, /dev/full), a time limit, and an
// optional step in the child before the program starts (a mount, a user).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace domino::testing {

struct ChildRun {
    std::vector<std::string> arguments;       // after the program's name
    std::vector<std::string> unset_variables; // removed from this process's environment
    std::vector<std::string> set_variables;   // "NAME=value", added after the removal
    std::string directory = ".";              // the child's working directory
    // Run in the child before exec; a false answer ends the child with 125.
    std::function<bool()> before_exec;
    // Standard output on this descriptor instead of a pipe (/dev/full), or -1.
    int stdout_fd = -1;
    // Standard error on this descriptor instead of a pipe (a terminal), or -1.
    int stderr_fd = -1;
    std::chrono::seconds time_limit{ 120 };
};

struct ChildResult {
    int status = -1; // exit status; -1 when killed or not started
    bool timed_out = false;
    std::string out;
    std::string err;
};

// The status of a child that could not do its step before exec.
constexpr int before_exec_failed = 125;

inline std::vector<std::string> child_environment(const ChildRun& run)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool removed = false;
        for (const std::string& name : run.unset_variables)
            removed = removed || variable.rfind(name + "=", 0) == 0;
        if (!removed)
            variables.push_back(variable);
    }
    for (const std::string& variable : run.set_variables)
        variables.push_back(variable);
    return variables;
}

inline ChildResult run_child(const std::string& program, const ChildRun& run)
{
    ChildResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return result;
    }
    std::vector<std::string> argument_texts{ program };
    argument_texts.insert(argument_texts.end(), run.arguments.begin(), run.arguments.end());
    const std::vector<std::string> environment = child_environment(run);
    std::vector<char*> argv;
    for (const std::string& text : argument_texts)
        argv.push_back(const_cast<char*>(text.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& text : environment)
        envp.push_back(const_cast<char*>(text.c_str()));
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no fork: " << std::strerror(errno);
        return result;
    }
    if (child == 0) {
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        ::dup2(run.stdout_fd >= 0 ? run.stdout_fd : out_pipe[1], STDOUT_FILENO);
        ::dup2(run.stderr_fd >= 0 ? run.stderr_fd : err_pipe[1], STDERR_FILENO);
        if (::chdir(run.directory.c_str()) != 0)
            ::_exit(before_exec_failed);
        if (run.before_exec && !run.before_exec())
            ::_exit(before_exec_failed);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
    std::string* sinks[2] = { &result.out, &result.err };
    int open_count = 2;
    while (open_count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

} // namespace domino::testing
