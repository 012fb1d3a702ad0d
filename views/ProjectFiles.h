#pragma once

#include <juce_core/juce_core.h>

// Saved projects: one JSON file per project in the user's projects folder, a one-line envelope
// (what the file is, which product wrote it, a stable id, the user's name and description, when it
// was saved) around the portable project. Stateless helpers for the editor's project actions and the
// project library. Message thread in practice; nothing here keeps state.

struct ProjectListEntry
{
    juce::File file;
    juce::String name;
    juce::String description;
    bool readable = true; // false when the file could not be read or parsed as a JSON object (as a load reads it)
};

// A project file larger than this is not read, listed or loaded: the 4 MB a portable project may
// take through the MCP bridge. The largest project a save writes (32 sections of 16 patterns,
// every name escaped to its longest) takes under 2 MB, so a stray huge "*.json" in the folder is
// shown as unreadable instead of stalling the window and filling its memory.
inline constexpr size_t maxProjectFileBytes = 4 * 1024 * 1024;

// Names and descriptions read from a project file are cut to these many UTF-8 bytes at a whole
// character, the name to the length of any name inside a project, the description to a kit's;
// the file itself stays as it is. The library's fields take no more than this either.
inline constexpr size_t maxProjectNameBytes = 256;
inline constexpr size_t maxProjectDescriptionBytes = 2048;

// True when the trimmed text is a UUID in its dashed 8-4-4-4-12 form, in any letter case.
bool isValidProjectId (const juce::String& text);

// Empty when the parsed file is a valid envelope of this product, else the first error's text.
juce::String readProjectEnvelope (const juce::var& root);

// The trimmed "projectId" of a readable project file of this product, else empty text. Used to
// keep a project's id when its file is overwritten.
juce::String readProjectIdFromFile (const juce::File& file);

// SHA-256 of the file's bytes, 64 lower-case hexadecimal digits; empty text when the path names
// no plain file (a folder, a symbolic link, nothing) or the file cannot be read whole.
juce::String fileSha256Hex (const juce::File& file);

// The envelope object with its eight members in order; "savedAt" is the local time now.
juce::var writeProjectEnvelope (const juce::String& projectId, const juce::String& name, const juce::String& description,
                                const juce::var& project);

// A fresh project id: a random UUID, dashed and lower-case.
juce::String makeProjectId();

// The envelope as the file holds it: one line of JSON, at most 15 decimal places.
juce::String projectFileText (const juce::var& envelope);

// "<application data>/ZAVROK/Dravo/projects"; not created here. An empty juce::File when there is
// no per-user folder, so that nothing is ever written below the file system's root.
juce::File getProjectsFolder();

// Creates the projects folder and its missing parents, owner-only.
juce::Result createProjectsFolder();

// The longest file name the file system takes, in bytes, and the part of it a shortened stem keeps
// (the rest holds "%~", 32 hexadecimal digits of a digest and ".json").
inline constexpr size_t maxProjectFileNameBytes = 255;
inline constexpr size_t shortenedProjectStemBytes = maxProjectFileNameBytes - 5 - 34;
inline constexpr const char* projectFileExtension = ".json";

// The file a new project of this typed name is saved to, or an empty juce::File when the name is
// blank. The trimmed name is kept whole, dots and all, with "%" and two hexadecimal digits in place
// of each character a file name of some system cannot hold ("/ \ : * ? \" < > |", control
// characters), of "%" itself and of a first "." or "~" (which would hide the file or make juce::File
// read the name as the folder, its parent or a home folder: ".808 Groove" is "%2E808 Groove.json"),
// so that two names never share a file and none leaves the folder; a stem too long for the
// file system keeps its start and ends in a digest of the whole name. Files that older versions
// named after a name cut at its last dot and stripped of such characters are still found by the
// name they hold (the list, readProjectName), never by this.
juce::File projectFileForName (const juce::File& projectsFolder, const juce::String& name);

// Writes the envelope's text beside the target and renames it over the target, owner-only, so a
// failed or interrupted save leaves the old file whole. The target's folder must exist; a target
// that is a symbolic link or not a plain file is refused. On success `writtenSha256`, when given,
// receives the fingerprint of the bytes written (as `fileSha256Hex` gives it), taken from those
// bytes rather than from the file, which another program may have replaced since.
juce::Result writeProjectFile (const juce::File& target, const juce::var& envelope, juce::String* writtenSha256 = nullptr);

// The bytes the readers here have taken from project files since the program started (message
// thread in practice; atomic all the same): how a test or a benchmark sees what a listing costs.
size_t projectFileBytesRead();

// Reads a whole project file (capped, symbolic links refused). False when it is missing, empty,
// too large or unreadable.
bool readProjectFileBytes (const juce::File& file, juce::MemoryBlock& bytes);

// The bytes of a project file parsed as every reader here reads them (the list, the save's search
// by name, the id reader, a load): UTF-8, a leading byte-order mark skipped, parsed with the depth
// guard. Void when they hold a NUL byte or an invalid sequence or do not parse, so such a file is
// refused as an invalid project, and listed as unreadable, instead of loading a repaired text.
juce::var parseProjectFileForLoading (const juce::MemoryBlock& bytes);

// The plain "*.json" files directly in the folder (no folders, no symbolic links), in natural order
// of their names without extension, ignoring letter case. Empty when the folder does not exist.
juce::Array<juce::File> listProjectFiles (const juce::File& folder);

// The trimmed "name" of the file's JSON object (cut to maxProjectNameBytes), or the file name
// without extension when the file cannot be read as a load reads it (parseProjectFileForLoading),
// is no object or has a blank name. The whole file is read and checked, wherever its members
// stand and however large it is, so the name is the one a load finds; its song is not built.
juce::String readProjectName (const juce::File& file);

// A name or description of a project file as the window shows it: trimmed, cut to its limit.
juce::String projectNameForDisplay (const juce::String& name);
juce::String projectDescriptionForDisplay (const juce::String& description);

// One entry per file, in natural order of the names, ignoring letter case; each description is the
// trimmed "description" of the file's JSON object (cut to maxProjectDescriptionBytes), empty text
// otherwise. Each file is read once, as readProjectName reads it.
juce::Array<ProjectListEntry> readProjectList (const juce::Array<juce::File>& files);
