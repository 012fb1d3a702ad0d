#include "kit/platform/NamedLock.h"

#include "kit/platform/UserDataFolder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zavrok::platform
{
struct NamedLock::NameState
{
    std::timed_mutex mutex;
    // Set when an enter gave up on this name, cleared by the next one that gets in.
    std::atomic<bool> foundStuck { false };
};

namespace
{
std::atomic<std::chrono::milliseconds::rep> waitLimitMs { NamedLock::defaultWaitLimit.count() };

// The flock part has no timed form: it is tried at this interval until the deadline.
constexpr std::chrono::milliseconds retryInterval { 1 };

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
juce::String fileNameFor (const juce::String& name)
{
    return juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")) + ".lock";
}
} // namespace

std::chrono::milliseconds NamedLock::waitLimit() { return std::chrono::milliseconds (waitLimitMs.load()); }

void NamedLock::setWaitLimit (std::chrono::milliseconds limit)
{
    waitLimitMs.store (juce::jmax<std::chrono::milliseconds::rep> (0, limit.count()));
}

juce::File NamedLock::lockFileFor (const juce::String& lockName)
{
    const auto base = userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile (fileNameFor (lockName));
}

NamedLock::NamedLock (const juce::String& lockName) : name (lockName), state (stateForName (lockName)) {}

NamedLock::~NamedLock() { exit(); }

bool NamedLock::enter()
{
    if (held)
        return true;
    busy = false;

    const auto file = lockFileFor (name);
    const auto base = userApplicationDataFolder();
    if (file == juce::File() || createOwnerOnlyFolders (base, file.getParentDirectory()).failed() || isSymbolicLink (file))
        return false;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + (state->foundStuck.load() ? std::chrono::milliseconds (0) : waitLimit());
    const auto giveUp = [this] {
        busy = true;
        state->foundStuck.store (true);
        return false;
    };

    if (! state->mutex.try_lock_until (deadline))
        return giveUp();

    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
    {
        state->mutex.unlock();
        return false;
    }

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;

        const bool heldElsewhere = errno == EWOULDBLOCK;
        const auto now = Clock::now();
        if (! heldElsewhere || now >= deadline)
        {
            ::close (descriptor);
            descriptor = -1;
            state->mutex.unlock();
            return heldElsewhere ? giveUp() : false;
        }
        std::this_thread::sleep_for (std::min<Clock::duration> (retryInterval, deadline - now));
    }

    held = true;
    state->foundStuck.store (false);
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
    state->mutex.unlock();
}
} // namespace zavrok::platform
