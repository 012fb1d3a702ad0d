#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace DravoTest
{
// The X clipboard belongs to the display, which every window test of a parallel CTest run shares:
// a test that writes and reads it back holds this lock (a file lock in the build folder) for as
// long as it uses the clipboard, so that two such tests never take it from each other.
class DisplayClipboardLock
{
public:
    explicit DisplayClipboardLock (const juce::File& buildFolder)
    {
        const auto file = buildFolder.getChildFile ("ui-clipboard.lock");
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::flock (descriptor, LOCK_EX);
    }

    ~DisplayClipboardLock()
    {
        if (descriptor >= 0)
            ::close (descriptor); // releases the lock
    }

    DisplayClipboardLock (const DisplayClipboardLock&) = delete;
    DisplayClipboardLock& operator= (const DisplayClipboardLock&) = delete;

private:
    int descriptor = -1;
};
} // namespace DravoTest
