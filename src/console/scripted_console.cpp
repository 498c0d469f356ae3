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

std::string ScriptedConsole::read_key(KeyWait wait)
{
    ++m_passes;
    m_key_waits.push_back(wait);
    if (m_steps.empty())
        throw ScriptFinished{};
    ScriptStep step = std::move(m_steps.front());
    m_steps.pop_front();
    m_shift = step.shift;
    return std::move(step.key);
}

void ScriptedConsole::keep_alive()
{
    ++m_keep_alive_calls;
    if (m_quit_at_keep_alive && m_keep_alive_calls >= *m_quit_at_keep_alive)
        quit();
}

void ScriptedConsole::request_quit_after_keep_alives(int calls)
{
    if (calls <= 0) {
        quit();
        return;
    }
    // Wider than the count, so that no request can overflow it.
    m_quit_at_keep_alive = static_cast<long long>(m_keep_alive_calls) + calls;
}

void ScriptedConsole::quit()
{
    m_quit_at_keep_alive.reset();
    if (m_quit_requested)
        return;
    m_quit_requested = true;
    // Whatever the script still holds would have come after the close; the
    // Escape of the close comes first, with the Shift state of the moment.
    m_steps.push_front(ScriptStep{ std::string(1, key_escape), m_shift });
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
