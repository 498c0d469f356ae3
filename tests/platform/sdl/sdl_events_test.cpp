// The window console's event handling, on SDL's offscreen video driver:
// sequences of key, text and quit events as a window system delivers them,
// and the keys that read_key gives for them (each key once, the full-screen
// keys never, a window close as one Escape); keys gathered by keep_alive
// during long work; the fatal report's wait, which a key or a close ends; the
// idle sleep, which a key, a Shift key and a close end and other events do
// not; the quit as every way in sees it, from a close or a signal.
#include "platform/sdl/sdl_console.h"
#include "support/case_name.h"
#include "support/must_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

// SDL tries its hardware renderers before the software one and unloads the
// graphics libraries it loaded for them; what those libraries kept is
// reported as leaks of unknown modules. This program checks events, not
// memory, which the other console tests check.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace domino {
namespace {

std::string ext(int scan)
{
    return extended_key(scan);
}

// Shows key texts readably in failure messages: "\0H" as "0,72".
std::string codes(const std::vector<std::string>& keys)
{
    std::string out;
    for (const std::string& key : keys) {
        out += "[";
        for (std::size_t i = 0; i < key.size(); ++i)
            out += (i > 0 ? "," : "") + std::to_string(static_cast<unsigned char>(key[i]));
        out += "]";
    }
    return out;
}

struct Event {
    enum class Kind { key_down, key_up, text, quit, mouse_motion, exposed } kind;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode keycode = SDLK_UNKNOWN;
    std::uint16_t modifiers = KMOD_NONE;
    const char* text = "";
};

Event key(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers = KMOD_NONE)
{
    return Event{ Event::Kind::key_down, scancode, keycode, modifiers, "" };
}

Event key_up(SDL_Scancode scancode, SDL_Keycode keycode)
{
    return Event{ Event::Kind::key_up, scancode, keycode, KMOD_NONE, "" };
}

Event text(const char* utf8)
{
    return Event{ Event::Kind::text, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, utf8 };
}

Event quit()
{
    return Event{ Event::Kind::quit };
}

Event mouse_motion_event()
{
    return Event{ Event::Kind::mouse_motion };
}

Event exposed_event()
{
    return Event{ Event::Kind::exposed };
}

void push(const Event& event)
{
    SDL_Event sdl{};
    switch (event.kind) {
    case Event::Kind::key_down:
        sdl.type = SDL_KEYDOWN;
        sdl.key.state = SDL_PRESSED;
        sdl.key.keysym.scancode = event.scancode;
        sdl.key.keysym.sym = event.keycode;
        sdl.key.keysym.mod = event.modifiers;
        break;
    case Event::Kind::text:
        sdl.type = SDL_TEXTINPUT;
        std::strncpy(sdl.text.text, event.text, sizeof sdl.text.text - 1);
        break;
    case Event::Kind::key_up:
        sdl.type = SDL_KEYUP;
        sdl.key.state = SDL_RELEASED;
        sdl.key.keysym.scancode = event.scancode;
        sdl.key.keysym.sym = event.keycode;
        break;
    case Event::Kind::quit:
        sdl.type = SDL_QUIT;
        break;
    case Event::Kind::mouse_motion:
        sdl.type = SDL_MOUSEMOTION;
        sdl.motion.x = 100;
        sdl.motion.y = 100;
        break;
    case Event::Kind::exposed:
        sdl.type = SDL_WINDOWEVENT;
        sdl.window.event = SDL_WINDOWEVENT_EXPOSED;
        break;
    }
    ASSERT_EQ(SDL_PushEvent(&sdl), 1) << SDL_GetError();
}

// Every key waiting, oldest first.
std::vector<std::string> read_all(SdlConsole& console)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < 2 * KeyQueue::capacity; ++i) {
        std::string next = console.read_key(KeyWait::no_sleep());
        if (next.empty())
            break;
        keys.push_back(std::move(next));
    }
    return keys;
}

class SdlEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            open_console();
        } catch (const std::exception& failure) {
            DOMINO_SKIP_OR_FAIL_IN_CI(std::string("no offscreen SDL video: ") + failure.what());
        }
        read_all(*console); // whatever the driver queued at start
    }

    void open_console()
    {
        // No display needed: SDL draws into memory. Set for every console,
        // since the console's SDL_Quit clears the hints.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        console = std::make_unique<SdlConsole>();
    }

    std::unique_ptr<SdlConsole> console;
};

