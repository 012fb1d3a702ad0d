// Pure rules of the exported-file services: file URIs, names that must stay inside their folder,
// the private exports folder and the status texts.
#include "kit/midi_files/FileClipboard.h"
#include "kit/midi_files/FileDragController.h"
#include "kit/midi_files/MidiFileSaveController.h"
#include "kit/platform/FileUri.h"
#include "kit/platform/UserTemporaryFolder.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using DravoTest::ScopedEnvironment;

namespace
{
// Returns only the permission bits of a path; lstat does not follow a final symlink, so a link
// reports its own bits, and if the call fails the zeroed struct yields 0.
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}
} // namespace

//==============================================================================
TEST (FileUri, EncodesEveryByteAFileManagerWouldMisreadAndDecodesBack)
{
    struct Case
    {
        juce::String path, uri;
    };
    // Worked pairs: blanks become %20; %, #, ?, &, +, ;, =, [, ], both quotes and backslash are
    // percent-encoded; non-ASCII UTF-8 is encoded byte by byte in uppercase hex while ~ and _ pass
    // through; a relative path gives an empty URI.
    const Case cases[] = {
        { "/tmp/zavrok-1000/Zavrok MIDI Exports/Dravo/0f/Verse - Kick.mid",
          "file:///tmp/zavrok-1000/Zavrok%20MIDI%20Exports/Dravo/0f/Verse%20-%20Kick.mid" },
        { "/a/100%#?&+;=[]'\"\\.mid", "file:///a/100%25%23%3F%26%2B%3B%3D%5B%5D%27%22%5C.mid" },
        { juce::String::fromUTF8 ("/x/Dr\xc3\xbcm \xf0\x9f\xa5\x81~_.mid"), "file:///x/Dr%C3%BCm%20%F0%9F%A5%81~_.mid" },
        { "relative/file.mid", "" },
    };

    for (const auto& c : cases)
    {
        const auto uri = zavrok::platform::fileUriOf (juce::File::createFileWithoutCheckingPath (c.path));
        EXPECT_EQ (uri, c.uri) << c.path;
        if (uri.isNotEmpty())
        {
            EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false).replace ("+", "%2B")), c.path);
        }
    }
}

TEST (FileDirectlyInside, NamesThatCouldLeaveTheFolderGiveNoFile)
{
    const juce::File folder ("/home/user/Music");
    struct Case
    {
        const char* name;
        const char* expected; // empty: refused
    };
    // Names that only look odd, such as "~root" and "...", become plain children; ".", "..", an
    // empty name and any name with "/" or "\" come back as a null file, whose full path is empty.
    const Case cases[] = {
        { "Verse.mid", "/home/user/Music/Verse.mid" },
        { "~root", "/home/user/Music/~root" },
        { "...", "/home/user/Music/..." },
        { "..", "" },
        { ".", "" },
        { "", "" },
        { "../escape.mid", "" },
        { "a/b.mid", "" },
        { "a\\b.mid", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zavrok::platform::fileDirectlyInside (folder, c.name).getFullPathName(), juce::String (c.expected)) << c.name;

    // A null folder yields a null file even for a harmless name.
    EXPECT_EQ (zavrok::platform::fileDirectlyInside (juce::File(), "a.mid"), juce::File());
}

//==============================================================================
class ExportFolder : public ::testing::Test
{
protected:
    // The private base the tests expect when XDG_RUNTIME_DIR is unset: "tmp/zavrok-<uid>" under
    // the temporary home, using the real user id.
    juce::File privateBase() const { return home.folder().getChildFile ("tmp").getChildFile ("zavrok-" + juce::String ((int) ::getuid())); }

    DravoTest::TemporaryHome home;
    // Unsets XDG_RUNTIME_DIR for every test, so exports go under privateBase unless a test sets it
    // again.
    ScopedEnvironment noRuntimeFolder { "XDG_RUNTIME_DIR", nullptr };
};

TEST_F (ExportFolder, EveryExportGetsANewOwnerOnlyFolderBelowThePrivateBase)
{
    // Two calls for the same product must give two distinct folders.
    const auto first = zavrok::FileClipboard::createTemporaryExportFolder ("Dravo");
    const auto second = zavrok::FileClipboard::createTemporaryExportFolder ("Dravo");

    ASSERT_TRUE (first.isDirectory());
    ASSERT_TRUE (second.isDirectory());
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), privateBase().getChildFile ("Zavrok MIDI Exports").getChildFile ("Dravo"));
    // The folder name is 32 characters drawn only from 0-9 and a-f.
    EXPECT_TRUE (first.getFileName().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (first.getFileName().length(), 32);

    // Every level from the export folder up to and including the private base must be owner-only
    // 0700; the walk stops at the base's parent, "tmp", which is not checked.
    for (auto f = first; f != privateBase().getParentDirectory(); f = f.getParentDirectory())
        EXPECT_EQ (modeOf (f), 0700u) << f.getFullPathName();
}

