#include "kit/platform/NamedLock.h"

#include "kit/platform/UserDataFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zavrok::platform
{
namespace
{
std::shared_ptr<std::mutex> mutexForName (const juce::String& name)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::weak_ptr<std::mutex>> registry;

    const std::lock_guard<std::mutex> guard (registryMutex);
    auto& slot = registry[name];
    if (auto existing = slot.lock())
        return existing;
    auto created = std::make_shared<std::mutex>();
    slot = created;
    return created;
}

// Lock names may come with characters that file names cannot hold.
juce::String fileNameFor (const juce::String& name)
{
    return juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")) + ".lock";
}
} // namespace

juce::File NamedLock::lockFileFor (const juce::String& lockName)
{
    const auto base = userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile (fileNameFor (lockName));
}

NamedLock::NamedLock (const juce::String& lockName) : name (lockName), processMutex (mutexForName (lockName)) {}

NamedLock::~NamedLock() { exit(); }

bool NamedLock::enter()
{
    if (held)
        return true;

    const auto file = lockFileFor (name);
    const auto base = userApplicationDataFolder();
    if (file == juce::File() || createOwnerOnlyFolders (base, file.getParentDirectory()).failed() || isSymbolicLink (file))
        return false;

    processMutex->lock();

    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
    {
        processMutex->unlock();
        return false;
    }

    int result;
    do
        result = ::flock (descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        ::close (descriptor);
        descriptor = -1;
        processMutex->unlock();
        return false;
    }

    held = true;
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
    processMutex->unlock();
}
} // namespace zavrok::platform