struct EventCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> keys;
};

// Names the case in test listings.
void PrintTo(const EventCase& c, std::ostream* out)
{
    *out << c.name;
}

class EventSequences : public SdlEvents, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventSequences, GiveEachKeyOnce)
{
    const EventCase& c = GetParam();
    for (const Event& event : c.events)
        push(event);
    EXPECT_EQ(codes(read_all(*console)), codes(c.keys));
}

const std::string escape(1, key_escape);
const std::string enter(1, key_enter);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, EventSequences,
    ::testing::Values(
        EventCase{ "letter_from_its_text", { key(SDL_SCANCODE_M, SDLK_m), text("m") }, { "m" } },
        EventCase{ "capital_letter", { key(SDL_SCANCODE_M, SDLK_m, KMOD_LSHIFT), text("M") }, { "M" } },
        EventCase{ "plus_typed_with_shift", { key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT), text("+") },
                   { "+" } },
        EventCase{ "keypad_digit_with_num_lock_once",
                   { key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), text("8") }, { "8" } },
        EventCase{ "keypad_arrow_without_num_lock", { key(SDL_SCANCODE_KP_8, SDLK_KP_8) }, { ext(scan_code::up) } },
        EventCase{ "keypad_with_shift_gives_the_digit_once",
                   { key(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_LSHIFT), text("2") }, { "2" } },
        EventCase{ "keypad_plus_once", { key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), text("+") }, { "+" } },
        EventCase{ "arrows", { key(SDL_SCANCODE_UP, SDLK_UP), key(SDL_SCANCODE_LEFT, SDLK_LEFT) },
                   { ext(scan_code::up), ext(scan_code::left) } },
        EventCase{ "escape_and_enter", { key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), key(SDL_SCANCODE_RETURN, SDLK_RETURN) },
                   { escape, enter } },
        EventCase{ "f11_never_reaches_the_keys",
                   { key(SDL_SCANCODE_F11, SDLK_F11), key(SDL_SCANCODE_X, SDLK_x), text("x") }, { "x" } },
        EventCase{ "alt_enter_never_reaches_the_keys",
                   { key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), key(SDL_SCANCODE_X, SDLK_x), text("x") },
                   { "x" } },
        EventCase{ "keypad_digit_once_even_if_num_lock_is_believed_off",
                   { key(SDL_SCANCODE_KP_4, SDLK_KP_4), text("4") }, { ext(scan_code::left) } },
        EventCase{ "input_method_text_after_a_keypad_key_is_kept",
                   { key(SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NUM), text("6"), key(SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NUM),
                     text("ab") },
                   { "6", "6", "a", "b" } },
        EventCase{ "text_without_its_own_key_down_after_an_arrow_is_kept",
                   { key(SDL_SCANCODE_UP, SDLK_UP), text("m") }, { ext(scan_code::up), "m" } },
        EventCase{ "text_without_its_own_key_down_after_escape_is_kept",
                   { key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), text("o") }, { escape, "o" } },
        EventCase{ "text_after_an_arrow_is_kept",
                   { key(SDL_SCANCODE_DOWN, SDLK_DOWN), key(SDL_SCANCODE_S, SDLK_s), text("s") },
                   { ext(scan_code::down), "s" } },
        EventCase{ "several_characters_in_one_text", { text("ab") }, { "a", "b" } },
        EventCase{ "accented_letter_gives_nothing", { text("\xC3\xA9"), text("o") }, { "o" } },
        EventCase{ "window_close_is_escape", { quit() }, { escape } },
        EventCase{ "after_the_keys_before_it", { text("m"), quit() }, { "m", escape } },
        EventCase{ "one_escape_for_repeated_closes", { quit(), quit(), quit() }, { escape } },
        EventCase{ "modifiers_alone_give_nothing",
                   { key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL) },
                   {} }),
    testing::case_name<EventCase>);
// clang-format on

TEST_F(SdlEvents, FullQueueKeepsTheOldestKeysAndTheClose)
{
    for (std::size_t i = 0; i < KeyQueue::capacity + 20; ++i)
        push(text(i % 2 == 0 ? "a" : "b"));
    push(quit());
    const auto keys = read_all(*console);
    ASSERT_EQ(keys.size(), KeyQueue::capacity + 1);
    for (std::size_t i = 0; i < KeyQueue::capacity; ++i)
        ASSERT_EQ(keys[i], i % 2 == 0 ? "a" : "b") << i;
    EXPECT_EQ(keys.back(), escape);
}

