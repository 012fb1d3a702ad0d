#include "kit/settings/SettingsStore.h"

#include "kit/mcp/AppDataPath.h"
#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/QueuedTimedMutex.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include <chrono>
#include <mutex>
#include <unistd.h>

namespace zavrok
{
namespace
{
// Shared by every store of the process; taken before the named lock, re-entrant. Threads get in in
// the order they came, and a wait gives up as the named lock's does (one holder kept it for the
// named lock's wait limit): a worker thread holding it while it waits for another process must not
// hold the message thread for longer than that.
platform::QueuedTimedMutex& processWideSettingsLock()
{
    static platform::QueuedTimedMutex lock (true);
    return lock;
}

// Files of earlier versions, removed by every successful save and never read.
const char* const legacyFileNames[] = { "telemetry.json", "update-check.json", "ui_scale.json" };

juce::var emptyObject() { return juce::var (new juce::DynamicObject()); }

// The last problem that kept the settings from being read or written and has not been said yet,
// and the problems said so far (each once in the life of the process).
struct ProblemToReport
{
    std::mutex mutex;
    juce::String text;
    juce::StringArray said;
};

ProblemToReport& problemToReport()
{
    static ProblemToReport problem;
    return problem;
}
} // namespace

juce::String settingsLockName (const juce::File& settingsFile)
{
    return "zavrok-settings-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
}

SettingsStore::SettingsStore (juce::String relative, juce::File base) : relativeFolder (std::move (relative)), baseFolder (std::move (base))
{}

juce::File SettingsStore::getSettingsFile() const
{
    if (relativeFolder.isEmpty())
        return {};

    if (baseFolder == juce::File())
    {
        const auto folder = appDataPath (relativeFolder);
        return folder == juce::File() ? juce::File() : folder.getChildFile ("settings.json");
    }

    return baseFolder.getChildFile (relativeFolder).getChildFile ("settings.json");
}

template <typename Work>
bool SettingsStore::withLocks (Work&& work, bool* lockedOut) const
{
    if (lockedOut != nullptr)
        *lockedOut = false;
    const auto file = getSettingsFile();
    if (file == juce::File())
        return false;

    // Within the caller's action: once one entry gave up, the rest of it gives up at once.
    auto& processWide = processWideSettingsLock();
    if (platform::LockWaitBudget::isSpent() || ! processWide.lock (platform::NamedLock::waitLimit(), platform::LockWaitBudget::end()))
    {
        platform::LockWaitBudget::spend();
        if (lockedOut != nullptr)
            *lockedOut = true;
        return false;
    }

    platform::NamedLock machineWide (settingsLockName (file));
    const bool entered = machineWide.enter();
    if (entered)
    {
        work();
        machineWide.exit();
    }
    processWide.unlock();
    if (! entered && lockedOut != nullptr)
        *lockedOut = true;
    if (! entered && ! machineWide.isBusy())
    {
        auto& unkept = problemToReport();
        const std::lock_guard<std::mutex> guard (unkept.mutex);
        if (const auto problem = machineWide.getProblem(); ! unkept.said.contains (problem))
            unkept.text = problem;
    }
    return entered;
}

juce::String SettingsStore::takeProblemToReport()
{
    auto& unkept = problemToReport();
    const std::lock_guard<std::mutex> guard (unkept.mutex);
    const auto text = unkept.text;
    unkept.text = {};
    if (text.isNotEmpty())
        unkept.said.add (text);
    return text;
}

juce::var SettingsStore::readSection (const juce::String& section, bool* lockedOut) const
{
    juce::var result;
    if (lockedOut != nullptr)
        *lockedOut = false;
    if (section.isEmpty())
        return result;

    withLocks (
        [&] {
            const auto value = readAll().getProperty (section, {});
            if (value.getDynamicObject() != nullptr)
                result = value;
        },
        lockedOut);
    return result;
}

double SettingsStore::getNumber (const juce::String& section, const juce::String& key, double defaultValue, bool* lockedOut) const
{
    return numberIn (readSection (section, lockedOut), key, defaultValue);
}

double SettingsStore::numberIn (const juce::var& sectionValue, const juce::String& key, double defaultValue)
{
    auto* object = sectionValue.getDynamicObject();
    if (object == nullptr || key.isEmpty())
        return defaultValue;

    const auto& value = object->getProperty (key);
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;
    return defaultValue;
}

bool SettingsStore::setValue (const juce::String& section, const juce::String& key, const juce::var& value)
{
    juce::NamedValueSet values;
    values.set (key, value);
    return setValues (section, values);
}

bool SettingsStore::setValues (const juce::String& section, const juce::NamedValueSet& values)
{
    if (section.isEmpty() || values.isEmpty())
        return false;
    for (const auto& value : values)
        if (value.name.toString().isEmpty())
            return false;

    bool saved = false;
    withLocks ([&] {
        auto settings = readAll();
        auto* root = settings.getDynamicObject();
        auto sectionValue = root->getProperty (section);
        if (sectionValue.getDynamicObject() == nullptr)
        {
            sectionValue = emptyObject();
            root->setProperty (section, sectionValue);
        }
        for (const auto& value : values)
            sectionValue.getDynamicObject()->setProperty (value.name, value.value);
        saved = save (settings);
    });
    return saved;
}

bool SettingsStore::writeSection (const juce::String& section, const juce::var& value)
{
    if (section.isEmpty() || value.getDynamicObject() == nullptr)
        return false;

    bool saved = false;
    withLocks ([&] {
        auto settings = readAll();
        settings.getDynamicObject()->setProperty (section, value);
        saved = save (settings);
    });
    return saved;
}

juce::var SettingsStore::readAll() const
{
    juce::String text;
    // A link is followed for reading; the write below refuses to replace one.
    if (platform::readTextFileCapped (getSettingsFile(), maxSettingsFileBytes, text, false) != platform::ReadOutcome::ok)
        return emptyObject();

    auto parsed = parseJsonSafely (text);
    return parsed.getDynamicObject() != nullptr ? parsed : emptyObject();
}

bool SettingsStore::save (const juce::var& settings) const
{
    auto* object = settings.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto file = getSettingsFile();
    const auto folder = file.getParentDirectory();
    const auto base = baseFolder == juce::File() ? platform::userApplicationDataFolder() : baseFolder;
    if (platform::createOwnerOnlyFolders (base, folder).failed())
        return false;

    object->setProperty ("schema", 1);
    if (platform::replaceFileAtomically (file, juce::JSON::toString (settings, true, 15)).failed())
        return false;

    // unlink removes files and links, never a folder of that name.
    for (const auto* name : legacyFileNames)
        ::unlink (folder.getChildFile (name).getFullPathName().toRawUTF8());
    return true;
}
} // namespace zavrok
