// The session model's pattern library: factory patterns followed by the user's. Message thread
// only; the library is never read by the audio thread, so none of this takes the model's lock.
#include "engine/session/SessionModel.h"

#include "engine/pattern/PatternLibrary.h"

void SessionModel::reloadPatternLibrary()
{
    patternLibrary = Dravo::loadFactoryPatterns();
    userPatternIndices.clear();

    const int factoryCount = (int) patternLibrary.size();
    for (auto& pattern : Dravo::loadUserPatterns())
        patternLibrary.push_back (std::move (pattern));

    for (int i = factoryCount; i < (int) patternLibrary.size(); ++i)
        userPatternIndices.insert (i);
}

bool SessionModel::isUserPattern (int index) const { return userPatternIndices.count (index) > 0; }

std::vector<std::string> SessionModel::getPatternCategories() const
{
    std::set<std::string> categories; // std::string orders by UTF-8 bytes
    for (const auto& pattern : patternLibrary)
        categories.insert (pattern.section);
    return { categories.begin(), categories.end() };
}

bool SessionModel::deleteUserPattern (const juce::String& name, const juce::String& category)
{
    const auto trimmedName = name.trim(), trimmedCategory = category.trim();
    if (trimmedName.isEmpty() || trimmedCategory.isEmpty())
        return false;

    std::vector<Dravo::PatternData> patterns;
    if (! Dravo::mayRewriteUserPatterns (Dravo::readUserPatterns (patterns)))
        return false;

    const auto kept = std::remove_if (patterns.begin(), patterns.end(), [&] (const Dravo::PatternData& p) {
        return p.matchesNameAndCategory (trimmedName, trimmedCategory);
    });
    if (kept == patterns.end())
        return false;

    patterns.erase (kept, patterns.end());
    if (! Dravo::saveUserPatterns (patterns))
        return false;

    reloadPatternLibrary();
    return true;
}
