#include "kit/platform/StaleTemporaryFiles.h"

#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/UserDataFolder.h"
#include "kit/platform/UserTemporaryFolder.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
constexpr int maxDepth = 6;
constexpr int maxEntries = 100000;

struct Walk
{
    time_t cutoffSeconds;
    int entriesLeft = maxEntries;
    int removed = 0;
};

// Takes ownership of the descriptor of an opened folder. Every entry is looked at through the
// folder's descriptor without following links, so that nothing outside the tree is reached even
// when a folder is swapped for a link while the walk runs.
void sweepFolder (int folderDescriptor, int depth, Walk& walk)
{
    DIR* folder = ::fdopendir (folderDescriptor);
    if (folder == nullptr)
    {
        ::close (folderDescriptor);
        return;
    }

    while (walk.entriesLeft > 0)
    {
        const auto* entry = ::readdir (folder);
        if (entry == nullptr)
            break;
        --walk.entriesLeft;

        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        struct stat info
        {};
        if (::fstatat (::dirfd (folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
            continue;

        if (S_ISDIR (info.st_mode))
        {
            if (depth < maxDepth)
            {
                const int child = ::openat (::dirfd (folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    sweepFolder (child, depth + 1, walk);
            }
            continue;
        }

        if (S_ISREG (info.st_mode) && info.st_mtime < walk.cutoffSeconds && isStagedTemporaryName (juce::String::fromUTF8 (name))
            && ::unlinkat (::dirfd (folder), name, 0) == 0)
            ++walk.removed;
    }

    ::closedir (folder);
}
} // namespace

int removeStaleTemporaryFiles (const juce::File& folder, juce::Time cutoff)
{
    if (folder == juce::File())
        return 0;

    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return 0;

    Walk walk { (time_t) (cutoff.toMilliseconds() / 1000) };
    sweepFolder (descriptor, 0, walk);
    return walk.removed;
}

void removeOurStaleTemporaryFilesOnce()
{
    static std::once_flag once;
    std::call_once (once, [] {
        const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);

        if (const auto data = userApplicationDataFolder(); data != juce::File())
            removeStaleTemporaryFiles (data.getChildFile ("ZAVROK"), cutoff);

        // Opened as the exports open it: refused unless it is a private folder of this user.
        juce::File temporary;
        if (openUserTemporaryFolder (temporary).wasOk())
            removeStaleTemporaryFiles (temporary.getChildFile ("Zavrok MIDI Exports"), cutoff);
    });
}
} // namespace zavrok::platform
