// File access: whole text files read in one
// go, the atomic replacement of a settings file, and fixed-size files whose
// bytes are changed in place: queued, then applied in offset order through a
// small cache of memory-mapped windows.
// Calls only the operating system.
#include "base/files.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace domino {

namespace {

constexpr std::uint64_t largest_file_offset =
    static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// A file offset or length as the system calls take it; beyond their range the
// file could not be that large anyway.
off_t to_file_offset(std::uint64_t value)
{
    if (value > largest_file_offset)
        throw_file_error(EFBIG);
    return static_cast<off_t>(value);
}

// Closes a descriptor; 0 or the errno. On Linux the descriptor is gone even
// when close reports EINTR, and every writer here has already fsynced, so an
// interrupted close loses nothing.
int close_descriptor(int fd)
{
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

// Owns an open descriptor until it is closed with a check; closes it silently
// when a failure leaves the scope first.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // The checked close: 0 or the errno.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return close_descriptor(fd);
    }
    // Hands the descriptor over to a new owner.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Writes all `size` bytes at `offset`, retrying interrupted and short writes.
void write_all_at(int fd, const char* data, std::size_t size, std::uint64_t offset)
{
    if (size > largest_file_offset - std::min(offset, largest_file_offset))
        throw_file_error(EFBIG);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, to_file_offset(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error(errno);
        }
        if (written == 0) // a regular file never accepts nothing without an error
            throw_file_error(EIO);
        const auto count = static_cast<std::size_t>(written);
        data += count;
        size -= count;
        offset += count;
    }
}

// The directory that holds `name`, for the flush of the rename.
std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

// Makes a rename durable. Best effort: the new file is already complete on
// disk, and some file systems refuse to fsync a directory.
void sync_directory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Creates the temporary file beside `name` that the new content goes into.
// The name holds the process id so that two programs in one directory do not
// meet; a name already taken (a leftover of an earlier run, or anything else
// in the way) is skipped for the next one.
int create_temporary_beside(const std::string& name, std::string& temporary_name)
{
    constexpr int attempts = 100;
    const std::string stem = name + ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < attempts; ++attempt) {
        temporary_name = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        const int fd = ::open(temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw_file_error(errno);
    }
    throw_file_error(EEXIST);
}

// The process id in the name of a temporary that create_temporary_beside
// made for `base` ("domino.set.tmp1234" or "domino.set.tmp1234.5"), or 0 when
// `entry` is no such name.
pid_t temporary_owner(std::string_view entry, std::string_view base)
{
    const std::string prefix = std::string(base) + ".tmp";
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix)
        return 0;
    std::string_view rest = entry.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const std::string_view digits = rest.substr(0, dot);
    const std::string_view attempt = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    const auto all_digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(digits) || (dot != std::string_view::npos && !all_digits(attempt)))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

// A save that was killed (or lost its power) between creating its temporary
// and the rename leaves the temporary behind, under a name no later save
// takes again. After a save of our own has completed, the leftovers of saves
// by processes that are gone (or by this process, whose own temporary is
// renamed by now) are removed, so they never pile up. Best effort: a
// temporary of a process still running is left alone.
void remove_leftover_temporaries(const std::string& name)
{
    const std::string directory = directory_of(name);
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = temporary_owner(entry->d_name, base);
        if (owner <= 0)
            continue;
        const bool gone = owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
        if (gone)
            leftovers.push_back(directory + "/" + entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& leftover : leftovers) {
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

// Links followed one after another before a save gives up following (the
// system's own limit for a path).
constexpr int max_link_depth = 40;

// What a symbolic link holds, or "" when it cannot be read.
std::string link_target(const std::string& link)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return std::string();
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        if (buffer.size() >= 65536)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Removes the temporary file unless the rename has made it the real one.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string name) : m_name(std::move(name)) {}
    ~TemporaryFile()
    {
        if (!m_kept)
            ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void keep() { m_kept = true; }

private:
    std::string m_name;
    bool m_kept = false;
};

} // namespace

namespace {

// Up to `max_bytes` of a regular file; with `refuse_larger` a larger file
// fails as "Overflow" instead of being cut.
std::string read_regular_file(const std::string& name, std::uint64_t max_bytes, bool refuse_larger)
{
    // O_NONBLOCK so that a pipe of this name cannot stall the open; it is
    // refused right after, and the flag is cleared for the regular file.
    Descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw_file_error(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw_file_error(errno);
    if (!S_ISREG(info.st_mode))
        throw_file_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size < 0 || (refuse_larger && static_cast<std::uint64_t>(info.st_size) > max_bytes))
        throw_file_error(EFBIG);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw_file_error(errno);

    std::string content;
    content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), max_bytes)));
    std::array<char, 64 * 1024> buffer{};
    while (content.size() < max_bytes) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), max_bytes - content.size()));
        const ssize_t got = ::read(file.get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error(errno);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // A file that grew past the limit while it was read.
    if (refuse_larger && content.size() == max_bytes) {
        char extra = 0;
        ssize_t got = 0;
        do
            got = ::read(file.get(), &extra, 1);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw_file_error(errno);
        if (got > 0)
            throw_file_error(EFBIG);
    }
    if (const int error = file.close(); error != 0)
        throw_file_error(error);
    return content;
}

} // namespace

