// The G-code of one export, from the drawing to the file
// (export/gcode_export.h).
#include "export/gcode_export.h"

#include "base/interruption.h"
#include "base/text_files.h"

namespace domino {

GcodeExport::GcodeExport(const ExportOptions& options, const ExportNames& names, const WorkingValues& working,
                         const BmpLayout& one_bit)
    : m_settings(options.gcode_settings)
    , m_max_bytes(options.gcode_max_bytes)
{
    m_tile.program_name = gcode_name_for(names.one_bit_name, options.gcode_settings.dialect);
    m_tile.one_bit_name = names.one_bit_name;
    m_tile.element_name = names.element_name;
    m_tile.working = working;
    m_tile.file_width_px = one_bit.file_width_px;
    m_tile.file_height_px = one_bit.file_height_px;
    m_tile.lying = is_lying(working.orientation);
    m_tile.head_mm = head_diameter_mm(working.tool_diameter_mm);
}

PlotTarget& GcodeExport::tee(PlotTarget& next)
{
    // The standing picture: lying, the file's rows are its columns.
    const std::int64_t width = m_tile.lying ? m_tile.file_height_px : m_tile.file_width_px;
    const std::int64_t height = m_tile.lying ? m_tile.file_width_px : m_tile.file_height_px;
    return m_tee.emplace(next, width, height);
}

bool GcodeExport::write(ExportObserver* observer)
{
    const interrupt_cleanup::PendingFile pending(m_tile.program_name); // an interrupt names it from here on
    GcodeProgram program;
    if (m_tee)
        program = make_gcode_program(m_tee->plots(), m_tile, m_settings, m_max_bytes);
    else
        program = make_gcode_program(RecordedPlots{}, m_tile, m_settings, m_max_bytes);
    m_tee.reset(); // the runs are no longer needed
    if (program.too_large) {
        leave_out(observer, m_tile.program_name, gcode_skipped_reason);
        return false;
    }
    // A failure is named after the program by the replace itself.
    replace_file_atomically(m_tile.program_name, program.text());
    if (observer != nullptr)
        observer->file_written(m_tile.program_name);
    return true;
}

} // namespace domino
