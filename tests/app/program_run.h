// The whole program played with keys on the test console, for the tests that
// only ask how it ended.
#pragma once

#include "app/program.h"
#include "console/scripted_console.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace domino::testing {

// Plays the keys through the whole program, the key that acknowledges a
// report last, and says how it ended: "status N", then ", report \"TEXT\""
// for each of `texts` that a row of the screen starts with; "the keys ran
// out" when the program asked for more keys.
inline std::string run_program_with_keys(const std::vector<std::string>& keys,
                                         std::initializer_list<std::string_view> texts)
{
    ScriptedConsole console;
    console.push_keys(keys);
    console.push({ " ", 0 });
    PaletteGenerator palette;
    Program program(console, palette);
    int status = 0;
    try {
        status = program.run();
    } catch (const ScriptFinished&) {
        return "the keys ran out";
    }
    std::string outcome = "status " + std::to_string(status);
    for (const std::string_view text : texts) {
        for (int row = 1; row <= text_rows; ++row) {
            if (console.screen.text_row(row).rfind(std::string(text), 0) == 0)
                outcome += ", report \"" + std::string(text) + "\"";
        }
    }
    return outcome;
}

} // namespace domino::testing