std::string read_whole_file(const std::string& name)
{
    return read_regular_file(name, max_whole_file_bytes, true);
}

std::string read_file_start(const std::string& name, std::uint64_t max_bytes)
{
    return read_regular_file(name, max_bytes, false);
}

void replace_file_atomically(const std::string& link_or_name, std::string_view content)
{
    // A symbolic link is followed, as a rewrite in place would follow it: the
    // file it points to is replaced and the link stays. A link to a file
    // that does not exist (yet) gets that file created, as a rewrite in place
    // would create it, instead of losing the link.
    std::string name = link_or_name;
    struct stat link_info {};
    for (int depth = 0; depth < max_link_depth && ::lstat(name.c_str(), &link_info) == 0 &&
                        S_ISLNK(link_info.st_mode);
         ++depth) {
        if (char* resolved = ::realpath(name.c_str(), nullptr)) {
            name = resolved;
            std::free(resolved);
            break;
        }
        const std::string target = link_target(name);
        if (target.empty())
            break;
        name = target.front() == '/' ? target : directory_of(name) + "/" + target;
    }
    // A file that may not be written is not replaced behind its back.
    if (::access(name.c_str(), F_OK) == 0 && ::access(name.c_str(), W_OK) != 0)
        throw_file_error(errno);

    // The replacement keeps the permissions of the file it replaces, as
    // rewriting that file in place would.
    struct stat old_info {};
    const bool replaces_regular_file = ::stat(name.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);

    std::string temporary_name;
    Descriptor file(create_temporary_beside(name, temporary_name));
    TemporaryFile temporary(temporary_name);
    if (replaces_regular_file && ::fchmod(file.get(), old_info.st_mode & 0777) != 0)
        throw_file_error(errno);

    write_all_at(file.get(), content.data(), content.size(), 0);
    if (::fsync(file.get()) != 0)
        throw_file_error(errno);
    if (const int error = file.close(); error != 0)
        throw_file_error(error);
    if (::rename(temporary_name.c_str(), name.c_str()) != 0)
        throw_file_error(errno);
    temporary.keep();
    sync_directory(directory_of(name));
    remove_leftover_temporaries(name);
}

namespace file_detail {

void write_zeros(int fd, std::uint64_t offset, std::uint64_t count)
{
    static const std::array<char, 256 * 1024> zeros{};
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
        write_all_at(fd, zeros.data(), chunk, offset);
        offset += chunk;
        count -= chunk;
    }
}

ChangeBuffer::ChangeBuffer(std::size_t count)
{
    if (count == 0)
        return;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint64_t))
        throw_file_error(ENOMEM);
    const std::size_t bytes = count * sizeof(std::uint64_t);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw_file_error(errno);
    m_data = static_cast<std::uint64_t*>(mapped);
    m_bytes = bytes;
}

ChangeBuffer::~ChangeBuffer()
{
    if (m_data != nullptr)
        ::munmap(m_data, m_bytes);
}

