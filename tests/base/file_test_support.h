// Shared helpers of the file tests: whole files read and written around the
// file layer (support/files.h), the directory listing, the report text of a
// failure, child processes for what must not touch the test process, and the
// CI rule for a test that cannot run here.
#pragma once

#include "base/failure.h"
#include "support/child_report.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace domino::testing {

namespace fs = std::filesystem;

constexpr std::uint64_t mib = 1024u * 1024u;

// The names in the current directory, sorted.
inline std::vector<std::string> directory_listing()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The text of the FileError that `action` throws, or "no failure".
inline std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& failure) {
        return failure.text;
    }
    return "no failure";
}

// One byte read straight from the file, bypassing MappedFile.
inline int byte_on_disk(const std::string& name, std::uint64_t offset)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    unsigned char value = 0;
    const ssize_t got = ::pread(fd, &value, 1, static_cast<off_t>(offset));
    ::close(fd);
    return got == 1 ? value : -1;
}

// Each test runs in a fresh directory of its own.
class FilesTest : public TempDirTest {};

// While it lives, every OutputFile of this process (and of the children it
// starts) takes a named temporary, as on a file system without unnamed
// files.
class NamedTemporaries {
public:
    NamedTemporaries() { ::setenv("DOMINO_TEST_NAMED_TEMPORARIES", "1", 1); }
    ~NamedTemporaries() { ::unsetenv("DOMINO_TEST_NAMED_TEMPORARIES"); }
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

// A fresh directory, and named temporaries.
class NamedFilesTest : public FilesTest {
    NamedTemporaries m_named;
};

// The mark of this program's temporaries, as OutputFile sets it.
inline bool set_temporary_mark(const std::string& name)
{
    return ::setxattr(name.c_str(), "user.domino.temporary", "1", 1, 0) == 0;
}

// A file as a killed writer leaves it: marked as this program's.
inline std::string marked_leftover(const std::string& name)
{
    write_text(name, "half");
    EXPECT_TRUE(set_temporary_mark(name)) << "this file system keeps no marks";
    return name;
}

} // namespace domino::testing
