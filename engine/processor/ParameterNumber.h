#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Dravo
{
// A parameter value written as text, read one way wherever it comes from: the parameter values of
// a host state and dravo-host's --param. Decimal or hexadecimal ("0x1p-1"), with an optional sign
// and exponent and white space around; finite values only. It does not depend on the C locale
// (the host process may have set one with a decimal comma).
struct ParameterNumber
{
    std::optional<double> value;
    juce::String problem; // when there is no value: what is wrong, to follow the quoted text

    // A number written well but beyond a double's range: infinity with its sign when too large,
    // 0 when too close to 0. For readers that clamp rather than refuse.
    std::optional<double> beyondRange;
};

// The problem of a text that is not written as a number at all (rather than one out of range).
inline constexpr const char* notANumber = "is no number";

ParameterNumber readParameterNumber (const juce::String& text);
} // namespace Dravo
