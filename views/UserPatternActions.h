#pragma once

#include "engine/pattern/PatternLibrary.h"
#include "views/EditorPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

class SessionModel;

// Saving, renaming and deleting the user's patterns from the window: each changes its one entry of
// "user_patterns.json" through the engine's store (every other entry stays as it is), reloads the
// model's pattern library and says on the status line what happened, and when refused, why. A
// file that exists but cannot be read whole is never written over: the action is refused and the
// file stays as it was. Message thread only (the library is read and replaced without the
// model's lock).
namespace UserPatternActions
{
inline constexpr juce::uint32 successColour = EditorPalette::argb::teal;
inline constexpr juce::uint32 refusalColour = EditorPalette::argb::peach;

// What the window shows for 2000 ms after an action.
struct Outcome
{
    bool succeeded = false;
    juce::String status; // begins with "Status: "
    juce::Colour colour { refusalColour };
    int libraryIndex = -1; // after a save or rename: the pattern's library index in the reloaded library
};

// A user pattern's trimmed name and category, both non-empty, for the dialogs, and the entry of the
// file it was listed from, which rename and remove act on; nothing for a factory pattern, an index
// outside the library or a blank name or category.
struct Identity
{
    juce::String name, category;
    Dravo::UserPatternPlace place;
};
std::optional<Identity> identify (const SessionModel& model, int libraryIndex);

// Stores the pattern under the name and category (trimmed), over the user pattern with exactly that
// name and category, else over the first with them when case is ignored, else as a new one.
Outcome save (SessionModel& model, const Dravo::PatternData& pattern, const juce::String& name, const juce::String& category);

// Whether save with this name and category would write over a stored user pattern (the file is
// read as the save reads it), for the window to ask first.
bool isNameInUse (const juce::String& name, const juce::String& category);

// Gives that one user pattern the new name and category. Refused when another user pattern has
// them (case ignored): a rename never drops a pattern.
Outcome rename (SessionModel& model, const Identity& old, const juce::String& newName, const juce::String& newCategory);

// Removes that one user pattern; others of the same name in another letter case stay.
Outcome remove (SessionModel& model, const Identity& pattern);

// Another instance of the same user may have saved, renamed or deleted a user pattern since this
// model read the file. Reloads the library when the file no longer holds the user patterns it
// lists; true when it did, and library indices kept elsewhere (the recent list, the selection)
// may then name other patterns. For the window to call before it opens the browser.
bool reloadIfChangedElsewhere (SessionModel& model);

// The name of the stored user pattern that a save under (name, category) would replace, as the file
// holds it (trimmed; the store's own lookup: the exact name first); nothing when none would be
// replaced or the file cannot be read (the save then refuses on its own).
std::optional<juce::String> patternSavedUnder (const juce::String& name, const juce::String& category);

// The question before such a save: Overwrite existing user pattern "<name>"?
juce::String overwriteQuestion (const juce::String& storedName);

// The confirmation's message: Delete "<name>" from saved patterns?
juce::String deleteQuestion (const Identity& pattern);
} // namespace UserPatternActions
