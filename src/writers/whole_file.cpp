// The paced whole-file write of an export.
#include "writers/whole_file.h"

#include "base/failure.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace domino {

namespace {

// The flush of the test build can be slowed down, so that a test can watch
// the window while it waits; the release build has no such seam.
void test_flush_delay()
{
#ifdef DOMINO_TEST_SEAMS
    if (const char* text = std::getenv("DOMINO_TEST_FLUSH_DELAY_MS")) {
        const long ms = std::strtol(text, nullptr, 10);
        if (ms > 0 && ms <= 600000)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
#endif
}

} // namespace

void paced_flush(OutputFile& file, BmpWritePace& pace)
{
    // A flush of a large file to a busy disk takes seconds: the pace may keep
    // a window answering meanwhile.
    pace.run_blocking([&file] {
        test_flush_delay();
        file.flush();
    });
}

void write_whole_file(const std::string& name, std::string_view bytes, BmpWritePace& pace)
{
    OutputFile file;
    try {
        file.create(resolve_output_name(name), bytes.size());
        file.write_at(0, bytes.data(), bytes.size());
        paced_flush(file, pace);
        file.commit();
    } catch (FileError& failure) {
        // Named as the caller knows the file, not as the end of its links.
        failure.file_name = name;
        throw;
    }
}

} // namespace domino
