#pragma once

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <unistd.h>

namespace DravoTest
{
// A folder mounted over another through bindfs with every entry shown readable by all and every
// change of mode refused (EPERM), as vfat, exFAT and CIFS shares keep modes of their own, or taken
// and ignored, as ntfs-3g without permissions does. Unmounted with the object. Root only; not
// mounted where bindfs or FUSE is missing (tools/install-deps.sh installs bindfs).
class FolderKeepingItsOwnModes
{
public:
    enum class ModeChanges
    {
        refused,
        ignored
    };

    FolderKeepingItsOwnModes (const juce::File& source, const juce::File& mountPoint, ModeChanges changes = ModeChanges::refused)
        : point (mountPoint)
    {
        if (::geteuid() != 0 || ! juce::File ("/usr/bin/bindfs").existsAsFile())
            return;
        juce::ChildProcess bindfs;
        mounted = bindfs.start (juce::StringArray { "/usr/bin/bindfs", changes == ModeChanges::refused ? "--chmod-deny" : "--chmod-ignore",
                                                    "--perms=a+r", source.getFullPathName(), mountPoint.getFullPathName() },
                                0)
            && bindfs.waitForProcessToFinish (30000) && bindfs.getExitCode() == 0;
    }
    ~FolderKeepingItsOwnModes()
    {
        if (mounted)
            ::umount2 (point.getFullPathName().toRawUTF8(), MNT_DETACH);
    }
    FolderKeepingItsOwnModes (const FolderKeepingItsOwnModes&) = delete;
    FolderKeepingItsOwnModes& operator= (const FolderKeepingItsOwnModes&) = delete;

    bool isMounted() const { return mounted; }

private:
    juce::File point;
    bool mounted = false;
};
} // namespace DravoTest
