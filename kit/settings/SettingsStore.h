#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// A larger "settings.json" reads as an empty object and is replaced by the next write.
inline constexpr size_t maxSettingsFileBytes = 1024 * 1024;

// "zavrok-settings-" and the lower-case hexadecimal juce::String::hashCode64 of the file's full
// path: the same name in every process for the same path.
juce::String settingsLockName (const juce::File& settingsFile);

// The product's "settings.json": one JSON object of sections ("updates", "telemetry", "ui", and
// whatever else a file holds, which survives every write). No cache: each call reads the file,
// so another instance's change is seen by the next call. Every operation holds one process-wide
// critical section and then the per-user named lock "zavrok-settings-<hash of the path>" for its
// whole read-modify-write, so writers in different threads and host processes never lose each
// other's sections. A lock that cannot be taken fails the operation; it never runs unlocked. Both
// locks are waited for a bounded time (given up when one holder kept the lock for
// platform::NamedLock::waitLimit, or at the end of the caller's platform::LockWaitBudget, after
// which the action's later calls give up at once): while another process keeps the file locked,
// reads give nothing and writes false, with `lockedOut` set, so that a caller never writes back a
// section it could not read. Any thread but the audio thread; the object holds only its two paths.
class SettingsStore
{
public:
    // relativeFolder: the product's folder below the per-user application-data folder, "/" or "\"
    // separated ("ZAVROK/Dravo"); empty disables the store. baseFolder: empty for the per-user
    // folder; otherwise its child relativeFolder holds the file.
    explicit SettingsStore (juce::String relativeFolder, juce::File baseFolder = {});

    // The "settings.json" file; an empty File when the store is disabled or there is no per-user
    // folder.
    juce::File getSettingsFile() const;

    // The section when the file holds it as an object, else void (also when disabled, locked out,
    // missing, unreadable, larger than maxSettingsFileBytes or not a JSON object). `lockedOut`
    // tells when the void came from a lock that could not be taken.
    juce::var readSection (const juce::String& section, bool* lockedOut = nullptr) const;

    // The key's value in the section when it is a number (integer, 64-bit or floating point; a
    // boolean is not a number), else the default.
    double getNumber (const juce::String& section, const juce::String& key, double defaultValue, bool* lockedOut = nullptr) const;
    // The same for a section already read: several keys from one read.
    static double numberIn (const juce::var& section, const juce::String& key, double defaultValue);

    // Sets one key in the section, making the section an object when it is missing or not one.
    bool setValue (const juce::String& section, const juce::String& key, const juce::var& value);
    // Sets several keys of the section in one read-modify-write, in the order of the set.
    bool setValues (const juce::String& section, const juce::NamedValueSet& values);

    // Replaces the whole section; false at once when the value is not an object.
    bool writeSection (const juce::String& section, const juce::var& value);

    // Why the settings cannot be kept (the lock file's problem, named: "the lock file "x.lock"
    // cannot be made owner-only ..."), after an operation of this process failed for such a
    // reason; each reason is given once in the life of the process and empty ever after, so that
    // the window says it once. A busy lock is no such reason.
    static juce::String takeProblemToReport();

private:
    template <typename Work>
    bool withLocks (Work&& work, bool* lockedOut = nullptr) const;

    juce::var readAll() const;
    // Sets "schema" to 1 in the object itself, writes the file atomically (owner-only) and then
    // removes the files of earlier versions. The caller holds both locks.
    bool save (const juce::var& settings) const;

    juce::String relativeFolder;
    juce::File baseFolder;
};
} // namespace zavrok
