// The instance's state in the host's project: a "DravoState" element in JUCE's binary XML block.
// Both calls run on the host's calling thread; the model operations take each model's lock for
// their own duration, so the audio thread keeps rendering in between.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/kits/FactoryProfiles.h"
#include "engine/processor/HostStateBlock.h"
#include "engine/processor/HostParameterMove.h"
#include "engine/processor/HostStateWriter.h"
#include "engine/processor/ParameterIds.h"
#include "engine/processor/ParameterNumber.h"
#include "engine/pattern/PatternJson.h"
#include "engine/exchange/PortableProject.h"
#include "engine/song/HostMoveCarry.h"
#include "engine/song/SectionKnobs.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/Utf8Text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace
{
constexpr int maxDecimalPlaces = 15;

namespace Tags
{
const char* const root = "DravoState";
const char* const livePattern = "LivePattern";
const char* const dirtyBaseline = "DirtyProjectBaseline";
const char* const fillBase = "FillBasePattern";
const char* const noteLayers = "NoteLayers";
const char* const instrument = "Instrument";
const char* const midiChannels = "MidiChannels";
const char* const channel = "Channel";
const char* const clockDivisions = "ClockDivisions";
const char* const division = "Division";
const char* const sectionedProject = "SectionedProject";
const char* const songChain = "SongChain";
const char* const step = "Step";
const char* const midiMappings = "MidiMappings";
const char* const mapping = "Mapping";
} // namespace Tags

const char* const payload = "jsonPayload";

// "1" when the "Section" parameter was on Auto-Advance. Older versions neither write nor read it;
// without it the parameter is set to the active section, as they set it.
const char* const sectionAutoAdvance = "sectionAutoAdvance";
// Otherwise the index of the section the parameter chose, which need not be the active one: a
// host that chose "Chorus" while the song's active section is "Verse" hears the Chorus, and
// reopens its project to the Chorus. Older versions neither write nor read it.
const char* const sectionChoice = "sectionChoice";

using RowNotes = std::map<int, std::vector<int>>;

juce::String flagsText (const std::vector<bool>& flags)
{
    juce::StringArray parts;
    for (bool flag : flags)
        parts.add (flag ? "1" : "0");
    return parts.joinIntoString (",");
}

juce::String notesText (const std::vector<int>& notes)
{
    juce::StringArray parts;
    for (int note : notes)
        parts.add (juce::String (note));
    return parts.joinIntoString (",");
}

juce::String patternJson (const Dravo::PatternData& pattern)
{
    return zavrok::jsonText (Dravo::PatternData::toVar (pattern, true), false, maxDecimalPlaces);
}

const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

std::vector<const juce::XmlElement*> childrenIgnoringCase (const juce::XmlElement* parent, const char* tag)
{
    std::vector<const juce::XmlElement*> found;
    if (parent != nullptr)
        for (const auto* child : parent->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                found.push_back (child);
    return found;
}

juce::String payloadOf (const juce::XmlElement* element)
{
    return element != nullptr ? element->getStringAttribute (payload) : juce::String();
}

// A song payload read from the value the state's payload check already parsed: the text is
// parsed once. Text that did not parse, or is no object, gives no song, as the text reader does.
bool readSongPayload (const juce::XmlElement* element, const Dravo::ParsedPayloads& parsed, SongMode::SectionedProject& song,
                      juce::String& error)
{
    const auto found = element != nullptr ? parsed.find (element) : parsed.end();
    return found != parsed.end() && found->second.isObject() && SongMode::readCheckedSectionedProject (song, found->second, error);
}

std::optional<Dravo::PatternData> patternFromPayload (const juce::XmlElement* element, const Dravo::ParsedPayloads& parsed)
{
    const auto found = element != nullptr ? parsed.find (element) : parsed.end();
    if (found == parsed.end() || ! found->second.isObject())
        return std::nullopt;
    return Dravo::PatternData::fromCheckedVar (found->second);
}

// C atoi: leading blanks, a sign, digits; 0 without digits. Saturates instead of overflowing.
int leadingNumber (const juce::String& text)
{
    const long value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit<long> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

std::vector<bool> flagsFrom (const juce::String& text)
{
    std::vector<bool> flags;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        flags.push_back (leadingNumber (token) != 0);
    return flags;
}

std::vector<int> candidateNotesFrom (const juce::String& text)
{
    std::vector<int> notes;
    for (const auto& raw : juce::StringArray::fromTokens (text, ",", ""))
    {
        // Leading zeros are allowed ("0036" is 36); what is left must be short enough to be below 128.
        const auto token = raw.trim();
        const auto significant = token.trimCharactersAtStart ("0");
        const bool isNote
            = token.isNotEmpty() && token.containsOnly ("0123456789") && significant.length() <= 3 && significant.getIntValue() < 128;
        notes.push_back (isNote ? significant.getIntValue() : -1);
    }
    return notes;
}

// A parameter value in a state, read as dravo-host's --param reads numbers; a number beyond a
// double's range is clamped rather than refused (a state cannot be asked again). Limited before
// the conversion to float, which is undefined beyond its range. Nothing for a text that is no
// number.
std::optional<double> readStateParameterValue (const juce::String& text)
{
    const auto number = Dravo::readParameterNumber (text);
    if (const auto value = number.value ? number.value : number.beyondRange)
        return juce::jlimit (-1.0e6, 1.0e6, *value);
    return {};
}

// The parameter tree reads each "value" with juce's own number reader, which takes "0x1p-1" for 0
// and an empty text for 0. Each is read here instead; a value that is no number is taken away, so
// that the parameter gets its default.
void readParameterValues (juce::ValueTree& parameterTree)
{
    static const juce::Identifier valueProperty ("value");
    for (auto child : parameterTree)
    {
        if (! child.hasProperty (valueProperty))
            continue;
        if (const auto value = readStateParameterValue (child[valueProperty].toString()))
            child.setProperty (valueProperty, *value, nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }
}

void appendNotes (RowNotes& target, const RowNotes& source)
{
    for (const auto& [row, notes] : source)
        target[row].insert (target[row].end(), notes.begin(), notes.end());
}
} // namespace

bool DravoAudioProcessor::hasValidPayloads (const juce::XmlElement& element) { return Dravo::findRefusedPayload (element).isEmpty(); }

void DravoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // What the host moved is in the state it saves: a save right after a move gets it back.
    takeInHostMoves();
    // Not while a load is half done. The notices are counted before the state is read: a change
    // told while it is written makes a load of this block a load again.
    const juce::ScopedLock loading (stateLoadLock);
    const auto notices = hostStateWatch != nullptr ? hostStateWatch->getNoticeCount() : 0;
    Dravo::GivenHostState::Parameters written { parameters.copyState(), sectionParameter->getIndex() };
    writeState (destData);
    if (hostStateWatch != nullptr)
        givenState.remember (destData.getData(), destData.getSize(), notices, std::move (written));
}

void DravoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock loading (stateLoadLock);
    // The audio thread plays the knobs as the load leaves them, for the section it chose.
    struct KnobsOfLoad
    {
        DravoAudioProcessor& processor;
        explicit KnobsOfLoad (DravoAudioProcessor& p) : processor (p) { processor.stateLoading.store (true, std::memory_order_release); }
        ~KnobsOfLoad()
        {
            const int count = processor.liveModel.getNumSections();
            const int chosen = processor.sectionParameter->indexForSectionCount (count);
            // As the audio thread reads them (knobValueNow), so that an unmoved knob compares equal.
            for (size_t i = 0; i < processor.loadedKnobValues.size(); ++i)
                if (auto* parameter = processor.knobParameters[i])
                    processor.loadedKnobValues[i].store (parameter->convertFrom0to1 (parameter->getValue()), std::memory_order_relaxed);
            processor.sectionOfLoadedKnobs.store (chosen < count ? chosen : -1, std::memory_order_release);
            processor.stateLoading.store (false, std::memory_order_release);
        }
    } knobsOfLoad (*this);
    Dravo::HostStateWatch::ScopedLoad loadingForHost (hostStateWatch.get());
    // A host that gives back the block it was last given or loaded (Qtractor answers every change
    // notice with getState and then setState of the very same bytes) loads only the parameters it
    // holds, when nothing but what follows the host has changed since: the window keeps its undo
    // history, edit marks, Write and Revert, what plays stays but for the parameters, and the
    // host, which has these bytes, is told nothing. The parameters are set as a load sets them,
    // from what was kept with the block: a host that moved them since and restores its state
    // gets them back. "Section" is written as what it chooses, not as its value: a value off its
    // step (a host's 0.23 that reads Auto-Advance) goes onto it.
    if (const auto given = givenState.ifGiven (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
        given.has_value() && loadingForHost.onlyKnownChangesSince (given->first))
    {
        parameters.replaceState (given->second.state.createCopy());
        const auto section = sectionParameter->valueForIndex (given->second.sectionChoice);
        // Told through the parameter's listeners (the song's mode follows it), not to the host,
        // which gets no edit from a state it sets.
        if (section != sectionParameter->getValue())
            sectionParameter->setValueNotifyingHost (section);
        return;
    }
    const auto fillAsLoaded = readState (data, sizeInBytes);
    // The load set the fill as the state has it; its own parameter moves are no change to follow.
    // A host that moved the switch after the load read it (the host writes on its own threads
    // and takes no lock of ours) has the last word: that move stays to be followed. A refused
    // block moved nothing, so whatever changed meanwhile is the host's.
    if (fillFollower != nullptr && fillAsLoaded.has_value())
    {
        fillFollower->takeChange();
        if ((rawValue (fillRawValue) > 0.5f) != *fillAsLoaded)
            fillFollower->markChange();
    }
    // The parameters the load set are the state's, no host's move to store into the song.
    if (hostSectionFollower != nullptr && fillAsLoaded.has_value())
        hostSectionFollower->takeMoves();
    // Knob moves the audio thread held for the sections before the load name none of these.
    if (fillAsLoaded.has_value())
    {
        liveModel.startNewSectionList();
        if (hostSectionFollower != nullptr)
        {
            auto& held = hostSectionFollower->held();
            held.markTaken (held.untakenMoves(), 0);
        }
    }
    storeRestoredFillInChain();
    preparePlayback(); // the load also changes the live layers in place
    // The host gave this state: what the load left is what the host has, no change to tell it of.
    // A refused block changed nothing, and a change made before it is still news.
    // The block now holds what the instance holds: given back with nothing changed since, it
    // would load the same again.
    if (fillAsLoaded.has_value())
    {
        // A host that loads a large state may well save it next.
        Dravo::prepareHostStateMemory ((size_t) sizeInBytes);
        loadingForHost.takeAsKnown();
        givenState.remember (data, (size_t) sizeInBytes, hostStateWatch != nullptr ? hostStateWatch->getNoticeCount() : 0,
                             { parameters.copyState(), sectionParameter->getIndex() });
    }
    stateChangeCounter.fetch_add (1);
}

// What this writes, apart from the parameters and where the window looks, is what HostStateWatch
// compares to tell the host of unsaved changes and to know a block given back unchanged: a part
// added here belongs there too.
void DravoAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    // While a tab clicked in the window waits its turn, the grid edits the queued section and
    // another plays: the state says what plays, as "Section" does, with the grid's edit kept in
    // the section it was made in. Reopened, the playing section shows under its own tab with its
    // own first slot in the grid.
    std::optional<SongMode::SectionedProject> asPlayed;
    if (queuedSectionId.load (std::memory_order_acquire) != 0)
    {
        auto song = liveModel.getSectionedProject();
        const int shown = song.clampedActiveSectionIndex(), played = sectionOfKnobs (song);
        if (played != shown && played >= 0 && ! song.sections[(size_t) played].sequence.patterns.empty())
        {
            int slot = 0;
            {
                const juce::ScopedLock scoped (editorStateLock);
                slot = selectedChainSlot;
            }
            auto& chain = song.sections[(size_t) shown].sequence.patterns;
            if (slot >= 0 && slot < (int) chain.size())
            {
                // The grid holds an edit when it differs from what loading the entry gives.
                if (auto live = liveModel.getLivePattern(); ! (live == liveModel.getPatternAsLoaded (chain[(size_t) slot])))
                    chain[(size_t) slot] = std::move (live);
            }
            song.activeSectionIndex = played;
            asPlayed = std::move (song);
        }
    }
    const auto* playedSection = asPlayed.has_value() ? &asPlayed->sections[(size_t) asPlayed->activeSectionIndex] : nullptr;

    juce::XmlElement root (Tags::root);
    {
        const juce::ScopedLock scoped (editorStateLock);
        root.setAttribute ("selectedSection",
                           playedSection != nullptr ? liveModel.getSectionName (asPlayed->activeSectionIndex)
                                                    : liveModel.getSectionName (liveModel.getActiveSectionIndex()));
        root.setAttribute ("selectedPatternIndex", playedSection != nullptr ? -1 : selectedPatternIndex);
        root.setAttribute ("selectedSongSlotIndex", playedSection != nullptr ? 0 : selectedChainSlot);
        root.setAttribute ("patternBufferDirty", projectEdited ? "1" : "0");
        writeOpenProject (root);
    }
    root.setAttribute ("octaveOffset", liveModel.octaveOffset.load());
    root.setAttribute ("deviceProfileId", liveModel.getActiveProfileId());
    const int chosenSection = sectionParameter->getIndex();
    const bool onAutoAdvance = chosenSection >= liveModel.getNumSections();
    root.setAttribute (sectionAutoAdvance, onAutoAdvance ? "1" : "0");
    if (! onAutoAdvance)
        root.setAttribute (sectionChoice, chosenSection);

    if (auto parameterState = parameters.copyState().createXml())
        root.addChildElement (parameterState.release());

    const auto playedFirst
        = playedSection != nullptr ? liveModel.getPatternAsLoaded (playedSection->sequence.patterns.front()) : Dravo::PatternData();
    root.createNewChildElement (Tags::livePattern)
        ->setAttribute (payload, patternJson (playedSection != nullptr ? playedFirst : liveModel.getLivePattern()));

    // The songs are written from their models straight into the block, with no tree or text of them.
    std::vector<Dravo::JsonAttribute> songs;
    const auto addSong = [&] (const char* tag, SongMode::SectionedProject song) {
        auto* element = root.createNewChildElement (tag);
        element->setAttribute (payload, juce::String());
        songs.push_back ({ element,
                           payload,
                           {},
                           SongMode::SectionedProject::jsonDecimalPlaces,
                           [kept = std::make_shared<const SongMode::SectionedProject> (std::move (song))] (zavrok::JsonEvents& out) {
                               kept->writeJson (out, true);
                           } });
    };

    {
        const juce::ScopedLock scoped (editorStateLock);
        if (projectEdited && dirtyProjectBaseline.has_value())
            addSong (Tags::dirtyBaseline, *dirtyProjectBaseline);
    }

    if (const auto fillBase = liveModel.getFillBasePattern())
        root.createNewChildElement (Tags::fillBase)
            ->setAttribute (payload, patternJson (playedSection != nullptr ? playedFirst : *fillBase));

    auto* layers = root.createNewChildElement (Tags::noteLayers);
    const auto choiceNotes = liveModel.getNoteChoiceNotes();
    for (const auto& [row, flags] : liveModel.getNoteLayers())
    {
        auto* instrument = layers->createNewChildElement (Tags::instrument);
        instrument->setAttribute ("id", row);
        instrument->setAttribute ("flags", flagsText (flags));
        const auto notes = choiceNotes.find (row);
        instrument->setAttribute ("candidateNotes", notes != choiceNotes.end() ? notesText (notes->second) : juce::String());
    }

    auto* channels = root.createNewChildElement (Tags::midiChannels);
    for (const auto& [row, channel] : liveModel.getInstrumentChannels())
    {
        auto* element = channels->createNewChildElement (Tags::channel);
        element->setAttribute ("instrument", row);
        element->setAttribute ("channel", channel);
    }

    root.createNewChildElement (Tags::clockDivisions);
    if (playedSection != nullptr)
    {
        addSong (Tags::sectionedProject, *asPlayed);
        root.createNewChildElement (Tags::songChain)->setAttribute (payload, playedSection->sequence.toJson());
    }
    else
    {
        addSong (Tags::sectionedProject, liveModel.getSectionedProject());
        root.createNewChildElement (Tags::songChain)->setAttribute (payload, liveModel.getActiveSectionPatterns().toJson());
    }

    Dravo::writeHostStateBlock (root, destData, std::move (songs));
}

Dravo::PatternData DravoAudioProcessor::makeSeedPattern (const std::optional<Dravo::PatternData>& restoredLive, int selectedIndex)
{
    Dravo::PatternData seed;
    if (restoredLive.has_value())
        seed = *restoredLive;
    else if (selectedIndex >= 0 && selectedIndex < (int) liveModel.patternLibrary.size())
        seed = liveModel.patternLibrary[(size_t) selectedIndex];
    else
        seed = liveModel.getLivePattern();

    if (seed.name.empty())
        seed.name = Dravo::initPatternName;
    if (seed.section.empty())
        seed.section = Dravo::basicPatternsCategory;
    return seed;
}

std::optional<bool> DravoAudioProcessor::readState (const void* data, int sizeInBytes)
{
    clearPreviewNotes();

    // The block form, the root and every payload are checked first; a refused block changes nothing.
    juce::String refusal;
    Dravo::ParsedPayloads parsedPayloads;
    const auto xml = Dravo::readHostStateElement (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0, refusal, parsedPayloads);
    if (xml == nullptr)
        return std::nullopt;

    const auto& root = *xml;

    // Selections.
    // Becomes a section's name when the state carries no song: cut as the song readers cut names.
    const auto sectionName = zavrok::withinUtf8Bytes (root.getStringAttribute ("selectedSection"), Dravo::maxReadNameBytes);
    int patternIndex = root.getIntAttribute ("selectedPatternIndex", -1);
    int chainSlot = root.getIntAttribute ("selectedSongSlotIndex", 0);
    const bool edited = root.getBoolAttribute ("patternBufferDirty", false);

    liveModel.setOctaveOffset (root.getIntAttribute ("octaveOffset", 0));

    // Parameters: the state tree, or the attributes older versions wrote. A knob the state gives
    // no value for shows the chosen section's own (below), which is kept.
    std::set<juce::String> knobsGiven;
    if (const auto* parameterState = childIgnoringCase (root, parameters.state.getType().toString().toRawUTF8()))
    {
        auto storedParameters = juce::ValueTree::fromXml (*parameterState);
        readParameterValues (storedParameters);
        for (const auto& knob : SongMode::sectionKnobs)
            if (storedParameters.getChildWithProperty ("id", knob.id).hasProperty ("value"))
                knobsGiven.insert (knob.id);
        parameters.replaceState (storedParameters);
    }
    else
    {
        const std::pair<const char*, const char*> legacy[] = { { "humanize", Dravo::ParameterIds::humanize },
                                                               { "analogueDrift", Dravo::ParameterIds::drift },
                                                               { "chaos", Dravo::ParameterIds::chaos } };
        for (const auto& [attribute, id] : legacy)
            if (const auto value = readStateParameterValue (root.getStringAttribute (attribute)))
                if (auto* parameter = parameters.getParameter (id))
                {
                    HostParameterMove::toNormalised (*parameter, parameter->convertTo0to1 ((float) *value));
                    knobsGiven.insert (id);
                }
    }

    liveModel.activateProfile (root.getStringAttribute ("deviceProfileId", "gm_standard"), false, false);
    liveModel.setFillMode (false);

    const auto restoredLive = patternFromPayload (childIgnoringCase (root, Tags::livePattern), parsedPayloads);
    const auto restoredFillBase = patternFromPayload (childIgnoringCase (root, Tags::fillBase), parsedPayloads);

    // Note layers, with the notes each flag selects.
    SessionModel::NoteLayerMap flags;
    RowNotes candidates;
    const auto* layers = childIgnoringCase (root, Tags::noteLayers);
    for (const auto* instrument : childrenIgnoringCase (layers, Tags::instrument))
    {
        const int row = instrument->getIntAttribute ("id", -1);
        if (row < 0 || row >= Dravo::numInstrumentRows)
            continue;

        auto rowFlags = flagsFrom (instrument->getStringAttribute ("flags"));
        if (instrument->hasAttribute ("candidateNotes"))
            candidates[row] = candidateNotesFrom (instrument->getStringAttribute ("candidateNotes"));
        else
        {
            const auto setCount = (size_t) std::count (rowFlags.begin(), rowFlags.end(), true);
            std::vector<int> patternNotes;
            if (restoredLive.has_value())
            {
                if (const auto layer = restoredLive->noteLayers.find (row); layer != restoredLive->noteLayers.end())
                    patternNotes = layer->second;
                else if (const auto mapped = restoredLive->noteMappings.find (row); mapped != restoredLive->noteMappings.end())
                    patternNotes = { mapped->second };
            }

            if (setCount > 0 && restoredLive.has_value() && patternNotes.size() == setCount)
            {
                candidates[row] = patternNotes;
                rowFlags.assign (setCount, true);
            }
            else
            {
                const auto& legacyMaps = DeviceProfiles::getLegacyFactoryNoteMaps();
                if (const auto entry = legacyMaps.find (liveModel.getActiveProfileId()); entry != legacyMaps.end())
                    candidates[row] = entry->second[(size_t) row];
            }
        }
        flags[row] = std::move (rowFlags);
    }

    std::map<int, int> legacyMappingNotes;
    if (layers == nullptr && ! restoredLive.has_value())
        for (const auto* mapping : childrenIgnoringCase (childIgnoringCase (root, Tags::midiMappings), Tags::mapping))
            if (const int row = mapping->getIntAttribute ("instrument", -1); row >= 0 && row < Dravo::numInstrumentRows)
                legacyMappingNotes[row] = mapping->getIntAttribute ("note", 0);

    std::map<int, int> channels;
    for (const auto* element : childrenIgnoringCase (childIgnoringCase (root, Tags::midiChannels), Tags::channel))
    {
        const int row = element->getIntAttribute ("instrument", -1), channel = element->getIntAttribute ("channel", 0);
        if (row >= 0 && row < Dravo::numInstrumentRows && channel >= 1 && channel <= 16)
            channels[row] = channel;
    }

    bool hadDivisions = false;
    for (const auto* element : childrenIgnoringCase (childIgnoringCase (root, Tags::clockDivisions), Tags::division))
        if (const int row = element->getIntAttribute ("instrument", -1); row >= 0 && row < Dravo::numInstrumentRows)
            hadDivisions = true;

    // The song, or a song of one section built from the chain older versions wrote.
    SongMode::SectionedProject song;
    juce::String error;
    const bool songRead = readSongPayload (childIgnoringCase (root, Tags::sectionedProject), parsedPayloads, song, error);

    if (! songRead)
    {
        SongMode::SongChain chain;
        if (const auto* chainElement = childIgnoringCase (root, Tags::songChain))
        {
            if (payloadOf (chainElement).isNotEmpty())
            {
                if (const auto found = parsedPayloads.find (chainElement); found != parsedPayloads.end() && found->second.isObject())
                    SongMode::readSongChain (chain, found->second, error);
            }
            else
            {
                const auto steps = childrenIgnoringCase (chainElement, Tags::step);
                for (size_t i = 0; i < std::min<size_t> (steps.size(), SongMode::maxChainPatterns); ++i)
                {
                    const int index = steps[i]->getIntAttribute ("patternIndex", -1);
                    if (index >= 0 && index < (int) liveModel.patternLibrary.size())
                        chain.append (liveModel.patternLibrary[(size_t) index]);
                }
            }
        }

        if (chain.patterns.empty())
        {
            chain.patterns = { makeSeedPattern (restoredLive, patternIndex) };
            chainSlot = 0;
        }

        SongMode::Section section;
        section.name = sectionName.isNotEmpty() ? sectionName : juce::String ("Section 1");
        section.sequence = std::move (chain);
        song.sections = { std::move (section) };
        song.activeSectionIndex = 0;
    }

    song.normalise();
    for (size_t i = 0; i < song.sections.size(); ++i)
    {
        auto& section = song.sections[i];
        if (section.name.trim().isEmpty())
            section.name = "Section " + juce::String ((int) i + 1);
        if (section.sequence.patterns.empty())
            section.sequence.patterns.push_back (makeSeedPattern (restoredLive, patternIndex));
    }

    std::optional<SongMode::SectionedProject> baseline;
    if (edited)
    {
        SongMode::SectionedProject parsed;
        if (readSongPayload (childIgnoringCase (root, Tags::dirtyBaseline), parsedPayloads, parsed, error) && ! parsed.sections.empty())
            baseline = std::move (parsed);
        // Ids are not stored: the written sections are found again by what they hold.
        if (baseline.has_value())
            SongMode::adoptSectionIds (song, *baseline);
    }

    // Notes the kit must offer so that every stored selection stays selectable.
    RowNotes offered = candidates;
    RowNotes routing;
    SongMode::collectRoutingNotes (song, routing);
    if (baseline.has_value())
        SongMode::collectRoutingNotes (*baseline, routing);
    if (restoredLive.has_value())
        SongMode::collectRoutingNotes (*restoredLive, routing);
    if (restoredFillBase.has_value())
        SongMode::collectRoutingNotes (*restoredFillBase, routing);
    appendNotes (offered, routing);
    for (const auto& [row, note] : legacyMappingNotes)
        offered[row].push_back (note);

    liveModel.ensureNoteChoices (offered);
    playbackModel.activateProfile (liveModel.getActiveProfileId(), false, false);
    playbackModel.ensureNoteChoices (offered);

    liveModel.setSectionedProject (std::move (song));
    if (! channels.empty())
        liveModel.setInstrumentChannels (channels);

    const int chainLength = liveModel.getChainLength (liveModel.getActiveSectionIndex());
    if (chainSlot < 0 || chainSlot >= chainLength)
        chainSlot = chainLength > 0 ? 0 : -1;

    {
        const juce::ScopedLock scoped (editorStateLock);
        selectedSectionName = liveModel.getSectionName (liveModel.getActiveSectionIndex());
        selectedPatternIndex = patternIndex;
        selectedChainSlot = chainSlot;
        projectEdited = edited;
        dirtyProjectBaseline = std::move (baseline);
    }
    readOpenProject (root);

    // Auto-Advance is the step after the last section. A chosen section beyond the restored ones
    // is the last of them; a state without a choice (or with one that is no index) chooses the
    // active section.
    const int numSections = liveModel.getNumSections();
    const auto choice = root.getStringAttribute (sectionChoice).trim();
    int sectionIndex = liveModel.getActiveSectionIndex();
    if (root.getBoolAttribute (sectionAutoAdvance, false))
        sectionIndex = numSections;
    else if (choice.isNotEmpty() && choice.containsOnly ("0123456789"))
        sectionIndex = juce::jlimit (0, std::max (0, numSections - 1), leadingNumber (choice));
    sectionParameter->setValue (sectionParameter->valueForIndex (sectionIndex));
    if (sectionIndex < numSections)
    {
        const auto chosen = liveModel.getSectionedProject().sections[(size_t) sectionIndex];
        for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
            if (knobsGiven.count (SongMode::sectionKnobs[k].id) == 0)
                HostParameterMove::toPlain (parameters, SongMode::sectionKnobs[k].id, chosen.knob (k));
    }
    playheadSection.store (-1);
    playheadSlot.store (-1);

    // The live pattern, with its library baseline and the fill.
    const bool fillOn = rawValue (fillRawValue) > 0.5f;
    std::optional<Dravo::PatternData> libraryBaseline;
    if (patternIndex >= 0 && patternIndex < (int) liveModel.patternLibrary.size())
        libraryBaseline = liveModel.patternLibrary[(size_t) patternIndex];

    // A fill that could not be turned on (a pattern without rows) leaves "fillMode" as the state
    // has it: the host saved what it had set, and reading back anything else would change its
    // session on every reopen. The switch stays on over nothing to fill until the host moves it.
    if (fillOn && restoredFillBase.has_value())
    {
        liveModel.loadPatternWithBaseline (*restoredFillBase, libraryBaseline, patternIndex);
        liveModel.setFillMode (true);
    }
    else if (restoredLive.has_value())
    {
        liveModel.loadPatternWithBaseline (*restoredLive, libraryBaseline, patternIndex);
        if (fillOn)
            liveModel.setFillMode (true);
    }
    else
    {
        Dravo::PatternData selectedEntry;
        if (libraryBaseline.has_value())
        {
            const juce::SpinLock::ScopedLockType scoped (liveModel.lock);
            liveModel.loadPatternState (*libraryBaseline, std::nullopt, patternIndex, true);
        }
        else if (chainSlot >= 0 && liveModel.getActiveSectionPattern (chainSlot, selectedEntry))
        {
            // A state without its grid (hand-made, or from another program): the grid starts as
            // the selected entry, never as what this instance held before, which the window's next
            // commit would store over that entry.
            liveModel.loadPattern (selectedEntry);
        }
        if (! flags.empty())
            liveModel.setNoteLayersFromNotes (flags, candidates);
        for (const auto& [row, note] : legacyMappingNotes)
            liveModel.setInstrumentNote (row, note);
        if (hadDivisions)
            liveModel.clearClockDivisions();
        if (fillOn)
            liveModel.setFillMode (true);
    }

    if (! flags.empty())
        liveModel.setNoteLayersFromNotes (flags, candidates);
    if (! channels.empty())
        liveModel.setInstrumentChannels (channels);
    if (hadDivisions)
        liveModel.clearClockDivisions();
    return fillOn;
}
