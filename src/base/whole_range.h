// Whole numbers held in doubles: stepping, exact searches and counts over
// ranges of them. The tool-path loops count 0, 1, 2, ... up to limits that an
// edited settings file can push far past 2^53; a plain `t + 1` would then stop
// moving. Above 2^52 every double is whole, so the loops visit each double in
// turn there (whole numbers between two doubles would compute the same
// values). The geometry's tool-path loops use them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace domino::whole {

// Below this magnitude every whole number is a double and t + 1 is exact.
constexpr double exact_limit = 0x1p52;

// The next larger whole double after the whole double t.
inline double next(double t)
{
    return std::fabs(t) <= exact_limit ? t + 1 : std::nextafter(t, std::numeric_limits<double>::infinity());
}

// The next smaller whole double before the whole double t.
inline double previous(double t)
{
    return std::fabs(t) <= exact_limit ? t - 1 : std::nextafter(t, -std::numeric_limits<double>::infinity());
}

// The whole doubles from `first` to `last`, both included; empty when first > last.
struct Range {
    double first = 0;
    double last = -1;
    bool empty() const { return !(first <= last); }
    bool contains(double t) const { return first <= t && t <= last; }
};

inline Range intersect(const Range& a, const Range& b)
{
    return Range{ std::fmax(a.first, b.first), std::fmin(a.last, b.last) };
}

// A key that orders every finite double like the double itself.
inline std::uint64_t order_key(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    constexpr std::uint64_t sign = std::uint64_t{ 1 } << 63;
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

inline double from_order_key(std::uint64_t key)
{
    constexpr std::uint64_t sign = std::uint64_t{ 1 } << 63;
    return std::bit_cast<double>((key & sign) != 0 ? key & ~sign : ~key);
}

// The smallest whole double t in [lo, hi] (both whole and finite) for which
// `is_past(t)` holds, where is_past is false up to some point and true from
// there on; nothing when it holds nowhere.
template <class Predicate>
std::optional<double> first_where(double lo, double hi, Predicate is_past)
{
    if (!(lo <= hi) || !is_past(hi))
        return std::nullopt;
    if (lo >= -exact_limit && hi <= exact_limit) {
        auto a = static_cast<std::int64_t>(lo);
        auto b = static_cast<std::int64_t>(hi);
        while (a < b) {
            const std::int64_t middle = a + (b - a) / 2;
            if (is_past(static_cast<double>(middle)))
                b = middle;
            else
                a = middle + 1;
        }
        return static_cast<double>(a);
    }
    // Search the ordered keys; the floor of the double under a key is a whole
    // number that grows with the key, and each whole double is its own floor.
    std::uint64_t a = order_key(lo);
    std::uint64_t b = order_key(hi);
    while (a < b) {
        const std::uint64_t middle = a + (b - a) / 2;
        if (is_past(std::floor(from_order_key(middle))))
            b = middle;
        else
            a = middle + 1;
    }
    return std::floor(from_order_key(a));
}

// As first_where, for an answer expected close to lo: probes lo, then steps
// that double from `first_step`, then searches the last bracket.
template <class Predicate>
std::optional<double> first_where_near(double lo, double hi, Predicate is_past, double first_step = 1)
{
    if (!(lo <= hi))
        return std::nullopt;
    double not_past_below = lo; // every whole number below this is not past
    double probe = lo;
    double step = std::fmax(1.0, std::floor(first_step));
    for (;;) {
        if (probe > hi)
            probe = hi;
        if (is_past(probe))
            return first_where(not_past_below, probe, is_past);
        if (probe >= hi)
            return std::nullopt;
        not_past_below = next(probe);
        double further = probe + step;
        if (!(further > probe))
            further = next(probe);
        probe = further;
        step *= 2;
    }
}

// The whole numbers t in [lo, hi] with lower <= f(t) <= upper, for f monotone
// (rising or falling) over [lo, hi]. A NaN at either end gives an empty range:
// the tool-path functions are NaN everywhere or nowhere.
template <class Function>
Range range_within(double lo, double hi, Function f, double lower, double upper)
{
    if (!(lo <= hi) || !(lower <= upper))
        return Range{};
    const double at_lo = f(lo);
    const double at_hi = f(hi);
    if (std::isnan(at_lo) || std::isnan(at_hi))
        return Range{};
    const bool rising = at_lo <= at_hi;
    const auto enters = first_where(lo, hi, [&](double t) {
        const double value = f(t);
        return rising ? value >= lower : value <= upper;
    });
    if (!enters)
        return Range{};
    const auto leaves = first_where(*enters, hi, [&](double t) {
        const double value = f(t);
        return rising ? value > upper : value < lower;
    });
    if (!leaves)
        return Range{ *enters, hi };
    if (*leaves == *enters)
        return Range{};
    return Range{ *enters, previous(*leaves) };
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// How many whole doubles the range holds: the number of times a loop over it
// with `next` runs.
inline std::uint64_t count(const Range& range)
{
    if (range.empty())
        return 0;
    std::uint64_t total = 0;
    // Below -2^52 and above 2^52 every double is whole: count doubles by key.
    if (range.first <= -exact_limit) {
        const double last = std::fmin(range.last, -exact_limit);
        total = saturating_add(total, order_key(last) - order_key(range.first) + 1);
    }
    if (range.last >= exact_limit) {
        const double first = std::fmax(range.first, exact_limit);
        total = saturating_add(total, order_key(range.last) - order_key(first) + 1);
    }
    const double first = std::fmax(range.first, -exact_limit + 1);
    const double last = std::fmin(range.last, exact_limit - 1);
    if (first <= last)
        total = saturating_add(total, static_cast<std::uint64_t>(last - first) + 1);
    return total;
}

} // namespace domino::whole
