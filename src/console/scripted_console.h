// The test console: the headless console with a list of keys to play, a
// Shift state for each main-loop pass, and a record of the waits and
// keep-alives it was asked for; a test reads pixels and text cells back from
// its screen. It is kept as complete as the window console, so every console
// call works in tests.
#pragma once

#include "console/headless_console.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace domino {

// One main-loop pass: the key read_key gives ("" for none) and the Shift state
// that read_shift_state gives on the same pass.
struct ScriptStep {
    std::string key;
    int shift = 0;
};

// Thrown by read_key when the script has no steps left, so that a test can stop
// the main loop and look at the program state.
struct ScriptFinished {};

class ScriptedConsole : public HeadlessConsole {
public:
    ScriptedConsole() = default;
    explicit ScriptedConsole(std::vector<ScriptStep> steps);

    void push(ScriptStep step);
    // Each key of the list as one pass with Shift released.
    void push_keys(const std::vector<std::string>& keys);

    // Records the wait it is asked for and gives the next step's key at once:
    // a step is what ends a sleep (its key, or its change of Shift).
    std::string read_key(KeyWait wait) override;
    int read_shift_state() override;
    std::string current_directory() override;

    // Overrides what current_directory answers (for layout tests).
    void set_current_directory(std::string path) { m_directory = std::move(path); }

    // Number of read_key calls so far (one per main-loop pass).
    int passes() const { return m_passes; }
    // The wait each read_key call was asked for, oldest first.
    const std::vector<KeyWait>& key_waits() const { return m_key_waits; }
    // Number of keep_alive calls so far.
    int keep_alive_calls() const { return m_keep_alive_calls; }
    void keep_alive() override;

    // A window closed during long work: quit_requested becomes true during the
    // `calls`-th keep_alive call from now (at once for 0 or less), and then,
    // as the window console does, one Escape is played before the steps left.
    void request_quit_after_keep_alives(int calls);
    bool quit_requested() const override { return m_quit_requested; }
    // Steps not yet played.
    std::size_t steps_left() const { return m_steps.size(); }

protected:
    void wait_for_acknowledgement() override;

private:
    void quit();

    std::deque<ScriptStep> m_steps;
    int m_shift = 0;
    int m_passes = 0;
    int m_keep_alive_calls = 0;
    std::optional<long long> m_quit_at_keep_alive; // the keep_alive count at which the quit comes
    bool m_quit_requested = false;
    std::vector<KeyWait> m_key_waits;
    std::optional<std::string> m_directory;
};

} // namespace domino
