/*
 * Checks Dravo::readParameterNumber, which turns text into a reading made of an optional finite
 * value, a problem text, and, for numbers outside double's range, an optional beyondRange value. A
 * table fixes which spellings are accepted and the prefix of the problem text for each refusal. A
 * second test pins the sign that beyondRange carries for overflow and underflow.
 */
#include "engine/processor/ParameterNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct NumberCase
{
    const char* text;
    std::optional<double> value;
    const char* problemStart; // the start of the problem when there is no value
};

// One reader for a state's parameter values and dravo-host's --param: what it takes, and for
// what it refuses, a reason that says which fault it is.
TEST (ParameterNumber, ReadsFiniteNumbersAndSaysWhatIsWrongWithTheRest)
{
    // The largest double is about 1.8e308, so 400 nines overflow it. The reader must refuse this
    // as too large instead of returning infinity.
    const juce::String manyDigits = juce::String::repeatedString ("9", 400);
    // A 1 at the 401st decimal place lies below the smallest subnormal double (about 4.9e-324), so
    // it is refused as too close to 0.
    const juce::String manyZeros = "0." + juce::String::repeatedString ("0", 400) + "1";
    // Beyond even a long double's range, which way the number lies shows only in the text.
    const auto zeros = juce::String::repeatedString ("0", 6000);
    const juce::String thousandsOfZeros = "0." + zeros + "1";
    const juce::String thousandsOfZerosRaised = "0." + zeros + "1e+3";
    // Worked: a 1 followed by 6000 zeros is about 1e6000. Lowering it by 5 leaves about 1e5995,
    // still too large. The next line's e-99999 lands near 1e-93999, which is too close to 0.
    const juce::String thousandsOfDigitsLowered = "1" + zeros + ".5e-5";
    const juce::String thousandsOfDigitsLoweredFar = "1" + zeros + "e-99999";
    // Each hex digit is a factor of 16. The p exponent scales by powers of 2, so p+8 (times 256)
    // cannot lift 16^-6001 into range, and p-8 cannot bring 16^6000 down.
    const juce::String hexThousandsOfZeros = "0x0." + zeros + "1p+8";
    const juce::String hexThousandsOfDigits = "0x1" + zeros + "p-8";
    // Accepted: surrounding whitespace, a sign, hex with a binary exponent, and a leading dot.
    // Refused: empty text or a lone sign, trailing text, nan and inf words, comma decimals,
    // non-ASCII digits and bytes that are not UTF-8. An exponent too long for any integer type
    // still counts as too close to 0.
    const NumberCase cases[] = {
        { "0.5", 0.5, nullptr },
        { " -0.25\t", -0.25, nullptr },
        { "+2", 2.0, nullptr },
        { "0x1p-1", 0.5, nullptr },
        { "-0X10", -16.0, nullptr },
        { ".5", 0.5, nullptr },
        { "1e3", 1000.0, nullptr },
        { "1e999", {}, "is too large a number" },
        { "-1e999", {}, "is too large a number" },
        { "0x1p99999", {}, "is too large a number" },
        { manyDigits.toRawUTF8(), {}, "is too large a number" },
        { "1e-999", {}, "is too close to 0" },
        { manyZeros.toRawUTF8(), {}, "is too close to 0" },
        { thousandsOfZeros.toRawUTF8(), {}, "is too close to 0" },
        { thousandsOfZerosRaised.toRawUTF8(), {}, "is too close to 0" },
        { thousandsOfDigitsLowered.toRawUTF8(), {}, "is too large a number" },
        { thousandsOfDigitsLoweredFar.toRawUTF8(), {}, "is too close to 0" },
        { hexThousandsOfZeros.toRawUTF8(), {}, "is too close to 0" },
        { hexThousandsOfDigits.toRawUTF8(), {}, "is too large a number" },
        { "1e-99999999999999999999999999", {}, "is too close to 0" },
        { "", {}, "is no number" },
        { "+", {}, "is no number" },
        { "+-1", {}, "is no number" },
        { "0x", {}, "is no number" },
        { "0x-1", {}, "is no number" },
        { "5+5", {}, "is no number" },
        { "nan", {}, "is no number" },
        { "-inf", {}, "is no number" },
        { "infinity", {}, "is no number" },
        { "1,5", {}, "is no number" },
        { "banana", {}, "is no number" },
        { "\xd9\xa3", {}, "is no number" }, // an Arabic-Indic digit three
        { "\xff\xfe", {}, "is no number" }, // no UTF-8
    };

    for (const auto& c : cases)
    {
        // The trace is cut to 40 characters, so the 6000-digit inputs keep failure messages
        // readable.
        SCOPED_TRACE (juce::String (c.text).substring (0, 40));
        const auto reading = Dravo::readParameterNumber (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (reading.value, c.value);
        if (c.problemStart != nullptr)
            EXPECT_TRUE (reading.problem.startsWith (c.problemStart)) << reading.problem;
        else
            EXPECT_TRUE (reading.problem.isEmpty()) << reading.problem;
        // Only refusals whose reason starts with "is too" carry a beyondRange value. Accepted
        // numbers and "is no number" leave it empty.
        const bool beyond = c.problemStart != nullptr && juce::String (c.problemStart).startsWith ("is too");
        EXPECT_EQ (reading.beyondRange.has_value(), beyond);
    }
}

// Readers that clamp learn which way a number beyond the range lies.
TEST (ParameterNumber, NumbersBeyondTheRangeSayWhichWay)
{
    // Overflow keeps its sign as an infinity, and underflow reads as 0.0 for either sign.
    // EXPECT_EQ compares with ==, and -0.0 == 0.0, so these checks do not tell a negative zero
    // from a positive one.
    EXPECT_EQ (Dravo::readParameterNumber ("1e999").beyondRange, std::numeric_limits<double>::infinity());
    EXPECT_EQ (Dravo::readParameterNumber ("-1e999").beyondRange, -std::numeric_limits<double>::infinity());
    EXPECT_EQ (Dravo::readParameterNumber ("-1e-999").beyondRange, 0.0);
    const auto tiny = "0." + juce::String::repeatedString ("0", 6000) + "1";
    EXPECT_EQ (Dravo::readParameterNumber (tiny).beyondRange, 0.0);
    EXPECT_EQ (Dravo::readParameterNumber ("-" + tiny).beyondRange, 0.0);
}
} // namespace
