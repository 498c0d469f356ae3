// The window console: the SDL2 window, renderer and texture that show the
// Screen, the translation of SDL key and text events into key texts, the key
// queue, the sleep of an idle program until something happens, the hang-up
// and quit signals, which end the window as SIGTERM does, and the window
// lost from outside (destroyed by another X client, or the X connection
// gone), which ends it as a close does.
#include "platform/sdl/sdl_console.h"

#include "base/program_title.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace domino {

namespace {

// At most one present per frame of a 60 Hz display (16.7 ms, rounded up, so
// that two presents never fall into one frame); faster displays get fewer.
constexpr std::uint64_t frame_ms = 17;
constexpr std::uint64_t keep_alive_period_ms = 50;
constexpr std::uint64_t acknowledgement_pause_ms = 300;
// While the screen saver is held off (SDL's default with a window open), SDL
// resets it from its event pump where the system offers no lasting way; an
// idle sleep wakes this often so that the pump runs. Far below any screen
// saver's delay, far above a wake-up a second.
constexpr std::uint64_t screen_saver_reset_period_ms = 30000;
// When SDL cannot wait for events (it reports an error), the sleep falls back
// to a pause of one frame, so that it never spins.
constexpr std::uint32_t failed_wait_pause_ms = 17;

// Keeps standard error quiet while SDL probes its video drivers: the
// libraries of a driver that cannot connect print their own complaints there
// (Wayland's about XDG_RUNTIME_DIR), and SDL's answer says all that matters.
class QuietStandardError {
public:
    QuietStandardError()
        : m_saved(::dup(STDERR_FILENO))
    {
        const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null_device >= 0)
            ::dup2(null_device, STDERR_FILENO);
        if (null_device >= 0)
            ::close(null_device);
    }
    ~QuietStandardError()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved;
};

int start_sdl_video()
{
    const QuietStandardError quiet;
    return SDL_Init(SDL_INIT_VIDEO);
}

// SDL turns SIGINT and SIGTERM into its quit event and wakes a sleep for it;
// a hang-up (the terminal that started the window went away) and SIGQUIT
// (Ctrl-\\, whose default ends the program unsaved with its temporaries
// left) are passed on as SIGTERM, so that they take the same way: the export
// under way ends, the settings are saved, status 0. Only async-signal-safe
// calls: raise, and errno kept for the interrupted code.
void as_termination(int /*signal*/)
{
    const int saved_errno = errno;
    ::raise(SIGTERM);
    errno = saved_errno;
}

// Takes `signal_number` over when nobody else has (its default, which would
// end the program unsaved); one that is ignored (nohup) or handled stays so.
bool take_over_signal(int signal_number)
{
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL)
        return false;
    struct sigaction termination {};
    termination.sa_handler = as_termination;
    sigemptyset(&termination.sa_mask);
    termination.sa_flags = SA_RESTART;
    return ::sigaction(signal_number, &termination, nullptr) == 0;
}

void give_back_signal(int signal_number)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
}

// --- The window lost from outside ---------------------------------------------

// Set by Xlib's error handlers, read by the event pump. Xlib's own handlers
// end the process at once (status 1, the export's temporaries and the
// changed values lost); these only note the loss, and the window then ends
// as a close does, where the process can still act.
std::atomic<bool> x_window_lost{ false };
std::atomic<bool> x_connection_lost{ false };

// Wakes a wait for events: SDL looks at its queue before it sleeps again.
void wake_the_event_loop()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Any error that reaches here would have ended the process: the window was
// destroyed by another client, or something of it is gone.
int on_x_error(Display* /*display*/, XErrorEvent* /*error*/)
{
    if (!x_window_lost.exchange(true))
        wake_the_event_loop();
    return 0;
}

int on_x_io_error(Display* /*display*/)
{
    x_connection_lost = true;
    return 0;
}

// Called where Xlib would exit; returning keeps the process alive, and the
// dead connection's calls return at once from then on.
void on_x_io_error_exit(Display* /*display*/, void* /*data*/)
{
    x_connection_lost = true;
    wake_the_event_loop();
}

