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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zavrok::platform
{
struct NamedLock::NameState
{
    QueuedTimedMutex threads;

    // Who keeps the lock in another process, as far as a waiter can tell: the lock file, the
    // holding count its holder wrote there and how often writers have closed it so far.
    struct Holder
    {
        dev_t device;
        ino_t inode;
        std::uint64_t holding;
        std::uint64_t closes;
        bool operator== (const Holder& other) const
        {
            return device == other.device && inode == other.inode && holding == other.holding && closes == other.closes;
        }
    };
    // The holder an enter gave up on.
    std::optional<Holder> givenUpOn;

    // Counts the lock file's closes by writers: an older holder letting go. Kept for the life of
    // the process, so that a later entry still tells whether the holder it gave up on let go.
    int closeWatch = -1;
    pid_t watchingProcess = 0; // a forked child shares the parent's queue of events: it makes its own
    std::uint64_t closes = 0;

    ~NameState()
    {
        if (closeWatch >= 0)
            ::close (closeWatch);
    }
    // Everything above is touched only by the thread that holds `threads`.
};

namespace
{
using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep> waitLimitMs { NamedLock::defaultWaitLimit.count() };

thread_local juce::String lastProblem;

// flock has no timed form: the queue and the lock are looked at this often until the wait ends.
constexpr std::chrono::milliseconds retryInterval { 1 };

// The longest action waits this many wait limits.
constexpr int waitLimitsPerCeiling = 4;

constexpr off_t ticketCounterBytes = sizeof (std::uint64_t);
// Far below what a byte offset can hold, and never reached by counting.
constexpr std::uint64_t largestTicket = std::uint64_t (1) << 60;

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

juce::String describe (const juce::File& file, const juce::String& why)
{
    return (file.getFileExtension() == ".gate" ? "the lock's gate \"" : "the lock file \"") + file.getFileName() + "\" " + why;
}

juce::String systemReason (int error) { return "(" + juce::String (std::strerror (error)) + ")"; }

// Why an open lock file or gate must not be used; empty when it is a plain, owner-only file of
// this user's with no other name. The holding count and the tickets are written into it, so a
// hard link would carry them into another file.
juce::String whyUnusable (int fd)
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
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod (fd, S_IRUSR | S_IWUSR) != 0)
        return "cannot be made owner-only " + systemReason (errno);
    return {};
}

// Opens the lock file or the gate, creating it owner-only, never through a link; -1 with the
// problem set when it cannot be used.
int openLockPart (const juce::File& file, int access, juce::String& problem)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), access | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        const int error = errno;
        problem = describe (file,
                            error == ELOOP        ? "is a link"
                                : error == EISDIR ? "is a folder"
                                                  : "cannot be opened " + systemReason (error));
        return -1;
    }
    if (const auto why = whyUnusable (fd); why.isNotEmpty())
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

