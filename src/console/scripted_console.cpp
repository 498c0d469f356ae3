// The test console: plays its script of keys and Shift states one main-loop
// pass at a time.
#include "console/scripted_console.h"

#include <iterator>
#include <utility>

namespace domino {

ScriptedConsole::ScriptedConsole(std::vector<ScriptStep> steps)
    : m_steps(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()))
{
}

void ScriptedConsole::push(ScriptStep step)
{
    m_steps.push_back(std::move(step));
}

void ScriptedConsole::push_keys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        m_steps.push_back(ScriptStep{ key, 0 });
}

std::string ScriptedConsole::read_key(std::uint32_t wait_ms)
{
    ++m_passes;
    m_key_waits_ms.push_back(wait_ms);
    if (m_steps.empty())
        throw ScriptFinished{};
    ScriptStep step = std::move(m_steps.front());
    m_steps.pop_front();
    m_shift = step.shift;
    return std::move(step.key);
}

int ScriptedConsole::read_shift_state()
{
    return m_shift;
}

std::string ScriptedConsole::current_directory()
{
    if (m_directory)
        return *m_directory;
    return Console::current_directory();
}

void ScriptedConsole::wait_for_acknowledgement()
{
    // The key that acknowledges the report; an empty script acknowledges at
    // once, so that a test of a failure never hangs or throws from here.
    if (!m_steps.empty())
        m_steps.pop_front();
}

} // namespace domino
