// The window console: shows the Screen in an SDL2 window, scaled by a whole
// factor and letterboxed, and turns SDL keyboard and window events into the
// key texts of the Console interface through a bounded key queue. The pure key
// translation is declared here so that it can be tested without a window.
#pragma once

#include "console/console.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <SDL.h>

namespace domino {

// The key text of one key-down event: "" when the key gives no key of its own
// (printable keys, which arrive as text input; modifiers; unknown keys), one
// control character (Escape 27, Enter 13, Backspace 8, Tab 9, Ctrl+letter 1 to
// 26), one printable character for the keypad, or character 0 followed by a
// scan code for the cursor block and F1 to F10.
// The keypad follows NumLock and Shift together: digits when exactly one of
// them is on, the cursor keys otherwise.
std::string translate_key_down(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

// True for keys whose key-down is followed by a text event that repeats the
// same key: the keypad. The console drops that text event.
bool key_down_repeats_as_text(SDL_Scancode scancode);

// The keys of one text-input event (UTF-8): every character from 32 to 126
// becomes one key, in order; every other character, however many bytes it
// takes, gives nothing.
std::string translate_text_input(std::string_view utf8_text);

// Alt+Enter and F11 switch between the window and desktop full screen.
bool is_full_screen_toggle(SDL_Scancode scancode, std::uint16_t modifiers);

// The largest whole factor, at least 1, by which the 640 x 480 screen fits into
// a display area of the given size.
int window_scale_factor(int display_width_px, int display_height_px);

// A first-in, first-out queue of key texts with a fixed capacity: minutes of
// key repeat during a long export, well inside SDL's own event queue. When
// full, a new key is dropped, so that the keys already waiting keep their
// order; Escape and the quit key bypass the limit so that neither is lost.
class KeyQueue {
public:
    static constexpr std::size_t capacity = 16384;

    // Returns false when the key was dropped.
    bool push(std::string key);
    void push_quit();
    // The oldest key, or "" when none is waiting.
    std::string pop();
    bool empty() const { return m_keys.empty(); }
    std::size_t size() const { return m_keys.size(); }
    void clear() { m_keys.clear(); }

private:
    std::deque<std::string> m_keys;
};

// SDL's stand-in video drivers, which show nothing: "offscreen", "dummy" and
// "evdev" (input only).
bool is_stand_in_video_driver(std::string_view name);

// No video driver that shows a window opens (no display, or none reachable).
struct NoDisplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SdlConsole final : public Console {
public:
    // Opens the window on a video driver that shows it: SDL's own choice
    // among the real ones, a stand-in only when SDL_VIDEODRIVER names it.
    // Throws NoDisplayError when none opens, and std::runtime_error with
    // SDL's message when the window, the renderer or the texture cannot be
    // set up.
    SdlConsole();
    ~SdlConsole() override;
    SdlConsole(const SdlConsole&) = delete;
    SdlConsole& operator=(const SdlConsole&) = delete;

    std::string read_key(KeyWait wait) override;
    int read_shift_state() override;
    void keep_alive() override;
    // Set by the quit event wherever the console takes events in: read_key,
    // read_shift_state, keep_alive and the fatal report's wait.
    bool quit_requested() const override { return m_quit_requested; }

protected:
    void wait_for_acknowledgement() override;

private:
    void open_window();
    // Destroys the texture, renderer and window and shuts SDL down.
    void release();
    void pump_events();
    // A window destroyed from outside or a lost X connection, once noticed,
    // is taken as a close.
    void notice_lost_window();
    void handle_event(const SDL_Event& event);
    void handle_key_down(const SDL_KeyboardEvent& key);
    void toggle_full_screen();
    // Takes events in and keeps the window painted until `done()` holds or
    // SDL's clock reaches `deadline_ms` (none: no deadline), sleeping in
    // between until the next event or the next present that is due.
    template <typename Done>
    void sleep_until(std::optional<std::uint64_t> deadline_ms, Done done);
    // Sleeps until one event comes (for at most timeout_ms when given) and
    // handles it and all that follow.
    void wait_for_events(std::optional<std::uint64_t> timeout_ms);
    // Presents when the screen changed or the window needs repainting, at most
    // once per display frame. Returns the milliseconds until a present that is
    // waiting for its frame falls due, or 0 when none is waiting.
    std::uint64_t present_if_due();
    void present();
    void upload_screen();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;

    KeyQueue m_keys;
    bool m_quit_requested = false;      // a quit was seen; its Escape is queued
    bool m_shift_changed = false;       // a Shift key went down or up since Shift was last read
    bool m_hang_up_handled = false;     // SIGHUP is ours, to be given back at release
    bool m_quit_signal_handled = false; // SIGQUIT is ours, likewise
    bool m_drop_next_text = false;      // the last key-down was a keypad key: its text repeats it
    bool m_window_needs_paint = true;   // exposed, resized or switched mode
    std::uint64_t m_uploaded_change_count = 0;
    bool m_uploaded_once = false;
    std::uint64_t m_last_present_ms = 0;
    std::uint64_t m_last_keep_alive_ms = 0;
    // The window's place and size before it went full screen.
    std::optional<SDL_Rect> m_windowed_frame;
};

} // namespace domino