ChangeBuffer::ChangeBuffer(ChangeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
{
}

ChangeBuffer& ChangeBuffer::operator=(ChangeBuffer&& other) noexcept
{
    if (this != &other) {
        if (m_data != nullptr)
            ::munmap(m_data, m_bytes);
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

} // namespace file_detail

namespace {

// The cache: at most this many windows of this length are mapped at a time,
// so the mapped part of a file stays at 4 MiB however large the file is. A
// list of pending changes is applied in offset order, one window after the
// next; the few windows kept serve the next list where it lands close by.
constexpr std::size_t window_count = 2;
constexpr std::uint64_t preferred_window_bytes = 2048u * 1024u;
// Pending changes are grouped by window for their application; beyond this
// many windows in a file (64 GiB of file) a group spans several.
constexpr unsigned max_bucket_bits = 16;
// A file shorter than this many bytes still gets a list this long: a short
// list would be applied too often.
constexpr std::size_t min_pending_capacity = 4096;

// A power of two, at least the page size (itself a power of two) and the
// preferred length.
std::uint64_t window_bytes_for_page_size()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t page_bytes = page > 0 ? static_cast<std::uint64_t>(page) : 4096u;
    std::uint64_t bytes = preferred_window_bytes;
    while (bytes < page_bytes)
        bytes *= 2;
    return bytes;
}

unsigned log2_of(std::uint64_t power_of_two)
{
    unsigned bits = 0;
    while ((std::uint64_t{1} << bits) < power_of_two)
        ++bits;
    return bits;
}

// Gives a new, empty regular file its `size` bytes of zeros, with the disk
// space allocated now: a full disk fails here as "Disk full" instead of later
// as a fault on a mapped page.
void reserve_space(int fd, std::uint64_t size, SpaceReservation how)
{
    if (size == 0)
        return;
    const off_t length = to_file_offset(size);
    if (how == SpaceReservation::reserve) {
        int result = 0;
        do {
            result = ::posix_fallocate(fd, 0, length); // returns the error, leaves errno alone
        } while (result == EINTR);
        if (result == 0)
            return;
        if (result != EOPNOTSUPP && result != EINVAL)
            throw_file_error(result);
    }
    // The length is set first so that a size beyond what the file system
    // allows fails at once, before any zero is written.
    if (::ftruncate(fd, length) != 0)
        throw_file_error(errno);
    file_detail::write_zeros(fd, 0, size);
}

} // namespace

MappedFile::MappedFile(std::size_t pending_limit)
    : m_pending_limit(std::clamp<std::size_t>(pending_limit, 1, max_pending_limit))
{
}

MappedFile::~MappedFile()
{
    // After a failure the changes made so far still reach the file where
    // that is possible; a failure now has nowhere to be reported.
    try {
        apply_pending_changes();
    } catch (const FileError&) {
    }
    unmap_all(false);
    if (m_fd >= 0)
        ::close(m_fd);
}

void MappedFile::create(const std::string& name, std::uint64_t size_bytes)
{
    create(name, size_bytes, SpaceReservation::reserve);
}

void MappedFile::create(const std::string& name, std::uint64_t size_bytes, SpaceReservation how)
{
    close();
    // Checked before the open, so that an impossible size leaves an existing
    // file alone.
    if (size_bytes > max_size_bytes)
        throw_file_error(EFBIG);
    to_file_offset(size_bytes);

    // The list and its sorting room are taken first, so that a lack of
    // memory leaves no file behind. A header-only file of 0 bytes takes no
    // change and needs no list.
    const std::uint64_t window_bytes = window_bytes_for_page_size();
    unsigned bucket_shift = log2_of(window_bytes);
    const std::uint64_t last_offset = size_bytes == 0 ? 0 : size_bytes - 1;
    while ((last_offset >> bucket_shift) >> max_bucket_bits != 0)
        ++bucket_shift;
    std::size_t capacity = 0;
    if (size_bytes > 0) {
        const std::uint64_t wanted = std::max<std::uint64_t>(size_bytes, min_pending_capacity);
        capacity = static_cast<std::size_t>(std::min<std::uint64_t>(m_pending_limit, wanted));
    }
    file_detail::ChangeBuffer pending(capacity);
    file_detail::ChangeBuffer sorted(capacity);
    std::vector<std::uint32_t> bucket_starts(
        capacity == 0 ? 0 : static_cast<std::size_t>(last_offset >> bucket_shift) + 2, 0);

    Descriptor file(::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.get() < 0)
        throw_file_error(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw_file_error(errno);
    if (!S_ISREG(info.st_mode)) // a pipe or a device of that name is no bitmap file
        throw_file_error(EINVAL);
    try {
        reserve_space(file.get(), size_bytes, how);
    } catch (const FileError&) {
        // A half-made file is of no use, and on a full disk its blocks are
        // better given back.
        ::unlink(name.c_str());
        throw;
    }

    m_window_bytes = window_bytes;
    m_bucket_shift = bucket_shift;
    m_pending = std::move(pending);
    m_sorted = std::move(sorted);
    m_pending_capacity = capacity;
    m_pending_count = 0;
    m_bucket_starts = std::move(bucket_starts);
    m_windows.assign(window_count, Window{});
    m_use_clock = 0;
    m_fd = file.release();
    m_size = size_bytes;
}

std::uint8_t MappedFile::get_byte(std::uint64_t offset)
{
    if (offset >= m_size)
        return 0;
    apply_pending_changes();
    const Window& window = map_window_for(offset);
    return window.data[offset - window.start];
}

void MappedFile::apply_pending_changes()
{
    const std::size_t count = m_pending_count;
    if (count == 0)
        return;
    const std::uint64_t* pending = m_pending.data();

    // A counting sort by window, stable, so that the changes of one byte keep
    // their order: first the size of bucket b in starts[b + 1].
    const unsigned shift = change_offset_shift + m_bucket_shift;
    std::vector<std::uint32_t>& starts = m_bucket_starts;
    std::fill(starts.begin(), starts.end(), 0u);
    for (std::size_t i = 0; i < count; ++i)
        ++starts[static_cast<std::size_t>(pending[i] >> shift) + 1];
    // Where every change falls into one window, as along a row, the list is
    // applied as it is.
    if (starts[static_cast<std::size_t>(pending[0] >> shift) + 1] == count) {
        apply_in_order(pending, count);
        m_pending_count = 0;
        return;
    }
    // Running sums: starts[b] becomes the first slot of bucket b.
    for (std::size_t bucket = 1; bucket < starts.size(); ++bucket)
        starts[bucket] += starts[bucket - 1];
    std::uint64_t* sorted = m_sorted.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t change = pending[i];
        sorted[starts[static_cast<std::size_t>(change >> shift)]++] = change;
    }
    apply_in_order(sorted, count);
    m_pending_count = 0;
}

void MappedFile::apply_in_order(const std::uint64_t* changes, std::size_t count)
{
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint8_t* data = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t change = changes[i];
        const std::uint64_t offset = change >> change_offset_shift;
        if (offset - start >= length) {
            const Window& window = map_window_for(offset);
            start = window.start;
            length = window.length;
            data = window.data;
        }
        // A set stores without reading, so that its page, if not yet mapped,
        // faults once for writing instead of once for reading and once more
        // for the store.
        std::uint8_t& byte = data[offset - start];
        const auto value = static_cast<std::uint8_t>(change & 0xFF);
        if ((change & change_is_or) != 0)
            byte = static_cast<std::uint8_t>(byte | value);
        else
            byte = value;
    }
}

