#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// The per-user temporary folder for files handed to other programs (exported MIDI clips):
// $XDG_RUNTIME_DIR when it is set and absolute, else "zavrok-<uid>" in the temporary folder
// ($TMPDIR or /tmp). Created with mode 0700 when missing. Refused (failed Result, empty folder)
// unless it is a real folder, not a symbolic link, owned by this user and closed to group and
// others: in a shared /tmp another user could otherwise plant it first and watch or swap our files.
juce::Result openUserTemporaryFolder (juce::File& folder);

// Creates `name` directly inside `parent` (mode 0700) unless it exists, and then requires it to
// be a real folder owned by this user, not a symbolic link. `name` must be one path component.
juce::Result createPrivateSubfolder (const juce::File& parent, const juce::String& name, juce::File& folder);

// The entry called `name` directly inside `folder`, or an empty File when the name could leave
// it: empty, ".", "..", or holding a path separator. A leading '~' stays part of the name (no home
// folder lookup, unlike juce::File::getChildFile).
juce::File fileDirectlyInside (const juce::File& folder, const juce::String& name);

// True for a real folder that group and others cannot enter or read: files written into it are
// made owner-only too, so that they stay private if they are ever moved out.
bool isFolderClosedToOthers (const juce::File& folder);
} // namespace zavrok::platform
