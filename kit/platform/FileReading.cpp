/*
 * Reads a whole file through one descriptor, keeping at most maxBytes, and decodes text from those
 * bytes. The raw read opens the file, confirms that the descriptor refers to a plain file, and
 * copies chunks until end of file. The text reader feeds that result through byte-order-mark
 * removal and UTF-8 decoding.
 */
#include "kit/platform/FileReading.h"

#include "kit/platform/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrok::platform
{
ReadOutcome readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, bool refuseLinks)
{
    bytes.reset();
    if (file == juce::File())
        return ReadOutcome::missing;

    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; fstat then rejects the
    // pipe. With O_NOFOLLOW a link fails with ELOOP, which is reported as missing.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (refuseLinks ? O_NOFOLLOW : 0);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags);
    if (fd < 0)
        return (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) ? ReadOutcome::missing : ReadOutcome::failed;

    struct stat info
    {};
    // Checks the descriptor that will be read, not the path, so a file swapped in meanwhile cannot
    // slip past the check.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return ReadOutcome::missing;
    }

    juce::MemoryOutputStream out (bytes, false);
    char buffer[65536];
    auto outcome = ReadOutcome::ok;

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
        // With maxBytes 100, a file of 150 bytes arrives as one 150-byte chunk; 0 + 150 > 100
        // gives tooLarge before any byte is kept.
        if (out.getDataSize() + (size_t) got > maxBytes)
        {
            outcome = ReadOutcome::tooLarge;
            break;
        }
        out.write (buffer, (size_t) got);
    }

    ::close (fd);
    out.flush();
    // A partial read is never handed back.
    if (outcome != ReadOutcome::ok)
        bytes.reset();
    return outcome;
}

TextBytes withoutByteOrderMark (const void* bytes, size_t numBytes)
{
    static constexpr char byteOrderMark[] = { '\xef', '\xbb', '\xbf' };
    const auto* text = static_cast<const char*> (bytes);
    // Strips a single leading mark; a second one stays in the content.
    if (numBytes >= sizeof (byteOrderMark) && std::memcmp (text, byteOrderMark, sizeof (byteOrderMark)) == 0)
        return { text + sizeof (byteOrderMark), numBytes - sizeof (byteOrderMark) };
    return { text, numBytes };
}

ReadOutcome readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& text, bool refuseLinks)
{
    text = {};
    juce::MemoryBlock bytes;
    const auto outcome = readFileCapped (file, maxBytes, bytes, refuseLinks);
    // On any other outcome the text stays empty, as cleared above.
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
