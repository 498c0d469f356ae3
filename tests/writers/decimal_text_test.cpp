// The decimal numbers of the written files: rounding, the trailing zeros
// dropped only after a point, "-0" as "0", nothing for what is not finite.
#include "writers/decimal_text.h"

#include "support/case_name.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct DecimalCase {
    const char* name;
    double value;
    int decimals;
    std::optional<std::string> text;
};

void PrintTo(const DecimalCase& c, std::ostream* out)
{
    *out << c.name;
}

class FixedDecimalsTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(FixedDecimalsTest, RoundsAndDropsTheZerosAfterThePoint)
{
    const DecimalCase& c = GetParam();
    EXPECT_EQ(fixed_decimals(c.value, c.decimals), c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, FixedDecimalsTest,
    ::testing::Values(
        DecimalCase{ "whole_keeps_its_zeros", 100, 4, "100" },
        DecimalCase{ "no_decimals_keeps_its_zeros", 10, 0, "10" },
        DecimalCase{ "rounded", 0.126, 2, "0.13" },
        DecimalCase{ "trailing_zeros_dropped", 1.5, 9, "1.5" },
        DecimalCase{ "rounded_to_zero", 0.00004, 4, "0" },
        DecimalCase{ "negative_rounded_to_zero", -0.00004, 4, "0" },
        DecimalCase{ "negative_zero", -0.0, 6, "0" },
        DecimalCase{ "negative_half_to_even", -2.25, 1, "-2.2" },
        DecimalCase{ "largest_double_has_no_exponent", std::numeric_limits<double>::max(), 9,
                     "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878"
                     "171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075"
                     "868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026"
                     "184124858368" },
        DecimalCase{ "infinity", std::numeric_limits<double>::infinity(), 4, std::nullopt },
        DecimalCase{ "not_a_number", std::numeric_limits<double>::quiet_NaN(), 4, std::nullopt },
        DecimalCase{ "too_many_decimals", 1, 10, std::nullopt },
        DecimalCase{ "negative_decimals", 1, -1, std::nullopt }),
    testing::case_name<DecimalCase>);
// clang-format on

TEST(WithoutTrailingZerosTest, TouchesOnlyTheDigitsAfterAPoint)
{
    EXPECT_EQ(without_trailing_zeros("120"), "120");
    EXPECT_EQ(without_trailing_zeros("1.200"), "1.2");
    EXPECT_EQ(without_trailing_zeros("3.000"), "3");
    EXPECT_EQ(without_trailing_zeros("-0.000"), "0");
    EXPECT_EQ(without_trailing_zeros(""), "0");
}

} // namespace
} // namespace domino
