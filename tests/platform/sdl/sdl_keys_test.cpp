// The window console's key handling without a window: the translation of key
// and text events into key texts, the full-screen keys, the window scale and
// the bounded key queue.
#include "platform/sdl/sdl_console.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

std::string ext(int scan)
{
    return extended_key(scan);
}

std::string chr(int code)
{
    return std::string(1, static_cast<char>(code));
}

// Shows key texts readably in failure messages: "\0H" as "0,72".
std::string codes(const std::string& key)
{
    std::string out;
    for (const char c : key) {
        if (!out.empty())
            out += ",";
        out += std::to_string(static_cast<unsigned char>(c));
    }
    return "[" + out + "]";
}

// A case's description as a test name: letters and digits kept, every other
// run of characters one underscore.
std::string test_name(std::string_view what)
{
    std::string name;
    for (const char c : what) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

struct KeyDownCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t modifiers;
    std::string expected;
};

// Names the case in test listings.
void PrintTo(const KeyDownCase& c, std::ostream* out)
{
    *out << c.what;
}

constexpr std::uint16_t none = KMOD_NONE;
constexpr std::uint16_t lshift = KMOD_LSHIFT;
constexpr std::uint16_t rshift = KMOD_RSHIFT;
constexpr std::uint16_t num = KMOD_NUM;
constexpr std::uint16_t num_shift = KMOD_NUM | KMOD_LSHIFT;
constexpr std::uint16_t lctrl = KMOD_LCTRL;

class KeyDownTranslation : public testing::TestWithParam<KeyDownCase> {};

TEST_P(KeyDownTranslation, GivesTheKeyText)
{
    const KeyDownCase& c = GetParam();
    const std::string got = translate_key_down(c.scancode, c.keycode, c.modifiers);
    EXPECT_EQ(codes(got), codes(c.expected)) << c.what;
}

