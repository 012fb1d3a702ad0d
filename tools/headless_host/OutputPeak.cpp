#include "OutputPeak.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

float loudestOutput (const juce::AudioBuffer<float>& block, float loudestBefore)
{
    // Without their sign bits, samples' bit patterns order as their magnitudes do, and a NaN's lie
    // above infinity's. Whole-number maxima leave no chain of float comparisons: the host's own
    // share of a block stays small beside the plug-in it measures.
    uint32_t loudest = 0;
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, samples + i, sizeof (bits));
            loudest = std::max (loudest, bits & 0x7fffffffu);
        }
    }
    constexpr uint32_t infinityBits = 0x7f800000u;
    float magnitude = std::numeric_limits<float>::infinity();
    if (loudest <= infinityBits)
        std::memcpy (&magnitude, &loudest, sizeof (magnitude));
    return std::max (loudestBefore, magnitude);
}
