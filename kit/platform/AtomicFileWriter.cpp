/*
 * Replaces a file by writing its new content to a temporary file beside it and renaming that over
 * it. The constructor checks the target and creates a uniquely named temporary file with an
 * exclusive create. write sends the whole content, optionally flushes it, and closes the file;
 * commit renames it. discard closes and unlinks whatever remains, so every failure and the
 * destructor leave the target untouched. status keeps the first failure, and every later call
 * returns it.
 */
#include "kit/platform/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
// Loops over partial writes, retries a write that a signal interrupted, and treats any other error
// or a zero-byte write as failure.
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

// Consumes exactly count characters; upper-case digits fail, and so does a string that is too
// short, because its terminating zero is not a digit.
bool isLowerHex (juce::String::CharPointerType text, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto c = text.getAndAdvance();
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
} // namespace

juce::String newStagedTemporaryName()
{
    // Takes the first 16 characters of a fresh Uuid's hexadecimal text, for example ".zavrok-"
    // followed by 16 digits and ".tmp".
    return stagedTemporaryPrefix + juce::Uuid().toString().substring (0, stagedTemporaryRandomDigits) + stagedTemporarySuffix;
}

bool isStagedTemporaryName (const juce::String& name)
{
    const auto prefix = juce::String (stagedTemporaryPrefix), suffix = juce::String (stagedTemporarySuffix);
    if (! name.endsWith (suffix))
        return false;

    const auto stem = name.dropLastCharacters (suffix.length());
    if (stem.startsWith (prefix) && stem.length() == prefix.length() + stagedTemporaryRandomDigits)
        return isLowerHex (stem.substring (prefix.length()).getCharPointer(), stagedTemporaryRandomDigits);

    // The form earlier versions wrote: "." + the target's name + "." + 32 hexadecimal digits.
    constexpr int uuidDigits = 32;
    // For ".a." followed by 32 digits, the stem is 35 characters long and nameLength is 1; the dot
    // before the digits sits at index 35 - 33 = 2.
    const auto nameLength = stem.length() - 2 - uuidDigits;
    return nameLength > 0 && stem.startsWithChar ('.') && stem[stem.length() - uuidDigits - 1] == '.'
        && isLowerHex (stem.substring (stem.length() - uuidDigits).getCharPointer(), uuidDigits);
}

StagedFileReplacement::StagedFileReplacement (const juce::File& destination, NewFileMode mode, Durability durability)
    : target (destination), flush (durability == Durability::flushedToDisk)
{
    // Rejects an empty File as well as a target whose folder is missing.
    if (target == juce::File() || ! target.getParentDirectory().isDirectory())
    {
        status = juce::Result::fail ("The folder of " + target.getFullPathName() + " does not exist");
        return;
    }

    // Renaming over a link, a device or a pipe would replace that entry instead of a file's
    // content; a folder cannot be replaced at all.
    struct stat existing
    {};
    // lstat, not stat, so a symbolic link is seen as a link and refused instead of being followed
    // to its target.
    const bool targetExists = ::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0;
    if (targetExists && ! S_ISREG (existing.st_mode))
    {
        status = juce::Result::fail (target.getFullPathName() + " is not a plain file");
        return;
    }

    const mode_t permissions = mode == NewFileMode::ownerOnly ? (S_IRUSR | S_IWUSR) : 0666; // the umask applies
    // O_EXCL fails with EEXIST when a name is already taken, and only that case retries with a new
    // name, up to 4 times. O_NOFOLLOW refuses a link planted at the temporary name.
    for (int attempt = 0; attempt < 4 && descriptor < 0; ++attempt)
    {
        temporary = target.getSiblingFile (newStagedTemporaryName());
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    // Cleared so that discard never unlinks a file this object did not create, such as the last
    // name that collided.
    if (descriptor < 0)
    {
        temporary = juce::File();
        status = juce::Result::fail ("Cannot create a temporary file beside " + target.getFullPathName());
        return;
    }

    // Copies only the permission bits of the file being replaced, dropping its setuid, setgid and
    // sticky bits.
    if (mode == NewFileMode::likeTheUsers && targetExists)
        ::fchmod (descriptor, existing.st_mode & 0777);
}

StagedFileReplacement::~StagedFileReplacement() { discard(); }

juce::Result StagedFileReplacement::write (const void* data, size_t numBytes)
{
    if (status.failed())
        return status;

    const bool complete
        = descriptor >= 0 && writeAll (descriptor, static_cast<const char*> (data), numBytes) && (! flush || ::fsync (descriptor) == 0);
    // The close result is checked because write errors can first surface when the file is closed.
    const bool closed = descriptor >= 0 && ::close (descriptor) == 0;
    // The descriptor is closed in every case, so a second write call finds none and fails.
    descriptor = -1;

    if (! complete || ! closed)
    {
        discard();
        status = juce::Result::fail ("Cannot write " + target.getFullPathName());
        return status;
    }

    // Lets commit refuse to rename a temporary file that never received its content.
    written = true;
    return status;
}

juce::Result StagedFileReplacement::commit()
{
    if (status.failed())
        return status;

    // rename within one folder swaps the target's directory entry in a single step, so readers see
    // either the old file or the whole new one.
    if (! written || std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        discard();
        status = juce::Result::fail ("Cannot replace " + target.getFullPathName());
        return status;
    }

    // Cleared so the destructor's discard does not unlink a file that has since taken the
    // temporary name.
    temporary = juce::File();
    return status;
}

void StagedFileReplacement::discard()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;

    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
    temporary = juce::File();
}

// On any failure, the replacement's destructor removes the temporary file.
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, NewFileMode mode, Durability durability)
{
    StagedFileReplacement replacement (target, mode, durability);
    if (auto result = replacement.write (data, numBytes); result.failed())
        return result;
    return replacement.commit();
}
} // namespace zavrok::platform
