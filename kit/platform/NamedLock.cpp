#include "kit/platform/NamedLock.h"

#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/QueuedTimedMutex.h"
#include "kit/platform/UserDataFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zavrok::platform
{
struct NamedLock::NameState
{
    QueuedTimedMutex threads;

    // Who keeps the lock in another process, as far as a waiter can tell: the lock file and the
    // holding count its holder wrote there (an older version writes none: its holdings look like
    // one).
    struct Holder
    {
        dev_t device;
        ino_t inode;
        std::uint64_t holding;
        bool operator== (const Holder& other) const { return device == other.device && inode == other.inode && holding == other.holding; }
    };
    // The holder an entry gave up on; forgotten once this process gets in.
    std::optional<Holder> givenUpOn;
    // When a thread of this process last let the lock go.
    std::chrono::steady_clock::time_point lastExit {};
    // Everything above is touched only by the thread that holds `threads`.
};

namespace
{
using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep> waitLimitMs { NamedLock::defaultWaitLimit.count() };

thread_local juce::String lastProblem;

// flock has no timed form: a waiter tries the lock this often until its wait ends.
constexpr std::chrono::milliseconds retryInterval { 1 };

// A process that let the lock go takes it again no sooner than this: a few of the waiters'
// retries, so that a process polling for it gets in between two holdings of a process that enters
// again and again (a worker writing in a loop). Costs that much only to entries back to back.
constexpr std::chrono::milliseconds turnForOthers { 3 };

// The longest action waits this many wait limits.
constexpr int waitLimitsPerCeiling = 4;

// One state per name for the life of the process (a few names: the stores' locks).
std::shared_ptr<NamedLock::NameState> stateForName (const juce::String& name)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::shared_ptr<NamedLock::NameState>> registry;

    const std::lock_guard<std::mutex> guard (registryMutex);
    auto& slot = registry[name];
    if (slot == nullptr)
        slot = std::make_shared<NamedLock::NameState>();
    return slot;
}

// Lock names may come with characters that file names cannot hold.
juce::String fileNameFor (const juce::String& name, const char* extension)
{
    return juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")) + extension;
}

juce::File fileInLockFolder (const juce::String& name, const char* extension)
{
    const auto base = userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile (fileNameFor (name, extension));
}

juce::String describe (const juce::File& file, const juce::String& why) { return "the lock file \"" + file.getFileName() + "\" " + why; }

juce::String systemReason (int error) { return "(" + juce::String (std::strerror (error)) + ")"; }

// Whether no other user can reach a file in `folder`: it is this user's and gives the group and
// others no way through it.
bool keepsOthersOut (const juce::File& folder)
{
    struct stat info
    {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IXGRP | S_IXOTH)) == 0;
}

// Why an open lock file must not be used; empty when it is a plain file of this user's with no
// other name that no other user can open. The holding count is written into it, so a hard link
// would carry it into another file; a lock file that others can open lets them keep the lock.
juce::String whyUnusable (int fd, const juce::File& file)
{
    struct stat info
    {};
    if (::fstat (fd, &info) != 0)
        return "cannot be examined " + systemReason (errno);
    if (S_ISDIR (info.st_mode))
        return "is a folder";
    if (! S_ISREG (info.st_mode))
        return "is not a plain file";
    if (info.st_nlink != 1)
        return info.st_nlink == 0 ? "was removed while it was being opened" : "has other names (hard links)";
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    if ((info.st_mode & 07777) == (S_IRUSR | S_IWUSR))
        return {};

    // A file system that keeps modes of its own refuses the change (vfat, exFAT, a CIFS share) or
    // takes it and keeps the old mode (ntfs-3g without permissions): the mode is looked at again,
    // and where others can still open the file, the folder's protection has to stand in for it.
    if (::fchmod (fd, S_IRUSR | S_IWUSR) != 0)
    {
        const int error = errno;
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ! keepsOthersOut (file.getParentDirectory()))
            return "cannot be made owner-only " + systemReason (error) + ", and its folder lets other users in";
        return {};
    }
    struct stat after
    {};
    if (::fstat (fd, &after) != 0)
        return "cannot be examined " + systemReason (errno);
    if ((after.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ! keepsOthersOut (file.getParentDirectory()))
        return "keeps mode " + juce::String::formatted ("%04o", (unsigned) (after.st_mode & 0777))
            + " when made owner-only, and its folder lets other users in: others could reach it";
    return {};
}

// Opens the lock file, creating it owner-only, never through a link; for writing where it can be
// (the holding count), else for reading, which is enough to lock it. -1 with the problem set when
// it cannot be used.
int openLockFile (const juce::File& file, juce::String& problem)
{
    const auto path = file.getFullPathName().toRawUTF8();
    const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open (path, O_RDWR | flags, S_IRUSR | S_IWUSR);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open (path, O_RDONLY | flags, S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        const int error = errno;
        problem = describe (file,
                            error == ELOOP        ? "is a link"
                                : error == EISDIR ? "is a folder"
                                                  : "cannot be opened " + systemReason (error));
        return -1;
    }
    if (const auto why = whyUnusable (fd, file); why.isNotEmpty())
    {
        ::close (fd);
        problem = describe (file, why);
        return -1;
    }
    return fd;
}

enum class Attempt
{
    taken,
    heldElsewhere,
    failed
};