TEST_F (ExportFolder, TheProductNameBecomesOneLegalFolderName)
{
    const auto exports = [] (const char* name) { return zavrok::FileClipboard::createTemporaryExportFolder (name).getParentDirectory(); };

    // "/" and ":" are dropped from the product name, leaving a single folder "Dravo" directly
    // under the exports folder.
    EXPECT_EQ (exports ("Dr/av:o").getFileName(), "Dravo");
    EXPECT_EQ (exports ("Dr/av:o").getParentDirectory(), privateBase().getChildFile ("Zavrok MIDI Exports"));
    // Names that are empty, dot names, begin with "~" or are only "/" give a null file instead of
    // a folder.
    for (const char* unusable : { "", "..", ".", "~", "~root", "/" })
        EXPECT_EQ (zavrok::FileClipboard::createTemporaryExportFolder (unusable), juce::File()) << unusable;
}

TEST_F (ExportFolder, FollowsTheRuntimeFolderWhenOneIsSet)
{
    // The runtime folder is created owner-only, as the private base must be.
    const auto runtime = home.folder().getChildFile ("run");
    ASSERT_EQ (::mkdir (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());

    const auto folder = zavrok::FileClipboard::createTemporaryExportFolder ("Dravo");
    // The export lands in "<runtime>/Zavrok MIDI Exports/Dravo/<id>", and the temporary base is
    // never created.
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(), runtime.getChildFile ("Zavrok MIDI Exports"));
    EXPECT_FALSE (privateBase().exists());
}

// Four setups in sequence, each built on the one before: a link at the base, a base open to group
// and others, a link one level down, and a plain file in place of the exports folder; each must
// give a null file.
TEST_F (ExportFolder, RefusesABaseOrLevelThatIsALinkOrOpenToOthers)
{
    const auto elsewhere = home.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);

    // A link planted where the private base belongs.
    ASSERT_TRUE (elsewhere.createSymbolicLink (privateBase(), false));
    EXPECT_EQ (zavrok::FileClipboard::createTemporaryExportFolder ("Dravo"), juce::File());
    // Nothing was created through the link inside the folder it points to.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Removes the planted link so a real base can be made in its place.
    ASSERT_TRUE (privateBase().deleteFile());

    // A base that group or others may enter.
    ASSERT_EQ (::mkdir (privateBase().getFullPathName().toRawUTF8(), 0700), 0);
    ::chmod (privateBase().getFullPathName().toRawUTF8(), 0755);
    // Mode 0755 lets group and others enter, so the base is refused; it is set back to 0700 for
    // the last two setups.
    EXPECT_EQ (zavrok::FileClipboard::createTemporaryExportFolder ("Dravo"), juce::File());
    ::chmod (privateBase().getFullPathName().toRawUTF8(), 0700);

    // A link one level further down.
    ASSERT_TRUE (elsewhere.createSymbolicLink (privateBase().getChildFile ("Zavrok MIDI Exports"), false));
    EXPECT_EQ (zavrok::FileClipboard::createTemporaryExportFolder ("Dravo"), juce::File());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A file where a folder belongs.
    ASSERT_TRUE (privateBase().getChildFile ("Zavrok MIDI Exports").deleteFile());
    // A regular file now stands where the exports folder belongs.
    ASSERT_TRUE (privateBase().getChildFile ("Zavrok MIDI Exports").replaceWithText ("x"));
    EXPECT_EQ (zavrok::FileClipboard::createTemporaryExportFolder ("Dravo"), juce::File());
}

