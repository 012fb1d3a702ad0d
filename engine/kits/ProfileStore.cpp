#include "engine/kits/ProfileStore.h"

#include "engine/kits/FactoryProfiles.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include <algorithm>
#include <cstring>

namespace DeviceProfiles
{
namespace
{
const char* const gmStandardId = "gm_standard";
const char* const multiChannelId = "multi_channel";

int orderRank (const DeviceProfile& p)
{
    if (p.id == gmStandardId)
        return 0;
    if (p.id == multiChannelId)
        return 1;
    return 2;
}

// The listing order of the folder's profile files: by the UTF-8 bytes of the file name, so that
// every run and every machine sees the same order.
std::vector<juce::File> listProfileFiles (const juce::File& folder)
{
    std::vector<juce::File> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
        if (file.getFileName().endsWith (".json")) // JUCE's wildcard ignores case
            files.push_back (file);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return std::strcmp (a.getFileName().toRawUTF8(), b.getFileName().toRawUTF8()) < 0;
    });
    return files;
}

bool isUsableFolder (const juce::File& folder)
{
    return folder != juce::File() && folder.isDirectory() && ! zavrok::platform::isSymbolicLink (folder);
}

juce::var readJsonFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    if (zavrok::platform::readTextFileCapped (file, (size_t) maxBytes, text) != zavrok::platform::ReadOutcome::ok)
        return {};
    return zavrok::parseJsonSafely (text);
}

struct Fnv1a
{
    juce::uint64 h = 0x14650fb0739d0383ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
};

// Reads every profile file of the folder once: its name and bytes go into the fingerprint (when
// one is asked for), and the files worth loading are parsed and appended to `profiles` (when
// asked for). Hashing the very bytes that were parsed means a change made during the load shows
// up as a changed fingerprint at the next reload instead of being hidden.
void scanProfileFiles (const juce::File& folder, Fnv1a* fingerprint, std::vector<DeviceProfile>* profiles, size_t factoryCount)
{
    for (const auto& file : listProfileFiles (folder))
    {
        if (zavrok::platform::isSymbolicLink (file))
            continue;

        if (fingerprint != nullptr)
        {
            const auto name = file.getFileName();
            fingerprint->add (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1); // the name and its zero byte
        }

        juce::MemoryBlock content;
        if (zavrok::platform::readFileCapped (file, (size_t) maxProfileFileBytes, content) != zavrok::platform::ReadOutcome::ok)
            continue;
        if (fingerprint != nullptr)
            fingerprint->add (content.getData(), content.getSize());
        if (profiles == nullptr || content.getSize() < 1)
            continue;

        const auto json = zavrok::parseJsonSafely (zavrok::platform::textOfFileBytes (content));
        if (json.isVoid())
            continue;

        auto profile = DeviceProfile::fromVar (json);
        profile.isFactory = false;

        const auto shadowsFactory = std::any_of (profiles->begin(), profiles->begin() + (std::ptrdiff_t) factoryCount,
                                                 [&] (const DeviceProfile& p) { return p.id == profile.id; });
        if (shadowsFactory || profile.id.isEmpty())
            continue;

        profiles->push_back (std::move (profile));
    }
}

// profileOrderLess leaves profiles that share an id unordered against each other while ordering
// both against the rest, which is not a strict weak order; std::sort may then read past the end
// of the list. Sorting therefore breaks ties by name and then by id.
bool sortOrderLess (const DeviceProfile& a, const DeviceProfile& b)
{
    const int rankA = orderRank (a), rankB = orderRank (b);
    if (rankA != rankB)
        return rankA < rankB;
    if (const int byName = a.name.compareIgnoreCase (b.name); byName != 0)
        return byName < 0;
    return std::strcmp (a.id.toRawUTF8(), b.id.toRawUTF8()) < 0;
}
} // namespace

juce::File getProfilesFolder()
{
    const auto base = zavrok::platform::userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile ("Dravo").getChildFile ("profiles");
}

bool profileOrderLess (const DeviceProfile& a, const DeviceProfile& b)
{
    if (a.id == b.id)
        return false;
    if (orderRank (a) != orderRank (b))
        return orderRank (a) < orderRank (b);
    return a.name.compareIgnoreCase (b.name) < 0;
}