bool lockRange (int fd, short type, off_t start, off_t length)
{
    struct flock range
    {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    while (::fcntl (fd, F_OFD_SETLK, &range) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Takes the next ticket from the gate's counter and keeps its place in the queue (a range lock
// that ends with the descriptor, or the process). Empty while another process is drawing one
// (try again) or when the gate cannot be written.
std::optional<std::uint64_t> drawTicket (int gate)
{
    if (! lockRange (gate, F_WRLCK, 0, ticketCounterBytes))
        return std::nullopt;
    std::uint64_t next = 0;
    if (::pread (gate, &next, sizeof (next), 0) != (ssize_t) sizeof (next) || next > largestTicket)
        next = 0;
    const auto ticket = next++;
    const bool placed = ::pwrite (gate, &next, sizeof (next), 0) == (ssize_t) sizeof (next)
        && lockRange (gate, F_WRLCK, (off_t) (NamedLock::firstTicketOffset + (juce::int64) ticket), 1);
    lockRange (gate, F_UNLCK, 0, ticketCounterBytes);
    return placed ? std::optional<std::uint64_t> (ticket) : std::nullopt;
}

// Whether no process that drew an earlier ticket still waits.
bool isFirstInQueue (int gate, std::uint64_t ticket)
{
    if (ticket == 0)
        return true;
    struct flock range
    {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = (off_t) NamedLock::firstTicketOffset;
    range.l_len = (off_t) ticket;
    // A gate that cannot be asked orders nothing: the lock itself still excludes.
    return ::fcntl (gate, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK;
}

// The holding count at the start of the lock file: which holder has the lock. 0 for a file that
// holds none yet (new, or kept by an older version that writes none).
std::uint64_t holdingIn (int fd)
{
    std::uint64_t holding = 0;
    return ::pread (fd, &holding, sizeof (holding), 0) == (ssize_t) sizeof (holding) ? holding : 0;
}

void readCloses (NamedLock::NameState& state)
{
    alignas (inotify_event) char events[4096];
    for (;;)
    {
        const auto size = ::read (state.closeWatch, events, sizeof (events));
        if (size <= 0)
            return;
        for (ssize_t at = 0; at + (ssize_t) sizeof (inotify_event) <= size;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (events + at);
            if ((event->mask & (IN_CLOSE_WRITE | IN_Q_OVERFLOW)) != 0)
                ++state.closes;
            at += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
}

// Adds the closes of the lock file by writers since the last look. Without inotify (the
// per-user limit reached) an older holder's changes of hands go unseen.
void countCloses (NamedLock::NameState& state, const juce::File& lockFile)
{
    if (state.closeWatch >= 0 && state.watchingProcess != ::getpid())
    {
        ::close (state.closeWatch);
        state.closeWatch = -1;
    }
    if (state.closeWatch < 0)
    {
        state.closeWatch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        state.watchingProcess = ::getpid();
    }
    if (state.closeWatch < 0)
        return;
    readCloses (state);
    // Asked each time: the same watch while the path names the same file, a new one for a new file
    // (which may have the number of one that is gone).
    ::inotify_add_watch (state.closeWatch, lockFile.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_DONT_FOLLOW);
}

std::optional<NamedLock::NameState::Holder> holderOf (int fd, NamedLock::NameState& state, const juce::File& lockFile)
{
    struct stat info
    {};
    if (::fstat (fd, &info) != 0)
        return std::nullopt;
    countCloses (state, lockFile);
    return NamedLock::NameState::Holder { info.st_dev, info.st_ino, holdingIn (fd), state.closes };
}

// Writes the next holding count into the lock file held through `locked`, through a descriptor of
// its own (the waiting one only reads, so that a waiter that gives up closes no writer). Empty
// when done, else why not.
juce::String writeNextHolding (const juce::File& lockFile, int locked)
{
    const int writer = ::open (lockFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (writer < 0)
        return describe (lockFile, "cannot be opened for writing " + systemReason (errno));

    struct stat written
    {
    }, held {};
    juce::String why;
    if (::fstat (writer, &written) != 0 || ::fstat (locked, &held) != 0 || written.st_dev != held.st_dev || written.st_ino != held.st_ino)
        why = describe (lockFile, "was replaced while it was being entered");
    else if (const auto unusable = whyUnusable (writer); unusable.isNotEmpty())
        why = describe (lockFile, unusable);
    else
    {
        const auto holding = holdingIn (locked) + 1;
        (void) ! ::pwrite (writer, &holding, sizeof (holding), 0);
    }
    ::close (writer);
    return why;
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

juce::File NamedLock::gateFileFor (const juce::String& lockName) { return fileInLockFolder (lockName, ".gate"); }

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

    const auto lockFile = lockFileFor (name), gateFile = gateFileFor (name);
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
    if (! enterBetweenProcesses (lockFile, gateFile, end))
    {
        state->threads.unlock();
        return false;
    }
    held = true;
    return true;
}

bool NamedLock::enterBetweenProcesses (const juce::File& lockFile, const juce::File& gateFile, Clock::time_point end)
{
    juce::String why;
    // Read-only while waiting: closing it after a give-up is not taken for a holder letting go.
    descriptor = openLockPart (lockFile, O_RDONLY, why);
    const int gate = descriptor >= 0 ? openLockPart (gateFile, O_RDWR, why) : -1;
    const auto fail = [this, gate] (bool heldElsewhere, const juce::String& reason) {
        if (gate >= 0)
            ::close (gate); // leaves the queue
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
        return failEntering (heldElsewhere, reason);
    };
    if (gate < 0)
        return fail (false, why);

    std::optional<std::uint64_t> ticket;
    auto lastHolder = holderOf (descriptor, *state, lockFile);
    auto giveUpAt = std::min (Clock::now() + waitLimit(), end);
    bool firstLook = true;
    for (;;)
    {
        if (! ticket.has_value())
            ticket = drawTicket (gate);
        if (ticket.has_value() && isFirstInQueue (gate, *ticket))
        {
            const auto attempt = tryToLock (descriptor);
            if (attempt == Attempt::taken)
                break;
            if (attempt == Attempt::failed)
                return fail (false, describe (lockFile, "cannot be locked " + systemReason (errno)));
        }

        const auto holder = holderOf (descriptor, *state, lockFile);
        if (firstLook && holder.has_value() && state->givenUpOn == holder)
            return fail (true, {}); // the holder an earlier entry gave up on still keeps it
        firstLook = false;

        const auto now = Clock::now();
        if (! (holder == lastHolder))
        {
            // The lock changed hands: the new holder gets the whole wait again.
            lastHolder = holder;
            giveUpAt = std::min (now + waitLimit(), end);
        }
        if (now >= giveUpAt)
        {
            // One holder kept it for the whole wait limit, or the action's time is up. A waiter
            // ahead that stalls (a stopped process) keeps no one out of a lock that is free.
            if (tryToLock (descriptor) == Attempt::taken)
                break;
            state->givenUpOn = holder; // also at the end of the action: the next entry must not wait again
            return fail (true, {});
        }
        std::this_thread::sleep_for (std::min<Clock::duration> (retryInterval, giveUpAt - now));
    }

    // In: this holding is told apart from the one before, and then the next waiter may try.
    if (const auto unwritable = writeNextHolding (lockFile, descriptor); unwritable.isNotEmpty())
    {
        ::flock (descriptor, LOCK_UN);
        return fail (false, unwritable);
    }
    ::close (gate);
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
    state->threads.unlock();
}
} // namespace zavrok::platform
