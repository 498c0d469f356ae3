// The cost of bitmap file access: single-byte stores into a whole mapping
// (sequential, strided, and down the columns of a wide picture as a lying tool
// path runs), the creation of a large file with its space reserved, and the
// process memory while every page of such a file is changed.
#include "bench/mapped_file.h"
#include "process_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace domino {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t mib = 1024u * 1024u;

// A fresh directory for the files of one benchmark, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "domino-files-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~ScratchDirectory() { fs::remove_all(m_path); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Every byte of a file of range(0) MiB in turn.
void BM_SetByteSequential(benchmark::State& state)
{
    ScratchDirectory directory;
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) * mib;
    MappedFile file;
    file.create(directory.file("sequential.bmp"), size);
    std::uint8_t value = 0;
    for (auto _ : state) {
        for (std::uint64_t offset = 0; offset < size; ++offset)
            file.set_byte(offset, value);
        ++value;
        benchmark::ClobberMemory();
    }
    file.close();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_SetByteSequential)->Arg(4);

// A bit set at a stride of range(1) bytes through a file of range(0) MiB, as
// a vertical tool path does in a wide picture.
void BM_SetByteStrided(benchmark::State& state)
{
    ScratchDirectory directory;
    const std::uint64_t size = static_cast<std::uint64_t>(state.range(0)) * mib;
    const std::uint64_t stride = static_cast<std::uint64_t>(state.range(1));
    MappedFile file;
    file.create(directory.file("strided.bmp"), size);
    std::uint64_t offset = 0;
    std::uint8_t bit = 1;
    for (auto _ : state) {
        file.bytes()[offset] = static_cast<std::uint8_t>(file.bytes()[offset] | bit);
        offset += stride;
        if (offset >= size) {
            offset -= size;
            bit = static_cast<std::uint8_t>(bit << 1 | bit >> 7);
        }
    }
    file.close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetByteStrided)
    ->Args({ 4, 4099 }) // a new page at every step
    ->Args({ 4, 397 })
    ->Args({ 64, 9 * 1024 * 1024 + 13 }); // far apart at every step

// The element file of a lying 2000 mm tile at a 0.1 mm head: rows of 40000
// bytes, 19999 of them (800 MB). Each pass sets a column of range(0) rows
// and the next pass the column beside it, as the passes of a pip or of the
// separator do. Reports the peak resident memory of the process, mapped file
// pages included, and the longest pass.
void BM_ColumnPasses(benchmark::State& state)
{
    ScratchDirectory directory;
    constexpr std::uint64_t row_stride = 40000;
    constexpr std::uint64_t rows = 19999;
    const std::uint64_t pass_rows = static_cast<std::uint64_t>(state.range(0));
    MappedFile file;
    file.create(directory.file("columns.bmp"), row_stride * rows);
    std::uint64_t column = 0;
    std::uint8_t element = 1;
    double longest_pass_ms = 0;
    for (auto _ : state) {
        const auto pass_start = std::chrono::steady_clock::now();
        for (std::uint64_t row = 0; row < pass_rows; ++row)
            file.set_byte(row * row_stride + column, element);
        const std::chrono::duration<double, std::milli> pass_time = std::chrono::steady_clock::now() - pass_start;
        longest_pass_ms = std::max(longest_pass_ms, pass_time.count());
        column = (column + 1) % row_stride;
        element = static_cast<std::uint8_t>(element % 17 + 1);
    }
    file.close();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pass_rows));
    state.counters["peak_resident_MiB"] = process_memory_mib("VmHWM:");
    state.counters["longest_pass_ms"] = longest_pass_ms;
}
// Fixed counts of passes: each run creates and removes an 800 MB file, which
// the usual search for an iteration count would repeat several times.
BENCHMARK(BM_ColumnPasses)->Arg(5000)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColumnPasses)->Arg(19999)->Iterations(400)->Unit(benchmark::kMicrosecond);

// Creation of a 256 MiB file with its space reserved, and closing it, by the
// file system's reservation and by writing the zeros.
void BM_Create256MiB(benchmark::State& state)
{
    ScratchDirectory directory;
    const auto how = state.range(0) == 0 ? SpaceReservation::reserve : SpaceReservation::write_zeros;
    const std::string name = directory.file("large.bmp");
    for (auto _ : state) {
        MappedFile file;
        file.create(name, 256 * mib, how);
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(256 * mib));
}
BENCHMARK(BM_Create256MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One byte changed in every page of a 256 MiB file. Reports the resident set
// just before the close (the mapped pages are page cache, which the kernel
// reclaims as it needs), the anonymous part of it, and the peak of the whole
// run so far.
void BM_TouchEveryPage256MiB(benchmark::State& state)
{
    ScratchDirectory directory;
    const std::uint64_t size = 256 * mib;
    double resident_mib = 0;
    double anonymous_mib = 0;
    for (auto _ : state) {
        MappedFile file;
        file.create(directory.file("pages.bmp"), size);
        for (std::uint64_t offset = 0; offset < size; offset += 4096)
            file.set_byte(offset, 1);
        resident_mib = process_memory_mib("VmRSS:");
        anonymous_mib = process_memory_mib("RssAnon:");
        file.close();
    }
    state.counters["resident_MiB"] = resident_mib;
    state.counters["anonymous_MiB"] = anonymous_mib;
    state.counters["peak_resident_MiB"] = process_memory_mib("VmHWM:");
}
BENCHMARK(BM_TouchEveryPage256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace domino
