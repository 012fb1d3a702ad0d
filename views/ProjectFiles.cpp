#include "views/ProjectFiles.h"

#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Sha256.h"
#include "kit/platform/UserDataFolder.h"
#include "kit/platform/Utf8Text.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace
{
constexpr const char* formatName = "zavrok-plugin-project";
constexpr int formatVersion = 2;
constexpr const char* pluginName = "Dravo";

bool isWholeNumber (const juce::var& value) { return value.isInt() || value.isInt64(); }

// What the lenient id reader accepts as version 2: any value that converts to the integer 2.
// Done by hand because JUCE's own conversions overflow (undefined) on doubles beyond int's range
// and on strings of many digits, and both come from outside.
bool convertsToVersion (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<juce::int64> (value) == formatVersion;
    if (value.isDouble())
    {
        const double number = static_cast<double> (value);
        return std::isfinite (number) && std::trunc (number) == formatVersion;
    }
    if (value.isString())
    {
        // String::getIntValue: leading white space, an optional sign, then digits up to the first
        // other character.
        auto text = value.toString().trimStart();
        if (text.startsWithChar ('+'))
            return false;
        const auto digits = text.initialSectionContainingOnly ("0123456789");
        return digits.isNotEmpty() && digits.trimCharactersAtStart ("0") == juce::String (formatVersion);
    }
    return false;
}

juce::var member (const juce::var& object, const char* name) { return object.getProperty (name, {}); }

// A member converted to text. Objects and lists count as missing: JUCE writes an object as its
// address ("Object 0x...") and a list as "[Array]", which no name or description should show.
juce::String textOf (const juce::var& value)
{
    if (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
        return {};
    return value.toString();
}

bool isNonBlankString (const juce::var& value) { return value.isString() && value.toString().trim().isNotEmpty(); }

std::atomic<size_t> bytesReadFromProjectFiles { 0 };

bool startsWithList (const char* data, size_t size)
{
    size_t i = 0;
    while (i < size && (data[i] == ' ' || (data[i] >= 9 && data[i] <= 13)))
        ++i;
    return i < size && data[i] == '[';
}

// The bytes of a project file as every reader here takes them: UTF-8 after an optional leading
// byte-order mark (skipped, as the platform reads text files), without a NUL byte or an invalid
// sequence. Nothing otherwise, so the list, the save's search by name, the id reader and a load
// all find such a file unreadable, rather than the list showing a repaired name that a load
// then refuses.
std::optional<zavrok::platform::TextBytes> projectTextBytes (const juce::MemoryBlock& bytes)
{
    const auto text = zavrok::platform::withoutByteOrderMark (bytes.getData(), bytes.getSize());
    if (text.size == 0 || std::memchr (text.data, 0, text.size) != nullptr || ! zavrok::isValidUtf8 (text.data, text.size))
        return {};
    return text;
}

// The file's JSON object as far as the list, the save's search by name and the id reader look at
// it: the root's own members, with the song and any other object or list among them as void. The
// whole file is read and checked, so what these show is what a load of the file finds: a member
// named again after the song has its later value, and a file cut short, holding a NUL byte or
// invalid UTF-8 (which a load refuses) is no object here either. Only the song is not built,
// which keeps a listing of large projects well below the cost of loading them. Void when the
// file cannot be read or parsed, or is a list.
juce::var readProjectFileTop (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readProjectFileBytes (file, bytes))
        return {};
    const auto text = projectTextBytes (bytes);
    if (! text || startsWithList (text->data, text->size))
        return {};
    juce::var root;
    if (zavrok::parseJsonTopSafely (zavrok::utf8ToString (text->data, text->size), root, 1).failed())
        return {};
    return root;
}

juce::String nameOf (const juce::var& root, const juce::File& file)
{
    if (root.getDynamicObject() != nullptr)
        if (auto name = projectNameForDisplay (textOf (member (root, "name"))); name.isNotEmpty())
            return name;
    return file.getFileNameWithoutExtension();
}

juce::String descriptionOf (const juce::var& root)
{
    if (root.getDynamicObject() == nullptr)
        return {};
    return projectDescriptionForDisplay (textOf (member (root, "description")));
}

// Cut first, so that trimming a text of any size costs no more than trimming the kept part.
juce::String trimmedWithin (const juce::String& text, size_t maxBytes)
{
    return zavrok::withinUtf8Bytes (text.trimStart(), maxBytes).trim();
}

int compareNames (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false); }
} // namespace