// Puts the handlers above in the place of Xlib's on the window's X
// connection, through the library SDL has loaded (SDL loads it itself, so
// the program links no X library). Without XSetIOErrorExitHandler (libX11
// before 1.7) a lost connection still ends the process as before.
void take_over_x_errors(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    using IoErrorHandler = int (*)(Display*);
    using IoErrorExitHandler = void (*)(Display*, void*);
    const auto set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(::dlsym(xlib, "XSetErrorHandler"));
    const auto set_io_error_handler =
        reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(::dlsym(xlib, "XSetIOErrorHandler"));
    const auto set_io_error_exit_handler =
        reinterpret_cast<void (*)(Display*, IoErrorExitHandler, void*)>(::dlsym(xlib, "XSetIOErrorExitHandler"));
    if (set_error_handler != nullptr)
        set_error_handler(on_x_error);
    if (set_io_error_handler != nullptr && set_io_error_exit_handler != nullptr) {
        set_io_error_handler(on_x_io_error);
        set_io_error_exit_handler(info.info.x11.display, on_x_io_error_exit, nullptr);
    }
    ::dlclose(xlib);
}

bool is_shift_key(SDL_Scancode scancode)
{
    return scancode == SDL_SCANCODE_LSHIFT || scancode == SDL_SCANCODE_RSHIFT;
}

// SDL's waits take an int of milliseconds.
int wait_timeout_ms(std::uint64_t timeout_ms)
{
    return static_cast<int>(std::min<std::uint64_t>(timeout_ms, INT_MAX));
}

std::runtime_error sdl_failure(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

bool held(std::uint16_t modifiers, int mask)
{
    return (modifiers & mask) != 0;
}

// The cursor keys of the keypad when it does not give digits, by the digit
// printed on the key (index 0 to 9); 0 for the key that has none (5).
constexpr std::array<int, 10> keypad_cursor_scan = {
    scan_code::insert, scan_code::end,  scan_code::down, scan_code::page_down, scan_code::left, 0,
    scan_code::right,  scan_code::home, scan_code::up,   scan_code::page_up,
};

// The digit of a keypad digit key, or -1.
int keypad_digit(SDL_Scancode scancode)
{
    if (scancode == SDL_SCANCODE_KP_0)
        return 0;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return scancode - SDL_SCANCODE_KP_1 + 1;
    return -1;
}

std::string keypad_key(SDL_Scancode scancode, std::uint16_t modifiers)
{
    switch (scancode) {
    case SDL_SCANCODE_KP_PLUS:
        return "+";
    case SDL_SCANCODE_KP_MINUS:
        return "-";
    case SDL_SCANCODE_KP_MULTIPLY:
        return "*";
    case SDL_SCANCODE_KP_DIVIDE:
        return "/";
    case SDL_SCANCODE_KP_ENTER:
        return std::string(1, key_enter);
    default:
        break;
    }
    // Shift inverts NumLock, as on the PC keyboard.
    const bool digits = held(modifiers, KMOD_NUM) != held(modifiers, KMOD_SHIFT);
    if (scancode == SDL_SCANCODE_KP_PERIOD)
        return digits ? std::string(".") : extended_key(scan_code::del);
    const int digit = keypad_digit(scancode);
    if (digit < 0)
        return "";
    if (digits)
        return std::string(1, static_cast<char>('0' + digit));
    const int scan = keypad_cursor_scan[static_cast<std::size_t>(digit)];
    return scan == 0 ? std::string() : extended_key(scan);
}

} // namespace

