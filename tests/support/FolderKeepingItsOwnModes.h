#pragma once

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <unistd.h>

namespace DravoTest
{
// A folder mounted over another through bindfs with every change of mode refused (EPERM) and
// every entry shown readable by all, as vfat, exFAT and CIFS shares keep modes of their own.
// Unmounted with the object. Root only; not mounted where bindfs or FUSE is missing
// (tools/install-deps.sh installs bindfs).
class FolderKeepingItsOwnModes
{
public:
    FolderKeepingItsOwnModes (const juce::File& source, const juce::File& mountPoint) : point (mountPoint)
    {
        if (::geteuid() != 0 || ! juce::File ("/usr/bin/bindfs").existsAsFile())
            return;
        juce::ChildProcess bindfs;
        mounted = bindfs.start (juce::StringArray { "/usr/bin/bindfs", "--chmod-deny", "--perms=a+r", source.getFullPathName(),
                                                    mountPoint.getFullPathName() },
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
