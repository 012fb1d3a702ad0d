#include "HostInputFiles.h"

#include "HostedStateForm.h"

#include "engine/song/SongModel.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/SafeXml.h"
#include "kit/platform/Utf8Text.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace HostInputFiles
{
namespace
{
juce::String sizeText (juce::int64 bytes) { return juce::String (bytes) + " bytes (" + juce::File::descriptionOfSizeInBytes (bytes) + ")"; }

// Reads at most maxBytes; the size is looked at first, so an oversized file costs nothing.
// limitText says where the limit comes from.
juce::Result readCapped (const juce::File& file, const char* kind, juce::int64 maxBytes, const juce::String& limitText,
                         juce::MemoryBlock& bytes)
{
    const auto name = juce::String (kind) + " " + file.getFullPathName().quoted();
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read the " + name + ": there is no such file");

    if (const auto size = file.getSize(); size > maxBytes)
        return juce::Result::fail ("the " + name + " is refused: it is " + sizeText (size) + ", above " + limitText);

    // Paths on the command line may well be links; the plug-in's own folders are not involved.
    switch (zavrok::platform::readFileCapped (file, (size_t) maxBytes, bytes, false))
    {
    case zavrok::platform::ReadOutcome::ok:
        return juce::Result::ok();
    case zavrok::platform::ReadOutcome::tooLarge:
        return juce::Result::fail ("the " + name + " is refused: it grew above " + limitText);
    case zavrok::platform::ReadOutcome::missing:
    case zavrok::platform::ReadOutcome::failed:
        break;
    }
    return juce::Result::fail ("cannot read the " + name);
}

juce::Result refuse (const char* kind, const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("the " + juce::String (kind) + " " + file.getFullPathName().quoted() + " is refused: " + reason);
}

// A state whose song does not read is taken, but the plug-in then plays a song of one section
// made from the state's chain or live pattern: worth a warning.
juce::String songWarning (const juce::XmlElement& dravoState, const Dravo::ParsedPayloads& parsed)
{
    for (const auto* child : dravoState.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("SectionedProject"))
            continue;

        const auto json = child->getStringAttribute ("jsonPayload");
        const juce::String fallback = "its song (<SectionedProject>) does not read, so the plug-in plays a song of one section instead: ";
        SongMode::SectionedProject song;
        juce::String error;
        Dravo::JsonProblem where;
        if (json.isNotEmpty() && ! SongMode::parseSectionedProject (song, json, error, where))
            return fallback + where.describe (error);
        // Read alone it would do, but the payloads before it used up the state's member names.
        if (json.isNotEmpty() && parsed.count (child) == 0)
            return fallback + zavrok::jsonTooManyNamesTogetherMessage;
        break;
    }
    return {};
}

// The plug-in's block goes through the plug-in's own gate before the host frames it.
juce::Result frame (const char* kind, const juce::File& file, HostedStateForm::Parts parts, juce::MemoryBlock& hostState,
                    juce::StringArray* warnings = nullptr)
{
    juce::MemoryBlock pluginState;
    if (const auto stripped = HostedStateForm::pluginStateOf (parts.component, pluginState); stripped.failed())
        return refuse (kind, file, stripped.getErrorMessage());

    juce::String reason;
    Dravo::ParsedPayloads parsed;
    const auto dravoState = Dravo::readHostStateElement (pluginState.getData(), pluginState.getSize(), reason, parsed);
    if (dravoState == nullptr)
        return refuse (kind, file, reason);

    if (warnings != nullptr)
        if (const auto warning = songWarning (*dravoState, parsed); warning.isNotEmpty())
            warnings->add ("the " + juce::String (kind) + " " + file.getFullPathName().quoted() + ": " + warning);

    // Framed anew, so JUCE's own XML reader only ever sees text written here.
    hostState = HostedStateForm::wrap (parts);
    return juce::Result::ok();
}
} // namespace

juce::Result readSong (const juce::File& file, juce::MemoryBlock& hostState)
{
    const char* const kind = "song file";
    juce::MemoryBlock bytes;
    const auto limit = "the plug-in's limit of " + sizeText (maxSongFileBytes) + " for a state, which carries the song";
    if (const auto read = readCapped (file, kind, maxSongFileBytes, limit, bytes); read.failed())
        return read;

    // juce::File::loadFileAsString skips a byte-order mark, and so does this.
    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    if (! zavrok::isValidUtf8 (text, size))
        return refuse (kind, file, "it is not UTF-8 text");

    const auto json = zavrok::utf8ToString (text, size);
    SongMode::SectionedProject song;
    juce::String error;
    Dravo::JsonProblem where;
    if (! SongMode::parseSectionedProject (song, json, error, where))
        return refuse (kind, file, where.describe (error));

    // The plug-in takes a song through its state: a "DravoState" element whose "SectionedProject"
    // child carries the sections JSON. Its "LivePattern" is the pattern the window's grid shows
    // and edits: the active section's first entry, as the plug-in's own state of a freshly loaded
    // song holds it. The rest of the state keeps the plug-in's defaults.
    juce::XmlElement state (Dravo::hostStateTag);
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", json);
    if (const int active = song.clampedActiveSectionIndex(); active >= 0 && ! song.sections[(size_t) active].sequence.patterns.empty())
        state.createNewChildElement ("LivePattern")
            ->setAttribute (
                "jsonPayload",
                zavrok::jsonText (Dravo::PatternData::toVar (song.sections[(size_t) active].sequence.patterns[0], true), false, 15));

    HostedStateForm::Parts parts;
    juce::AudioProcessor::copyXmlToBinary (state, parts.component);
    return frame (kind, file, std::move (parts), hostState);
}

juce::Result readState (const juce::File& file, juce::MemoryBlock& hostState, juce::StringArray& warnings)
{
    const char* const kind = "state file";
    juce::MemoryBlock bytes;
    const auto limit = sizeText (maxStateFileBytes) + ", the most a saved state takes within the plug-in's limit of "
        + sizeText ((juce::int64) Dravo::maxHostStateBytes);
    if (const auto read = readCapped (file, kind, maxStateFileBytes, limit, bytes); read.failed())
        return read;

    // The plug-in's own block, as the engine's tests and a DAW's project keep it.
    if (const auto xml = zavrok::platform::xmlFromBinaryBlock (bytes.getData(), bytes.getSize(), Dravo::maxHostStateBytes);
        xml != nullptr && xml->hasTagName (Dravo::hostStateTag))
    {
        HostedStateForm::Parts parts;
        parts.component = bytes;
        return frame (kind, file, std::move (parts), hostState, &warnings);
    }

    HostedStateForm::Parts parts;
    if (const auto unwrapped = HostedStateForm::unwrap (bytes.getData(), bytes.getSize(), (size_t) maxStateFileBytes, parts);
        unwrapped.failed())
        return refuse (kind, file, unwrapped.getErrorMessage());

    return frame (kind, file, std::move (parts), hostState, &warnings);
}
} // namespace HostInputFiles
