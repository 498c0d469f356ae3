// The settings text: the bytes written for a table, and the reading of a
// text into eleven values, with the texts that must be refused.
#include "params/float_bits.h"
#include "params/number_format.h"
#include "params/settings.h"

#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using test::bits_of;

// The digits and points make 17 characters, and each of the 11 rows adds a leading blank, a
// trailing blank, CR and LF: 17 + 44 = 61.
const std::string factory_text = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

const std::array<float, PARAM_COUNT> factory_values = { 3, 4, 15, 0, 60, 0.9f, 12, 0.15f, 1, 4, 1 };

// The factory values must be set before init_parameter_table, which copies the working values into
// the rows; in the other order the rows would miss them. The height stays at its initial 0,
// because the factory values do not touch it.
ParameterState factory_state()
{
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    return state;
}

TEST(SettingsText, FactoryTableGivesTheSixtyOneBytes)
{
    const std::string text = settings_text(factory_state());
    EXPECT_EQ(text, factory_text);
    EXPECT_EQ(text.size(), 61u);
}

TEST(SettingsText, EachRowIsOnePlainNumberAndCrLf)
{
    ParameterState state = factory_state();
    // Only the table rows are changed here and apply_parameters is not called, so the expected
    // text also shows that settings_text takes its numbers from the table.
    state.parameter_table[row::height_mm].value = 30.0f;
    // Seven significant digits are written, so this value comes out as 1.000001E-02, while .15 in
    // the factory text stays in plain form.
    state.parameter_table[row::tool_diameter_mm].value = 0.010000015f;
    // The minus sign takes the place of the leading blank: "-2.5 " against " 60 ".
    state.parameter_table[row::separator_percent].value = -2.5f;
    EXPECT_EQ(settings_text(state),
              " 3 \r\n 4 \r\n 15 \r\n 30 \r\n-2.5 \r\n .9 \r\n 12 \r\n 1.000001E-02 \r\n 1 \r\n 4 \r\n 1 \r\n");
}

// The line end follows the last number as well. Adding one more line end to ten such lines
// therefore makes an empty eleventh line, not just the end of the tenth.
std::string lines(const std::vector<std::string>& numbers, const std::string& line_end)
{
    std::string text;
    for (const std::string& number : numbers)
        text += number + line_end;
    return text;
}

struct ParseCase {
    std::string text;
    // When this is false the values are mere filler and are not compared.
    bool accepted;
    std::array<float, PARAM_COUNT> values; // when accepted
    const char* why;
};

