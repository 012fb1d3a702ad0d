/*
 * Carries out the window's user pattern actions through the engine's store and turns each result
 * into an Outcome for the status line. After any write, the model's pattern library is reloaded
 * first, and only then is the reloaded library searched for the file position the store reports.
 * This way the Outcome names the pattern's new index, since indices from before the reload may no
 * longer hold.
 */
#include "views/UserPatternActions.h"

#include "engine/pattern/PatternLibrary.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"

namespace UserPatternActions
{
namespace
{
Outcome refused (const juce::String& status) { return { false, status, juce::Colour (refusalColour), -1 }; }

Outcome succeeded (const juce::String& status, int libraryIndex) { return { true, status, juce::Colour (successColour), libraryIndex }; }

// "Status: Could not save user pattern", and why when the store said; a lock another instance
// keeps is named alone ("Status: Another Dravo instance is saving user patterns - try again").
Outcome failed (const juce::String& status, const Dravo::UserPatternChange& change)
{
    // A busy store is shown by its own problem text alone. Otherwise the reason is appended after
    // a dash, or left off when the store gave none.
    if (change.busy)
        return refused ("Status: " + change.problem);
    return refused (change.problem.isEmpty() ? status : status + " - " + change.problem);
}

// The library index of the user pattern read from that place of the file; -1 if none.
int findUserPattern (const SessionModel& model, int position)
{
    // Factory patterns have no place and are passed over; the first user pattern at that position
    // wins.
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (const auto place = model.getUserPatternPlace (i); place.has_value() && place->position == position)
            return i;
    return -1;
}
} // namespace

std::optional<Identity> identify (const SessionModel& model, int libraryIndex)
{
    const auto place = model.getUserPatternPlace (libraryIndex);
    if (! place.has_value())
        return {};
    Identity identity { zavrok::utf8ToString (place->name).trim(), zavrok::utf8ToString (place->section).trim(), *place };
    // Checked after trimming, so a name of only spaces counts as blank.
    if (identity.name.isEmpty() || identity.category.isEmpty())
        return {};
    return identity;
}

Outcome save (SessionModel& model, const Dravo::PatternData& pattern, const juce::String& name, const juce::String& category)
{
    const auto newName = name.trim(), newCategory = category.trim();
    // The name is checked before the category, so when both are blank only the name is reported.
    if (newName.isEmpty())
        return refused ("Status: User pattern name required");
    if (newCategory.isEmpty())
        return refused ("Status: User pattern category required");

    // A copy, so the caller's pattern keeps its own name and category.
    auto stored = pattern;
    stored.name = newName.toStdString();
    stored.section = newCategory.toStdString();
    const auto change = Dravo::storeUserPattern (stored);
    const juce::String failure ("Status: Could not save user pattern");
    if (! change.written)
        return failed (failure, change);

    model.reloadPatternLibrary();
    const int index = findUserPattern (model, change.position);
    // A write that the reloaded library does not show is reported as the plain failure, not as a
    // success without an index.
    return index >= 0 ? succeeded ("Status: User pattern saved - " + newName, index) : refused (failure);
}

bool isNameInUse (const juce::String& name, const juce::String& category) { return patternSavedUnder (name, category).has_value(); }

Outcome rename (SessionModel& model, const Identity& old, const juce::String& newName, const juce::String& newCategory)
{
    const juce::String failure ("Status: Could not rename user pattern");
    const auto name = newName.trim(), category = newCategory.trim();
    // Unlike save, a blank field gives only the general failure, without saying which field.
    if (name.isEmpty() || category.isEmpty())
        return refused (failure);

    const auto change = Dravo::renameUserPattern (old.place, name, category);
    if (! change.written)
        return failed (failure, change);

    model.reloadPatternLibrary();
    const int index = findUserPattern (model, change.position);
    return index >= 0 ? succeeded ("Status: User pattern renamed - " + name, index) : refused (failure);
}

Outcome remove (SessionModel& model, const Identity& pattern)
{
    const auto change = model.deleteUserPattern (pattern.place);
    if (! change.written)
        return failed ("Status: Could not delete user pattern", change);
    // Index -1, since the deleted pattern no longer has a place in the library.
    return succeeded ("Status: User pattern deleted - " + pattern.name.trim(), -1);
}

bool reloadIfChangedElsewhere (SessionModel& model)
{
    std::vector<Dravo::PatternData> listed;
    std::vector<int> listedPositions;
    // Collects the user patterns in library order with their file positions, the same shape that
    // readUserPatterns fills.
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
    {
        if (const auto place = model.getUserPatternPlace (i))
        {
            listed.push_back (model.patternLibrary[(size_t) i]);
            listedPositions.push_back (place->position);
        }
    }

    std::vector<Dravo::PatternData> stored;
    std::vector<int> storedPositions;
    Dravo::readUserPatterns (stored, &storedPositions);
    // Contents and positions must both match in order. An edit, a reorder or a moved entry alone
    // is enough to trigger a reload.
    if (stored == listed && storedPositions == listedPositions)
        return false;
    model.reloadPatternLibrary();
    return true;
}

std::optional<juce::String> patternSavedUnder (const juce::String& name, const juce::String& category)
{
    return Dravo::storedUserPatternName (name, category);
}

juce::String overwriteQuestion (const juce::String& storedName) { return "Overwrite existing user pattern \"" + storedName + "\"?"; }

juce::String deleteQuestion (const Identity& pattern) { return "Delete \"" + pattern.name + "\" from saved patterns?"; }
} // namespace UserPatternActions
