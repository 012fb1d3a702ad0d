// Pattern objects from outside: the user's "user_patterns.json" as the pattern library reads it,
// and a single pattern object as a host state's live pattern holds it. What the readers let in
// is written back, parsed again as rows and played as the active section's chain.
#include "fuzz/FuzzSupport.h"

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternJson.h"
#include "engine/pattern/PatternLibrary.h"
#include "engine/exchange/PortableProject.h"
#include "engine/song/SongModel.h"
#include "kit/platform/SafeJson.h"

#include <vector>

namespace
{
constexpr int maxDecimalPlaces = 15;

void exercise (const Dravo::PatternData& pattern)
{
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        Dravo::formatInstrumentRow (pattern.getInstrumentRow (row));
    for (const auto& [row, steps] : pattern.instruments)
        Dravo::countStrictRowSteps (steps);

    // The library rewrites the user's file with every pattern it holds, and a state or a song
    // carries the pattern the same way: what is written must read back.
    const auto written = juce::JSON::toString (Dravo::PatternData::toVar (pattern, true), true, maxDecimalPlaces);
    const auto reread = zavrok::parseJsonSafely (written);
    if (! reread.isObject())
        DravoFuzz::fail ("a pattern the reader took was written as JSON that does not parse", written);
    if (const auto error = Dravo::validatePatternProbabilities (reread); error.isNotEmpty())
        DravoFuzz::fail ("a pattern the reader took was written with chances its reader refuses", error + "\n" + written);
    Dravo::PatternData::fromVar (reread);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    DravoFuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    DravoFuzz::writeFile (Dravo::getUserPatternsFile(), data, size);
    std::vector<Dravo::PatternData> patterns;
    Dravo::readUserPatterns (patterns);

    const auto json = zavrok::parseJsonSafely (DravoFuzz::textOf (data, size));
    if (json.isObject() && Dravo::validatePatternProbabilities (json).isEmpty())
        patterns.push_back (Dravo::PatternData::fromVar (json));

    SongMode::SongChain chain;
    for (const auto& pattern : patterns)
    {
        exercise (pattern);
        if (chain.patterns.size() < (size_t) SongMode::maxChainPatterns)
            chain.patterns.push_back (pattern);
    }

    if (chain.patterns.empty())
        return 0;

    DravoFuzz::restoreInitialState();
    auto& processor = DravoFuzz::sharedProcessor();
    processor.liveModel.setActiveSectionPatterns (chain);
    processor.liveModel.loadPattern (chain.patterns.front());
    DravoFuzz::playFromStart (8);
    return 0;
}
