#include "kit/platform/UserDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zavrok::platform
{
namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

juce::File userApplicationDataFolder()
{
    const auto xdg = environment ("XDG_CONFIG_HOME");
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    const auto home = environment ("HOME");
    if (juce::File::isAbsolutePath (home) && home != "/")
        return juce::File (home).getChildFile (".config");

    return {};
}

bool isSymbolicLink (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::Result createOwnerOnlyFolders (const juce::File& base, const juce::File& folder)
{
    if (base == juce::File() || ! folder.isAChildOf (base))
        return juce::Result::fail ("No per-user folder is available");

    juce::Array<juce::File> missing;
    for (auto f = folder; f != base; f = f.getParentDirectory())
        missing.insert (0, f);

    // Each failure says why before where: a path can be long, and a notice cut short keeps the why.
    if (! base.isDirectory() && ! base.createDirectory())
        return juce::Result::fail ("cannot be made: " + base.getFullPathName());

    // isDirectory follows links: a link to a folder is used as that folder.
    for (const auto& f : missing)
    {
        if (f.isDirectory())
            continue;

        if (::mkdir (f.getFullPathName().toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        {
            const juce::String reason (std::strerror (errno));
            return juce::Result::fail (reason + ": " + f.getFullPathName());
        }

        if (! f.isDirectory())
            return juce::Result::fail ("not a folder: " + f.getFullPathName());
    }

    return juce::Result::ok();
}

bool makeWritableByOwner (const juce::File& file)
{
    struct stat info
    {};
    const auto path = file.getFullPathName().toRawUTF8();
    if (::stat (path, &info) != 0)
        return false;
    // Not asked again when it holds: a file system that keeps modes of its own refuses every
    // change of mode, also one that changes nothing.
    if ((info.st_mode & S_IWUSR) != 0)
        return true;
    return ::chmod (path, (info.st_mode & 07777) | S_IWUSR) == 0;
}
} // namespace zavrok::platform
