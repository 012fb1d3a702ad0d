#pragma once

#include <juce_core/juce_core.h>

// A host state that hands the plug-in a song: a "DravoState" whose "SectionedProject" carries the
// sections JSON and, when given, whose "LivePattern" carries the pattern JSON the editor shows,
// inside the envelope JUCE's VST3 host keeps a plug-in's state in. The rest of the state keeps the
// plug-in's defaults.
juce::MemoryBlock hostStateWithSong (const juce::String& sectionsJson, const juce::String& livePatternJson = {});
