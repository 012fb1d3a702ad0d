#pragma once
// A session model in a fresh home whose "user_patterns.json" holds what the test wrote, for the
// pattern browser's tests.
#include "engine/pattern/PatternLibrary.h"
#include "engine/session/SessionModel.h"
#include "tests/support/TemporaryHome.h"

#include <memory>

namespace DravoTest
{
// One user pattern object with a kick on every beat.
inline juce::String userPattern (const juce::String& name, const juce::String& category, const juce::String& extraMembers = {})
{
    return "{\"name\":\"" + name + "\",\"section\":\"" + category + "\",\"instruments\":{\"0\":\"x...x...x...x...\"}" + extraMembers + "}";
}

inline void writeUserPatternsFile (const juce::String& text)
{
    const auto file = Dravo::getUserPatternsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

struct ModelInHome
{
    explicit ModelInHome (const juce::String& userPatternsJson = {})
    {
        if (userPatternsJson.isNotEmpty())
            writeUserPatternsFile (userPatternsJson);
        model = std::make_unique<SessionModel>();
    }

    static int factoryCount() { return (int) Dravo::loadFactoryPatterns().size(); }

    TemporaryHome home;
    std::unique_ptr<SessionModel> model;
};
} // namespace DravoTest
