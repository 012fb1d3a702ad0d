/*
 * Descends one child per non-empty token of the relative path, split on either separator, from the
 * per-user application-data folder.
 */
#include "kit/mcp/AppDataPath.h"

#include "kit/platform/UserDataFolder.h"

namespace zavrok
{
juce::File appDataPath (const juce::String& relativePath)
{
    auto file = platform::userApplicationDataFolder();
    if (file == juce::File())
        return {};

    juce::StringArray tokens;
    tokens.addTokens (relativePath, "/\\", "");

    for (const auto& token : tokens)
        if (token.isNotEmpty())
            file = file.getChildFile (token);

    return file;
}
} // namespace zavrok
