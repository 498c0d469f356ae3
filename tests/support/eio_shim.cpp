// A failing disk for the program's tests, loaded with LD_PRELOAD: fsync and
// close of a descriptor open for writing whose path holds the text of
// DOMINO_TEST_EIO_PATH fail with EIO, as a disk that loses a write reports
// it. DOMINO_TEST_EIO_CALL chooses the call that fails: "fsync", "close" or
// both (unset). A close that fails still closes the descriptor, as Linux
// does. Every other call goes to the C library untouched.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether `call` is one that fails for `fd`.
bool fails(int fd, const char* call)
{
    const char* pattern = std::getenv("DOMINO_TEST_EIO_PATH");
    if (pattern == nullptr || *pattern == '\0')
        return false;
    const char* chosen = std::getenv("DOMINO_TEST_EIO_CALL");
    if (chosen != nullptr && *chosen != '\0' && std::strcmp(chosen, call) != 0)
        return false;
    // A read is no lost write.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0)
        return false;
    path[length] = '\0';
    return std::strstr(path, pattern) != nullptr;
}

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    if (fails(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    static const auto real_fsync = next_definition<int (*)(int)>("fsync");
    return real_fsync(fd);
}

extern "C" int close(int fd)
{
    const bool failing = fails(fd, "close");
    static const auto real_close = next_definition<int (*)(int)>("close");
    const int result = real_close(fd);
    if (failing && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
