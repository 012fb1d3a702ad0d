#include "engine/song/HostMoveCarry.h"

namespace SongMode
{
namespace
{
template <typename Value>
void carryValue (const Value& before, const Value& after, Value& into)
{
    if (! (before == after) && into == before)
        into = after;
}
} // namespace

void carryHostMove (const SectionedProject& before, const SectionedProject& after, SectionedProject& into)
{
    carryValue (before.sectionPlaybackMode, after.sectionPlaybackMode, into.sectionPlaybackMode);

    if (before.sections.size() != after.sections.size())
        return;

    const auto count = std::min (before.sections.size(), into.sections.size());
    for (size_t i = 0; i < count; ++i)
    {
        const auto& was = before.sections[i];
        const auto& now = after.sections[i];
        auto& kept = into.sections[i];
        carryValue (was.speed, now.speed, kept.speed);
        carryValue (was.humanize, now.humanize, kept.humanize);
        carryValue (was.drift, now.drift, kept.drift);
        carryValue (was.chaos, now.chaos, kept.chaos);

        // The fill varies the selected slot's pattern; a chain of another length is another chain.
        const auto& wasChain = was.sequence.patterns;
        const auto& nowChain = now.sequence.patterns;
        auto& keptChain = kept.sequence.patterns;
        if (wasChain.size() != nowChain.size() || wasChain.size() != keptChain.size())
            continue;
        for (size_t p = 0; p < keptChain.size(); ++p)
            carryValue (wasChain[p], nowChain[p], keptChain[p]);
    }
}
} // namespace SongMode