const KeyDownCase key_down_cases[] = {
    // Control keys, whatever the modifiers.
    { "escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, none, chr(27) },
    { "escape with shift", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, lshift, chr(27) },
    { "enter", SDL_SCANCODE_RETURN, SDLK_RETURN, none, chr(13) },
    { "backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, none, chr(8) },
    { "tab", SDL_SCANCODE_TAB, SDLK_TAB, none, chr(9) },
    // The cursor block, by position: the same with Shift or NumLock.
    { "up", SDL_SCANCODE_UP, SDLK_UP, none, ext(72) },
    { "down", SDL_SCANCODE_DOWN, SDLK_DOWN, none, ext(80) },
    { "left", SDL_SCANCODE_LEFT, SDLK_LEFT, none, ext(75) },
    { "right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, none, ext(77) },
    { "right with shift", SDL_SCANCODE_RIGHT, SDLK_RIGHT, rshift, ext(77) },
    { "down with numlock", SDL_SCANCODE_DOWN, SDLK_DOWN, num, ext(80) },
    { "home", SDL_SCANCODE_HOME, SDLK_HOME, none, ext(71) },
    { "end", SDL_SCANCODE_END, SDLK_END, none, ext(79) },
    { "page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, none, ext(73) },
    { "page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, none, ext(81) },
    { "insert", SDL_SCANCODE_INSERT, SDLK_INSERT, none, ext(82) },
    { "delete", SDL_SCANCODE_DELETE, SDLK_DELETE, none, ext(83) },
    { "F1", SDL_SCANCODE_F1, SDLK_F1, none, ext(59) },
    { "F5", SDL_SCANCODE_F5, SDLK_F5, none, ext(63) },
    { "F10", SDL_SCANCODE_F10, SDLK_F10, none, ext(68) },
    { "F11 is the full-screen key", SDL_SCANCODE_F11, SDLK_F11, none, "" },
    { "F12 has no key", SDL_SCANCODE_F12, SDLK_F12, none, "" },
    // Printable keys come as text, never from the key-down as well.
    { "letter", SDL_SCANCODE_M, SDLK_m, none, "" },
    { "shifted letter", SDL_SCANCODE_M, SDLK_m, lshift, "" },
    { "digit row", SDL_SCANCODE_8, SDLK_8, none, "" },
    { "equals with shift is not plus here", SDL_SCANCODE_EQUALS, SDLK_EQUALS, lshift, "" },
    { "minus", SDL_SCANCODE_MINUS, SDLK_MINUS, none, "" },
    { "space", SDL_SCANCODE_SPACE, SDLK_SPACE, none, "" },
    { "shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, lshift, "" },
    { "numlock alone", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, num, "" },
    // Ctrl+letter gives the control character of the letter as laid out.
    { "ctrl+a", SDL_SCANCODE_A, SDLK_a, lctrl, chr(1) },
    { "ctrl+m is not the letter", SDL_SCANCODE_M, SDLK_m, lctrl, chr(13) },
    { "ctrl+z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, chr(26) },
    { "ctrl follows the layout", SDL_SCANCODE_Y, SDLK_z, lctrl, chr(26) },
    { "ctrl+digit gives nothing", SDL_SCANCODE_1, SDLK_1, lctrl, "" },
    { "ctrl+[ is no escape", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, lctrl, "" },
    { "ctrl+alt+letter is left to the text", SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, "" },
    // Keypad, NumLock off: the cursor keys.
    { "kp8 up", SDL_SCANCODE_KP_8, SDLK_KP_8, none, ext(72) },
    { "kp2 down", SDL_SCANCODE_KP_2, SDLK_KP_2, none, ext(80) },
    { "kp4 left", SDL_SCANCODE_KP_4, SDLK_KP_4, none, ext(75) },
    { "kp6 right", SDL_SCANCODE_KP_6, SDLK_KP_6, none, ext(77) },
    { "kp7 home", SDL_SCANCODE_KP_7, SDLK_KP_7, none, ext(71) },
    { "kp1 end", SDL_SCANCODE_KP_1, SDLK_KP_1, none, ext(79) },
    { "kp9 page up", SDL_SCANCODE_KP_9, SDLK_KP_9, none, ext(73) },
    { "kp3 page down", SDL_SCANCODE_KP_3, SDLK_KP_3, none, ext(81) },
    { "kp0 insert", SDL_SCANCODE_KP_0, SDLK_KP_0, none, ext(82) },
    { "kp period delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, none, ext(83) },
    { "kp5 has no cursor key", SDL_SCANCODE_KP_5, SDLK_KP_5, none, "" },
    // Keypad, NumLock off, Shift held: the digits.
    { "shift kp8", SDL_SCANCODE_KP_8, SDLK_KP_8, lshift, "8" },
    { "shift kp2", SDL_SCANCODE_KP_2, SDLK_KP_2, rshift, "2" },
    { "shift kp4", SDL_SCANCODE_KP_4, SDLK_KP_4, lshift, "4" },
    { "shift kp6", SDL_SCANCODE_KP_6, SDLK_KP_6, lshift, "6" },
    { "shift kp0", SDL_SCANCODE_KP_0, SDLK_KP_0, lshift, "0" },
    { "shift kp5", SDL_SCANCODE_KP_5, SDLK_KP_5, lshift, "5" },
    { "shift kp period", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, lshift, "." },
    // Keypad, NumLock on: the digits; with Shift the cursor keys again.
    { "numlock kp8", SDL_SCANCODE_KP_8, SDLK_KP_8, num, "8" },
    { "numlock kp1", SDL_SCANCODE_KP_1, SDLK_KP_1, num, "1" },
    { "numlock kp9", SDL_SCANCODE_KP_9, SDLK_KP_9, num, "9" },
    { "numlock kp0", SDL_SCANCODE_KP_0, SDLK_KP_0, num, "0" },
    { "numlock kp period", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, num, "." },
    { "numlock shift kp8", SDL_SCANCODE_KP_8, SDLK_KP_8, num_shift, ext(72) },
    { "numlock shift kp6", SDL_SCANCODE_KP_6, SDLK_KP_6, num_shift, ext(77) },
    { "numlock shift kp period", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, num_shift, ext(83) },
    // Keypad operators and Enter, whatever NumLock and Shift say.
    { "kp plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, none, "+" },
    { "kp minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, num, "-" },
    { "kp multiply", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, lshift, "*" },
    { "kp divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, num_shift, "/" },
    { "kp enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, none, chr(13) },
    { "kp equals gives nothing", SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, none, "" },
    // A keypad key is known by its position even when the keycode says else.
    { "keypad position wins over keycode", SDL_SCANCODE_KP_2, SDLK_DOWN, none, ext(80) },
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyDownTranslation, testing::ValuesIn(key_down_cases),
                         [](const auto& case_info) { return test_name(case_info.param.what); });

// Every keypad key-down is followed by a text event that must be dropped; no
// other key's text is.
TEST(KeypadText, OnlyKeypadKeysRepeatAsText)
{
    const SDL_Scancode keypad[] = { SDL_SCANCODE_KP_0,     SDL_SCANCODE_KP_5,      SDL_SCANCODE_KP_9,
                                    SDL_SCANCODE_KP_PLUS,  SDL_SCANCODE_KP_MINUS,  SDL_SCANCODE_KP_DIVIDE,
                                    SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_EQUALS };
    for (const SDL_Scancode s : keypad)
        EXPECT_TRUE(key_down_repeats_as_text(s)) << SDL_GetScancodeName(s);
    const SDL_Scancode others[] = { SDL_SCANCODE_8,      SDL_SCANCODE_EQUALS, SDL_SCANCODE_MINUS,
                                    SDL_SCANCODE_M,      SDL_SCANCODE_RETURN, SDL_SCANCODE_NUMLOCKCLEAR,
                                    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_UP,     SDL_SCANCODE_F10 };
    for (const SDL_Scancode s : others)
        EXPECT_FALSE(key_down_repeats_as_text(s)) << SDL_GetScancodeName(s);
}

struct TextCase {
    const char* what;
    std::string utf8;
    std::string expected;
};

// Names the case in test listings.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.what;
}

class TextTranslation : public testing::TestWithParam<TextCase> {};

TEST_P(TextTranslation, KeepsOnlyPrintableAscii)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(codes(translate_text_input(c.utf8)), codes(c.expected)) << c.what;
}

const TextCase text_cases[] = {
    { "letter", "m", "m" },
    { "capital", "S", "S" },
    { "plus typed with shift", "+", "+" },
    { "space", " ", " " },
    { "tilde, the last printable", "~", "~" },
    { "empty", "", "" },
    { "several characters at once keep their order", "o+m", "o+m" },
    { "control character", "\r", "" },
    { "delete character", "\x7f", "" },
    // Multi-byte characters give nothing, not even a byte that looks ASCII
    // after masking: a-acute (C3 A1), o-double-acute (C5 91), the euro sign
    // (E2 82 AC) and an emoji (F0 9F 98 80).
    { "two-byte character", "\xc3\xa1", "" },
    { "two-byte character between letters", "a\xc5\x91s", "as" },
    { "three-byte character", "\xe2\x82\xac", "" },
    { "four-byte character", "\xf0\x9f\x98\x80", "" },
    { "stray continuation byte", "\x8d", "" },
};

INSTANTIATE_TEST_SUITE_P(Text, TextTranslation, testing::ValuesIn(text_cases),
                         [](const auto& case_info) { return test_name(case_info.param.what); });

TEST(FullScreenToggle, AltEnterAndF11Only)
{
    struct Case {
        SDL_Scancode scancode;
        std::uint16_t modifiers;
        bool toggles;
    };
    // clang-format off
    const Case cases[] = {
        { SDL_SCANCODE_F11, none, true },
        { SDL_SCANCODE_F11, lshift, true },
        { SDL_SCANCODE_RETURN, KMOD_LALT, true },
        { SDL_SCANCODE_RETURN, KMOD_RALT, true },
        { SDL_SCANCODE_KP_ENTER, KMOD_LALT, true },
        { SDL_SCANCODE_RETURN, none, false },
        { SDL_SCANCODE_RETURN, lctrl, false },
        { SDL_SCANCODE_KP_ENTER, none, false },
        { SDL_SCANCODE_F10, KMOD_LALT, false },
        { SDL_SCANCODE_ESCAPE, KMOD_LALT, false },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(is_full_screen_toggle(c.scancode, c.modifiers), c.toggles)
            << SDL_GetScancodeName(c.scancode) << " modifiers " << c.modifiers;
}

TEST(WindowScale, LargestWholeFactorThatFits)
{
    struct Case {
        int width_px;
        int height_px;
        int factor;
    };
    // clang-format off
    const Case cases[] = {
        { 1280, 1024, 2 }, // the test display
        { 1920, 1080, 2 }, // height decides
        { 1920, 1440, 3 },
        { 3840, 2160, 4 },
        { 1279, 1024, 1 }, // one pixel short of twice the width
        { 1280, 959, 1 },  // one pixel short of twice the height
        { 1280, 960, 2 },  // exactly twice
        { 800, 600, 1 },
        { 320, 200, 1 },   // smaller than the screen: still shown whole
        { 0, 0, 1 },       // no display size known
        { -5, 700, 1 },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(window_scale_factor(c.width_px, c.height_px), c.factor) << c.width_px << " x " << c.height_px;
}

TEST(KeyQueue, GivesKeysOldestFirst)
{
    KeyQueue queue;
    EXPECT_EQ(queue.pop(), "");
    EXPECT_TRUE(queue.push("m"));
    EXPECT_TRUE(queue.push(ext(80)));
    EXPECT_TRUE(queue.push("+"));
    EXPECT_FALSE(queue.push("")) << "an empty key is no key";
    EXPECT_EQ(queue.size(), 3U);
    EXPECT_EQ(queue.pop(), "m");
    EXPECT_EQ(codes(queue.pop()), codes(ext(80)));
    EXPECT_EQ(queue.pop(), "+");
    EXPECT_EQ(queue.pop(), "");
    EXPECT_TRUE(queue.empty());
}

TEST(KeyQueue, WhenFullDropsTheNewestAndKeepsTheQuit)
{
    KeyQueue queue;
    for (std::size_t i = 0; i < KeyQueue::capacity; ++i)
        ASSERT_TRUE(queue.push(std::string(1, static_cast<char>('a' + i % 26)))) << i;
    EXPECT_FALSE(queue.push("o")) << "a key beyond the capacity is dropped";
    queue.push_quit();
    EXPECT_TRUE(queue.push(chr(27))) << "a typed Escape is never dropped";
    EXPECT_EQ(queue.size(), KeyQueue::capacity + 2);

    for (std::size_t i = 0; i < KeyQueue::capacity; ++i)
        ASSERT_EQ(queue.pop(), std::string(1, static_cast<char>('a' + i % 26))) << i;
    EXPECT_EQ(codes(queue.pop()), codes(chr(27))) << "the quit comes after the keys typed before it";
    EXPECT_EQ(codes(queue.pop()), codes(chr(27)));
    EXPECT_TRUE(queue.empty());

    // Room again after popping.
    EXPECT_TRUE(queue.push("s"));
    EXPECT_EQ(queue.pop(), "s");
}

} // namespace
} // namespace domino
