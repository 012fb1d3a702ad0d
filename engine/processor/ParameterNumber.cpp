#include "engine/processor/ParameterNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Dravo
{
namespace
{
// from_chars says only that a number is out of range; a long double, with its wider exponent,
// tells a number too large from one too close to 0 (and where even it cannot, the exponent's sign).
bool isTooLarge (const char* first, const char* last, bool hexadecimal)
{
    long double wide = 0;
    const auto format = hexadecimal ? std::chars_format::hex : std::chars_format::general;
    if (std::from_chars (first, last, wide, format).ec == std::errc())
        return std::fabs (wide) > 1.0L;

    const std::string text (first, last);
    const auto exponent = text.find_last_of (hexadecimal ? "pP" : "eE");
    return exponent == std::string::npos || exponent + 1 >= text.size() || text[exponent + 1] != '-';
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
        return { {}, notANumber };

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
        return { {}, notANumber };

    return { negative ? -value : value, {} };
}
} // namespace Dravo
