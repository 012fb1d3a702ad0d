#include "engine/song/HostMoveCarry.h"

#include "engine/song/SectionKnobs.h"

#include <functional>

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

bool sameMade (const Section& a, const Section& b)
{
    return a.name == b.name && a.repeatCount == b.repeatCount && a.sequence == b.sequence;
}
} // namespace

namespace
{
// For each section of `other`, the section of `now` it stands for by what it holds, among those
// `free` allows; `partner` and `taken` hold the pairs made before.
void pairByContent (const std::vector<Section>& now, const std::vector<Section>& other, std::vector<int>& partner, std::vector<bool>& taken,
                    const std::function<bool (size_t, size_t)>& free)
{
    // Each rule pairs what it can, the place first; a rule that finds several candidates for a
    // section takes the first not taken.
    const auto pairBy = [&] (const std::function<bool (const Section&, const Section&)>& same, bool onlyUnique) {
        for (size_t k = 0; k < other.size(); ++k)
        {
            if (partner[k] >= 0)
                continue;
            if (k < now.size() && ! taken[k] && free (k, k) && same (now[k], other[k]))
            {
                partner[k] = (int) k;
                taken[k] = true;
                continue;
            }
            int found = -1, matches = 0;
            for (size_t s = 0; s < now.size(); ++s)
                if (! taken[s] && free (s, k) && same (now[s], other[k]))
                {
                    if (found < 0)
                        found = (int) s;
                    ++matches;
                }
            if (found >= 0 && (! onlyUnique || matches == 1))
            {
                partner[k] = found;
                taken[(size_t) found] = true;
            }
        }
    };
    pairBy ([] (const Section& a, const Section& b) { return sameMade (a, b); }, false);
    pairBy ([] (const Section& a, const Section& b) { return a.name == b.name; }, true);
    pairBy ([] (const Section& a, const Section& b) { return a.sequence == b.sequence && a.repeatCount == b.repeatCount; }, true);
    if (now.size() == other.size())
        pairBy ([] (const Section&, const Section&) { return true; }, false);
}
} // namespace

std::vector<int> pairSectionsByIdentity (const SectionedProject& song, const SectionedProject& kept)
{
    const auto& now = song.sections;
    const auto& other = kept.sections;
    std::vector<int> partner (other.size(), -1);
    std::vector<bool> taken (now.size(), false);
    bool shareAnId = false;
    for (size_t k = 0; k < other.size(); ++k)
        for (size_t s = 0; s < now.size() && other[k].id != 0; ++s)
            if (! taken[s] && now[s].id == other[k].id)
            {
                partner[k] = (int) s;
                taken[s] = true;
                shareAnId = true;
                break;
            }
    // Two songs that share no id are read from outside, one or both: found by what they hold.
    pairByContent (now, other, partner, taken, [&] (size_t s, size_t k) { return ! shareAnId || now[s].id == 0 || other[k].id == 0; });
    return partner;
}

void adoptSectionIds (const SectionedProject& from, SectionedProject& to)
{
    std::vector<int> partner (to.sections.size(), -1);
    std::vector<bool> taken (from.sections.size(), false);
    pairByContent (from.sections, to.sections, partner, taken, [] (size_t, size_t) { return true; });
    for (size_t k = 0; k < to.sections.size(); ++k)
        to.sections[k].id = partner[k] >= 0 ? from.sections[(size_t) partner[k]].id : newSectionId();
}

std::optional<int> playingSectionAfterChange (const SectionedProject& read, const SectionedProject& sent)
{
    if (read.sectionPlaybackMode != loopSection || sent.sectionPlaybackMode != loopSection)
        return std::nullopt;
    const int playing = read.clampedActiveSectionIndex();
    if (playing < 0 || sent.activeSectionIndex != playing)
        return std::nullopt;
    const int now = pairSectionsByIdentity (sent, read)[(size_t) playing];
    if (now < 0 || now == playing)
        return std::nullopt;
    return now;
}

void carryHostMove (const SectionedProject& before, const SectionedProject& after, SectionedProject& into)
{
    // A kept song that followed the playhead under the Auto-Advance the host ends had its active
    // section only where the window looked then: it takes the section the host chooses.
    const bool followedPlayhead = before.sectionPlaybackMode == advanceSections && after.sectionPlaybackMode != advanceSections
        && into.sectionPlaybackMode == advanceSections;
    carryValue (before.sectionPlaybackMode, after.sectionPlaybackMode, into.sectionPlaybackMode);

    if (before.sections.size() != after.sections.size())
        return;

    const auto partners = pairSectionsByIdentity (before, into);
    for (size_t k = 0; k < into.sections.size(); ++k)
    {
        const int i = partners[k];
        if (i < 0)
            continue;
        const auto& was = before.sections[(size_t) i];
        const auto& now = after.sections[(size_t) i];
        auto& kept = into.sections[k];
        for (size_t knob = 0; knob < numSectionKnobs; ++knob)
            if (was.knob (knob) != now.knob (knob) && kept.knob (knob) == was.knob (knob))
                kept.setKnob (knob, now.knob (knob));

        // The fill varies the selected slot's pattern; a chain of another length is another chain.
        const auto& wasChain = was.sequence.patterns;
        const auto& nowChain = now.sequence.patterns;
        auto& keptChain = kept.sequence.patterns;
        if (wasChain.size() != nowChain.size() || wasChain.size() != keptChain.size())
            continue;
        for (size_t p = 0; p < keptChain.size(); ++p)
            carryValue (wasChain[p], nowChain[p], keptChain[p]);
    }

    // The host chose another section: where the kept song had the section chosen before, it has
    // the one chosen now, found by what it is, not by where it stands.
    // Under Auto-Advance the active section is only where the window follows the playhead.
    if (after.sectionPlaybackMode == advanceSections)
        return;
    const int wasActive = before.clampedActiveSectionIndex();
    const int nowActive = after.clampedActiveSectionIndex();
    if (nowActive < 0 || (wasActive == nowActive && ! followedPlayhead))
        return;
    int keptWas = -1, keptNow = -1;
    for (size_t k = 0; k < partners.size(); ++k)
    {
        if (partners[k] == wasActive)
            keptWas = (int) k;
        if (partners[k] == nowActive)
            keptNow = (int) k;
    }
    if (keptNow >= 0 && ((keptWas >= 0 && into.clampedActiveSectionIndex() == keptWas) || followedPlayhead))
        into.activeSectionIndex = keptNow;
}
} // namespace SongMode
