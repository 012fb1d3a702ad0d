/*
 * Gives out per-user temporary folders. A base is chosen from the environment and created with
 * mode 0700 when missing, then accepted only if lstat shows a real folder of this user with no
 * group or other bits. A subfolder is placed only directly inside its parent. When the Result
 * fails, folder is left empty.
 */
#include "kit/platform/UserTemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
juce::File temporaryBase()
{
    // XDG_RUNTIME_DIR is taken as it is. Otherwise the base is "zavrok-<uid>" under TMPDIR or
    // /tmp, for example "/tmp/zavrok-1000" for user id 1000.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && juce::File::isAbsolutePath (runtime))
        return juce::File (juce::String::fromUTF8 (runtime));

    const char* tmp = std::getenv ("TMPDIR");
    const auto base = tmp != nullptr && juce::File::isAbsolutePath (tmp) ? juce::File (juce::String::fromUTF8 (tmp)) : juce::File ("/tmp");
    return base.getChildFile ("zavrok-" + juce::String ((juce::int64)::getuid()));
}

juce::Result requirePrivateFolder (const juce::File& folder, bool closedToOthers)
{
    struct stat info
    {};
    const auto path = folder.getFullPathName();
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return juce::Result::fail ("Cannot read " + path);
    if (S_ISLNK (info.st_mode))
        return juce::Result::fail (path + " is a symbolic link");
    if (! S_ISDIR (info.st_mode))
        return juce::Result::fail (path + " is not a folder");
    if (info.st_uid != ::getuid())
        return juce::Result::fail (path + " belongs to another user");
    // Only the base is required to be closed to others. createPrivateSubfolder passes false, so a
    // subfolder with any mode passes as long as it is this user's real folder.
    if (closedToOthers && (info.st_mode & 077) != 0)
        return juce::Result::fail (path + " is open to other users");
    return juce::Result::ok();
}

juce::Result createFolderOwnerOnly (const juce::File& folder)
{
    // mkdir never follows a link at the last step: an existing link makes it fail with EEXIST
    // and the check that follows refuses it.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return juce::Result::fail ("Cannot create " + folder.getFullPathName());
    return juce::Result::ok();
}
} // namespace

juce::Result openUserTemporaryFolder (juce::File& folder)
{
    folder = juce::File();
    const auto candidate = temporaryBase();

    // A folder that already exists passes creation, so the check that follows is what decides,
    // whoever made the folder.
    if (auto created = createFolderOwnerOnly (candidate); created.failed())
        return created;
    if (auto checked = requirePrivateFolder (candidate, true); checked.failed())
        return checked;

    folder = candidate;
    return juce::Result::ok();
}

juce::File fileDirectlyInside (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == "..")
        return {};
    if (name.containsAnyOf ("/\\"))
        return {};

    // The File constructor takes an absolute path as it is; getChildFile would read a leading
    // '~' as a home folder and anything else it cannot place as relative to the working folder.
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    // The child is used only if the built path reads back with exactly folder as its parent and
    // name as its file name; anything else gives an empty File.
    if (child.getParentDirectory() != folder || child.getFileName() != name)
        return {};
    return child;
}

juce::Result createPrivateSubfolder (const juce::File& parent, const juce::String& name, juce::File& folder)
{
    folder = juce::File();
    const auto child = fileDirectlyInside (parent, name);
    if (child == juce::File())
        return juce::Result::fail ("\"" + name + "\" is not a folder name");

    if (auto created = createFolderOwnerOnly (child); created.failed())
        return created;
    if (auto checked = requirePrivateFolder (child, false); checked.failed())
        return checked;

    folder = child;
    return juce::Result::ok();
}
// Unlike requirePrivateFolder, this follows links: it is true when the path, or what it points to,
// is a folder with no group or other bits.
bool isFolderClosedToOthers (const juce::File& folder)
{
    struct stat info
    {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && (info.st_mode & 077) == 0;
}
} // namespace zavrok::platform
