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

// How much of a project file the list readers take first. The envelope's members ahead of the
// song (at most a 256-byte name and a 2,048-byte description, six bytes a character at worst
// when escaped) fit in it several times over.
constexpr size_t headBytes = 64 * 1024;

bool isJsonSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Where the value of the envelope's "project" member starts in a text (its byte-order mark taken
// off), when the head is the envelope as a save writes it: an object whose members before
// "project" are all texts, numbers, booleans or null. 0 when the head takes another form, so
// that the caller reads the whole file.
size_t projectValueOffset (const char* data, size_t size)
{
    size_t i = 0;
    const auto skipSpace = [&] {
        while (i < size && isJsonSpace (data[i]))
            ++i;
    };
    // A quoted text in either quote kind, escapes skipped; false when it runs past the head.
    const auto skipString = [&] {
        const char quote = data[i++];
        while (i < size && data[i] != quote)
            i += data[i] == '\\' ? 2 : 1;
        if (i >= size)
            return false;
        ++i;
        return true;
    };

    skipSpace();
    if (i >= size || data[i] != '{')
        return 0;
    ++i;
    for (;;)
    {
        skipSpace();
        if (i >= size || (data[i] != '"' && data[i] != '\''))
            return 0;
        const auto keyStart = i;
        if (! skipString())
            return 0;
        const bool isProject = i - keyStart == 9 && std::memcmp (data + keyStart, "\"project\"", 9) == 0;
        skipSpace();
        if (i >= size || data[i] != ':')
            return 0;
        ++i;
        skipSpace();
        if (i >= size)
            return 0;
        if (data[i] == '{' || data[i] == '[')
            return isProject ? i : 0;
        if (data[i] == '"' || data[i] == '\'')
        {
            if (! skipString())
                return 0;
        }
        else
        {
            while (i < size && data[i] != ',' && data[i] != '}' && ! isJsonSpace (data[i]))
                ++i;
        }
        skipSpace();
        if (i >= size || data[i] != ',')
            return 0;
        ++i;
    }
}

bool startsWithList (const char* data, size_t size)
{
    size_t i = 0;
    while (i < size && isJsonSpace (data[i]))
        ++i;
    return i < size && data[i] == '[';
}

// The file's parsed JSON; void when it cannot be read or parsed.
juce::var readJsonFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readProjectFileBytes (file, bytes))
        return {};
    return parseProjectFileBytes (bytes);
}

// The file's JSON as far as the list and the id reader look at it. A file within the head is
// parsed whole. A longer one that is a saved envelope is parsed up to its "project" member, which
// stands in as null: its members ahead of the song are those of the whole file unless the file
// names one again after the song, which no save does. Only a longer file of another form is read
// and parsed whole; a list is not (it can be no project either way).
juce::var readEnvelopeHead (const juce::File& file)
{
    juce::MemoryBlock head;
    bool whole = false;
    const auto outcome = zavrok::platform::readFileHead (file, maxProjectFileBytes, headBytes, head, whole);
    bytesReadFromProjectFiles += head.getSize();
    if (outcome != zavrok::platform::ReadOutcome::ok || head.getSize() == 0)
        return {};
    if (whole)
        return parseProjectFileBytes (head);

    const auto text = zavrok::platform::withoutByteOrderMark (head.getData(), head.getSize());
    if (startsWithList (text.data, text.size))
        return {};
    if (const auto offset = projectValueOffset (text.data, text.size); offset > 0)
    {
        juce::MemoryOutputStream envelope;
        envelope.write (text.data, offset);
        envelope << "null}";
        return parseProjectFileBytes (envelope.getMemoryBlock());
    }
    return readJsonFile (file);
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
    const auto root = readEnvelopeHead (file);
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
    // ".", ".." and a leading "~" are the folder itself, its parent or a home folder to
    // juce::File; a leading dot would make a hidden file that the library never lists.
    if (projectsFolder == juce::File() || trimmed.isEmpty() || trimmed.startsWithChar ('.') || trimmed.startsWithChar ('~'))
        return {};

    // Every character is kept but the path separators, what other systems' file names refuse,
    // control characters and the escape character itself, which become "%" and two hexadecimal
    // digits: two names never share a stem, and dots stay in it.
    static const juce::String escaped ("%/\\:*?\"<>|");
    std::string stem;
    size_t wholeUnitsWithinShortStem = 0;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f || escaped.containsChar (c))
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

juce::var parseProjectFileBytes (const juce::MemoryBlock& bytes)
{
    return zavrok::parseJsonSafely (zavrok::platform::textOfFileBytes (bytes));
}

juce::var parseProjectFileForLoading (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool byteOrderMark = size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf;
    if (size == 0 || byteOrderMark || std::memchr (data, 0, size) != nullptr || ! zavrok::isValidUtf8 (data, size))
        return {};
    return zavrok::parseJsonSafely (zavrok::utf8ToString (data, size));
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

juce::String readProjectName (const juce::File& file) { return nameOf (readEnvelopeHead (file), file); }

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
        const auto root = readEnvelopeHead (file);
        entries.add ({ file, nameOf (root, file), descriptionOf (root), root.getDynamicObject() != nullptr });
    }
    std::sort (entries.begin(), entries.end(),
               [] (const ProjectListEntry& a, const ProjectListEntry& b) { return compareNames (a.name, b.name) < 0; });
    return entries;
}