bool is_stand_in_video_driver(std::string_view name)
{
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

bool key_down_repeats_as_text(SDL_Scancode scancode)
{
    return (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD) ||
           scancode == SDL_SCANCODE_KP_EQUALS || scancode == SDL_SCANCODE_KP_COMMA ||
           scancode == SDL_SCANCODE_KP_EQUALSAS400 ||
           (scancode >= SDL_SCANCODE_KP_00 && scancode <= SDL_SCANCODE_KP_HEXADECIMAL);
}

std::string translate_key_down(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers)
{
    if (key_down_repeats_as_text(scancode))
        return keypad_key(scancode, modifiers);

    switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
        return std::string(1, key_escape);
    case SDL_SCANCODE_RETURN:
        return std::string(1, key_enter);
    case SDL_SCANCODE_BACKSPACE:
        return std::string(1, key_backspace);
    case SDL_SCANCODE_TAB:
        return std::string(1, key_tab);
    case SDL_SCANCODE_UP:
        return extended_key(scan_code::up);
    case SDL_SCANCODE_DOWN:
        return extended_key(scan_code::down);
    case SDL_SCANCODE_LEFT:
        return extended_key(scan_code::left);
    case SDL_SCANCODE_RIGHT:
        return extended_key(scan_code::right);
    case SDL_SCANCODE_HOME:
        return extended_key(scan_code::home);
    case SDL_SCANCODE_END:
        return extended_key(scan_code::end);
    case SDL_SCANCODE_PAGEUP:
        return extended_key(scan_code::page_up);
    case SDL_SCANCODE_PAGEDOWN:
        return extended_key(scan_code::page_down);
    case SDL_SCANCODE_INSERT:
        return extended_key(scan_code::insert);
    case SDL_SCANCODE_DELETE:
        return extended_key(scan_code::del);
    default:
        break;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return extended_key(scan_code::f1 + (scancode - SDL_SCANCODE_F1));

    // Ctrl+letter gives its control character, as a PC console does; with Alt
    // as well (AltGr on some systems) it is left to the text event.
    if (held(modifiers, KMOD_CTRL) && !held(modifiers, KMOD_ALT) && keycode >= SDLK_a && keycode <= SDLK_z)
        return std::string(1, static_cast<char>(keycode - SDLK_a + 1));

    // Printable keys arrive as text input, which knows the keyboard layout.
    return "";
}

std::string translate_text_input(std::string_view utf8_text)
{
    std::string keys;
    for (const char c : utf8_text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of a multi-byte character are all 128 or more, so skipping
        // them drops the whole character and nothing of it can match a command.
        if (byte >= 32 && byte <= 126)
            keys.push_back(c);
    }
    return keys;
}

bool is_full_screen_toggle(SDL_Scancode scancode, std::uint16_t modifiers)
{
    if (scancode == SDL_SCANCODE_F11)
        return true;
    return held(modifiers, KMOD_ALT) && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER);
}

int window_scale_factor(int display_width_px, int display_height_px)
{
    const int factor = std::min(display_width_px / screen_width_px, display_height_px / screen_height_px);
    return std::max(factor, 1);
}

bool KeyQueue::push(std::string key)
{
    if (key.empty() || (m_keys.size() >= capacity && key != std::string(1, key_escape)))
        return false;
    m_keys.push_back(std::move(key));
    return true;
}

void KeyQueue::push_quit()
{
    m_keys.push_back(std::string(1, key_escape));
}

std::string KeyQueue::pop()
{
    if (m_keys.empty())
        return "";
    std::string key = std::move(m_keys.front());
    m_keys.pop_front();
    return key;
}

SdlConsole::SdlConsole()
{
    try {
        // SDL tries its real drivers first and falls back to a stand-in that
        // shows nothing, where the program would run on unseen: a stand-in
        // is taken only when asked for by name (as the tests do), through
        // the environment variable SDL_VIDEODRIVER or the hint of that name.
        const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const bool driver_named = requested != nullptr && requested[0] != '\0';
        if (start_sdl_video() != 0)
            throw NoDisplayError(std::string("no video driver opens (") + SDL_GetError() + ")");
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver_named && (driver == nullptr || is_stand_in_video_driver(driver)))
            throw NoDisplayError("no display to show the window on");
        // After SDL_Init, which set up SDL's own handlers of SIGINT and SIGTERM.
        m_hang_up_handled = take_over_signal(SIGHUP);
        m_quit_signal_handled = take_over_signal(SIGQUIT);
        open_window();
        take_over_x_errors(m_window);
    } catch (...) {
        // Nothing stays open after a failure part-way.
        release();
        throw;
    }
    SDL_StartTextInput();
    present();
}

void SdlConsole::open_window()
{
    SDL_Rect usable{ 0, 0, screen_width_px, screen_height_px };
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = SDL_Rect{ 0, 0, screen_width_px, screen_height_px };
    const int scale = window_scale_factor(usable.w, usable.h);

    m_window = SDL_CreateWindow(program_title.data(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                screen_width_px * scale, screen_height_px * scale, SDL_WINDOW_RESIZABLE);
    if (m_window == nullptr)
        throw sdl_failure("Cannot open the window");
    // Below the screen's own size a whole factor would be 0.
    SDL_SetWindowMinimumSize(m_window, screen_width_px, screen_height_px);

    // Whole-pixel scaling only: nearest neighbour, a whole factor, black bars.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
    if (m_renderer == nullptr)
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (m_renderer == nullptr)
        throw sdl_failure("Cannot create the renderer");
    if (SDL_RenderSetLogicalSize(m_renderer, screen_width_px, screen_height_px) != 0 ||
        SDL_RenderSetIntegerScale(m_renderer, SDL_TRUE) != 0)
        throw sdl_failure("Cannot set the screen scaling");

    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width_px,
                                  screen_height_px);
    if (m_texture == nullptr)
        throw sdl_failure("Cannot create the screen texture");
}

