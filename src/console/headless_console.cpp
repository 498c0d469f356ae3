// The console without a window: no key, no Shift, no one to acknowledge.
#include "console/headless_console.h"

namespace domino {

std::string HeadlessConsole::read_key(KeyWait /*wait*/)
{
    return std::string();
}

int HeadlessConsole::read_shift_state()
{
    return 0;
}

void HeadlessConsole::wait_for_acknowledgement()
{
}

} // namespace domino
