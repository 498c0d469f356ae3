// The report text of each errno and the error that carries it.
#include "file_test_support.h"

#include <cerrno>

namespace domino::testing {
namespace {

// Checks the errno texts at two levels: a table compares failure_text directly, then failure_of
// catches what throw_file_error throws and compares the text it carries.
TEST(FailureTextTest, EveryErrnoGetsItsReportText)
{
    // Several errnos share one text. The rows 0, -1 and 100000 pin the general text for values
    // that name no file error.
    const struct {
        int errno_value;
        std::string_view text;
    } cases[] = {
        { ENOSPC, "Disk full" },
        { EDQUOT, "Disk full" },
        { EMFILE, "Too many files" },
        { ENFILE, "Too many files" },
        { ENOENT, "Path not found" },
        { ENOTDIR, "Path not found" },
        { EACCES, "Permission denied" },
        { EPERM, "Permission denied" },
        { EROFS, "Permission denied" },
        { EIO, "Device I/O error" },
        { EOVERFLOW, "Overflow" },
        { EFBIG, "Overflow" },
        { ERANGE, "Overflow" },
        { EISDIR, "Path/File access error" },
        { EEXIST, "Path/File access error" },
        { ENOMEM, "Path/File access error" },
        { EINVAL, "Path/File access error" },
        { 0, "Path/File access error" },
        { -1, "Path/File access error" },
        { 100000, "Path/File access error" },
    };
    // EXPECT_EQ does not stop the loop, so one run reports every wrong row by its errno.
    for (const auto& c : cases)
        EXPECT_EQ(failure_text(c.errno_value), c.text) << "errno " << c.errno_value;
}

TEST(FailureTextTest, ThrownErrorCarriesTheText)
{
    // If nothing were thrown, failure_of would return "no failure" and the comparison would fail.
    EXPECT_EQ(failure_of([] { throw_file_error(ENOSPC); }), "Disk full");
    EXPECT_EQ(failure_of([] { throw_file_error(EBADF); }), "Path/File access error");
}

} // namespace
} // namespace domino::testing
