/*
 * Creates a uniquely named folder with .config and tmp inside it, records HOME, XDG_CONFIG_HOME
 * and TMPDIR, and points them into that folder; the destructor restores each recorded value, or
 * unsets the variables that had none, and then deletes the folder with everything in it.
 */
#include "tests/support/TemporaryHome.h"

#include <cstdlib>

namespace DravoTest
{
namespace
{
const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "TMPDIR" };

juce::File baseForTemporaryHomes()
{
    // The test runner already points TMPDIR into the build tree; fall back to /tmp.
    const char* tmp = std::getenv ("TMPDIR");
    // A relative TMPDIR is passed over for /tmp, so the folder path is always absolute.
    return juce::File (tmp != nullptr && juce::File::isAbsolutePath (tmp) ? tmp : "/tmp");
}
} // namespace

// root is initialised before the body changes TMPDIR, so the base folder comes from the TMPDIR the
// test started with.
TemporaryHome::TemporaryHome() : root (baseForTemporaryHomes().getChildFile ("dravo-test-" + juce::Uuid().toString()))
{
    root.createDirectory();
    root.getChildFile (".config").createDirectory();
    root.getChildFile ("tmp").createDirectory();

    for (const char* name : variables)
    {
        const char* value = std::getenv (name);
        // A variable that was unset is recorded as a marker value, which the destructor turns back
        // into unsetenv.
        saved.set (name, value != nullptr ? juce::String (value) : juce::String ("\x01unset"));
    }

    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", configFolder().getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", root.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    for (const char* name : variables)
    {
        const auto value = saved[name];
        if (value == "\x01unset")
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }
    root.deleteRecursively();
}
} // namespace DravoTest
