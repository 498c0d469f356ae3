// A live writer as a sweep of leftovers sees one: a child process that holds
// an exclusive flock on each of some files for as long as this object lives,
// as an OutputFile holds one on its temporary.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace domino::testing {

class LockHolder {
public:
    // Locks every one of `names` (existing files) in a child; returns once
    // all are locked, or with a failure recorded.
    explicit LockHolder(const std::vector<std::string>& names)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        m_child = ::fork();
        if (m_child < 0) {
            ADD_FAILURE() << "no fork";
            return;
        }
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            for (const std::string& name : names) {
                const int fd = ::open(name.c_str(), O_RDONLY);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ::_exit(1);
            }
            const char locked = 1;
            if (::write(ready[1], &locked, 1) != 1)
                ::_exit(1);
            char ignored = 0;
            while (::read(release[0], &ignored, 1) > 0) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char locked = 0;
        if (::read(ready[0], &locked, 1) != 1)
            ADD_FAILURE() << "the holder could not lock its files";
        ::close(ready[0]);
    }
    ~LockHolder() { let_go(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the child: its locks are gone once this returns.
    void let_go()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
};

} // namespace domino::testing