//==============================================================================
TEST (ExportStatusTexts, EachServiceNamesTheLabelAndTheWayOut)
{
    using Save = zavrok::MidiFileSaveController;
    using Drag = zavrok::FileDragController;
    using Clipboard = zavrok::FileClipboard;
    const juce::File target ("/home/user/Music/Export.mid");

    // Cancelled saves and ignored drags yield empty texts; a failed save names the target only
    // when one is known, then appends the failure message; the drag-start and clipboard failures
    // end by pointing to Save to Disk.
    const std::pair<juce::String, juce::String> cases[] = {
        { Save::describeResult ({ Save::saved, target, {} }, "Pattern"), "Pattern MIDI saved to /home/user/Music/Export.mid" },
        { Save::describeResult ({ Save::cancelled, {}, {} }, "Pattern"), "" },
        { Save::describeResult ({ Save::failed, target, "Incomplete file write." }, "Pattern"),
          "Could not save Pattern MIDI to /home/user/Music/Export.mid. Incomplete file write." },
        { Save::describeResult ({ Save::failed, {}, "The prepared MIDI file is empty." }, "Pattern"),
          "Could not save Pattern MIDI. The prepared MIDI file is empty." },
        { Drag::describeResult (Drag::started, "Pattern"), "Pattern MIDI drag started" },
        { Drag::describeResult (Drag::fileUnavailable, "Pattern"), "Could not create a readable Pattern MIDI file." },
        { Drag::describeResult (Drag::startFailed, "Pattern"), "Could not start Pattern MIDI drag. Try again or use Save to Disk." },
        { Drag::describeResult (Drag::ignored, "Pattern"), "" },
        { Clipboard::describeResult ({ true, Clipboard::publishStep, {} }, "Pattern"), "Pattern MIDI file copied to clipboard." },
        { Clipboard::describeResult ({ false, "validation", "The MIDI file is missing or empty." }, "Pattern"),
          "Could not copy Pattern MIDI file. The MIDI file is missing or empty. Use Save to Disk." },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);
}

//==============================================================================
TEST (DragTrace, PrintsOnlyWhenTheVariableIsExactlyOne)
{
    // Only the exact value "1" turns tracing on; unset, empty, "0", "true", "1 " with a trailing
    // blank and "01" keep it silent.
    const std::pair<const char*, bool> settings[]
        = { { nullptr, false }, { "", false }, { "0", false }, { "true", false }, { "1 ", false }, { "01", false }, { "1", true } };

    for (const auto& [setting, prints] : settings)
    {
        ScopedEnvironment variable ("ZAVROK_MIDI_DRAG_TRACE", setting);
        DravoTest::StandardErrorCapture capture;
        // With tracing on, the line is "[Zavrok MIDI drag] ", then the context, ": " and the
        // detail, with the UTF-8 detail passed through unchanged and a newline at the end.
        zavrok::FileDragController::trace ("Dravo 1.3.5 row=0 held=0 gesture=1",
                                           juce::String::fromUTF8 ("argument=file:///a%20b/\xc3\xa9"));
        EXPECT_EQ (capture.text(),
                   prints
                       ? juce::String::fromUTF8 ("[Zavrok MIDI drag] Dravo 1.3.5 row=0 held=0 gesture=1: argument=file:///a%20b/\xc3\xa9\n")
                       : juce::String())
            << (setting != nullptr ? setting : "(unset)");
    }
}

TEST (DragTrace, BuildTagNamesThePluginKitAndFrameworkRevisions)
{
    const auto tag = zavrok::FileDragController::buildTag();
    EXPECT_TRUE (tag.startsWith ("build=plugin:")) << tag;
    EXPECT_TRUE (tag.contains (",kit:")) << tag;
    EXPECT_TRUE (tag.contains (",juce:")) << tag;
    // The trailing blank lets callers append the JUCE version directly, as the expected first line
    // of the drag trace test does.
    EXPECT_TRUE (tag.endsWith (" ")) << tag;
}
