#include "views/UserPatternActions.h"

#include "engine/pattern/PatternLibrary.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"

#include <algorithm>

namespace UserPatternActions
{
namespace
{
Outcome refused (const juce::String& status) { return { false, status, juce::Colour (refusalColour), -1 }; }

Outcome succeeded (const juce::String& status, int libraryIndex) { return { true, status, juce::Colour (successColour), libraryIndex }; }

// The first user pattern of the library with that name and category, case ignored; -1 if none.
int findUserPattern (const SessionModel& model, const juce::String& name, const juce::String& category)
{
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i) && model.patternLibrary[(size_t) i].matchesNameAndCategory (name, category))
            return i;
    return -1;
}

// The stored list; false when a file exists that cannot be read whole (not read at all, or with
// texts cut as they were read), which must then not be replaced.
bool readStoredList (std::vector<Dravo::PatternData>& patterns)
{
    return Dravo::mayRewriteUserPatterns (Dravo::readUserPatterns (patterns));
}
} // namespace

std::optional<Identity> identify (const SessionModel& model, int libraryIndex)
{
    if (libraryIndex < 0 || libraryIndex >= (int) model.patternLibrary.size() || ! model.isUserPattern (libraryIndex))
        return {};
    const auto& pattern = model.patternLibrary[(size_t) libraryIndex];
    Identity identity { zavrok::utf8ToString (pattern.name).trim(), zavrok::utf8ToString (pattern.section).trim() };
    if (identity.name.isEmpty() || identity.category.isEmpty())
        return {};
    return identity;
}

Outcome save (SessionModel& model, const Dravo::PatternData& pattern, const juce::String& name, const juce::String& category)
{
    const auto newName = name.trim(), newCategory = category.trim();
    if (newName.isEmpty())
        return refused ("Status: User pattern name required");
    if (newCategory.isEmpty())
        return refused ("Status: User pattern category required");

    const Outcome failure = refused ("Status: Could not save user pattern");
    std::vector<Dravo::PatternData> patterns;
    if (! readStoredList (patterns))
        return failure;

    auto stored = pattern;
    stored.name = newName.toStdString();
    stored.section = newCategory.toStdString();
    const auto same = std::find_if (patterns.begin(), patterns.end(),
                                    [&] (const Dravo::PatternData& p) { return p.matchesNameAndCategory (newName, newCategory); });
    if (same != patterns.end())
        *same = std::move (stored);
    else
        patterns.push_back (std::move (stored));

    if (! Dravo::saveUserPatterns (patterns))
        return failure;

    model.reloadPatternLibrary();
    const int index = findUserPattern (model, newName, newCategory);
    return index >= 0 ? succeeded ("Status: User pattern saved - " + newName, index) : failure;
}

Outcome rename (SessionModel& model, const Identity& old, const juce::String& newName, const juce::String& newCategory)
{
    const Outcome failure = refused ("Status: Could not rename user pattern");
    const auto oldName = old.name.trim(), oldCategory = old.category.trim();
    const auto name = newName.trim(), category = newCategory.trim();
    if (oldName.isEmpty() || oldCategory.isEmpty() || name.isEmpty() || category.isEmpty())
        return failure;

    std::vector<Dravo::PatternData> patterns;
    if (! readStoredList (patterns))
        return failure;

    const auto renamed = std::find_if (patterns.begin(), patterns.end(),
                                       [&] (const Dravo::PatternData& p) { return p.matchesNameAndCategory (oldName, oldCategory); });
    if (renamed == patterns.end())
        return failure;

    std::vector<Dravo::PatternData> kept;
    for (auto it = patterns.begin(); it != patterns.end(); ++it)
    {
        if (it == renamed)
        {
            auto copy = *it;
            copy.name = name.toStdString();
            copy.section = category.toStdString();
            kept.push_back (std::move (copy));
        }
        else if (! it->matchesNameAndCategory (name, category))
        {
            kept.push_back (*it);
        }
    }

    if (! Dravo::saveUserPatterns (kept))
        return failure;

    model.reloadPatternLibrary();
    const int index = findUserPattern (model, name, category);
    return index >= 0 ? succeeded ("Status: User pattern renamed - " + name, index) : failure;
}

Outcome remove (SessionModel& model, const Identity& pattern)
{
    // The model reads the file itself and refuses one it cannot read.
    if (! model.deleteUserPattern (pattern.name, pattern.category))
        return refused ("Status: Could not delete user pattern");
    return succeeded ("Status: User pattern deleted - " + pattern.name.trim(), -1);
}

bool reloadIfChangedElsewhere (SessionModel& model)
{
    std::vector<Dravo::PatternData> listed;
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
        if (model.isUserPattern (i))
            listed.push_back (model.patternLibrary[(size_t) i]);

    if (Dravo::loadUserPatterns() == listed)
        return false;
    model.reloadPatternLibrary();
    return true;
}

std::optional<juce::String> patternSavedUnder (const juce::String& name, const juce::String& category)
{
    const auto wantedName = name.trim(), wantedCategory = category.trim();
    std::vector<Dravo::PatternData> patterns;
    if (wantedName.isEmpty() || wantedCategory.isEmpty() || ! readStoredList (patterns))
        return {};

    for (const auto& pattern : patterns)
        if (pattern.matchesNameAndCategory (wantedName, wantedCategory))
            return zavrok::utf8ToString (pattern.name).trim();
    return {};
}

juce::String overwriteQuestion (const juce::String& storedName) { return "Overwrite existing user pattern \"" + storedName + "\"?"; }

juce::String deleteQuestion (const Identity& pattern) { return "Delete \"" + pattern.name + "\" from saved patterns?"; }
} // namespace UserPatternActions