bool isValidProjectId (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.length() != 36)
        return false;
    return juce::Uuid (trimmed).toDashedString().equalsIgnoreCase (trimmed);
}

juce::String readProjectEnvelope (const juce::var& root)
{
    if (root.getDynamicObject() == nullptr)
        return "Invalid project file";
    if (textOf (member (root, "format")) != formatName)
        return "Not an ZAVROK project";
    if (const auto version = member (root, "version"); ! isWholeNumber (version) || static_cast<juce::int64> (version) != formatVersion)
        return "Unsupported project version";
    if (textOf (member (root, "plugin")) != pluginName)
        return "Project belongs to another plugin";
    if (const auto id = member (root, "projectId"); ! id.isString() || ! isValidProjectId (id.toString()))
        return "Project ID is missing or invalid";
    if (! isNonBlankString (member (root, "name")))
        return "Project name is missing";
    if (! member (root, "description").isString())
        return "Project description is invalid";
    if (! isNonBlankString (member (root, "savedAt")))
        return "Project timestamp is missing";
    if (member (root, "project").getDynamicObject() == nullptr)
        return "Project data is missing";
    return {};
}

juce::String readProjectIdFromFile (const juce::File& file)
{
    const auto root = readProjectFileTop (file);
    if (root.getDynamicObject() == nullptr || textOf (member (root, "format")) != formatName
        || ! convertsToVersion (member (root, "version")) || textOf (member (root, "plugin")) != pluginName)
        return {};

    const auto id = textOf (member (root, "projectId")).trim();
    return isValidProjectId (id) ? id : juce::String();
}

juce::String fileSha256Hex (const juce::File& file)
{
    if (file == juce::File() || file.getSize() > (juce::int64) maxProjectFileBytes)
        return {};
    juce::MemoryBlock bytes;
    const auto outcome = zavrok::platform::readFileCapped (file, maxProjectFileBytes, bytes);
    bytesReadFromProjectFiles += bytes.getSize();
    if (outcome != zavrok::platform::ReadOutcome::ok)
        return {};
    return zavrok::platform::sha256Hex (bytes.getData(), bytes.getSize());
}

juce::var writeProjectEnvelope (const juce::String& projectId, const juce::String& name, const juce::String& description,
                                const juce::var& project)
{
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("format", formatName);
    envelope->setProperty ("version", formatVersion);
    envelope->setProperty ("projectId", projectId);
    envelope->setProperty ("plugin", pluginName);
    envelope->setProperty ("name", name.trim());
    envelope->setProperty ("description", description.trim());
    envelope->setProperty ("savedAt", juce::Time::getCurrentTime().toISO8601 (true));
    envelope->setProperty ("project", project);
    return juce::var (envelope);
}

juce::String makeProjectId() { return juce::Uuid().toDashedString().toLowerCase(); }

juce::String projectFileText (const juce::var& envelope) { return zavrok::jsonText (envelope, true, 15); }

juce::File getProjectsFolder()
{
    const auto base = zavrok::platform::userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile ("Dravo").getChildFile ("projects");
}

juce::Result createProjectsFolder()
{
    return zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), getProjectsFolder());
}

