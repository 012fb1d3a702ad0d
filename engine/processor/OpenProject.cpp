// The open project: the file that holds the song as the user last saved or loaded it, and the
// fingerprint of that song. The window asks its unsaved-project question with them; they live
// here so that closing the window, or the host closing and reopening its project, forgets neither.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/exchange/PortableProject.h"

#include "kit/platform/Sha256.h"
#include "kit/platform/Utf8Text.h"

namespace
{
// Host state attributes. Older versions neither write nor read them; a state without a usable
// song fingerprint restores no open project, and its song counts as unsaved when it differs from
// the song the instance started with.
const char* const fileAttribute = "openProjectFile";
const char* const fileHashAttribute = "openProjectFileHash";
const char* const nameAttribute = "openProjectName";
const char* const descriptionAttribute = "openProjectDescription";
const char* const songHashAttribute = "openProjectSongHash";

// Generous beside what the window shows (it cuts names and descriptions again); a hostile state
// cannot make the instance hold more than this.
constexpr size_t maxFileNameBytes = 255;
constexpr size_t maxNameBytes = 1024;
constexpr size_t maxDescriptionBytes = 4096;

bool isSha256Hex (const juce::String& text) { return text.length() == 64 && text.containsOnly ("0123456789abcdef"); }

// A plain ".json" file name: no folder part, no way out of the projects folder ("..", a leading
// "~" for a home folder), not hidden, no control characters.
bool isProjectFileName (const juce::String& name)
{
    if (name.getNumBytesAsUTF8() > maxFileNameBytes || name.length() <= 5 || ! name.endsWithIgnoreCase (".json")
        || name.containsAnyOf ("/\\") || name.startsWithChar ('.') || name.startsWithChar ('~'))
        return false;
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}
} // namespace

DravoAudioProcessor::OpenProject DravoAudioProcessor::getOpenProject() const
{
    const juce::ScopedLock scoped (editorStateLock);
    return openProject;
}

void DravoAudioProcessor::setOpenProject (OpenProject project)
{
    const juce::ScopedLock scoped (editorStateLock);
    openProject = std::move (project);
}

juce::var DravoAudioProcessor::exportProjectAsPlayed()
{
    if (queuedSectionId.load (std::memory_order_acquire) == 0)
        return exportPortableProject();
    auto song = liveModel.getSectionedProject();
    song.activeSectionIndex = sectionOfKnobs (song);
    return SongMode::buildPortableProjectVar (song);
}

juce::String DravoAudioProcessor::songFingerprint()
{
    const auto text = juce::JSON::toString (exportPortableProject(), false, 15);
    return zavrok::platform::sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void DravoAudioProcessor::writeOpenProject (juce::XmlElement& root) const
{
    if (openProject.fileName.isNotEmpty())
    {
        root.setAttribute (fileAttribute, openProject.fileName);
        root.setAttribute (fileHashAttribute, openProject.fileHash);
        root.setAttribute (nameAttribute, openProject.name);
        root.setAttribute (descriptionAttribute, openProject.description);
    }
    // Nothing to say for an instance whose song is only measured against its start: its state
    // stays as older versions wrote it, byte for byte.
    if (openProject.fileName.isNotEmpty() || openProject.savedSongHash != startSongFingerprint)
        root.setAttribute (songHashAttribute, openProject.savedSongHash);
}

void DravoAudioProcessor::readOpenProject (const juce::XmlElement& root)
{
    // Whatever the instance had open before, the song is now the state's.
    OpenProject restored;
    restored.savedSongHash = startSongFingerprint;

    if (const auto songHash = root.getStringAttribute (songHashAttribute); isSha256Hex (songHash))
    {
        restored.savedSongHash = songHash;
        // A file is only known with the fingerprint of its bytes: without it, a save over a file
        // changed meanwhile would not be refused.
        const auto fileName = root.getStringAttribute (fileAttribute);
        const auto fileHash = root.getStringAttribute (fileHashAttribute);
        if (isProjectFileName (fileName) && isSha256Hex (fileHash))
        {
            restored.fileName = fileName;
            restored.fileHash = fileHash;
            restored.name = zavrok::withinUtf8Bytes (root.getStringAttribute (nameAttribute), maxNameBytes);
            restored.description = zavrok::withinUtf8Bytes (root.getStringAttribute (descriptionAttribute), maxDescriptionBytes);
        }
    }
    setOpenProject (std::move (restored));
}
