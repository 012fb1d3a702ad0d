#pragma once

#include "engine/pattern/PatternData.h"

#include <optional>
#include <vector>

// The factory pattern list compiled into the plug-in and the user's "user_patterns.json", which
// every instance and host of this user shares. Message thread only. Every change of the file reads,
// edits and writes it under one lock shared by every process of the user, so that two instances
// saving at once keep both their patterns.
namespace Dravo
{
// <per-user folder>/ZAVROK/Dravo/user_patterns.json; an empty File when there is no per-user folder.
juce::File getUserPatternsFile();

// The named lock every change of the user pattern file runs under.
inline constexpr const char* userPatternsLockName = "zavrok-dravo-user-patterns-v1";
// Why a change was refused when another process kept that lock past the wait.
inline constexpr const char* userPatternsBusyMessage = "Another Dravo instance is saving user patterns - try again";

enum class UserPatternsRead
{
    missing, // no file: an empty list
    ok,
    cut, // read, but a name, category or tag was longer than the reader keeps (or there were
         // more distinct tags than it keeps): the list is shown, the file must not be rewritten
    unreadable // a file exists but is not a readable JSON array; its content must not be overwritten
};

// Whether a list read with this outcome may be changed and written back: only a missing file or
// one read whole, so that no change is made on the strength of a name the reader cut.
inline bool mayRewriteUserPatterns (UserPatternsRead outcome)
{
    return outcome == UserPatternsRead::missing || outcome == UserPatternsRead::ok;
}

// Reads the user patterns leniently: entries that are not objects, have invalid chances or a
// blank name are skipped; a blank category becomes "User". Texts beyond maxReadNameBytes are cut
// as they are read and the outcome is then `cut`. With `positions`, the place in the file's array
// of every pattern read, in the same order.
UserPatternsRead readUserPatterns (std::vector<PatternData>& patterns, std::vector<int>* positions = nullptr);

// The same list, empty for a missing or unreadable file.
std::vector<PatternData> loadUserPatterns();

// Replaces the whole file with the list, as one line of JSON, atomically; false leaves the old
// file. For writing a new list; the window's actions change one entry with the calls below.
bool saveUserPatterns (const std::vector<PatternData>& patterns);

// One listed user pattern: its place in the file's array and its name and category exactly as
// the reader listed them (cut where the reader cuts, "User" for a blank category). A rename or
// delete acts on the entry at that place when it still is that pattern, else on the one entry
// with exactly that name and category; never on one that matches only when case is ignored.
struct UserPatternPlace
{
    int position = -1;
    std::string name, section;
};

// What a change of the file did. It replaces, inserts or removes the text of its one entry (and on
// a delete one separator): every other byte of the file stays as it was, entries the reader skips,
// members and rows it does not know, numbers, escapes and white space included.
struct UserPatternChange
{
    bool written = false;
    juce::String problem; // when not written: why, naming the entry where one is at fault
    int position = -1; // when written: the changed entry's place in the array; -1 after a delete
    bool busy = false; // not written because another instance kept the file's lock; nothing changed
};

// Stores the pattern (its name and category trimmed, not blank) over the first listed user
// pattern with exactly that name and category, else over the first with them when case and outer
// white space are ignored, keeping that entry's members that patterns do not have; else appends it.
UserPatternChange storeUserPattern (const PatternData& pattern);

// Gives the listed pattern the new name and category (trimmed, not blank); the rest of its entry
// stays as it is. Refused when another listed pattern has that name and category (case ignored).
UserPatternChange renameUserPattern (const UserPatternPlace& place, const juce::String& name, const juce::String& category);

// Removes the listed pattern's entry, and no other.
UserPatternChange deleteUserPattern (const UserPatternPlace& place);

// The name, as the file holds it (trimmed), of the stored user pattern that storeUserPattern with
// this name and category would write over; nothing when none would or the file cannot be read.
// Reads the file.
std::optional<juce::String> storedUserPatternName (const juce::String& name, const juce::String& category);

// The embedded factory list, decoded anew on every call.
std::vector<PatternData> loadFactoryPatterns();

// Above this size the user pattern file is treated as unreadable rather than loaded into memory.
inline constexpr size_t maxUserPatternsFileBytes = 32 * 1024 * 1024;
} // namespace Dravo
