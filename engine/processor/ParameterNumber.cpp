#include "engine/processor/ParameterNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace Dravo
{
namespace
{
bool isDigitOf (char c, bool hexadecimal)
{
    return (c >= '0' && c <= '9') || (hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// from_chars says only that a number is out of range. Which way follows from the text itself: the
// power of its first digit that is not 0 (of 10, or of 2 in hexadecimal, where a digit holds four)
// plus the exponent. A number out of range is far from 1 either way, so the sign of that sum
// decides. One pass over the text, whatever its count of digits or zeros; an exponent of any
// length saturates far outside every range.
bool isTooLarge (const char* first, const char* last, bool hexadecimal)
{
    constexpr long long saturation = 1LL << 40;

    // The power of the first digit that is not 0, in digits: 0 at that digit, one more for each
    // digit before the point after it, or minus its place after the point.
    long long power = 0;
    bool significant = false;
    const char* p = first;
    for (; p != last && isDigitOf (*p, hexadecimal); ++p)
    {
        if (significant)
            ++power;
        else
            significant = *p != '0';
    }
    if (p != last && *p == '.')
    {
        ++p;
        for (long long place = -1; p != last && isDigitOf (*p, hexadecimal); ++p, --place)
            if (! significant && *p != '0')
            {
                significant = true;
                power = place;
            }
    }
    power *= hexadecimal ? 4 : 1;

    long long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P'))
    {
        ++p;
        const bool negativeExponent = p != last && *p == '-';
        if (p != last && (*p == '+' || *p == '-'))
            ++p;
        for (; p != last && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min (saturation, exponent * 10 + (*p - '0'));
        if (negativeExponent)
            exponent = -exponent;
    }
    return power + exponent >= 0;
}
} // namespace

ParameterNumber readParameterNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
        negative = *first++ == '-';

    const bool hexadecimal = last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
    if (hexadecimal)
        first += 2;

    // from_chars takes no sign of its own here: a second one ("+-1", "0x-1") is no number.
    if (first == last || *first == '+' || *first == '-')
        return { {}, notANumber, {} };

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, hexadecimal ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::result_out_of_range && end == last)
    {
        if (isTooLarge (first, last, hexadecimal))
            return { {},
                     "is too large a number (a number holds at most about 1.8e308)",
                     negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity() };
        return { {}, "is too close to 0 for a number (a number holds at least about 4.9e-324)", 0.0 };
    }
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return { {}, notANumber, {} };

    return { negative ? -value : value, {}, {} };
}
} // namespace Dravo
