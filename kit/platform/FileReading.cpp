#include "kit/platform/FileReading.h"

#include "kit/platform/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
// A descriptor of the plain file at the path (-1 with the outcome otherwise), and its size.
int openPlainFile (const juce::File& file, bool refuseLinks, ReadOutcome& outcome, off_t& size)
{
    outcome = ReadOutcome::ok;
    if (file == juce::File())
    {
        outcome = ReadOutcome::missing;
        return -1;
    }

    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (refuseLinks ? O_NOFOLLOW : 0);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags);
    if (fd < 0)
    {
        outcome = (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) ? ReadOutcome::missing : ReadOutcome::failed;
        return -1;
    }

    struct stat info
    {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        outcome = ReadOutcome::missing;
        return -1;
    }
    size = info.st_size;
    return fd;
}
} // namespace

ReadOutcome readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, bool refuseLinks)
{
    bytes.reset();
    auto outcome = ReadOutcome::ok;
    off_t size = 0;
    const int fd = openPlainFile (file, refuseLinks, outcome, size);
    if (fd < 0)
        return outcome;

    juce::MemoryOutputStream out (bytes, false);
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            outcome = ReadOutcome::failed;
            break;
        }
        if (got == 0)
            break;
        if (out.getDataSize() + (size_t) got > maxBytes)
        {
            outcome = ReadOutcome::tooLarge;
            break;
        }
        out.write (buffer, (size_t) got);
    }

    ::close (fd);
    out.flush();
    if (outcome != ReadOutcome::ok)
        bytes.reset();
    return outcome;
}

ReadOutcome readFileHead (const juce::File& file, size_t maxFileBytes, size_t headBytes, juce::MemoryBlock& bytes, bool& whole)
{
    bytes.reset();
    whole = false;
    auto outcome = ReadOutcome::ok;
    off_t size = 0;
    const int fd = openPlainFile (file, true, outcome, size);
    if (fd < 0)
        return outcome;
    if (size > (off_t) maxFileBytes)
    {
        ::close (fd);
        return ReadOutcome::tooLarge;
    }

    // One byte beyond the head tells a file of exactly headBytes from a longer one.
    bytes.setSize (headBytes + 1, false);
    size_t got = 0;
    while (got < bytes.getSize())
    {
        const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            outcome = ReadOutcome::failed;
        if (n <= 0)
            break;
        got += (size_t) n;
    }
    ::close (fd);

    if (outcome != ReadOutcome::ok)
    {
        bytes.reset();
        return outcome;
    }
    whole = got <= headBytes;
    bytes.setSize (whole ? got : headBytes);
    return outcome;
}

TextBytes withoutByteOrderMark (const void* bytes, size_t numBytes)
{
    static constexpr char byteOrderMark[] = { '\xef', '\xbb', '\xbf' };
    const auto* text = static_cast<const char*> (bytes);
    if (numBytes >= sizeof (byteOrderMark) && std::memcmp (text, byteOrderMark, sizeof (byteOrderMark)) == 0)
        return { text + sizeof (byteOrderMark), numBytes - sizeof (byteOrderMark) };
    return { text, numBytes };
}

ReadOutcome readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& text, bool refuseLinks)
{
    text = {};
    juce::MemoryBlock bytes;
    const auto outcome = readFileCapped (file, maxBytes, bytes, refuseLinks);
    if (outcome == ReadOutcome::ok)
        text = textOfFileBytes (bytes);
    return outcome;
}

juce::String textOfFileBytes (const juce::MemoryBlock& bytes)
{
    const auto content = withoutByteOrderMark (bytes.getData(), bytes.getSize());
    return utf8ToString (content.data, content.size);
}
} // namespace zavrok::platform
