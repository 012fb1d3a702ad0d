#include "kit/platform/AtomicFileWriter.h"

#include "kit/platform/UserDataFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
bool writeAll (int fd, const char* bytes, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        numBytes -= (size_t) written;
    }
    return true;
}

juce::File temporarySiblingOf (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + "." + juce::Uuid().toString() + ".tmp");
}
} // namespace

juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || ! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder of " + target.getFullPathName() + " does not exist");

    if (target.isDirectory() || isSymbolicLink (target))
        return juce::Result::fail (target.getFullPathName() + " is not a plain file");

    const auto temporary = temporarySiblingOf (target);
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return juce::Result::fail ("Cannot create a temporary file beside " + target.getFullPathName());

    const bool written = writeAll (fd, static_cast<const char*> (data), numBytes) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;

    if (! written || ! closed || std::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporaryPath.c_str());
        return juce::Result::fail ("Cannot write " + target.getFullPathName());
    }

    return juce::Result::ok();
}
} // namespace zavrok::platform
