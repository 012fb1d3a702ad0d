#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <vector>

class SessionModel;

// The pattern browser's lists, built by the window from the live model's pattern library and
// handed to PresetSelectOverlay::open. Message thread only: they read the library without the
// model's lock, as every reader of the library does.

// One entry of a list. libraryIndex is a position in the model's pattern library, or -2 for the
// Init entry ("Init / Empty").
struct PresetBrowserEntry
{
    int libraryIndex = -1;
    juce::String name;
    juce::String category; // the category the entry is listed under
    bool isUserPattern = false;
};

struct PresetCategory
{
    juce::String name;
    std::vector<PresetBrowserEntry> patterns;
};

// Every library category and tag (but the text "User") and "Basic Patterns", in byte order,
// each with the patterns whose category or a tag names it; "Basic Patterns" starts with the Init
// entry; empty categories are left out. Last, "User" with every user pattern, when there are any.
std::vector<PresetCategory> buildPresetCategories (const SessionModel& model);

// The recently used patterns, most recent first: indices outside the library and repeats are
// skipped; each entry is listed under its pattern's own category.
std::vector<PresetBrowserEntry> collectRecentPatterns (const SessionModel& model, const std::deque<int>& recentPatterns);

// The categories offered when a user pattern is saved or renamed: the current text (trimmed),
// "User", then the library's categories, each once (case ignored).
juce::StringArray getUserCategoryChoices (const SessionModel& model, const juce::String& currentCategory);

// Appends the trimmed text unless it is empty or already present, case ignored.
void addUniqueCategoryChoice (juce::StringArray& choices, const juce::String& text);
