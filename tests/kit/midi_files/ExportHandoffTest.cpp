// Handing an exported clip to other programs: the clipboard gets a file URI a file manager can
// open, later and never from inside the call; drags start once per gesture and once per process,
// and their late callbacks do nothing once stale.
#include "kit/midi_files/FileClipboard.h"
#include "kit/midi_files/FileDragController.h"
#include "kit/platform/FileUri.h"

#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/DisplayClipboardLock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/stat.h>
#include <vector>

using zavrok::FileClipboard;
using zavrok::FileDragController;

namespace
{
// Installs itself as JUCE's current logger for its lifetime and collects each message; the
// destructor unsets it, so the logger never points at a destroyed object.
struct LogLines : public juce::Logger
{
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

juce::File pathOfFileUri (const juce::String& uri)
{
    if (! uri.startsWith ("file://"))
        return {};
    return juce::File (juce::URL::removeEscapeChars (uri.substring (7).replace ("+", "%2B")));
}

// Shared fixture for the clipboard and drag tests; the clipboard lock is declared first, so it is
// constructed before and destroyed after the temporary home and the environment changes.
class ExportHandoff : public ::testing::Test
{
protected:
    // Each call makes a new export folder and writes the content there, so two clips never share a
    // folder; empty content gives the empty file that the refusal tests need.
    juce::File exportedClip (const char* name = "Verse - Kick Drum.mid", const char* content = "MThd clip")
    {
        const auto folder = FileClipboard::createTemporaryExportFolder ("Dravo");
        const auto file = folder.getChildFile (name);
        file.replaceWithText (content);
        return file;
    }

    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    DravoTest::TemporaryHome home;
    // Unset for every test, so exports go under the private base and the drag trace stays off
    // unless a test turns it on.
    DravoTest::ScopedEnvironment noRuntimeFolder { "XDG_RUNTIME_DIR", nullptr };
    DravoTest::ScopedEnvironment noTrace { "ZAVROK_MIDI_DRAG_TRACE", nullptr };
};
} // namespace

//==============================================================================
TEST_F (ExportHandoff, ACopiedClipIsAFileUriThatLeadsBackToTheFile)
{
    // The product's own export, written into a fresh exports folder (its path has blanks).
    DravoAudioProcessor processor;
    // The clip's path passes through "Zavrok MIDI Exports", so it contains blanks that the URI
    // must encode.
    const auto clip = processor.exportMidiFile (FileClipboard::createTemporaryExportFolder ("Dravo"), 0, false);
    ASSERT_TRUE (clip.existsAsFile());
    ASSERT_TRUE (clip.getFullPathName().contains (" "));
    struct stat info
    {};
    ASSERT_EQ (::stat (clip.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "a clip handed to other programs is the user's alone";

    LogLines log;
    std::vector<FileClipboard::Result> results;
    FileClipboard::copyFile (clip, nullptr, [&] (FileClipboard::Result r) { results.push_back (r); });
    // Checked right after the call: the completion must not have run yet.
    EXPECT_TRUE (results.empty()) << "the result arrives later, not from inside the call";

    // Pumps the message loop until the completion has delivered its result.
    DravoTest::pumpUntil ([&results] { return ! results.empty(); });
    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].ok);
    EXPECT_EQ (results[0].step, FileClipboard::publishStep);
    EXPECT_EQ (results[0].message, "");

    const auto text = juce::SystemClipboard::getTextFromClipboard();
    // The clipboard holds exactly the encoded URI, so it has no blanks, and pathOfFileUri leads
    // back to the clip and its content.
    EXPECT_EQ (text, zavrok::platform::fileUriOf (clip));
    EXPECT_FALSE (text.contains (" "));
    EXPECT_EQ (pathOfFileUri (text), clip);
    EXPECT_TRUE (pathOfFileUri (text).loadFileAsString().startsWith ("MThd"));

    // A successful copy logs exactly one line, tagged with the publish step.
    EXPECT_EQ (log.lines, juce::StringArray ("MIDI file clipboard [" + juce::String (FileClipboard::publishStep) + "]: file published"));
}

TEST_F (ExportHandoff, MissingEmptyOrFolderFilesAreRefusedAndTheClipboardKept)
{
    const auto empty = exportedClip ("empty.mid", "");
    // An empty file, a missing sibling, the export folder itself and a null file; each must fail
    // validation with the same message.
    const juce::File cases[] = { empty, empty.getSiblingFile ("missing.mid"), empty.getParentDirectory(), juce::File() };

    for (const auto& file : cases)
    {
        // Each pass seeds the clipboard, so the check below proves that a refused copy leaves it
        // untouched.
        juce::SystemClipboard::copyTextToClipboard ("before");
        LogLines log;
        std::vector<FileClipboard::Result> results;
        FileClipboard::copyFile (file, nullptr, [&] (FileClipboard::Result r) { results.push_back (r); });
        EXPECT_TRUE (results.empty());
        DravoTest::pumpUntil ([&results] { return ! results.empty(); });

        ASSERT_EQ (results.size(), 1u) << file.getFullPathName();
        EXPECT_FALSE (results[0].ok);
        EXPECT_EQ (results[0].step, "validation");
        EXPECT_EQ (results[0].message, "The MIDI file is missing or empty.");
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
        EXPECT_EQ (log.lines, juce::StringArray ("MIDI file clipboard [validation]: The MIDI file is missing or empty."));
    }
}

TEST_F (ExportHandoff, AResultForACallerWithoutACompletionIsDropped)
{
    // With an empty completion no result is delivered, but the copy still happens; the test waits
    // until the clipboard names the clip.
    FileClipboard::copyFile (exportedClip(), nullptr, {});
    // Reads the clipboard again on each call, so the wait below sees it change.
    const auto copiedName = [] { return pathOfFileUri (juce::SystemClipboard::getTextFromClipboard()).getFileName(); };
    DravoTest::pumpUntil ([&] { return copiedName() == "Verse - Kick Drum.mid"; });
    EXPECT_EQ (copiedName(), "Verse - Kick Drum.mid");
}

//==============================================================================
namespace
{
// Stands in for the native drag: records each start and keeps its end callback.
struct RecordingPerformer
{
    // One recorded start: the files argument, whether moving was allowed, the source component and
    // the end callback the controller handed over.
    struct Call
    {
        juce::StringArray files;
        bool canMoveFiles = true;
        juce::Component* source = nullptr;
        std::function<void()> onDragEnd;
    };

