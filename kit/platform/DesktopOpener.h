#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zavrok::platform
{
// Opens web links and folders with the desktop's opener ("xdg-open"), started with an argument
// list and never through a shell: JUCE 7's launchInDefaultBrowser and revealToUser hand the text
// to /bin/sh -c unescaped, so a "$(...)" inside an address would run. Message thread.
//
// openAddress refuses (gives false, starts nothing) an address that fails isSafeServiceAddress:
// the kit opens only its own https links and addresses that passed the update checker's checks.
bool openAddress (const juce::String& address);
bool openFolder (const juce::File& folder);

// What actually starts the opener: the argument vector, the program first. Tests put a recorder
// in its place for the lifetime of a ScopedDesktopLauncher; the default resolves "xdg-open" on
// PATH, starts it in a process of its own (no zombie is left behind) and gives false when it
// cannot be started.
using DesktopLauncher = std::function<bool (const juce::StringArray& arguments)>;

class ScopedDesktopLauncher
{
public:
    explicit ScopedDesktopLauncher (DesktopLauncher replacement);
    ~ScopedDesktopLauncher();

private:
    DesktopLauncher previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopLauncher)
};

// The default launcher itself.
bool launchDetached (const juce::StringArray& arguments);
} // namespace zavrok::platform
