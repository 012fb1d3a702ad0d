#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// The per-user application-data folder: $XDG_CONFIG_HOME when it is set and absolute, else
// $HOME/.config. An empty juce::File when neither gives an absolute path; callers then refuse
// to write (an empty base would put files under the file system's root).
juce::File userApplicationDataFolder();

// Creates `folder` and every missing parent up to and including `base`'s children with mode
// 0700 (owner only). Existing folders keep their mode. A symbolic link to a folder on the way (a
// synced ~/.config/ZAVROK) is followed, and so is `folder` itself when it is one: callers that
// must not work through a link check their own folders. Fails when a step is a file, a link to
// no folder, or cannot be created.
juce::Result createOwnerOnlyFolders (const juce::File& base, const juce::File& folder);

// True when the path itself is a symbolic link (not what it points to).
bool isSymbolicLink (const juce::File& file);

// Adds the owner's write bit only, where it is missing; never the group's or others'
// (juce::File::setReadOnly (false) would add all three on Linux).
bool makeWritableByOwner (const juce::File& file);
} // namespace zavrok::platform
