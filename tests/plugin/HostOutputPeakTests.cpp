// The test host's reading of a plug-in's output level, which the silence checks rely on: the
// loudest sample on any channel, a NaN or an infinity as loud as output gets.
#include "tools/headless_host/OutputPeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One table row holds a label, the channels of a block with each inner vector one channel, the
// peak passed in from earlier blocks, and the peak expected back.
struct PeakCase
{
    const char* what;
    std::vector<std::vector<float>> channels;
    float before, expected;
};

juce::AudioBuffer<float> blockOf (const std::vector<std::vector<float>>& channels)
{
    // Sizes the block by the channel count and the first channel's length, so an empty list gives
    // a block of 0 channels and 0 samples.
    juce::AudioBuffer<float> block ((int) channels.size(), channels.empty() ? 0 : (int) channels.front().size());
    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            block.setSample ((int) c, (int) i, channels[c][i]);
    return block;
}
} // namespace

TEST (HostOutputPeak, IsTheLoudestSampleOfAnyChannelAndANaNIsAsLoudAsItGets)
{
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    // Each case passes in a running peak. A quieter block keeps it (0.5 after 0.8 gives 0.8), a
    // block with no channels returns it unchanged (0.3), and any NaN, sign bit set or not, reads
    // as infinity.
    const std::vector<PeakCase> cases {
        { "silence", { { 0.0f, 0.0f }, { 0.0f, 0.0f } }, 0.0f, 0.0f },
        { "negative zero is silence", { { -0.0f, 0.0f } }, 0.0f, 0.0f },
        { "a negative sample by its magnitude", { { 0.25f, -0.75f }, { 0.5f, 0.0f } }, 0.0f, 0.75f },
        { "the second channel's", { { 0.1f }, { -0.9f } }, 0.0f, 0.9f },
        { "a denormal is not silence", { { 0.0f, -tiny } }, 0.0f, tiny },
        { "a louder block before stays", { { 0.5f } }, 0.8f, 0.8f },
        { "infinity", { { 1.0f, -inf } }, 0.0f, inf },
        { "a NaN among louder samples", { { 2.0f, nan, 3.0f } }, 0.0f, inf },
        { "a NaN with its sign bit set", { { -nan } }, 0.0f, inf },
        { "no channels", {}, 0.3f, 0.3f },
    };
    // EXPECT_EQ compares exactly, so infinity must come back as infinity; a NaN result would equal
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ (loudestOutput (blockOf (c.channels), c.before), c.expected) << c.what;
}
