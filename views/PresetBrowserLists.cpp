#include "views/PresetBrowserLists.h"

#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"

#include <map>
#include <set>
#include <string>

namespace
{
const char* const userCategory = "User";
const char* const initEntryName = "Init / Empty";

// Library indices by the category and tag texts that list them, trimmed and upper-cased (a
// category name matches ignoring case), each index once per text and in ascending order. Built
// once, so that a library of many patterns in many categories costs one pass, not one per category.
std::map<juce::String, std::vector<int>> indexByCategory (const std::vector<Dravo::PatternData>& library)
{
    std::map<juce::String, std::vector<int>> listed;
    const auto add = [&listed] (const std::string& text, int index) {
        auto& indices = listed[zavrok::utf8ToString (text).trim().toUpperCase()];
        if (indices.empty() || indices.back() != index)
            indices.push_back (index);
    };
    for (int i = 0; i < (int) library.size(); ++i)
    {
        add (library[(size_t) i].section, i);
        for (const auto& tag : library[(size_t) i].tags)
            add (tag, i);
    }
    return listed;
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
    const auto listed = indexByCategory (library);
    std::vector<PresetCategory> categories;
    for (const auto& stored : names)
    {
        PresetCategory category { zavrok::utf8ToString (stored), {} };
        if (stored == Dravo::basicPatternsCategory)
            category.patterns.push_back ({ -2, initEntryName, category.name, false });

        // The name itself is not trimmed: a stored category with blanks around it lists nothing.
        const auto match = listed.find (category.name.toUpperCase());
        if (match != listed.end())
            for (const auto i : match->second)
                category.patterns.push_back (
                    { i, zavrok::utf8ToString (library[(size_t) i].name), category.name, model.isUserPattern (i) });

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
        entries.push_back (
            { index, zavrok::utf8ToString (pattern.name), zavrok::utf8ToString (pattern.section), model.isUserPattern (index) });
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
