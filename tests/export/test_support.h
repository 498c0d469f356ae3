// Shared helpers of the bitmap tests: the temporary working directory, whole files (support/files.h), and little-endian
// byte builders for expected headers; for the tests of the opt-in outputs, the Python checks and the G-code readers,
// a locale with a decimal comma, the German locale of the C library and of C++, and an observer that records what an
// export tells.
#pragma once

#include "export/export_observer.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {

inline std::uint32_t le32_at(const Bytes& bytes, std::size_t offset)
{
    return std::uint32_t{ bytes.at(offset) } | std::uint32_t{ bytes.at(offset + 1) } << 8 |
           std::uint32_t{ bytes.at(offset + 2) } << 16 | std::uint32_t{ bytes.at(offset + 3) } << 24;
}

// The path of one of the Python checks beside these tests, in the source
// tree the build names (or the one this header is in).
inline std::string check_script(const std::string& script)
{
    if (const char* source = std::getenv("DOMINO_SOURCE_DIR"))
        return (std::filesystem::path(source) / "tests" / "export" / script).string();
    return (std::filesystem::path(__FILE__).parent_path() / script).string();
}

// Why the Python checks cannot run here for want of Python or Pillow, or "".
inline std::string missing_python_with_pillow()
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        return "/usr/bin/python3 is missing";
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        return "python3-pil is missing";
    return "";
}

// Why the G-code readers (LinuxCNC's rs274 and cncjs's gcode-toolpath) cannot
// run here, or "" when they can.
inline std::string missing_gcode_readers()
{
    if (const std::string missing = missing_python_with_pillow(); !missing.empty())
        return missing;
    if (std::system("command -v rs274 >/dev/null 2>&1") != 0)
        return "rs274 (linuxcnc-uspace) is missing";
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        return "node (nodejs) is missing";
    const std::filesystem::path reader = std::filesystem::path(check_script("gcode_check.py")).parent_path() /
                                         "gcode-reader" / "node_modules" / "gcode-toolpath";
    if (!std::filesystem::exists(reader))
        return "gcode-toolpath is not installed in tests/export/gcode-reader (tools/install-deps)";
    return "";
}

// Reads every G-code program (.nc, .ngc) in `folder` back with both readers
// (gcode_check.py --read): rs274 without an error, the same segments from
// gcode-toolpath, the dialect's words and line rules, rapids above the stock,
// the figures of the comment block. Skips the test where the readers cannot
// run (fails it in CI).
inline void expect_programs_read_back(const std::filesystem::path& folder)
{
    if (const std::string missing = missing_gcode_readers(); !missing.empty())
        DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    std::string command = "/usr/bin/python3 '" + check_script("gcode_check.py") + "' --read";
    std::size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string ending = entry.path().extension().string();
        if (ending == ".nc" || ending == ".ngc") {
            command += " '" + entry.path().string() + "'";
            ++programs;
        }
    }
    ASSERT_GT(programs, 0u) << "no program in " << folder;
    const std::filesystem::path log = folder / "read_back.log";
    command += " >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_text(log);
    std::filesystem::remove(log);
}

// A locale that writes numbers with a decimal comma and groups thousands: a
// writer that followed the locale would give "29,7" or "1.000".
struct CommaPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// A German locale for the process, in the C library and in C++ alike, or
// nothing where it is not installed.
class GermanLocale {
public:
    GermanLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" }) {
            if (std::setlocale(LC_ALL, name) == nullptr)
                continue;
            try {
                m_previous = std::locale::global(std::locale(name));
                m_active = true;
                return;
            } catch (const std::runtime_error&) {
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    ~GermanLocale()
    {
        if (m_active)
            std::locale::global(m_previous);
        std::setlocale(LC_ALL, "C");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::locale m_previous;
    bool m_active = false;
};

// Records what an export tells its caller of its files.
class RecordingObserver final : public ExportObserver {
public:
    void set_tile_started(std::size_t, std::size_t) override {}
    void tile_started(const ExportNames&, std::uint64_t) override {}
    void tile_progress(std::uint64_t) override {}
    void file_written(const std::string& name) override { events.push_back("written " + name); }
    void file_skipped(const std::string& name, std::string_view reason) override
    {
        events.push_back("skipped " + name + ": " + std::string(reason));
    }
    std::vector<std::string> events;
};

} // namespace domino::testing
