// The command line's interrupt cleanup: a fixed registry of live temporaries
// and the handler that removes them.
#include "base/interruption.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace domino {

namespace {

constexpr std::size_t slot_count = 16;
constexpr std::size_t name_bytes = 1024;
constexpr std::size_t prefix_bytes = 64;

struct Slot {
    std::atomic<bool> in_use{ false };
    char temporary[name_bytes]{};
    char final_name[name_bytes]{};
};

std::array<Slot, slot_count> slots;
char program_prefix[prefix_bytes]{};

void write_text(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t wrote = ::write(STDERR_FILENO, text, left);
        if (wrote <= 0)
            return;
        text += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

extern "C" void on_interrupt(int signal_number)
{
    bool any = false;
    write_text(program_prefix);
    write_text(": interrupted");
    for (Slot& slot : slots) {
        if (!slot.in_use.load())
            continue;
        ::unlink(slot.temporary);
        write_text(any ? ", " : "; ");
        write_text(slot.final_name);
        any = true;
    }
    write_text(any ? " not written\n" : "\n");
    ::_exit(128 + signal_number);
}

} // namespace

void install_interrupt_cleanup(std::string_view program)
{
    const std::size_t length = std::min(program.size(), prefix_bytes - 1);
    std::memcpy(program_prefix, program.data(), length);
    program_prefix[length] = '\0';
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal_number, &action, nullptr);
}

namespace interrupt_cleanup {

int register_temporary(const char* temporary_name, const char* final_name) noexcept
{
    if (std::strlen(temporary_name) >= name_bytes || std::strlen(final_name) >= name_bytes)
        return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        if (slot.in_use.load())
            continue;
        std::strcpy(slot.temporary, temporary_name);
        std::strcpy(slot.final_name, final_name);
        slot.in_use.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void release(int slot) noexcept
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size())
        slots[static_cast<std::size_t>(slot)].in_use.store(false);
}

} // namespace interrupt_cleanup

} // namespace domino