Attempt tryToLock (int fd)
{
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return Attempt::taken;
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? Attempt::heldElsewhere : Attempt::failed;
    }
}

// The holding count at the start of the lock file: which holder has the lock. 0 for a file that
// holds none yet (new, or only ever taken by an older version).
std::uint64_t holdingIn (int fd)
{
    std::uint64_t holding = 0;
    return ::pread (fd, &holding, sizeof (holding), 0) == (ssize_t) sizeof (holding) ? holding : 0;
}

std::optional<NamedLock::NameState::Holder> holderOf (int fd)
{
    struct stat info
    {};
    if (::fstat (fd, &info) != 0)
        return std::nullopt;
    return NamedLock::NameState::Holder { info.st_dev, info.st_ino, holdingIn (fd) };
}
} // namespace

std::chrono::milliseconds NamedLock::waitLimit() { return std::chrono::milliseconds (waitLimitMs.load()); }

std::chrono::milliseconds NamedLock::waitCeiling() { return waitLimit() * waitLimitsPerCeiling; }

void NamedLock::setWaitLimit (std::chrono::milliseconds limit)
{
    waitLimitMs.store (juce::jmax<std::chrono::milliseconds::rep> (0, limit.count()));
}

juce::String NamedLock::lastProblemOnThisThread() { return lastProblem; }

void NamedLock::forgetLastProblemOnThisThread() { lastProblem = {}; }

juce::File NamedLock::lockFileFor (const juce::String& lockName) { return fileInLockFolder (lockName, ".lock"); }

NamedLock::NamedLock (const juce::String& lockName) : name (lockName), state (stateForName (lockName)) {}

NamedLock::~NamedLock() { exit(); }

bool NamedLock::failEntering (bool heldElsewhere, const juce::String& why)
{
    busy = heldElsewhere;
    problem = heldElsewhere ? juce::String() : why;
    lastProblem = problem;
    if (heldElsewhere)
        LockWaitBudget::spend();
    return false;
}

bool NamedLock::enter()
{
    if (held)
        return true;
    busy = false;
    problem = {};
    lastProblem = {};

    const auto lockFile = lockFileFor (name);
    const auto base = userApplicationDataFolder();
    if (lockFile == juce::File())
        return failEntering (false, "there is no per-user folder for the lock file \"" + fileNameFor (name, ".lock") + "\"");
    if (createOwnerOnlyFolders (base, lockFile.getParentDirectory()).failed())
        return failEntering (false, "the folder of the lock file \"" + lockFile.getFileName() + "\" cannot be made");

    // An earlier entry of the same action gave up: this one would only add its wait to it.
    if (LockWaitBudget::isSpent())
        return failEntering (true, {});

    const auto end = LockWaitBudget::end();
    if (! state->threads.lock (waitLimit(), end))
        return failEntering (true, {});
    if (! enterBetweenProcesses (lockFile, end))
    {
        state->threads.unlock();
        return false;
    }
    held = true;
    return true;
}

bool NamedLock::enterBetweenProcesses (const juce::File& lockFile, Clock::time_point end)
{
    juce::String why;
    descriptor = openLockFile (lockFile, why);
    if (descriptor < 0)
        return failEntering (false, why);
    const auto fail = [this] (bool heldElsewhere, const juce::String& reason) {
        ::close (descriptor);
        descriptor = -1;
        return failEntering (heldElsewhere, reason);
    };

    if (const auto turnEnds = state->lastExit + turnForOthers; Clock::now() < turnEnds)
        std::this_thread::sleep_until (std::min (turnEnds, end));

    std::optional<NameState::Holder> lastHolder;
    bool firstLook = true;
    auto giveUpAt = std::min (Clock::now() + waitLimit(), end);
    for (;;)
    {
        // Tried first, every time: a lock that is free is taken, whatever an earlier entry saw.
        const auto attempt = tryToLock (descriptor);
        if (attempt == Attempt::taken)
            break;
        if (attempt == Attempt::failed)
            return fail (false, describe (lockFile, "cannot be locked " + systemReason (errno)));

        const auto holder = holderOf (descriptor);
        if (firstLook && holder.has_value() && state->givenUpOn == holder)
            return fail (true, {}); // the holder an earlier entry gave up on still keeps it

        const auto now = Clock::now();
        if (! firstLook && ! (holder == lastHolder))
            giveUpAt = std::min (now + waitLimit(), end); // the lock changed hands: the new holder gets the whole wait
        firstLook = false;
        lastHolder = holder;
        if (now >= giveUpAt)
        {
            // One holder kept it for the whole wait limit, or the action's time is up.
            state->givenUpOn = holder; // also at the end of the action: the next entry must not wait again
            return fail (true, {});
        }
        std::this_thread::sleep_for (std::min<Clock::duration> (retryInterval, giveUpAt - now));
    }

    // In: this holding is told apart from the one before. A lock file that can only be read (or
    // a failed write) leaves the count as it was: waiters then take this holding for the last.
    const auto holding = holdingIn (descriptor) + 1;
    (void) ! ::pwrite (descriptor, &holding, sizeof (holding), 0);
    state->givenUpOn.reset();
    return true;
}

void NamedLock::exit()
{
    if (! held)
        return;

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
    held = false;
    state->lastExit = Clock::now();
    state->threads.unlock();
}
} // namespace zavrok::platform