SdlConsole::~SdlConsole()
{
    release();
}

void SdlConsole::release()
{
    // A window lost from outside is not destroyed again, nor SDL shut down,
    // which would destroy it once more after giving Xlib back its own error
    // handler (the one that ends the process): the process ends soon anyway.
    const bool lost = x_window_lost || x_connection_lost;
    if (lost) {
        m_texture = nullptr;
        m_renderer = nullptr;
        m_window = nullptr;
    }
    if (m_texture != nullptr)
        SDL_DestroyTexture(m_texture);
    if (m_renderer != nullptr)
        SDL_DestroyRenderer(m_renderer);
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    if (m_hang_up_handled)
        give_back_signal(SIGHUP);
    if (m_quit_signal_handled)
        give_back_signal(SIGQUIT);
    m_hang_up_handled = false;
    m_quit_signal_handled = false;
    if (!lost)
        SDL_Quit();
}

std::string SdlConsole::read_key(KeyWait wait)
{
    pump_events();
    std::optional<std::uint64_t> deadline_ms;
    if (const std::optional<std::uint32_t> wait_ms = wait.deadline_ms())
        deadline_ms = SDL_GetTicks64() + *wait_ms;
    // A change of Shift ends the sleep with no key, so that the pass that
    // samples it comes at once (its release redraws the preview).
    sleep_until(deadline_ms, [this] { return !m_keys.empty() || m_shift_changed; });
    return m_keys.pop();
}

int SdlConsole::read_shift_state()
{
    pump_events();
    m_shift_changed = false;
    return held(static_cast<std::uint16_t>(SDL_GetModState()), KMOD_SHIFT) ? 1 : 0;
}

void SdlConsole::keep_alive()
{
    const std::uint64_t now = SDL_GetTicks64();
    if (now - m_last_keep_alive_ms < keep_alive_period_ms)
        return;
    m_last_keep_alive_ms = now;
    pump_events();
    present_if_due();
}

void SdlConsole::wait_for_acknowledgement()
{
    // The report shows with the first present of the pause, within a frame.
    // The pause keeps a key that was already on its way from dismissing the
    // report unseen; the window stays painted meanwhile.
    sleep_until(SDL_GetTicks64() + acknowledgement_pause_ms, [] { return false; });
    pump_events();
    m_keys.clear();
    // A quit before or during the report ends the wait: nobody may be left to
    // press a key.
    sleep_until(std::nullopt, [this] { return m_quit_requested || !m_keys.empty(); });
    m_keys.clear();
}

template <typename Done>
void SdlConsole::sleep_until(std::optional<std::uint64_t> deadline_ms, Done done)
{
    for (;;) {
        const std::uint64_t present_in_ms = present_if_due();
        if (done())
            return;
        const std::uint64_t now = SDL_GetTicks64();
        if (deadline_ms && now >= *deadline_ms)
            return;
        std::optional<std::uint64_t> timeout_ms;
        if (deadline_ms)
            timeout_ms = *deadline_ms - now;
        if (present_in_ms > 0)
            timeout_ms = std::min(timeout_ms.value_or(present_in_ms), present_in_ms);
        if (SDL_IsScreenSaverEnabled() == SDL_FALSE)
            timeout_ms = std::min(timeout_ms.value_or(screen_saver_reset_period_ms), screen_saver_reset_period_ms);
        wait_for_events(timeout_ms);
    }
}

void SdlConsole::pump_events()
{
    SDL_Event event;
    while (!x_connection_lost && SDL_PollEvent(&event) != 0)
        handle_event(event);
    notice_lost_window();
}

void SdlConsole::notice_lost_window()
{
    // As a close: one Escape, the export under way ends, the settings are saved.
    if ((x_window_lost || x_connection_lost) && !m_quit_requested) {
        m_quit_requested = true;
        m_keys.push_quit();
    }
}

void SdlConsole::wait_for_events(std::optional<std::uint64_t> timeout_ms)
{
    SDL_Event event;
    if (x_connection_lost) {
        // Nothing comes over a dead connection any more.
        notice_lost_window();
        SDL_Delay(failed_wait_pause_ms);
        return;
    }
    if (!timeout_ms) {
        if (SDL_WaitEvent(&event) == 0) {
            notice_lost_window();
            SDL_Delay(failed_wait_pause_ms);
            return;
        }
    } else if (SDL_WaitEventTimeout(&event, wait_timeout_ms(*timeout_ms)) == 0) {
        notice_lost_window();
        return;
    }
    handle_event(event);
    pump_events();
}