TEST_F(SdlEvents, KeysTypedDuringLongWorkWaitForTheMainLoop)
{
    // keep_alive takes the events in while the program works; none is lost
    // and none is read before the work is done.
    push(text("1"));
    console->keep_alive();
    push(key(SDL_SCANCODE_UP, SDLK_UP));
    push(text("2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // past keep_alive's period
    console->keep_alive();
    console->keep_alive();
    EXPECT_EQ(codes(read_all(*console)), codes({ "1", ext(scan_code::up), "2" }));
}

// Events still in SDL's own queue, not yet taken in by the console.
int events_waiting_in_sdl()
{
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlEvents, KeepAliveTakesTheEventsInOncePerPeriod)
{
    // Past keep_alive's period since the window opened: the next call is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    push(text("1"));
    push(key(SDL_SCANCODE_UP, SDLK_UP));
    ASSERT_GE(events_waiting_in_sdl(), 2);
    console->keep_alive();
    EXPECT_EQ(events_waiting_in_sdl(), 0) << "a long export would leave the window frozen";
    EXPECT_EQ(codes(read_all(*console)), codes({ "1", ext(scan_code::up) }));
}

TEST_F(SdlEvents, FatalReportEndsAtACloseWithoutAKey)
{
    push(text("x"));
    push(quit());
    console->report_fatal_error("Disk full");
    EXPECT_EQ(console->screen.text_row(2).substr(0, 9), "Disk full");
    EXPECT_EQ(console->read_key(KeyWait::no_sleep()), "") << "the waiting keys were discarded";
}

TEST_F(SdlEvents, FatalReportDiscardsEarlyKeysAndWaitsForANewOne)
{
    push(text("x")); // already on its way when the report appears
    std::atomic<bool> done{ false };
    std::atomic<int> keys_pressed{ 0 };
    // Keeps pressing a key until the report has ended, from another thread
    // as a person would, so that the wait cannot depend on timing.
    constexpr auto first_key_after = std::chrono::milliseconds(400); // past the report's pause
    std::thread person([&] {
        std::this_thread::sleep_for(first_key_after);
        while (!done) {
            ++keys_pressed; // counted before it can reach the report
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            std::strncpy(event.text.text, "k", sizeof event.text.text - 1);
            SDL_PushEvent(&event);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    console->report_fatal_error("Overflow");
    const int keys_before_the_end = keys_pressed;
    done = true;
    person.join();
    // Had the early key not been discarded, it would have ended the wait
    // right after the pause, before the person's first key.
    EXPECT_GE(keys_before_the_end, 1) << "the key typed before the report must not end it";
    EXPECT_EQ(console->screen.text_row(2).substr(0, 8), "Overflow");
}

// Pushes events from another thread while the test sleeps in the console, as
// a window system would: first `events`, a moment later `later`. When the
// sleep has not ended 10 s after that, a "!" key ends it, so that a sleep
// that misses what should wake it fails instead of hanging.
class EventsFromOutside {
public:
    EventsFromOutside(std::vector<Event> events, std::vector<Event> later)
        : m_thread([this, events = std::move(events), later = std::move(later)] {
            // Most often the console is asleep by then; nothing depends on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const Event& event : events)
                push(event);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!later.empty() && !m_ended.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; })) {
                for (const Event& event : later)
                    push(event);
            }
            if (!m_ended.wait_for(lock, std::chrono::seconds(10), [this] { return m_done; }))
                push(text("!"));
        })
    {
    }
    ~EventsFromOutside()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    EventsFromOutside(const EventsFromOutside&) = delete;
    EventsFromOutside& operator=(const EventsFromOutside&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

struct WakeCase {
    const char* name;
    std::vector<Event> events; // while the console sleeps
    std::vector<Event> later;  // a moment after
    std::string key;           // what read_key gives
    bool quit;                 // quit_requested afterwards
};

// Names the case in test listings.
void PrintTo(const WakeCase& c, std::ostream* out)
{
    *out << c.name;
}

class IdleSleep : public SdlEvents, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(IdleSleep, EndsAtWhatAPassAnswersAndNothingElse)
{
    const WakeCase& c = GetParam();
    std::string key;
    {
        const EventsFromOutside outside(c.events, c.later);
        key = console->read_key(KeyWait::until_event());
    }
    EXPECT_EQ(codes({ key }), codes({ c.key }));
    EXPECT_EQ(console->quit_requested(), c.quit);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, IdleSleep,
    ::testing::Values(
        WakeCase{ "a_key", { text("k") }, {}, "k", false },
        WakeCase{ "an_arrow", { key(SDL_SCANCODE_UP, SDLK_UP) }, {}, ext(scan_code::up), false },
        WakeCase{ "shift_pressed", { key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT) }, {}, "", false },
        WakeCase{ "shift_released", { key_up(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT) }, {}, "", false },
        WakeCase{ "a_close", { quit() }, {}, escape, true },
        WakeCase{ "not_a_mouse_an_exposure_other_keys_going_up_or_ctrl",
                  { mouse_motion_event(), exposed_event(), key_up(SDL_SCANCODE_A, SDLK_a),
                    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), key(SDL_SCANCODE_F11, SDLK_F11) },
                  { text("k") }, "k", false }),
    testing::case_name<WakeCase>);
// clang-format on

TEST_F(SdlEvents, ASleepWithADeadlineEndsWithoutAKey)
{
    EXPECT_EQ(console->read_key(KeyWait::until_event_or_ms(30)), "");
    push(text("k"));
    EXPECT_EQ(console->read_key(KeyWait::until_event_or_ms(30)), "k");
    EXPECT_FALSE(console->quit_requested());
}

// Each way the console takes events in, called once with a quit waiting.
struct QuitPlace {
    const char* name;
    void (*take_events_in)(SdlConsole& console);
};

// Names the case in test listings.
void PrintTo(const QuitPlace& c, std::ostream* out)
{
    *out << c.name;
}

class QuitSeen : public SdlEvents, public ::testing::WithParamInterface<QuitPlace> {};

TEST_P(QuitSeen, ByEveryWayIn)
{
    EXPECT_FALSE(console->quit_requested());
    push(quit());
    GetParam().take_events_in(*console);
    EXPECT_TRUE(console->quit_requested());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, QuitSeen,
    ::testing::Values(
        QuitPlace{ "read_key", [](SdlConsole& c) { c.read_key(KeyWait::no_sleep()); } },
        QuitPlace{ "read_shift_state", [](SdlConsole& c) { c.read_shift_state(); } },
        QuitPlace{ "keep_alive",
                   [](SdlConsole& c) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(60)); // past keep_alive's period
                       c.keep_alive();
                   } },
        QuitPlace{ "the_fatal_report", [](SdlConsole& c) { c.report_fatal_error("Disk full"); } }),
    testing::case_name<QuitPlace>);
