// Moments in the creation of a file for the program's tests, loaded with
// LD_PRELOAD: the Nth open that creates a file (O_CREAT with O_EXCL, or an
// unnamed O_TMPFILE one) counted from 1 is chosen by DOMINO_TEST_CREATE_AT.
// DOMINO_TEST_CREATE_SIGNAL=S: right after the real open has created that
// file, the process sends itself signal S and sleeps a fifth of a second, the
// moment between a temporary's creation and anything the program does next.
// DOMINO_TEST_CREATE_FAILS=1: that open fails with ENOSPC instead, as on a
// disk without room for one more file. Every other call goes to the C
// library untouched.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<long> creations{ 0 };

long number_of(const char* variable)
{
    const char* text = std::getenv(variable);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

bool creates(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE || ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0);
}

// Whether this creating open is the chosen one.
bool chosen(int flags)
{
    if (!creates(flags))
        return false;
    const long at = number_of("DOMINO_TEST_CREATE_AT");
    return at > 0 && creations.fetch_add(1) + 1 == at;
}

template <typename Open>
int shimmed(Open real, int flags, const auto&... arguments)
{
    const bool moment = chosen(flags);
    if (moment && number_of("DOMINO_TEST_CREATE_FAILS") != 0) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = real(arguments...);
    if (moment && fd >= 0) {
        const int saved = errno;
        if (const long signal_number = number_of("DOMINO_TEST_CREATE_SIGNAL"); signal_number > 0)
            ::kill(::getpid(), static_cast<int>(signal_number));
        const timespec pause{ 0, 200'000'000 };
        ::nanosleep(&pause, nullptr);
        errno = saved;
    }
    return fd;
}

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = next_definition<int (*)(const char*, int, ...)>("open");
    return shimmed([](const char* p, int f, mode_t m) { return real(p, f, m); }, flags, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = next_definition<int (*)(const char*, int, ...)>("open64");
    return shimmed([](const char* p, int f, mode_t m) { return real(p, f, m); }, flags, path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto real = next_definition<int (*)(int, const char*, int, ...)>("openat");
    return shimmed([](int d, const char* p, int f, mode_t m) { return real(d, p, f, m); }, flags, folder, path, flags,
                   mode);
}