void SdlConsole::handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window, SIGINT and SIGTERM: one Escape, so that work
        // under way finishes and the settings are saved.
        if (!m_quit_requested) {
            m_quit_requested = true;
            m_keys.push_quit();
        }
        break;
    case SDL_KEYDOWN:
        handle_key_down(event.key);
        break;
    case SDL_KEYUP:
        if (is_shift_key(event.key.keysym.scancode))
            m_shift_changed = true;
        break;
    case SDL_TEXTINPUT:
        if (m_drop_next_text) {
            m_drop_next_text = false;
            // The keypad's own character again; a longer text (an input
            // method's) is other keys.
            if (std::strlen(event.text.text) == 1)
                break;
        }
        for (const char key : translate_text_input(event.text.text))
            m_keys.push(std::string(1, key));
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_window_needs_paint = true;
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The texture's content may be gone: upload it again.
        m_uploaded_once = false;
        m_window_needs_paint = true;
        break;
    default:
        break;
    }
}

void SdlConsole::handle_key_down(const SDL_KeyboardEvent& key)
{
    const SDL_Scancode scancode = key.keysym.scancode;
    const std::uint16_t modifiers = key.keysym.mod;
    // Only a keypad key gives its key here and comes as text as well (its
    // digit or sign, whatever NumLock state the system believes in): that
    // text is dropped. Other keys that give their key here come as no text,
    // or as a control character that translate_text_input drops, so a text
    // after them (one that came without a key-down of its own) is kept.
    m_drop_next_text = key_down_repeats_as_text(scancode);
    if (is_shift_key(scancode) && key.repeat == 0)
        m_shift_changed = true;
    if (is_full_screen_toggle(scancode, modifiers)) {
        if (key.repeat == 0)
            toggle_full_screen();
        return;
    }
    m_keys.push(translate_key_down(scancode, key.keysym.sym, modifiers));
}

void SdlConsole::toggle_full_screen()
{
    const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) {
        SDL_Rect frame{};
        SDL_GetWindowPosition(m_window, &frame.x, &frame.y);
        SDL_GetWindowSize(m_window, &frame.w, &frame.h);
        m_windowed_frame = frame;
    }
    // A refusal leaves the window as it was; there is nothing else to do.
    const bool switched = SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    if (full && switched && m_windowed_frame) {
        // With no window manager to carry the switch out, the window never
        // changes, yet SDL takes the display's size as the window's, during
        // full screen and after it: the picture is laid out for a window
        // that is not there and moves up. Setting the size and place the
        // window had before puts SDL in step with it again; a window
        // manager has restored the same already.
        SDL_SetWindowSize(m_window, m_windowed_frame->w, m_windowed_frame->h);
        SDL_SetWindowPosition(m_window, m_windowed_frame->x, m_windowed_frame->y);
        m_windowed_frame.reset();
    }
    m_window_needs_paint = true;
}

std::uint64_t SdlConsole::present_if_due()
{
    const bool changed = !m_uploaded_once || screen.change_count() != m_uploaded_change_count;
    if (!changed && !m_window_needs_paint)
        return 0;
    const std::uint64_t now = SDL_GetTicks64();
    const std::uint64_t since_ms = now - m_last_present_ms;
    if (since_ms < frame_ms)
        return frame_ms - since_ms;
    present();
    return 0;
}

void SdlConsole::present()
{
    if (!m_uploaded_once || screen.change_count() != m_uploaded_change_count)
        upload_screen();
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
    m_window_needs_paint = false;
    m_last_present_ms = SDL_GetTicks64();
}

void SdlConsole::upload_screen()
{
    std::array<std::uint32_t, 16> argb{};
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const Rgb& c = vga_palette[i];
        argb[i] = 0xFF000000U | (std::uint32_t{ c.red } << 16) | (std::uint32_t{ c.green } << 8) | c.blue;
    }

    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(m_texture, nullptr, &texels, &pitch) != 0)
        return; // shown again on the next change or repaint
    const std::uint8_t* source = screen.pixels();
    auto* target_row = static_cast<std::uint8_t*>(texels);
    std::array<std::uint32_t, screen_width_px> row{};
    for (int y = 0; y < screen_height_px; ++y) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = argb[source[x] & 15U];
        std::memcpy(target_row, row.data(), sizeof row);
        source += screen_width_px;
        target_row += pitch;
    }
    SDL_UnlockTexture(m_texture);
    m_uploaded_change_count = screen.change_count();
    m_uploaded_once = true;
}

} // namespace domino
