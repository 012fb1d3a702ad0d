// The song's two JSON texts as a host state carries them: the chain JSON ({"sequence": [...]})
// and the sections JSON ({"sections": [...]}). A song the readers take must survive the trip
// through its own writer, or a saved session would not open again.
#include "fuzz/FuzzSupport.h"

#include "engine/pattern/DrumTables.h"
#include "engine/exchange/PortableProject.h"
#include "engine/song/SongModel.h"

namespace
{
void exercise (const SongMode::SongChain& chain)
{
    for (const auto& pattern : chain.patterns)
        for (int row = 0; row < Dravo::numInstrumentRows; ++row)
            pattern.getInstrumentRow (row);
}

void checkChain (const juce::String& text)
{
    SongMode::SongChain chain;
    juce::String error;
    if (! SongMode::parseSongChain (chain, text, error))
        return;

    exercise (chain);
    const auto written = chain.toJson();
    SongMode::SongChain reread;
    if (! SongMode::parseSongChain (reread, written, error))
        DravoFuzz::fail ("a chain the reader took was written as a chain it refuses", error + "\n" + written);
}

void checkSections (const juce::String& text)
{
    SongMode::SectionedProject project;
    juce::String error;
    if (! SongMode::parseSectionedProject (project, text, error))
        return;

    for (const auto& section : project.sections)
    {
        exercise (section.sequence);
        SongMode::sectionLengthInBeats (section);
    }
    project.clampedActiveSectionIndex();

    const auto portable = SongMode::buildPortableProjectVar (project);
    SongMode::validatePortableProjectShape (portable);

    for (const bool withNoteLayers : { true, false })
    {
        const auto written = project.toJson (withNoteLayers);
        SongMode::SectionedProject reread;
        if (! SongMode::parseSectionedProject (reread, written, error))
            DravoFuzz::fail ("a song the reader took was written as a song it refuses", error + "\n" + written);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = DravoFuzz::textOf (data, size);
    checkChain (text);
    checkSections (text);
    return 0;
}