juce::File projectFileForName (const juce::File& projectsFolder, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (projectsFolder == juce::File() || trimmed.isEmpty())
        return {};

    // Every character is kept but the path separators, what other systems' file names refuse,
    // control characters and the escape character itself, which become "%" and two hexadecimal
    // digits: two names never share a stem, and dots stay in it. A first "." or "~" is escaped
    // too: ".", ".." and a leading "~" are the folder itself, its parent or a home folder to
    // juce::File, and a leading dot makes a hidden file that the library never lists.
    static const juce::String escaped ("%/\\:*?\"<>|");
    std::string stem;
    size_t wholeUnitsWithinShortStem = 0;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const bool first = stem.empty();
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f || escaped.containsChar (c) || (first && (c == '.' || c == '~')))
            stem += ("%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase()).toStdString();
        else
            stem += juce::String::charToString (c).toStdString();
        if (stem.size() <= shortenedProjectStemBytes)
            wholeUnitsWithinShortStem = stem.size();
    }

    // A stem the file system cannot take keeps its start, cut between characters and escapes, and
    // ends in "%~" and a digest of the whole name: an escape never reads "%~", so no stem kept
    // whole is ever one of these.
    if (stem.size() + std::strlen (projectFileExtension) > maxProjectFileNameBytes)
    {
        const auto digest = zavrok::platform::sha256Hex (trimmed.toRawUTF8(), trimmed.getNumBytesAsUTF8());
        stem.resize (wholeUnitsWithinShortStem);
        stem += "%~" + digest.substring (0, 32).toStdString();
    }

    const auto target = projectsFolder.getChildFile (juce::String::fromUTF8 (stem.data(), (int) stem.size()) + projectFileExtension);
    const auto stemOfTarget = target.getFileNameWithoutExtension();
    if (target.getParentDirectory() != projectsFolder || stemOfTarget.isEmpty() || stemOfTarget == "." || stemOfTarget == ".."
        || stemOfTarget.startsWithChar ('~'))
        return {};
    return target;
}

juce::Result writeProjectFile (const juce::File& target, const juce::var& envelope, juce::String* writtenSha256)
{
    const auto text = projectFileText (envelope);
    const auto result = zavrok::platform::replaceFileAtomically (target, text);
    if (result.wasOk() && writtenSha256 != nullptr)
        *writtenSha256 = zavrok::platform::sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return result;
}

bool readProjectFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();
    // An early answer for a file already too large; the capped read still guards one that grows.
    if (file.getSize() > (juce::int64) maxProjectFileBytes)
        return false;
    const auto outcome = zavrok::platform::readFileCapped (file, maxProjectFileBytes, bytes);
    bytesReadFromProjectFiles += bytes.getSize();
    return outcome == zavrok::platform::ReadOutcome::ok && bytes.getSize() > 0;
}

size_t projectFileBytesRead() { return bytesReadFromProjectFiles.load(); }

juce::var parseProjectFileForLoading (const juce::MemoryBlock& bytes)
{
    const auto text = projectTextBytes (bytes);
    if (! text)
        return {};
    return zavrok::parseJsonSafely (zavrok::utf8ToString (text->data, text->size));
}

juce::Array<juce::File> listProjectFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (folder == juce::File() || ! folder.isDirectory())
        return files;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
        if (! zavrok::platform::isSymbolicLink (file))
            files.add (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return compareNames (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension()) < 0;
    });
    return files;
}

juce::String readProjectName (const juce::File& file) { return nameOf (readProjectFileTop (file), file); }

juce::String projectNameForDisplay (const juce::String& name) { return trimmedWithin (name, maxProjectNameBytes); }

juce::String projectDescriptionForDisplay (const juce::String& description)
{
    return trimmedWithin (description, maxProjectDescriptionBytes);
}

juce::Array<ProjectListEntry> readProjectList (const juce::Array<juce::File>& files)
{
    juce::Array<ProjectListEntry> entries;
    for (const auto& file : files)
    {
        const auto root = readProjectFileTop (file);
        entries.add ({ file, nameOf (root, file), descriptionOf (root), root.getDynamicObject() != nullptr });
    }
    std::sort (entries.begin(), entries.end(),
               [] (const ProjectListEntry& a, const ProjectListEntry& b) { return compareNames (a.name, b.name) < 0; });
    return entries;
}
