// The reused-buffer JSON writer gives exactly juce::JSON::toString's text, in both layouts, for
// every kind of value, after large values have grown its buffer and on several threads at once.
#include "kit/platform/JsonWriting.h"
#include "tests/support/RandomJsonValue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Each value is written four times, two layouts by two decimal settings. ASSERT_EQ stops at the
// first mismatch, so one bad value reports once instead of hundreds of times.
TEST (JsonWriting, WritesWhatJuceWritesForEveryKindOfValue)
{
    auto* object = new juce::DynamicObject();
    juce::var withEverything (object);
    object->setProperty (
        "text", juce::String (juce::CharPointer_UTF8 ("quote \" backslash \\ tab \t cr \r lf \n bell \a caf\xc3\xa9 \xf0\x9f\xa5\x81")));
    // (juce::int64) 1 << 40 is 1099511627776, beyond a 32-bit int. 0.1 has no exact binary form,
    // and the two large exponents lie near the ends of the double range, so the decimals argument
    // matters for these values.
    object->setProperty ("numbers", juce::Array<juce::var> { 0, -1, (juce::int64) 1 << 40, 0.1, 1.0e300, -2.5e-300 });
    object->setProperty ("empty", juce::Array<juce::var>());
    object->setProperty ("nothing", juce::var());
    object->setProperty ("flags", juce::Array<juce::var> { true, false });
    object->setProperty ("nested", juce::var (new juce::DynamicObject()));

    // A fixed seed gives the same 300 random values on every run, so any failure can be
    // reproduced.
    juce::Random random (1234);
    std::vector<juce::var> values { withEverything, juce::var(), juce::var (""), juce::var (42) };
    for (int i = 0; i < 300; ++i)
        values.push_back (DravoTest::randomJsonValue (random, 0));

    for (const auto& value : values)
        for (const bool oneLine : { false, true })
            for (const int decimals : { 0, 15 })
                ASSERT_EQ (zavrok::jsonText (value, oneLine, decimals), juce::JSON::toString (value, oneLine, decimals));
}

TEST (JsonWriting, ALargeValueThenSmallOnesAndSeveralThreadsAtOnce)
{
    juce::Array<juce::var> rows;
    // 20000 strings give a text of several hundred kilobytes, much larger than any other value
    // here, so the reused buffer has to grow.
    for (int i = 0; i < 20000; ++i)
        rows.add (juce::String ("x...x...x...x..." + juce::String (i)));
    const juce::var large (rows);
    EXPECT_EQ (zavrok::jsonText (large, false, 15), juce::JSON::toString (large, false, 15));
    EXPECT_EQ (zavrok::jsonText (juce::var (7), false, 15), "7"); // the buffer holds nothing of the last text

    std::vector<std::thread> threads;
    std::vector<bool> same (4, false);
    for (size_t t = 0; t < same.size(); ++t)
        threads.emplace_back ([&, t] {
            // The seed is the thread index, so each of the four threads writes a different series
            // of values.
            juce::Random random ((juce::int64) t);
            bool allSame = true;
            for (int i = 0; i < 200; ++i)
            {
                const auto value = DravoTest::randomJsonValue (random, 0);
                // The result is folded into one flag per thread and checked after the join,
                // instead of asserting inside the thread.
                allSame = allSame && zavrok::jsonText (value, false, 15) == juce::JSON::toString (value, false, 15);
            }
            same[t] = allSame;
        });
    for (auto& thread : threads)
        thread.join();
    for (const bool allSame : same)
        EXPECT_TRUE (allSame);
}