std::vector<ParseCase> parse_cases()
{
    const std::vector<std::string> eleven = { "3", "4", "15", "0", "60", ".9", "12", ".15", "1", "4", "1" };
    // Changes one number in a copy of the eleven, so the cases do not affect each other. It pairs
    // with factory_with: with(4, "abc") expects factory_with(4, 0.0f).
    auto with = [&](std::size_t row_index, std::string number) {
        std::vector<std::string> numbers = eleven;
        numbers[row_index] = std::move(number);
        return lines(numbers, "\r\n");
    };
    auto factory_with = [](std::size_t row_index, float value) {
        std::array<float, PARAM_COUNT> values = factory_values;
        values[row_index] = value;
        return values;
    };
    const std::vector<std::string> ten(eleven.begin(), eleven.end() - 1);
    // Serves as filler for refused texts, but is a real expectation for the eleven empty lines,
    // each of which reads as 0.
    const std::array<float, PARAM_COUNT> zeros{};

    // The width cases turn on the seven digits that a save would write. 1.7014115E+38 doubled
    // would still fit a single, but it is saved as 1.701412E+38, and twice that is 3.402824E+38,
    // beyond FLT_MAX (about 3.4028235E+38). 1.701411E+38 doubles to 3.402822E+38 and is accepted.
    // In the garbage case the word becomes a third number, 0, so 15 lands in row 3 and the final 1
    // is a twelfth number that is dropped.
    return {
        { factory_text, true, factory_values, "the factory file" },
        { lines(eleven, "\n"), true, factory_values, "LF line ends" },
        { lines(eleven, "\r"), true, factory_values, "CR line ends" },
        { "3,4\r\n15\r\n0\r\n60\r\n.9\r\n12\r\n.15\r\n1\r\n4\r\n1\r\n", true, factory_values,
          "two numbers on the first line, separated by a comma" },
        { "3 4 15 0 60 .9 12 .15 1 4 1", true, factory_values, "one line, no line end at all" },
        { lines(eleven, "\r\n") + " 99 \r\n", true, factory_values, "a twelfth number is ignored" },
        { lines(eleven, "\r\n") + "garbage\x01\xff", true, factory_values, "text after the eleventh is ignored" },
        { "3 \r\n 4 garbage\r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n",
          true,
          { 3, 4, 0, 15, 0, 60, 0.9f, 12, 0.15f, 1, 4 },
          "a second field on a line is the next number, and what follows moves down a row" },
        { lines(ten, "\r\n"), false, zeros, "ten numbers" },
        { lines(ten, "\r\n") + "   ", false, zeros, "ten numbers and trailing blanks" },
        { "", false, zeros, "empty file" },
        { lines(ten, "\r\n") + "\r\n", true, factory_with(10, 0.0f), "an empty eleventh line reads as 0" },
        { std::string(11, '\n'), true, zeros, "eleven empty lines" },
        { with(4, "abc"), true, factory_with(4, 0.0f), "text reads as 0" },
        { with(4, "nan"), true, factory_with(4, 0.0f), "NaN cannot be read" },
        { with(0, "99"), true, factory_with(0, 99.0f), "outside the row limits: taken unchanged" },
        { with(8, "-5"), true, factory_with(8, -5.0f), "negative pip type: taken unchanged" },
        { with(0, "1e39"), false, zeros, "too large in the first row" },
        { with(10, "-3.5e38"), false, zeros, "too large in the last row" },
        { with(6, "1e400"), false, zeros, "too large even for a double" },
        { with(6, "3.4028235e38"), true, factory_with(6, FLT_MAX), "the largest single is fine" },
        { with(3, "3.4028235e38"), true, factory_with(3, FLT_MAX), "the height is not doubled on reading" },
        { with(2, "1e38"), true, factory_with(2, 1e38f), "twice the width still a single" },
        { with(2, "2e38"), false, zeros, "twice the width overflows" },
        { with(2, "-2e38"), false, zeros, "twice a negative width overflows" },
        { with(2, "1.7014117E+38"), false, zeros, "half FLT_MAX is saved as 1.701412E+38, which doubles to infinity" },
        { with(2, "1.7014115E+38"), false, zeros, "also saved as 1.701412E+38" },
        { with(2, "1.701411E+38"), true, factory_with(2, 1.701411e38f),
          "the largest width whose saved form loads again" },
    };
}

TEST(ParseSettings, ReadsElevenNumbersOrRefusesTheText)
{
    for (const ParseCase& c : parse_cases()) {
        const auto values = parse_settings(c.text);
        // An assertion, so that past this point a missing result means a text that was rightly
        // refused and the values are read only where they exist.
        ASSERT_EQ(values.has_value(), c.accepted) << c.why;
        if (!values)
            continue;
        for (std::size_t i = 0; i < values->size(); ++i)
            EXPECT_EQ(bits_of((*values)[i]), bits_of(c.values[i])) << c.why << ", row " << i;
    }
}

// A text written for any accepted table reads back to a table that is
// written as the same text again: saving what was loaded loses nothing more.
TEST(ParseSettings, WrittenTextIsReadBackAndWrittenAgainTheSame)
{
    ParameterState state = factory_state();
    state.parameter_table[row::pip_spacing].value = 0.14999984f;
    state.parameter_table[row::tool_diameter_mm].value = 0.010000015f;
    // The two large values sit near different bounds: this width is just small enough to be
    // doubled, while the height below is far above half of FLT_MAX and passes because it is not
    // doubled.
    state.parameter_table[row::width_mm].value = 1.701411e38f;
    state.parameter_table[row::height_mm].value = 3.402822e38f;
    // A negative number below the smallest normal single, to see that sign and tiny size survive
    // the way through the text.
    state.parameter_table[row::separator_px].value = -1e-40f;
    const std::string text = settings_text(state);

    const auto values = parse_settings(text);
    ASSERT_TRUE(values);
    ParameterState reloaded = factory_state();
    for (std::size_t i = 0; i < values->size(); ++i)
        reloaded.parameter_table[i].value = (*values)[i];
    // The texts are compared and not the floats, because the first save may already round:
    // 0.010000015 is written as 1.000001E-02 and need not come back as the same single. From then
    // on the text must stay the same.
    EXPECT_EQ(settings_text(reloaded), text);
    EXPECT_EQ(format_field(reloaded.parameter_table[row::tool_diameter_mm].value), "   0.01");
}

} // namespace
} // namespace domino
