// The session model's pattern library: factory patterns followed by the user's. Message thread
// only; the library is never read by the audio thread, so none of this takes the model's lock.
#include "engine/session/SessionModel.h"

void SessionModel::reloadPatternLibrary()
{
    patternLibrary = Dravo::loadFactoryPatterns();
    userPatternIndices.clear();

    const int factoryCount = (int) patternLibrary.size();
    std::vector<Dravo::PatternData> userPatterns;
    Dravo::readUserPatterns (userPatterns, &userPatternPositions);
    for (auto& pattern : userPatterns)
        patternLibrary.push_back (std::move (pattern));

    for (int i = factoryCount; i < (int) patternLibrary.size(); ++i)
        userPatternIndices.insert (i);
}

bool SessionModel::isUserPattern (int index) const { return userPatternIndices.count (index) > 0; }

std::optional<Dravo::UserPatternPlace> SessionModel::getUserPatternPlace (int index) const
{
    if (! isUserPattern (index))
        return {};
    const auto firstUser = patternLibrary.size() - userPatternPositions.size();
    const auto& pattern = patternLibrary[(size_t) index];
    return Dravo::UserPatternPlace { userPatternPositions[(size_t) index - firstUser], pattern.name, pattern.section };
}

std::vector<std::string> SessionModel::getPatternCategories() const
{
    std::set<std::string> categories; // std::string orders by UTF-8 bytes
    for (const auto& pattern : patternLibrary)
        categories.insert (pattern.section);
    return { categories.begin(), categories.end() };
}

Dravo::UserPatternChange SessionModel::deleteUserPattern (const Dravo::UserPatternPlace& place)
{
    auto outcome = Dravo::deleteUserPattern (place);
    if (outcome.written)
        reloadPatternLibrary();
    return outcome;
}
