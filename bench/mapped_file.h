// A file of fixed length mapped whole into memory, whose bytes are changed
// in place by plain stores: the bitmap files of an export. The mapped pages
// are the kernel's page cache, written back and reclaimed as the kernel
// needs; the process keeps no copy of the file. Every failure becomes a
// FileError carrying the report text that the fatal error report prints.
#pragma once

#include "base/failure.h"

#include <cstdint>
#include <string>

namespace domino {

// How MappedFile::create gives the file its space: reserved by the file system,
// or by writing every zero byte (the way taken where reserving is unsupported).
enum class SpaceReservation { reserve, write_zeros };

class MappedFile {
public:
    // The largest file this class opens; a larger size fails as "Overflow".
    // Far above the 4 GiB that a BMP file can hold, and far below the address
    // space of a 64-bit process.
    static constexpr std::uint64_t max_size_bytes = std::uint64_t{ 1 } << 40;

    MappedFile() = default;
    // Unmaps and closes without reporting (the way out after a failure); the
    // bytes stored so far are in the page cache and reach the file all the
    // same. Use close() to check.
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Creates (or replaces) the file at exactly `size_bytes` bytes, all zero,
    // with its space reserved up front so that a full disk is reported here as
    // "Disk full" and never as a fault on a mapped page, then maps it whole.
    // A file already open is closed first (as close()). When the creation
    // fails, the half-made file is removed. Throws FileError.
    void create(const std::string& name, std::uint64_t size_bytes);
    void create(const std::string& name, std::uint64_t size_bytes, SpaceReservation how);

    // One byte set to `value`: a bounds test and a store. Offsets at or past
    // the end (every offset while no file is open) are not written.
    void set_byte(std::uint64_t offset, std::uint8_t value)
    {
        if (offset < m_size)
            m_data[offset] = value;
    }

    // The whole mapping, size() bytes (nullptr while no file or an empty one
    // is open), for a writer that computes its offsets itself and has checked
    // them against size().
    std::uint8_t* bytes() { return m_data; }

    // Faults every page of the mapping in for writing now, in one call, instead
    // of one fault at a time as stores first reach each page. Only advice: it
    // pays where stores wander over most pages a long stride apart (down the
    // columns of a picture), and a kernel without it maps the same pages
    // later. Every page becomes dirty, so the close writes the whole file.
    void prefault_for_writing();

    // Writes the mapping back, flushes the file to disk and closes it. A write
    // error that shows only now is thrown as FileError; the file is closed in
    // any case and what was written so far stays on disk.
    void close();

    bool is_open() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint8_t* m_data = nullptr; // the whole file, MAP_SHARED
};

} // namespace domino