    // The returned performer captures this, so the RecordingPerformer must outlive every
    // controller using it; each start is recorded and answered with accepts.
    FileDragController::Performer performer()
    {
        return [this] (const juce::StringArray& files, bool canMove, juce::Component* source, std::function<void()> onDragEnd) {
            calls.push_back ({ files, canMove, source, onDragEnd });
            return accepts;
        };
    }

    // Runs every recorded end callback, including ones already run, so repeated and stale ends
    // reach the controller too.
    void endAll()
    {
        for (auto& call : calls)
            if (call.onDragEnd)
                call.onDragEnd();
    }

    std::vector<Call> calls;
    // False makes the performer report a refused native start.
    bool accepts = true;
};

// Adds two recording performers, a source component, and counters for files made and finished
// callbacks.
class FileDrag : public ExportHandoff
{
protected:
    // isNativeDragActive is shared across instances, so a drag left open here would make later
    // tests' starts return ignored.
    void TearDown() override
    {
        // The process-wide drag must not outlive a test.
        performer.endAll();
        otherPerformer.endAll();
        ASSERT_FALSE (FileDragController::isNativeDragActive());
    }

    // Wraps a fixed file in a maker that counts its calls, showing whether start asked for a file
    // at all.
    std::function<juce::File()> countingMaker (juce::File file)
    {
        return [this, file] {
            ++filesMade;
            return file;
        };
    }

