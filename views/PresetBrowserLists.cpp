#include "views/PresetBrowserLists.h"

#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"

#include <set>
#include <string>

namespace
{
const char* const userCategory = "User";
const char* const initEntryName = "Init / Empty";

// The pattern's trimmed category or one of its trimmed tags equals the name, case ignored; the
// name itself is taken as it is, so a stored category with blanks around it lists nothing.
bool isListedUnder (const Dravo::PatternData& pattern, const juce::String& name)
{
    if (zavrok::utf8ToString (pattern.section).trim().equalsIgnoreCase (name))
        return true;
    for (const auto& tag : pattern.tags)
        if (zavrok::utf8ToString (tag).trim().equalsIgnoreCase (name))
            return true;
    return false;
}
} // namespace

std::vector<PresetCategory> buildPresetCategories (const SessionModel& model)
{
    // std::string compares bytes: shorter first on a common prefix, upper case before lower case.
    std::set<std::string> names { Dravo::basicPatternsCategory };
    for (auto& category : model.getPatternCategories())
        if (category != userCategory)
            names.insert (std::move (category));
    for (const auto& pattern : model.patternLibrary)
        for (const auto& tag : pattern.tags)
            if (tag != userCategory)
                names.insert (tag);

    const auto& library = model.patternLibrary;
    std::vector<PresetCategory> categories;
    for (const auto& stored : names)
    {
        PresetCategory category { zavrok::utf8ToString (stored), {} };
        if (stored == Dravo::basicPatternsCategory)
            category.patterns.push_back ({ -2, initEntryName, category.name, false });

        for (int i = 0; i < (int) library.size(); ++i)
            if (isListedUnder (library[(size_t) i], category.name))
                category.patterns.push_back ({ i, zavrok::utf8ToString (library[(size_t) i].name), category.name, model.isUserPattern (i) });

        if (! category.patterns.empty())
            categories.push_back (std::move (category));
    }

    PresetCategory user { userCategory, {} };
    for (int i = 0; i < (int) library.size(); ++i)
        if (model.isUserPattern (i))
            user.patterns.push_back ({ i, zavrok::utf8ToString (library[(size_t) i].name), userCategory, true });
    if (! user.patterns.empty())
        categories.push_back (std::move (user));

    return categories;
}

std::vector<PresetBrowserEntry> collectRecentPatterns (const SessionModel& model, const std::deque<int>& recentPatterns)
{
    const auto& library = model.patternLibrary;
    std::vector<PresetBrowserEntry> entries;
    std::set<int> taken;
    for (const auto index : recentPatterns)
    {
        if (index < 0 || index >= (int) library.size() || ! taken.insert (index).second)
            continue;
        const auto& pattern = library[(size_t) index];
        entries.push_back ({ index, zavrok::utf8ToString (pattern.name), zavrok::utf8ToString (pattern.section), model.isUserPattern (index) });
    }
    return entries;
}

juce::StringArray getUserCategoryChoices (const SessionModel& model, const juce::String& currentCategory)
{
    juce::StringArray choices;
    addUniqueCategoryChoice (choices, currentCategory);
    addUniqueCategoryChoice (choices, userCategory);
    for (const auto& category : model.getPatternCategories())
        addUniqueCategoryChoice (choices, zavrok::utf8ToString (category));
    return choices;
}

void addUniqueCategoryChoice (juce::StringArray& choices, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isNotEmpty() && ! choices.contains (trimmed, true))
        choices.add (trimmed);
}
