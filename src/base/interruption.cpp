// The registry of live temporaries and the handler of SIGINT, SIGTERM and
// SIGHUP that removes them. The registry is a fixed array in static storage,
// so that the handler touches no heap and takes no lock; each slot is filled
// first and published last through an atomic state, so that a signal at any
// moment sees either a whole entry or none. Calls only the operating system.
#include "base/interruption.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace domino {

namespace {

constexpr std::size_t slot_count = 16;
constexpr std::size_t name_capacity = PATH_MAX; // with the terminating zero
constexpr std::size_t program_capacity = 64;

// The states of a slot. Only a free slot is claimed, only a published one is
// read by the handler, and only a published one is freed by its owner.
enum SlotState : int {
    free_slot = 0,
    filling = 1,          // claimed by its owner, the names not yet whole
    published = 2,        // whole, in the handler's view
    taken_by_handler = 3, // the handler removes the temporary; the process ends
};

struct Slot {
    std::atomic<int> state{ free_slot };
    unsigned long sequence = 0; // the registration order, written before publication
    std::array<char, name_capacity> temporary_name{};
    std::array<char, name_capacity> final_name{};
};

// The handler reads these with no lock to wait on.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned long>::is_always_lock_free);

std::array<Slot, slot_count> registry;
std::atomic<unsigned long> next_sequence{ 0 };
std::array<char, program_capacity> program_name{};
std::atomic<bool> handling{ false };

// The line the handler writes: the program, every final name, the words.
constexpr std::size_t line_capacity = program_capacity + slot_count * (name_capacity + 2) + 64;
std::array<char, line_capacity> line_buffer{};

// Appends to the handler's line, within its capacity; control characters
// become '?', so that the line stays one line whatever a name holds.
class LineBuilder {
public:
    void append(const char* text)
    {
        for (; *text != '\0' && m_length < line_buffer.size(); ++text) {
            const auto byte = static_cast<unsigned char>(*text);
            line_buffer[m_length++] = byte < 0x20 || byte == 0x7f ? '?' : *text;
        }
    }
    void end_line()
    {
        if (m_length == line_buffer.size())
            --m_length;
        line_buffer[m_length++] = '\n';
    }
    // write(2) until the whole line is out, or the output refuses it.
    void write_to(int fd) const
    {
        std::size_t written = 0;
        while (written < m_length) {
            const ssize_t result = ::write(fd, line_buffer.data() + written, m_length - written);
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                return;
            written += static_cast<std::size_t>(result);
        }
    }

private:
    std::size_t m_length = 0;
};

// Whether two terminated texts are equal; a plain loop, safe in a handler.
bool same_text(const char* a, const char* b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {}
    return *a == *b;
}

// Every call here is async-signal-safe: atomics without locks, unlink,
// write, pause and _exit, over static storage.
void on_interrupt(int signal_number)
{
    // A second signal on another thread waits for the first to end the process.
    if (handling.exchange(true)) {
        for (;;)
            ::pause();
    }
    std::array<std::size_t, slot_count> taken{};
    std::size_t taken_count = 0;
    for (std::size_t i = 0; i < registry.size(); ++i) {
        int expected = published;
        if (registry[i].state.compare_exchange_strong(expected, taken_by_handler, std::memory_order_acquire))
            taken[taken_count++] = i;
    }
    // Slots are reused, so their order is not the order of registration.
    for (std::size_t i = 1; i < taken_count; ++i) {
        for (std::size_t j = i; j > 0 && registry[taken[j]].sequence < registry[taken[j - 1]].sequence; --j) {
            const std::size_t swapped = taken[j];
            taken[j] = taken[j - 1];
            taken[j - 1] = swapped;
        }
    }
    LineBuilder line;
    line.append(program_name.data());
    line.append(": interrupted");
    for (std::size_t i = 0; i < taken_count; ++i) {
        const Slot& slot = registry[taken[i]];
        if (slot.temporary_name[0] != '\0')
            ::unlink(slot.temporary_name.data());
        // A text being built and then its file: one name.
        bool named_before = false;
        for (std::size_t j = 0; j < i && !named_before; ++j)
            named_before = same_text(registry[taken[j]].final_name.data(), slot.final_name.data());
        if (named_before)
            continue;
        line.append(i == 0 ? "; " : ", ");
        line.append(slot.final_name.data());
    }
    if (taken_count > 0)
        line.append(" not written");
    line.end_line();
    line.write_to(STDERR_FILENO);
    ::_exit(128 + signal_number);
}

} // namespace

void install_interrupt_cleanup(std::string_view program)
{
    const std::size_t length = std::min(program.size(), program_name.size() - 1);
    std::memcpy(program_name.data(), program.data(), length);
    program_name[length] = '\0';

    struct sigaction action {};
    action.sa_handler = on_interrupt;
    ::sigemptyset(&action.sa_mask);
    const int signals[] = { SIGINT, SIGTERM, SIGHUP };
    // One signal at a time on a thread: the handler blocks the other two.
    for (const int signal_number : signals)
        ::sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : signals) {
        // A signal the caller ignores stays ignored, as under nohup or in a
        // shell's background job.
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

namespace interrupt_cleanup {

int register_temporary(const char* temporary_name, const char* final_name) noexcept
{
    const std::size_t temporary_length = std::strlen(temporary_name);
    const std::size_t final_length = std::strlen(final_name);
    if (temporary_length >= name_capacity || final_length >= name_capacity)
        return -1;
    for (std::size_t i = 0; i < registry.size(); ++i) {
        Slot& slot = registry[i];
        int expected = free_slot;
        if (!slot.state.compare_exchange_strong(expected, filling, std::memory_order_acquire))
            continue;
        std::memcpy(slot.temporary_name.data(), temporary_name, temporary_length + 1);
        std::memcpy(slot.final_name.data(), final_name, final_length + 1);
        slot.sequence = next_sequence.fetch_add(1, std::memory_order_relaxed);
        slot.state.store(published, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void release(int slot) noexcept
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= registry.size())
        return;
    // A slot the handler has taken stays taken: the process is ending.
    int expected = published;
    registry[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, free_slot,
                                                                           std::memory_order_release);
}

namespace {

sigset_t interrupt_signals() noexcept
{
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGINT);
    ::sigaddset(&signals, SIGTERM);
    ::sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

HeldSignals::HeldSignals() noexcept
{
    const sigset_t signals = interrupt_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &m_previous);
}

HeldSignals::~HeldSignals()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

PendingFile::PendingFile(std::string_view final_name) noexcept
{
    // The registry takes names whole and terminated; a name longer than a
    // slot is not registered anyway.
    std::array<char, name_capacity> name{};
    if (final_name.size() >= name.size())
        return;
    std::memcpy(name.data(), final_name.data(), final_name.size());
    m_slot = register_temporary("", name.data());
}

PendingFile::~PendingFile()
{
    release(m_slot);
}

} // namespace interrupt_cleanup

} // namespace domino
