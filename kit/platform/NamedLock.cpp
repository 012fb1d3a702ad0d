#include "kit/platform/NamedLock.h"

#include "kit/platform/QueuedTimedMutex.h"
#include "kit/platform/UserDataFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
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

    // The holder in another process an enter gave up on: its lock file and the holding count it
    // kept there. Touched only by the thread that holds `threads`.
    struct Holder
    {
        dev_t device;
        ino_t inode;
        std::uint64_t holding;
        bool operator== (const Holder& other) const { return device == other.device && inode == other.inode && holding == other.holding; }
    };
    std::optional<Holder> givenUpOn;
};

namespace
{
using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep> waitLimitMs { NamedLock::defaultWaitLimit.count() };

// flock has no timed form: the gate and the lock are tried at this interval until the wait ends.
constexpr std::chrono::milliseconds retryInterval { 1 };

// A wait that keeps seeing the lock change hands ends at this many wait limits.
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

int openOwnerOnly (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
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
// holds none yet (new, or kept by an older version that writes none).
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

juce::File NamedLock::lockFileFor (const juce::String& lockName) { return fileInLockFolder (lockName, ".lock"); }

juce::File NamedLock::gateFileFor (const juce::String& lockName) { return fileInLockFolder (lockName, ".gate"); }

NamedLock::NamedLock (const juce::String& lockName) : name (lockName), state (stateForName (lockName)) {}

NamedLock::~NamedLock() { exit(); }

bool NamedLock::enter()
{
    if (held)
        return true;
    busy = false;

    const auto lockFile = lockFileFor (name), gateFile = gateFileFor (name);
    const auto base = userApplicationDataFolder();
    if (lockFile == juce::File() || createOwnerOnlyFolders (base, lockFile.getParentDirectory()).failed() || isSymbolicLink (lockFile)
        || isSymbolicLink (gateFile))
        return false;

    const auto ceiling = Clock::now() + waitCeiling();
    if (! state->threads.lock (waitLimit(), ceiling))
    {
        busy = true;
        return false;
    }
    if (! enterBetweenProcesses (lockFile, gateFile, ceiling))
    {
        state->threads.unlock();
        return false;
    }
    held = true;
    return true;
}

bool NamedLock::enterBetweenProcesses (const juce::File& lockFile, const juce::File& gateFile, Clock::time_point ceiling)
{
    descriptor = openOwnerOnly (lockFile);
    const int gate = descriptor >= 0 ? openOwnerOnly (gateFile) : -1;
    const auto fail = [this, gate] (bool heldElsewhere) {
        if (gate >= 0)
            ::close (gate); // lets the gate go when this process held it
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
        busy = heldElsewhere;
        return false;
    };
    if (gate < 0)
        return fail (false);

    auto lastHolder = holderOf (descriptor);
    auto giveUpAt = std::min (Clock::now() + waitLimit(), ceiling);
    bool atGate = false, firstLook = true;
    for (;;)
    {
        if (! atGate)
        {
            const auto attempt = tryToLock (gate);
            if (attempt == Attempt::failed)
                return fail (false);
            atGate = attempt == Attempt::taken;
        }
        if (atGate)
        {
            const auto attempt = tryToLock (descriptor);
            if (attempt == Attempt::taken)
                break;
            if (attempt == Attempt::failed)
                return fail (false);
        }

        const auto holder = holderOf (descriptor);
        if (firstLook && holder.has_value() && state->givenUpOn == holder)
            return fail (true); // the holder an earlier entry gave up on still keeps it
        firstLook = false;

        const auto now = Clock::now();
        if (! (holder == lastHolder))
        {
            // The lock changed hands: the new holder gets the whole wait again.
            lastHolder = holder;
            giveUpAt = std::min (now + waitLimit(), ceiling);
        }
        else if (now >= giveUpAt)
        {
            if (giveUpAt < ceiling)
                state->givenUpOn = holder;
            return fail (true);
        }
        std::this_thread::sleep_for (std::min<Clock::duration> (retryInterval, giveUpAt - now));
    }

    // In: this holding is told apart from the one before, and then the next waiter may take the
    // gate (a waiter that holds the gate and finds the lock taken reads the new count).
    const auto holding = holdingIn (descriptor) + 1;
    (void) ! ::pwrite (descriptor, &holding, sizeof (holding), 0);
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