    RecordingPerformer performer, otherPerformer;
    juce::Component source;
    int filesMade = 0, finished = 0;
};
} // namespace

TEST_F (FileDrag, OneStartPerGestureWithTheFileAsAUri)
{
    const auto clip = exportedClip();
    FileDragController drag (performer.performer());

    // Without beginGesture the start is ignored before the maker runs.
    EXPECT_EQ (drag.start (source, countingMaker (clip), "Dravo", {}), FileDragController::ignored) << "no gesture has begun";
    EXPECT_EQ (filesMade, 0);

    drag.beginGesture();
    EXPECT_EQ (drag.start (source, countingMaker (clip), "Dravo", [&] { ++finished; }), FileDragController::started);
    // A second start in the same gesture is ignored, and the maker has run only once.
    EXPECT_EQ (drag.start (source, countingMaker (clip), "Dravo", {}), FileDragController::ignored);
    EXPECT_EQ (filesMade, 1);

    ASSERT_EQ (performer.calls.size(), 1u);
    EXPECT_EQ (performer.calls[0].files, juce::StringArray (zavrok::platform::fileUriOf (clip)));
    EXPECT_EQ (pathOfFileUri (performer.calls[0].files[0]), clip);
    // The file is offered as a copy, not a move, under the same URI the clipboard uses.
    EXPECT_FALSE (performer.calls[0].canMoveFiles);
    EXPECT_EQ (performer.calls[0].source, &source);
    EXPECT_TRUE (FileDragController::isNativeDragActive());

    // Ending twice reports finished once and frees the process-wide drag.
    performer.calls[0].onDragEnd();
    performer.calls[0].onDragEnd();
    EXPECT_EQ (finished, 1);
    EXPECT_FALSE (FileDragController::isNativeDragActive());
    EXPECT_TRUE (clip.existsAsFile()) << "the dragged file stays for the drop target";
}

// While the first controller's drag is open, the second is ignored without making its file; once
// that drag ends, the second needs a fresh gesture to start.
TEST_F (FileDrag, OneNativeDragAtATimeAcrossInstances)
{
    const auto clip = exportedClip();
    FileDragController first (performer.performer()), second (otherPerformer.performer());

    first.beginGesture();
    ASSERT_EQ (first.start (source, countingMaker (clip), "first", {}), FileDragController::started);

    second.beginGesture();
    EXPECT_EQ (second.start (source, countingMaker (clip), "second", {}), FileDragController::ignored);
    EXPECT_EQ (filesMade, 1);
    EXPECT_TRUE (otherPerformer.calls.empty());

    performer.endAll();
    second.beginGesture();
    EXPECT_EQ (second.start (source, countingMaker (clip), "second", {}), FileDragController::started);
}

TEST_F (FileDrag, UnusableFilesAndRefusedStartsEndTheAttempt)
{
    const auto good = exportedClip();
    const auto empty = exportedClip ("empty.mid", "");
    // Mode 0 below makes this clip unreadable to everyone except root.
    const auto unreadable = exportedClip ("locked.mid", "MThd");
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    struct Case
    {
        const char* what;
        std::function<juce::File()> maker;
        bool performerAccepts;
        FileDragController::Result expected;
    };
    // Each unusable file ends as fileUnavailable without reaching the performer; a performer that
    // refuses gives startFailed after one call; root can still read the locked clip, so for root
    // it starts.
    const Case cases[] = {
        { "no maker", {}, true, FileDragController::fileUnavailable },
        { "a maker that failed", [] { return juce::File(); }, true, FileDragController::fileUnavailable },
        { "a missing file", [&] { return good.getSiblingFile ("missing.mid"); }, true, FileDragController::fileUnavailable },
        { "an empty file", [&] { return empty; }, true, FileDragController::fileUnavailable },
        { "a folder", [&] { return good.getParentDirectory(); }, true, FileDragController::fileUnavailable },
        { "an unreadable file", [&] { return unreadable; }, true,
          ::geteuid() == 0 ? FileDragController::started : FileDragController::fileUnavailable },
        { "a refused native start", [&] { return good; }, false, FileDragController::startFailed },
    };

    for (const auto& c : cases)
    {
        RecordingPerformer scripted;
        scripted.accepts = c.performerAccepts;
        FileDragController drag (scripted.performer());
        drag.beginGesture();
        EXPECT_EQ (drag.start (source, c.maker, "Dravo", {}), c.expected) << c.what;
        EXPECT_EQ (scripted.calls.size(), c.expected == FileDragController::fileUnavailable ? 0u : 1u) << c.what;
        // Ends the started case so the process-wide flag does not block the next pass.
        scripted.endAll();
        EXPECT_FALSE (FileDragController::isNativeDragActive()) << c.what << ": a failed attempt must not block later drags";
    }
}

// Three stale ends: a new gesture before the drop, a destroyed source, and a destroyed controller;
// none reports finished, and where checked the shared drag is freed.
TEST_F (FileDrag, StaleEndsDoNotReportFinished)
{
    const auto clip = exportedClip();

    {
        FileDragController drag (performer.performer());
        drag.beginGesture();
        drag.start (source, countingMaker (clip), "Dravo", [&] { ++finished; });
        drag.beginGesture(); // the user pressed again before the drop
        // The end belongs to the earlier gesture, so finished stays 0 while the shared flag is
        // still cleared.
        performer.endAll();
        EXPECT_EQ (finished, 0);
        EXPECT_FALSE (FileDragController::isNativeDragActive());
    }
    {
        auto doomed = std::make_unique<juce::Component>();
        FileDragController drag (performer.performer());
        drag.beginGesture();
        drag.start (*doomed, countingMaker (clip), "Dravo", [&] { ++finished; });
        // The source is destroyed before its drag ends.
        doomed.reset();
        performer.calls.back().onDragEnd();
        EXPECT_EQ (finished, 0);
    }
    {
        std::function<void()> end;
        {
            FileDragController drag (performer.performer());
            drag.beginGesture();
            drag.start (source, countingMaker (clip), "Dravo", [&] { ++finished; });
            // Copied out so that the end can run after the controller is destroyed.
            end = performer.calls.back().onDragEnd;
        }
        end();
        EXPECT_EQ (finished, 0);
        EXPECT_FALSE (FileDragController::isNativeDragActive());
    }
}

TEST_F (FileDrag, TheTraceListsEachStepOfAnAttempt)
{
    // Turns tracing on for this test only, over the fixture's unset.
    DravoTest::ScopedEnvironment trace ("ZAVROK_MIDI_DRAG_TRACE", "1");
    const auto clip = exportedClip();
    FileDragController first (performer.performer()), second (otherPerformer.performer());

    DravoTest::StandardErrorCapture capture;
    first.beginGesture();
    first.start (source, countingMaker (clip), "Dravo 1.3.5 row=0 held=0", {});
    first.start (source, countingMaker (clip), "Dravo 1.3.5 row=0 held=0", {}); // same gesture: no line
    second.beginGesture();
    // Gesture numbers count per controller: the second controller's two beginGesture calls make
    // its attempt gesture 2, while the first controller's attempt is gesture 1.
    second.beginGesture();
    second.start (source, countingMaker (clip), "other", {});
    performer.endAll();
    // trimEnd drops the final newline, so fromLines yields no empty last line.
    const auto lines = juce::StringArray::fromLines (capture.text().trimEnd());

    const juce::String context ("[Zavrok MIDI drag] Dravo 1.3.5 row=0 held=0 gesture=1: ");
    // Expected order: the first start's line with the build tag, JUCE version, a missing peer for
    // the windowless source, the file path and size; its argument URI; the native start; the
    // second controller's refusal while the first drag is active; then the end reported through
    // performer.endAll.
    const juce::StringArray expected {
        context + FileDragController::buildTag() + juce::SystemStats::getJUCEVersion() + " peer=missing file=" + clip.getFullPathName()
            + " bytes=" + juce::String (clip.getSize()),
        context + "argument=" + zavrok::platform::fileUriOf (clip),
        context + "native start=true",
        "[Zavrok MIDI drag] other gesture=2: ignored: another native drag is active",
        context + "native operation ended (import outcome unknown)",
    };
    EXPECT_EQ (lines, expected);
}

TEST_F (FileDrag, TheNativeDragNeedsTheSourcesWindow)
{
    // JUCE's own performer refuses a source that is not on screen: the start fails and the
    // process stays free for the next drag.
    const auto clip = exportedClip();
    juce::Component noWindow;
    // Unlike the other tests, no performer is passed, so the start goes to the default one
    // described above.
    FileDragController drag;
    drag.beginGesture();
    EXPECT_EQ (drag.start (noWindow, [clip] { return clip; }, "Dravo", {}), FileDragController::startFailed);
    EXPECT_FALSE (FileDragController::isNativeDragActive());
}