// clang-format on

// The handler of SIGHUP in force now.
void (*hang_up_handler())(int)
{
    struct sigaction current {};
    ::sigaction(SIGHUP, nullptr, &current);
    return current.sa_handler;
}

class Signals : public SdlEvents, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The console takes SIGHUP over only from its default.
        std::signal(SIGHUP, SIG_DFL);
        SdlEvents::SetUp();
    }
};

TEST_P(Signals, EndTheSleepAsOneCloseDoes)
{
    ASSERT_NE(console, nullptr);
    std::string key;
    {
        const EventsFromOutside outside({}, {});
        ASSERT_EQ(std::raise(GetParam()), 0);
        key = console->read_key(KeyWait::until_event());
    }
    EXPECT_EQ(codes({ key }), codes({ escape }));
    EXPECT_TRUE(console->quit_requested());
    EXPECT_EQ(console->read_key(KeyWait::no_sleep()), "") << "one Escape";
}

std::string signal_name(const ::testing::TestParamInfo<int>& signal)
{
    return signal.param == SIGINT ? "sigint" : signal.param == SIGTERM ? "sigterm" : "sighup";
}

INSTANTIATE_TEST_SUITE_P(Console, Signals, ::testing::Values(SIGINT, SIGTERM, SIGHUP), signal_name);

TEST_F(SdlEvents, HangUpIsGivenBackAtTheEndAndAnIgnoredOneStaysIgnored)
{
    ASSERT_NE(console, nullptr);
    console.reset();
    EXPECT_EQ(hang_up_handler(), SIG_DFL) << "the default again once the window is closed";

    std::signal(SIGHUP, SIG_IGN); // as under nohup
    open_console();
    EXPECT_EQ(hang_up_handler(), SIG_IGN);
    console.reset();
    EXPECT_EQ(hang_up_handler(), SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

} // namespace
} // namespace domino
