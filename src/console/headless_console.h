// The console without a window: a screen that is drawn on as anywhere but
// that nobody sees, and no keyboard. The command line's exports run on it;
// ScriptedConsole extends it with the keys a test plays.
#pragma once

#include "console/console.h"

#include <string>

namespace domino {

class HeadlessConsole : public Console {
public:
    // No key ever waits, and none will come: "" at once, whatever the wait.
    std::string read_key(KeyWait wait) override;
    // No Shift key is held.
    int read_shift_state() override;

protected:
    // Nobody is there to acknowledge a report: it ends at once.
    void wait_for_acknowledgement() override;
};

} // namespace domino
