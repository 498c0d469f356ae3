// File access in the current directory: whole text files, the atomic
// replacement of a settings file, and fixed-size bitmap files whose single
// bytes are changed in place. Every failure becomes a FileError carrying the
// report text that the fatal error report prints.
#pragma once

#include "base/failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace domino {


// The largest file that read_whole_file accepts; a larger one fails as
// "Overflow" rather than exhausting memory.
constexpr std::uint64_t max_whole_file_bytes = 16u * 1024u * 1024u;

// The whole content of a regular file. Throws FileError (a missing file is
// "Path not found"; a directory, a pipe or a device is refused).
std::string read_whole_file(const std::string& name);

// The first `max_bytes` of a regular file, or all of a smaller one: for a
// reader that needs only the start of a file, whatever follows it. Fails as
// read_whole_file does, except that a longer file is cut, not refused.
std::string read_file_start(const std::string& name, std::uint64_t max_bytes);

// Replaces the file with exactly `content`: written to a new file beside it,
// flushed to disk, then renamed over the old one, so that a failure at any
// point leaves the previous file whole. Once replaced, the temporaries that
// killed saves of the same file left beside it are removed. Throws FileError.
void replace_file_atomically(const std::string& name, std::string_view content);

// How MappedFile::create gives the file its space: reserved by the file system,
// or by writing every zero byte (the way taken where reserving is unsupported).
enum class SpaceReservation { reserve, write_zeros };

namespace file_detail {
// Writes `count` zero bytes at `offset` of an open file, in chunks, retrying
// interrupted and short writes. Throws FileError.
void write_zeros(int fd, std::uint64_t offset, std::uint64_t count);

// Room for a list of packed changes, in pages taken from the system and given
// back whole when it goes: the memory of a long list never lingers in the
// allocator after its file is closed, and a page costs memory only once
// written.
class ChangeBuffer {
public:
    ChangeBuffer() = default;
    explicit ChangeBuffer(std::size_t count); // throws FileError
    ~ChangeBuffer();
    ChangeBuffer(const ChangeBuffer&) = delete;
    ChangeBuffer& operator=(const ChangeBuffer&) = delete;
    ChangeBuffer(ChangeBuffer&& other) noexcept;
    ChangeBuffer& operator=(ChangeBuffer&& other) noexcept;

    std::uint64_t* data() const { return m_data; }

private:
    std::uint64_t* m_data = nullptr;
    std::size_t m_bytes = 0;
};
} // namespace file_detail

// A file of fixed length whose single bytes are changed in place. A change
// costs a memory access: it is queued in a bounded list of pending changes,
// and the list is applied when it is full, before a read and at the close,
// sorted by offset through a few small memory-mapped windows. Changes that
// step through the file a long stride apart (down a column of a wide
// picture, one row per step) so cost one visit per window and list instead of
// a page fault per change, and the process memory stays small whatever the
// file size.
//
// The result is the one of applying every change at once in the order it was
// made: of two set_byte calls to one byte the later wins, or_byte combines its
// bits with whatever the byte holds at that point.
class MappedFile {
public:
    // Pending changes kept before they are applied: 4 MiB of list (and as much
    // again to sort it in) per file; a smaller file keeps a shorter list.
    static constexpr std::size_t default_pending_limit = std::size_t{1} << 19;
    // The longest list the sort's 32-bit counts allow.
    static constexpr std::size_t max_pending_limit = 0xFFFFFFFFu;
    // The largest file this class opens: the offset of a pending change is
    // packed into 55 bits. A larger size fails as "Overflow".
    static constexpr std::uint64_t max_size_bytes = std::uint64_t{1} << 55;

    MappedFile() = default;
    // `pending_limit` bounds the list of pending changes; it is taken as at
    // least 1 and at most max_pending_limit.
    explicit MappedFile(std::size_t pending_limit);
    // Applies the pending changes and closes without reporting (the way out
    // after a failure); use close() to check.
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Creates (or replaces) the file at exactly `size_bytes` bytes, all zero,
    // with its space reserved up front so that a full disk is reported here as
    // "Disk full". A file already open is closed first (as close()). When the
    // creation fails, the half-made file is removed. Throws FileError.
    void create(const std::string& name, std::uint64_t size_bytes);
    void create(const std::string& name, std::uint64_t size_bytes, SpaceReservation how);

    // Queues the change of one byte: set to `value`, or its bits in `mask`
    // set. Offsets at or past the end (every offset while no file is open)
    // are not written. Throws FileError when a full list cannot be applied;
    // the list then stays whole for a later attempt.
    void set_byte(std::uint64_t offset, std::uint8_t value)
    {
        if (offset < m_size)
            queue_change(offset << change_offset_shift | value);
    }
    void or_byte(std::uint64_t offset, std::uint8_t mask)
    {
        if (offset < m_size)
            queue_change(offset << change_offset_shift | change_is_or | mask);
    }

    // The byte as the changes so far leave it; 0 at or past the end. Applies
    // the pending changes first, so it is meant for checks, not for a loop
    // over many bytes. Throws FileError.
    std::uint8_t get_byte(std::uint64_t offset);

    // Applies the pending changes now. Throws FileError when a window cannot
    // be mapped; the list stays whole, and applying it again gives the same
    // bytes (a set is repeated, an or changes nothing the second time).
    void apply_pending_changes();

    // Applies the pending changes, writes all back, flushes the file to disk
    // and closes it. A write error that shows only now is thrown as
    // FileError; the file is closed in any case and what was written so far
    // stays on disk.
    void close();

    bool is_open() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    // Changes queued and not yet applied.
    std::size_t pending_changes() const { return m_pending_count; }

private:
    // A pending change packed into 64 bits: the offset above bit 9, bit 8
    // set for an or, the value or mask in bits 0 to 7.
    static constexpr unsigned change_offset_shift = 9;
    static constexpr std::uint64_t change_is_or = 0x100;

    struct Window {
        std::uint64_t start = 0;       // file offset of the first mapped byte
        std::uint64_t length = 0;      // bytes mapped
        std::uint8_t* data = nullptr;  // nullptr when unused
        std::uint64_t last_use = 0;    // for least-recently-used replacement
    };

    void queue_change(std::uint64_t change)
    {
        if (m_pending_count == m_pending_capacity) [[unlikely]]
            apply_pending_changes(); // throws with the list still full
        m_pending.data()[m_pending_count++] = change;
    }
    // Applies `count` packed changes in their order, mapping windows as needed.
    void apply_in_order(const std::uint64_t* changes, std::size_t count);
    Window& map_window_for(std::uint64_t offset);
    // Unmaps every window (after msync when `check`); returns the first errno
    // met, or 0.
    int unmap_all(bool check);
    // Forgets the open file's state (the descriptor is closed elsewhere).
    void reset_state();

    std::size_t m_pending_limit = default_pending_limit;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::vector<Window> m_windows;
    std::uint64_t m_use_clock = 0;
    std::uint64_t m_window_bytes = 0; // length of a full window, a power of 2 and a multiple of the page size
    // The pending changes in the order they were made, and the room they are
    // sorted into; both taken at creation.
    file_detail::ChangeBuffer m_pending;
    file_detail::ChangeBuffer m_sorted;
    std::size_t m_pending_capacity = 0;
    std::size_t m_pending_count = 0;
    // The sort groups the changes by stretches of 2^m_bucket_shift bytes, one
    // window each (several only for a file of more than 2^16 windows).
    unsigned m_bucket_shift = 0;
    std::vector<std::uint32_t> m_bucket_starts;
};

} // namespace domino
