#pragma once

#include "engine/pattern/PatternData.h"

#include <vector>

// The factory pattern list compiled into the plug-in and the user's "user_patterns.json", which
// every instance and host of this user shares. Message thread only; nothing here takes a lock.
namespace Dravo
{
// <per-user folder>/ZAVROK/Dravo/user_patterns.json; an empty File when there is no per-user folder.
juce::File getUserPatternsFile();

enum class UserPatternsRead
{
    missing, // no file: an empty list
    ok,
    cut, // read, but a name, category or tag was longer than the reader keeps (or there were
         // more tags than it keeps): the list is shown, the file must not be overwritten with it
    unreadable // a file exists but is not a readable JSON array; its content must not be overwritten
};

// Whether a list read with this outcome may be changed and written back: only a missing file or
// one read whole, so that no write puts a cut name back or merges two names that were cut alike.
inline bool mayRewriteUserPatterns (UserPatternsRead outcome)
{
    return outcome == UserPatternsRead::missing || outcome == UserPatternsRead::ok;
}

// Reads the user patterns leniently: entries that are not objects, have invalid chances or a
// blank name are skipped; a blank category becomes "User". Texts beyond maxReadNameBytes are cut
// as they are read and the outcome is then `cut`.
UserPatternsRead readUserPatterns (std::vector<PatternData>& patterns);

// The same list, empty for a missing or unreadable file.
std::vector<PatternData> loadUserPatterns();

// Writes the list as one line of JSON, replacing the file atomically; false leaves the old file.
bool saveUserPatterns (const std::vector<PatternData>& patterns);

// The embedded factory list, decoded anew on every call.
std::vector<PatternData> loadFactoryPatterns();

// Above this size the user pattern file is treated as unreadable rather than loaded into memory.
inline constexpr size_t maxUserPatternsFileBytes = 32 * 1024 * 1024;
} // namespace Dravo
