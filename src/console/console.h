// The console seam: one screen plus the keyboard, the current directory and the
// fatal error report. SdlConsole shows the screen in a window; HeadlessConsole
// is a screen nobody sees and no keyboard, for the command line's exports;
// ScriptedConsole extends it with the keys a test plays. Everything above this
// layer talks to a Console.
#pragma once

#include "console/screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace domino {

// Extended keys arrive as character 0 followed by one of these scan codes.
namespace scan_code {
constexpr int up = 72;
constexpr int down = 80;
constexpr int left = 75;
constexpr int right = 77;
constexpr int home = 71;
constexpr int end = 79;
constexpr int page_up = 73;
constexpr int page_down = 81;
constexpr int insert = 82;
constexpr int del = 83;
constexpr int f1 = 59; // F1 to F10 are 59 to 68
} // namespace scan_code

constexpr char key_escape = 27;
constexpr char key_enter = 13;
constexpr char key_backspace = 8;
constexpr char key_tab = 9;

// How long read_key may sleep when no key is waiting. The sleep ends early
// when something happens that a main-loop pass answers: a key, a Shift key
// pressed or released, a close of the window (which comes as Escape). While
// it sleeps, a window keeps itself painted (exposes, resizes, a present that
// waits for its frame) without ending the sleep.
class KeyWait {
public:
    // Gives "" at once when no key is waiting.
    static constexpr KeyWait no_sleep() { return KeyWait(0); }
    // Sleeps until something happens, however long that takes.
    static constexpr KeyWait until_event() { return KeyWait(std::nullopt); }
    // Sleeps until something happens or `deadline_ms` milliseconds have passed.
    static constexpr KeyWait until_event_or_ms(std::uint32_t deadline_ms) { return KeyWait(deadline_ms); }

    // Milliseconds from the call after which the sleep ends in any case;
    // none when the caller has no deadline of its own.
    constexpr std::optional<std::uint32_t> deadline_ms() const { return m_deadline_ms; }

    constexpr bool operator==(const KeyWait&) const = default;

private:
    constexpr explicit KeyWait(std::optional<std::uint32_t> deadline_ms)
        : m_deadline_ms(deadline_ms)
    {
    }

    std::optional<std::uint32_t> m_deadline_ms;
};

// The two-character text of an extended key.
inline std::string extended_key(int scan)
{
    return std::string{ '\0', static_cast<char>(scan) };
}

class Console {
public:
    virtual ~Console() = default;

    Screen screen;

    // Sets up the screen, then clears it.
    void open_console() { screen.clear_screen(); }

    // The next key: one character for an ordinary key, or character 0
    // followed by the scan code for an extended key. When none is waiting, a
    // window backend sleeps as `wait` allows, then gives "" if no key came
    // (Shift changed, or the deadline passed).
    virtual std::string read_key(KeyWait wait) = 0;

    // 1 while either Shift key is held, else 0.
    virtual int read_shift_state() = 0;

    // The absolute path of the current directory, UTF-8 as the system gives it.
    virtual std::string current_directory();

    // Called now and then during long work (many plotted points, the set
    // export): a window repaints and keeps its events flowing into the key
    // queue; keys typed meanwhile are kept for later. Cheap when nothing is due.
    virtual void keep_alive() {}

    // True once the user asked the program to end from outside its keys: the
    // window was closed, or SIGINT, SIGTERM or SIGHUP reached it. Long work
    // that polls keep_alive can stop early on it; the Escape that the quit
    // also queues ends the program at the next main-loop pass.
    virtual bool quit_requested() const { return false; }

    // The report of a failure no other code handles: a line end, the text, a
    // line end, an empty line, "Hit any key to return to system"; after a short
    // pause the waiting keys are discarded and one key is awaited. The caller
    // then ends the program with exit status 255.
    void report_fatal_error(std::string_view text);

protected:
    // Short pause, discard waiting keys, wait for one key (or a window close).
    virtual void wait_for_acknowledgement() = 0;
};

} // namespace domino
