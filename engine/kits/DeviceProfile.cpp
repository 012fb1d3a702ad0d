#include "engine/kits/DeviceProfile.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/Utf8Text.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_cryptography/juce_cryptography.h>

namespace DeviceProfiles
{
namespace Keys
{
static const juce::Identifier id { "id" };
static const juce::Identifier name { "name" };
static const juce::Identifier vendor { "vendor" };
static const juce::Identifier description { "description" };
static const juce::Identifier globalChannel { "global_channel" };
static const juce::Identifier instruments { "instruments" };
static const juce::Identifier notes { "notes" };
static const juce::Identifier labels { "labels" };
static const juce::Identifier defaultIndex { "default_index" };
static const juce::Identifier channel { "channel" };
} // namespace Keys

namespace
{
constexpr int firstChannel = 1;
constexpr int lastChannel = 16;

// Kit files are read with the reader that joins the two \u halves of a character beyond U+FFFF;
// a tree built elsewhere (a kit handed over by the editor) may still hold them apart.
juce::String textOf (const juce::var& value) { return zavrok::joinSurrogatePairs (Dravo::textOfValue (value)); }

// Names, vendors, labels and descriptions of kit files are cut at a whole character to four times
// what a valid kit holds (256 and 2048 bytes), so no view is handed a text it cannot lay out; the
// file stays as it is, and a kit that is valid loses nothing. Ids are keys and are never cut.
constexpr size_t maxReadTextBytes = 4 * 256;
constexpr size_t maxReadDescriptionBytes = 4 * 2048;

juce::String textWithin (const juce::var& value, size_t maxBytes) { return zavrok::withinUtf8Bytes (textOf (value), maxBytes); }

std::string noteName (int note)
{
    // Octave number note / 12 - 2, so that note 60 is "C3"; empty outside 0..127.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3).toStdString();
}

// A missing value reads as 0, so it takes the same road as a channel below 1.
int readGlobalChannel (const juce::var& value) { return juce::jlimit (firstChannel, lastChannel, Dravo::intOfValue (value)); }

int readRowChannel (const juce::var& value, int globalChannel)
{
    const int channel = Dravo::intOfValue (value);
    if (channel < firstChannel)
        return globalChannel;
    return juce::jmin (channel, lastChannel);
}

InstrumentMapping readMapping (const juce::var& row, int globalChannel)
{
    InstrumentMapping mapping;
    mapping.defaultIndex = Dravo::intOfValue (row[Keys::defaultIndex]); // a missing index reads 0
    mapping.channel = readRowChannel (row[Keys::channel], globalChannel);

    const auto* notes = row[Keys::notes].getArray();
    if (notes == nullptr)
        return mapping;

    const auto* labels = row[Keys::labels].getArray();
    const int numLabels = labels != nullptr ? labels->size() : 0;

    mapping.variants.reserve ((size_t) notes->size());
    for (int i = 0; i < notes->size(); ++i)
    {
        const int note = Dravo::intOfValue (notes->getReference (i));
        auto label = i < numLabels ? textWithin (labels->getReference (i), maxReadTextBytes).toStdString() : noteName (note);
        mapping.variants.push_back ({ note, std::move (label), i == mapping.defaultIndex });
    }
    return mapping;
}

void readInstruments (const juce::var& value, int globalChannel, DeviceProfile& profile)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const auto token = Dravo::instrumentTokens.find (property.name.toString().toStdString());
        if (token != Dravo::instrumentTokens.end())
            profile.instruments[token->second] = readMapping (property.value, globalChannel);
    }
}

juce::var writeMapping (const InstrumentMapping& mapping)
{
    juce::Array<juce::var> notes, labels;
    notes.ensureStorageAllocated ((int) mapping.variants.size());
    labels.ensureStorageAllocated ((int) mapping.variants.size());
    for (const auto& variant : mapping.variants)
    {
        notes.add (variant.note);
        labels.add (zavrok::utf8ToString (variant.label));
    }

    auto* row = new juce::DynamicObject();
    juce::var result (row);
    row->setProperty (Keys::notes, notes);
    row->setProperty (Keys::labels, labels);
    row->setProperty (Keys::defaultIndex, mapping.defaultIndex);
    row->setProperty (Keys::channel, juce::jlimit (firstChannel, lastChannel, mapping.channel));
    return result;
}
} // namespace

DeviceProfile DeviceProfile::fromVar (const juce::var& json)
{
    DeviceProfile profile;
    profile.id = textOf (json[Keys::id]);
    profile.name = textWithin (json[Keys::name], maxReadTextBytes);
    profile.vendor = textWithin (json[Keys::vendor], maxReadTextBytes);
    profile.description = textWithin (json[Keys::description], maxReadDescriptionBytes);
    readInstruments (json[Keys::instruments], readGlobalChannel (json[Keys::globalChannel]), profile);
    return profile;
}

juce::var DeviceProfile::toVar() const
{
    auto* instrumentsObject = new juce::DynamicObject();
    juce::var instrumentsVar (instrumentsObject);
    for (const auto& [row, mapping] : instruments)
    {
        const auto code = Dravo::instrumentCode (row);
        if (! code.empty())
            instrumentsObject->setProperty (juce::Identifier (code), writeMapping (mapping));
    }

    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty (Keys::id, id);
    object->setProperty (Keys::name, name);
    object->setProperty (Keys::vendor, vendor);
    object->setProperty (Keys::description, description);
    object->setProperty (Keys::instruments, instrumentsVar);
    return result;
}

juce::String DeviceProfile::computeRevision() const
{
    const auto text = profileJsonText (*this);
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

bool DeviceProfile::operator== (const DeviceProfile& other) const
{
    return id == other.id && name == other.name && vendor == other.vendor && description == other.description
        && isFactory == other.isFactory && legacyFactory == other.legacyFactory && instruments == other.instruments;
}

juce::String profileJsonText (const DeviceProfile& profile)
{
    constexpr int maximumDecimalPlaces = 15;
    return juce::JSON::toString (profile.toVar(), false, maximumDecimalPlaces);
}

DeviceProfile profileFromVarWithId (const juce::var& json, const juce::String& id)
{
    // The object's own "id" never reaches the result, so reading it as it is gives the same
    // profile as reading a copy with the id replaced, without cloning the caller's object.
    auto profile = DeviceProfile::fromVar (json);
    profile.id = id;
    profile.isFactory = false;
    profile.legacyFactory = false;
    return profile;
}
} // namespace DeviceProfiles