bool isValidProfileId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 128)
        return false;
    return id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

juce::String computeFolderFingerprint()
{
    const auto folder = getProfilesFolder();
    if (! isUsableFolder (folder))
        return "missing";

    Fnv1a hash;
    scanProfileFiles (folder, &hash, nullptr, 0);
    return juce::String::toHexString ((juce::int64) hash.h);
}

ProfileStore loadProfileStore()
{
    ProfileStore store;
    store.profiles = loadFactoryProfiles();
    const auto factoryCount = store.profiles.size();

    const auto folder = getProfilesFolder();
    const bool fingerprinted = isUsableFolder (folder);
    Fnv1a hash;
    if (folder != juce::File() && folder.isDirectory())
        scanProfileFiles (folder, fingerprinted ? &hash : nullptr, &store.profiles, factoryCount);
    store.folderFingerprint = fingerprinted ? juce::String::toHexString ((juce::int64) hash.h) : juce::String ("missing");

    std::sort (store.profiles.begin(), store.profiles.end(), sortOrderLess);
    store.activeProfileId = gmStandardId;
    return store;
}

const DeviceProfile* ProfileStore::findProfile (const juce::String& id) const
{
    // The active id is usually a copy of the profile's own id, sharing its text: comparing the
    // text pointers first keeps the audio thread's lookups cheap.
    for (const auto& p : profiles)
        if (p.id.getCharPointer() == id.getCharPointer() || p.id == id)
            return &p;
    return nullptr;
}

DeviceProfile* ProfileStore::findProfile (const juce::String& id)
{
    return const_cast<DeviceProfile*> (std::as_const (*this).findProfile (id));
}

const DeviceProfile* ProfileStore::getActiveProfile() const
{
    if (const auto* active = findProfile (activeProfileId))
        return active;
    return profiles.empty() ? nullptr : &profiles.front();
}

int ProfileStore::getInstrumentChannel (int row) const
{
    if (const auto* active = getActiveProfile())
        if (const auto mapping = active->instruments.find (row); mapping != active->instruments.end())
            return mapping->second.channel <= 16 ? mapping->second.channel : 1;
    return 1;
}

juce::String ProfileStore::readStartupProfileId() const
{
    const auto folder = getProfilesFolder();
    if (folder == juce::File())
        return {};

    juce::String text;
    const auto file = folder.getChildFile (startupKitFileName);
    if (zavrok::platform::readTextFileCapped (file, (size_t) maxStartupKitFileBytes, text) != zavrok::platform::ReadOutcome::ok)
        return {};

    const auto id = text.trim();
    return findProfile (id) != nullptr ? id : juce::String();
}

bool ProfileStore::setActiveProfileId (const juce::String& id)
{
    if (findProfile (id) == nullptr)
        return false;
    activeProfileId = id;
    return true;
}

void ProfileStore::addSavedNoteVariants (int row, const std::vector<int>& notes)
{
    auto factory = std::find_if (profiles.begin(), profiles.end(),
                                 [this] (const DeviceProfile& p) { return p.isFactory && p.id == activeProfileId; });
    if (factory == profiles.end())
        return;

    auto& variants = factory->instruments[row].variants;
    for (int note : notes)
    {
        if (note < 0 || note > 127)
            continue;
        const bool known = std::any_of (variants.begin(), variants.end(), [note] (const Dravo::NoteChoice& c) { return c.note == note; });
        if (! known)
            variants.push_back ({ note, "Saved MIDI " + std::to_string (note), false });
    }
}

bool matchesStoredRevision (const DeviceProfile& profile, const juce::String& expectedRevision)
{
    const auto folder = getProfilesFolder();
    if (folder == juce::File() || ! isValidProfileId (profile.id))
        return false;

    const auto json = readJsonFile (folder.getChildFile (profile.id + ".json"), maxProfileFileBytes);
    if (! json.isObject())
        return false;

    const auto stored = DeviceProfile::fromVar (json);
    return stored.id == profile.id && stored.computeRevision().equalsIgnoreCase (expectedRevision);
}
} // namespace DeviceProfiles
