#include "kit/platform/DesktopOpener.h"

#include "kit/platform/ServiceAddress.h"

#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zavrok::platform
{
namespace
{
std::mutex launcherLock;

DesktopLauncher& currentLauncher()
{
    static DesktopLauncher launcher = launchDetached;
    return launcher;
}

bool launch (const juce::StringArray& arguments)
{
    DesktopLauncher launcher;
    {
        const std::lock_guard<std::mutex> guard (launcherLock);
        launcher = currentLauncher();
    }
    return launcher != nullptr && launcher (arguments);
}

// The program's full path: as given when it holds a "/", else the first executable on PATH.
juce::File findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File();

    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"), ":", "");
    for (const auto& folder : folders)
    {
        if (! juce::File::isAbsolutePath (folder))
            continue; // a relative PATH entry would depend on the host's working folder
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

ScopedDesktopLauncher::ScopedDesktopLauncher (DesktopLauncher replacement)
{
    const std::lock_guard<std::mutex> guard (launcherLock);
    previous = std::exchange (currentLauncher(), std::move (replacement));
}

ScopedDesktopLauncher::~ScopedDesktopLauncher()
{
    const std::lock_guard<std::mutex> guard (launcherLock);
    currentLauncher() = std::move (previous);
}

bool launchDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;
    const auto program = findProgram (arguments[0]);
    if (program == juce::File())
        return false;

    // Everything the children need is built here: between fork and exec in a threaded host only
    // async-signal-safe calls are allowed.
    std::vector<std::string> texts;
    texts.push_back (program.getFullPathName().toStdString());
    for (int i = 1; i < arguments.size(); ++i)
        texts.push_back (arguments[i].toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    // The middle child exits as soon as the opener's exec succeeded or failed (a close-on-exec
    // pipe tells which) and is reaped here; the opener, its orphan, is reaped by init, so the
    // host never collects a zombie and never waits for a browser.
    int execReport[2];
    if (::pipe2 (execReport, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle < 0)
    {
        ::close (execReport[0]);
        ::close (execReport[1]);
        return false;
    }
    if (middle == 0)
    {
        const pid_t opener = ::fork();
        if (opener == 0)
        {
            ::setsid();
            for (int fd = 3; fd < 1024; ++fd) // the host's files and sockets stay the host's
                if (fd != execReport[1])
                    ::close (fd);
            ::execve (argv[0], argv.data(), environ);
            const char failed = 1;
            [[maybe_unused]] const auto written = ::write (execReport[1], &failed, 1);
            ::_exit (127);
        }
        ::close (execReport[1]);
        char failed = 0;
        ssize_t got;
        while ((got = ::read (execReport[0], &failed, 1)) < 0 && errno == EINTR)
        {}
        ::_exit (opener < 0 || got > 0 ? 1 : 0);
    }
    ::close (execReport[0]);
    ::close (execReport[1]);

    int status = 0;
    while (::waitpid (middle, &status, 0) < 0 && errno == EINTR)
    {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool openAddress (const juce::String& address)
{
    if (! isSafeServiceAddress (address))
        return false;
    return launch ({ "xdg-open", address });
}

bool openFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;
    return launch ({ "xdg-open", folder.getFullPathName() });
}
} // namespace zavrok::platform
