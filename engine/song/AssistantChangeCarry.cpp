#include "engine/song/AssistantChangeCarry.h"

#include "engine/song/HostMoveCarry.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace SongMode
{
namespace
{
template <typename Value>
void carryValue (const Value& before, const Value& after, Value& into)
{
    if (! (before == after))
        into = after;
}

void carrySection (const Section& before, const Section& after, Section& into)
{
    carryValue (before.name, after.name, into.name);
    carryValue (before.repeatCount, after.repeatCount, into.repeatCount);
    // A knob the change left as stored is no change of it.
    const auto knobsWere = before.storedKnobs(), knobsNow = after.storedKnobs();
    for (size_t k = 0; k < numSectionKnobs; ++k)
        if (knobsWere[k] != knobsNow[k])
            into.knobs[k] = after.knobs[k];

    const auto& was = before.sequence.patterns;
    const auto& now = after.sequence.patterns;
    auto& kept = into.sequence.patterns;
    if (was.size() == now.size() && was.size() == kept.size())
    {
        for (size_t p = 0; p < kept.size(); ++p)
            carryValue (was[p], now[p], kept[p]);
    }
    else if (! (was == now))
    {
        // Another length is another chain: the change's chain as a whole.
        kept = now;
    }
}
} // namespace

std::vector<int> carryAssistantChange (const SectionedProject& before, const SectionedProject& after, SectionedProject& into)
{
    carryValue (before.sectionPlaybackMode, after.sectionPlaybackMode, into.sectionPlaybackMode);

    const auto changed = pairSectionsByIdentity (before, after);
    const auto kept = pairSectionsByIdentity (into, before);

    // Each section of `into` with what becomes of it; the change's new sections placed among them.
    struct Slot
    {
        std::optional<size_t> from; // a section of `into`, else a section the change added
        Section section;
        bool removed = false;
    };
    std::vector<Slot> slots;
    for (size_t k = 0; k < into.sections.size(); ++k)
        slots.push_back ({ k, into.sections[k], false });

    const auto slotOf = [&] (int beforeIndex) -> std::optional<size_t> {
        if (beforeIndex < 0 || kept[(size_t) beforeIndex] < 0)
            return std::nullopt;
        return (size_t) kept[(size_t) beforeIndex];
    };

    std::vector<bool> stays (before.sections.size(), false);
    for (size_t i = 0; i < after.sections.size(); ++i)
        if (const int j = changed[i]; j >= 0)
        {
            stays[(size_t) j] = true;
            if (const auto k = slotOf (j))
                carrySection (before.sections[(size_t) j], after.sections[i], slots[*k].section);
        }
    for (size_t j = 0; j < before.sections.size(); ++j)
        if (! stays[j])
            if (const auto k = slotOf ((int) j))
                slots[*k].removed = true;

    // An added section follows the section of `into` that stands for the one before it in the
    // change (or the section added just before it); at the front when none does.
    std::optional<size_t> place; // index in `slots` after which the next added section goes
    for (size_t i = 0; i < after.sections.size(); ++i)
    {
        if (const int j = changed[i]; j >= 0)
        {
            if (const auto k = slotOf (j))
                for (size_t s = 0; s < slots.size(); ++s)
                    if (slots[s].from == *k)
                        place = s;
            continue;
        }
        const auto at = place.has_value() ? *place + 1 : 0;
        slots.insert (slots.begin() + (std::ptrdiff_t) at, Slot { std::nullopt, after.sections[i], false });
        place = at;
    }

    // The active section stays the one it was; when it went, the one now in its place.
    const int active = into.activeSectionIndex;
    std::vector<Section> sections;
    std::vector<int> movedTo (into.sections.size(), -1);
    int newActive = -1;
    for (const auto& slot : slots)
    {
        const bool wasActive = slot.from.has_value() && (int) *slot.from == active;
        if (wasActive)
            newActive = (int) sections.size();
        if (slot.removed)
            continue;
        if (slot.from.has_value())
            movedTo[*slot.from] = (int) sections.size();
        sections.push_back (slot.section);
    }
    into.sections = std::move (sections);
    into.activeSectionIndex = into.sections.empty() ? 0 : juce::jlimit (0, (int) into.sections.size() - 1, std::max (0, newActive));
    return movedTo;
}
} // namespace SongMode
