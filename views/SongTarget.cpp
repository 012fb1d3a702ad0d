#include "views/SongTarget.h"

namespace
{
// The pattern's JSON text stands for its content, so a song that went through an assistant's JSON
// and back compares equal where it did not change. The row routing (note layers and mappings)
// belongs to the instance's kit and is left out, as an applied project leaves it out.
juce::String contentOf (Dravo::PatternData pattern)
{
    pattern.noteLayers.clear();
    pattern.noteMappings.clear();
    return juce::JSON::toString (Dravo::PatternData::toVar (pattern, false), true);
}

juce::String contentOf (const SongMode::SongChain& chain)
{
    juce::String text;
    for (const auto& pattern : chain.patterns)
        text << contentOf (pattern) << "\n";
    return text;
}

// The old place when it still holds the target, else the only place that does, else -1.
template <typename Matches>
int findPlace (int oldIndex, int count, Matches&& matches)
{
    if (oldIndex >= 0 && oldIndex < count && matches (oldIndex))
        return oldIndex;
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (matches (i))
        {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}
} // namespace

SongTarget SongTarget::section (const SongMode::Section& section, int index)
{
    SongTarget target;
    target.index = index;
    target.sectionName = section.name;
    target.content = contentOf (section.sequence);
    return target;
}

SongTarget SongTarget::section (const SongMode::SectionedProject& song, int index)
{
    if (index < 0 || index >= (int) song.sections.size())
        return {};
    return section (song.sections[(size_t) index], index);
}

SongTarget SongTarget::entry (const juce::String& sectionName, const SongMode::SongChain& chain, int slot)
{
    if (slot < 0 || slot >= (int) chain.patterns.size())
        return {};
    return entry (sectionName, chain.patterns[(size_t) slot], slot);
}

SongTarget SongTarget::entry (const juce::String& sectionName, const Dravo::PatternData& pattern, int slot)
{
    SongTarget target;
    target.index = slot;
    target.sectionName = sectionName;
    target.content = contentOf (pattern);
    return target;
}

int SongTarget::findSection (const SongMode::SectionedProject& song) const
{
    if (! isValid())
        return -1;
    return findPlace (index, (int) song.sections.size(), [&] (int i) {
        const auto& candidate = song.sections[(size_t) i];
        return candidate.name == sectionName && contentOf (candidate.sequence) == content;
    });
}

int SongTarget::findEntryInActiveChain (const SongMode::SectionedProject& song, bool anySection) const
{
    const int active = song.clampedActiveSectionIndex();
    if (! isValid() || active < 0)
        return -1;
    const auto& section = song.sections[(size_t) active];
    if (! anySection && section.name != sectionName)
        return -1;
    return findEntry (section.sequence);
}

int SongTarget::findEntry (const SongMode::SongChain& chain) const
{
    if (! isValid())
        return -1;
    return findPlace (index, (int) chain.patterns.size(), [&] (int i) { return contentOf (chain.patterns[(size_t) i]) == content; });
}
