// The fixture of the tests that export real tiles: the factory values with
// their table and circle table, and the export of the working values into a
// folder of its own, on a console the test may read afterwards.
#pragma once

#include "console/scripted_console.h"
#include "export/export.h"
#include "params/drawn_values.h"
#include "support/temp_directory.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace domino::testing {

class ExportFolderTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        set_factory_working_values(params.working);
        params.working.height_mm = drawn_height_mm(params.working.width_mm);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
    }

    // Exports the working values with `options` into `folder` on `console`
    // and returns the folder.
    std::filesystem::path export_into(const std::string& folder, const ExportOptions& options, ScriptedConsole& console,
                                      ExportObserver* observer = nullptr)
    {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        ExportState exports;
        exports.options = options;
        exports.observer = observer;
        PaletteGenerator generator = palette;
        ExportContext context{ console, params, geometry, exports, generator };
        EXPECT_EQ(export_tile(context), ExportOutcome::written);
        std::filesystem::current_path(previous);
        return std::filesystem::absolute(folder);
    }

    // The same on a console of its own.
    std::filesystem::path export_into(const std::string& folder, const ExportOptions& options)
    {
        ScriptedConsole console;
        return export_into(folder, options, console);
    }

    ParameterState params;
    GeometryState geometry;
    PaletteGenerator palette;
};

} // namespace domino::testing