MappedFile::Window& MappedFile::map_window_for(std::uint64_t offset)
{
    ++m_use_clock;
    for (Window& window : m_windows) {
        if (window.data != nullptr && offset - window.start < window.length) {
            window.last_use = m_use_clock;
            return window;
        }
    }

    // An unused window if there is one, else the one used longest ago.
    std::size_t slot = 0;
    for (std::size_t index = 0; index < m_windows.size(); ++index) {
        if (m_windows[index].data == nullptr) {
            slot = index;
            break;
        }
        if (m_windows[index].last_use < m_windows[slot].last_use)
            slot = index;
    }
    Window& window = m_windows[slot];
    if (window.data != nullptr) {
        // The changed pages stay in the page cache after the unmap and reach
        // the disk with the fsync of close(), which also reports any write
        // error. Unmapping is what releases the memory.
        if (::munmap(window.data, window.length) != 0)
            throw_file_error(errno);
        window = Window{};
    }

    const std::uint64_t start = offset / m_window_bytes * m_window_bytes;
    const std::uint64_t length = std::min(m_window_bytes, m_size - start);
    // The window never reaches past the end of the file, and every byte of the
    // file had its disk space reserved at creation, so a store into the map
    // cannot fault with SIGBUS (short of another process cutting the file).
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE,
                          MAP_SHARED, m_fd, to_file_offset(start));
    if (mapped == MAP_FAILED)
        throw_file_error(errno);
    // Only the pages that changes land on are to be read in. Read-ahead
    // around each fault would bring in their whole neighbourhood (zeros, in
    // a new file), and a list that runs down the columns of a wide picture
    // touches a page in every row: the first such list would read in most of
    // the file at once and stall the export for seconds. Only advice: the
    // mapping works the same where it is refused.
    (void)::madvise(mapped, static_cast<std::size_t>(length), MADV_RANDOM);
    window.start = start;
    window.length = length;
    window.data = static_cast<std::uint8_t*>(mapped);
    window.last_use = m_use_clock;
    return window;
}

int MappedFile::unmap_all(bool check)
{
    int first_error = 0;
    for (Window& window : m_windows) {
        if (window.data == nullptr)
            continue;
        if (check && ::msync(window.data, window.length, MS_SYNC) != 0 && first_error == 0)
            first_error = errno;
        if (::munmap(window.data, window.length) != 0 && first_error == 0)
            first_error = errno;
        window = Window{};
    }
    return first_error;
}

void MappedFile::reset_state()
{
    m_fd = -1;
    m_size = 0;
    m_windows.clear();
    m_pending = file_detail::ChangeBuffer();
    m_sorted = file_detail::ChangeBuffer();
    m_pending_capacity = 0;
    m_pending_count = 0;
    m_bucket_starts.clear();
}

void MappedFile::close()
{
    if (m_fd < 0)
        return;
    std::optional<FileError> failure;
    try {
        apply_pending_changes();
    } catch (const FileError& apply_failure) {
        failure = apply_failure; // reported once the file is closed
    }
    int error = unmap_all(true);
    if (::fsync(m_fd) != 0 && error == 0)
        error = errno;
    if (const int close_error = close_descriptor(m_fd); close_error != 0 && error == 0)
        error = close_error;
    reset_state();
    if (failure)
        throw *failure;
    if (error != 0)
        throw_file_error(error);
}

} // namespace domino
