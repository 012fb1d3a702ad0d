// The export buttons beside the rows: whether a row is dragged out, copied or saved, the file handed
// on is the engine's clip of the active section, written into a fresh folder of the exports
// folder whatever the section is called, and every outcome is reported as it happened.
#include "views/RowExportButton.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/midi_files/FileClipboard.h"

#include "tests/support/DisplayClipboardLock.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/views/RowViewsWindow.h"

#include <gtest/gtest.h>

#include <optional>

using zavrok::FileClipboard;

namespace
{
juce::File pathOfFileUri (const juce::String& uri)
{
    if (! uri.startsWith ("file://"))
        return {};
    return juce::File (juce::URL::removeEscapeChars (uri.substring (7).replace ("+", "%2B")));
}

// The result of loadFileAsData is not checked, so a comparison rests only on what ends up in the
// block.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The flags below are OR-ed into one set, e.g. left | alt for the Alt-drag that the tooltip calls
// held gates.
juce::ModifierKeys buttons (int flags) { return juce::ModifierKeys (flags); }
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// The three ways a button hands on a file; nameOf gives the word used in the failure traces.
enum class Gesture
{
    drag,
    copy,
    save
};

const char* nameOf (Gesture g) { return g == Gesture::drag ? "drag" : g == Gesture::copy ? "copy" : "save"; }

// Seven real buttons whose callbacks only record what they are given (hints, statuses, drags, save
// requests), so tests assert on what was reported rather than on any dialog or native drag.
struct ExportButtons : public ::testing::Test
{
    static constexpr int allRows = 6; // index of the all-rows button in `exportButtons`

    ExportButtons()
    {
        // Row -1 stands for the all-rows button: it is stored in slot 6 and constructed with row
        // -2, while rows 0 to 5 keep their own index for both.
        for (int row = -1; row < 6; ++row)
        {
            const int index = row < 0 ? allRows : row;
            // The drag performer records the files and source component and keeps onEnd for
            // finishDrag to call later, as a native drag ends after the press. It returns
            // performerStarts, so a test can make the start fail.
            auto* button = new RowExportButton (
                processor(), row < 0 ? -2 : row, [this] (const juce::String& hint) { hints.add (hint); },
                [this] (const juce::StringArray& files, bool, juce::Component* source, std::function<void()> onEnd) {
                    drags.push_back ({ files, source });
                    endDrag = std::move (onEnd);
                    return performerStarts;
                });
            button->onStatus = [this] (const juce::String& text) { statuses.add (text); };
            button->onSaveRequested = [this] (const juce::File& file, const juce::String& label) { saves.push_back ({ file, label }); };
            slots[(size_t) index] = button;
        }
        // Each row button sits at x 918, inset 9 above and below its grid row. For row 0,
        // gridRowSpan gives 138 to 180 (round (42.33) is 42), so the bounds are y 147 and height
        // 42 - 18 = 24; std::max keeps a very short row from getting a negative height.
        for (int row = 0; row < 6; ++row)
        {
            const auto span = DravoTest::gridRowSpan (row);
            window.place (*slots[(size_t) row], { 918, span.getStart() + 9, 22, std::max (span.getLength() - 18, 0) });
        }
        window.place (*slots[allRows], { 910, 432, 28, 26 });

        // One section "Verse" of two patterns; the gaps make held gates differ from plain ones.
        SongMode::SectionedProject song;
        song.sections.push_back (DravoTest::sectionWith (
            "Verse",
            { DravoTest::patternWith ("A", { { 0, "x.......x......." }, { 1, "....x.......x..." }, { 4, "x.x.x.x.x.x.x.x." } }),
              DravoTest::patternWith ("B", { { 0, "x..x..x........." }, { 3, "..g...........a." }, { 5, "......x......." } }, 2) }));
        // Verse is the only section, so every name the tests expect begins with "Verse".
        model().setSectionedProject (song);
    }

    // The pending drag end runs first, while every button still exists; slots a test has already
    // deleted hold nullptr, and deleting that does nothing.
    ~ExportButtons() override
    {
        finishDrag();
        for (auto* button : slots)
            delete button;
    }

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return processor().liveModel; }
    RowExportButton& button (int index) { return *slots[(size_t) index]; }
    // Centre in canvas coordinates, since every button is a direct child of the canvas.
    juce::Point<float> centreOf (int index) { return button (index).getBoundsInParent().getCentre().toFloat(); }

    // The folder all exports land in: <temporary>/Zavrok MIDI Exports/Dravo.
    juce::File exportsFolder()
    {
        // Creates a throwaway folder only to learn where exports go, removes it again and returns
        // its parent; the folder every export must sit in is that parent.
        const auto probe = FileClipboard::createTemporaryExportFolder ("Dravo");
        probe.deleteRecursively();
        return probe.getParentDirectory();
    }

    // The engine's own bytes for the same clip, written to a separate "Expected" folder so they
    // never mix with the buttons' exports; the all-rows slot maps to -1.
    juce::MemoryBlock expectedClip (int index, bool held)
    {
        const auto folder = FileClipboard::createTemporaryExportFolder ("Expected");
        return bytesOf (processor().exportMidiFile (folder, index == allRows ? -1 : index, held));
    }

    void finishDrag()
    {
        // std::exchange empties endDrag before the call, so a second finishDrag, or one reached
        // from inside the callback, runs nothing twice.
        if (auto end = std::exchange (endDrag, {}))
            end();
    }

    // One press-drag-release of the left button, the way the native drag then ends.
    void drag (int index, bool held, std::vector<float> moves = { 6.0f })
    {
        // Alt is added only for held gates. Every entry of moves is an offset below the button
        // centre, not below the last point; by default that is one move of 6.
        DravoTest::MouseGesture gesture (window.canvas, centreOf (index), buttons (left | (held ? alt : 0)));
        for (const float dy : moves)
            gesture.dragTo (centreOf (index) + juce::Point<float> (0.0f, dy));
        gesture.release();
        finishDrag();
    }

    // A right press opens the menu; `steps` Down keys pick the item (1 Copy, 2 Save to Disk, 0 none).
    void chooseFromMenu (int index, bool held, int steps)
    {
        {
            // The gesture lives only in this block, so it is over before the menu is looked for.
            DravoTest::MouseGesture gesture (window.canvas, centreOf (index), buttons (right | (held ? alt : 0)));
        }
        auto* menu = window.waitForMenu();
        ASSERT_NE (menu, nullptr);
        if (steps == 0)
            window.press (*menu, juce::KeyPress::escapeKey);
        else
        {
            window.press (*menu, juce::KeyPress::downKey, steps);
            window.press (*menu, juce::KeyPress::returnKey);
        }
        // The menu closes; then its answer, the export and the clipboard's answer run from the queue.
        EXPECT_TRUE (DravoTest::pumpUntil ([this] { return window.topMenu() == nullptr; }));
        DravoTest::handlePostedMessages (3);
    }

    // The file the gesture handed on.
    juce::File exportWith (Gesture gesture, int index, bool held)
    {
        // Each branch reads the file from where that gesture leaves it: the last drag's single
        // URI, the clipboard text, or the last save request. Nothing found, or a drag of two
        // files, gives the default File.
        switch (gesture)
        {
        case Gesture::drag:
            drag (index, held);
            return drags.empty() || drags.back().first.size() != 1 ? juce::File() : pathOfFileUri (drags.back().first[0]);
        case Gesture::copy:
            // With "before" on the clipboard, a copy that writes nothing leaves text that is no
            // file URI, so this returns an empty File.
            juce::SystemClipboard::copyTextToClipboard ("before");
            chooseFromMenu (index, held, 1);
            return pathOfFileUri (juce::SystemClipboard::getTextFromClipboard());
        case Gesture::save:
            chooseFromMenu (index, held, 2);
            return saves.empty() ? juce::File() : saves.back().first;
        }
        // Reached only for a value outside the three enumerators.
        return {};
    }

    // Members are built in declaration order, so the clipboard lock and both environment settings
    // are in place before the harness and window exist, and they are torn down after them.
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    DravoTest::ScopedEnvironment noRuntimeFolder { "XDG_RUNTIME_DIR", nullptr };
    DravoTest::ScopedEnvironment noTrace { "ZAVROK_MIDI_DRAG_TRACE", nullptr };
    DravoTest::Harness harness;
    DravoTest::RowViewsWindow window;
    // Raw pointers owned by the fixture and deleted in its destructor; a test that deletes a
    // button itself must leave nullptr in its slot.
    std::array<RowExportButton*, 7> slots {};

    bool performerStarts = true;
    std::vector<std::pair<juce::StringArray, juce::Component*>> drags;
    std::function<void()> endDrag;
    juce::StringArray statuses, hints;
    std::vector<std::pair<juce::File, juce::String>> saves;
};
} // namespace

TEST_F (ExportButtons, EveryGestureHandsOnTheEnginesClipOfTheActiveSection)
{
    // Both clips coming out alike would let a button ignore Alt and still pass every byte
    // comparison below.
    ASSERT_NE (expectedClip (0, true), expectedClip (0, false)) << "the song must tell held gates from plain ones";

    struct Case
    {
        Gesture gesture;
        int index;
        bool held;
        const char* fileName;
        const char* status; // empty: none expected
    };
    // Row files are named "<section> - <row name>.mid" and the all-rows file "<section>.mid";
    // saving reports no status of its own.
    const Case cases[] = {
        { Gesture::drag, 0, false, "Verse - Kick Drum.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 0, true, "Verse - Kick Drum.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 1, false, "Verse - Snare.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 2, true, "Verse - Drum 1.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 3, false, "Verse - Drum 2.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 4, true, "Verse - Closed Hi-Hat.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, 5, false, "Verse - Open Hi-Hat.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, allRows, false, "Verse.mid", "Status: Pattern MIDI drag started" },
        { Gesture::drag, allRows, true, "Verse.mid", "Status: Pattern MIDI drag started" },
        { Gesture::copy, 0, false, "Verse - Kick Drum.mid", "Status: Pattern MIDI file copied to clipboard." },
        { Gesture::copy, 3, true, "Verse - Drum 2.mid", "Status: Pattern MIDI file copied to clipboard." },
        { Gesture::copy, allRows, true, "Verse.mid", "Status: Pattern MIDI file copied to clipboard." },
        { Gesture::save, 0, true, "Verse - Kick Drum.mid", "" },
        { Gesture::save, 5, false, "Verse - Open Hi-Hat.mid", "" },
        { Gesture::save, allRows, false, "Verse.mid", "" },
    };

    const auto exports = exportsFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (nameOf (c.gesture)) + " button " + juce::String (c.index) + (c.held ? " held" : ""));
        // Cleared per case, so each case must produce exactly its one status, or none.
        statuses.clear();
        const auto file = exportWith (c.gesture, c.index, c.held);

        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getFileName(), c.fileName);
        // The file's folder must be a direct child of the exports folder, and that folder's name
        // must be 32 characters long.
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), exports) << "a new folder of its own in the exports folder";
        EXPECT_EQ (file.getParentDirectory().getFileName().length(), 32);
        EXPECT_EQ (bytesOf (file), expectedClip (c.index, c.held));
        // An empty status string in the table means no status at all.
        EXPECT_EQ (statuses, c.status[0] != 0 ? juce::StringArray (c.status) : juce::StringArray());

        juce::FileInputStream in (file);
        juce::MidiFile clip;
        ASSERT_TRUE (clip.readFrom (in));
        EXPECT_EQ (clip.getTimeFormat(), 960);
    }
    // The last drag recorded is the all-rows held case, since the copy and save cases after it add
    // no drags.
    EXPECT_EQ (drags.back().second, &button (allRows)) << "the drag starts from the pressed button";
}

TEST_F (ExportButtons, SaveToDiskHandsTheWindowTheRowNameAndTheHeldSuffix)
{
    struct Case
    {
        int index;
        bool held;
        const char* label;
    };
    const Case cases[] = {
        { 0, false, "Kick Drum row" },  { 0, true, "Kick Drum row / Held gates" },
        { 1, false, "Snare row" },      { 4, true, "Closed Hi-Hat row / Held gates" },
        { allRows, false, "All rows" }, { allRows, true, "All rows / Held gates" },
    };
    for (const auto& c : cases)
    {
        saves.clear();
        chooseFromMenu (c.index, c.held, 2);
        ASSERT_EQ (saves.size(), 1u) << c.label;
        EXPECT_EQ (saves[0].second, c.label);
        EXPECT_EQ (bytesOf (saves[0].first), expectedClip (c.index, c.held)) << c.label;
    }
    // Over all six saves, not one status was posted.
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (ExportButtons, AnySectionNameGivesAFileInsideTheNewExportFolder)
{
    const auto exports = exportsFolder();
    const char* names[]
        = { "../../Escaped",        "..", ".", "~root", "/etc/passwd", "a/b\\c", "", "   ", "Verse\xff\xfe", "CON", "x\ny\tz",
            "\"quoted\" <tag>: *?|" };
    // Each name becomes the only section, and both a save and a drag must still give an existing
    // file directly inside the exports folder.
    for (const auto* name : names)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (name).quoted());
        SongMode::SectionedProject song;
        song.sections.push_back (
            DravoTest::sectionWith (juce::String::fromUTF8 (name), { DravoTest::patternWith ("A", { { 0, "x..." } }) }));
        model().setSectionedProject (song);

        for (const auto gesture : { Gesture::save, Gesture::drag })
        {
            saves.clear();
            // Clearing matters: a drag that failed to start would otherwise let exportWith return
            // the previous case's file.
            drags.clear();
            const auto file = exportWith (gesture, 0, false);
            ASSERT_TRUE (file.existsAsFile()) << nameOf (gesture);
            EXPECT_EQ (file.getParentDirectory().getParentDirectory(), exports) << file.getFullPathName();
            EXPECT_TRUE (file.getFileName().endsWith (" - Kick Drum.mid")) << file.getFileName();
        }
    }
    // A long name is cut to a name the file system takes.
    SongMode::SectionedProject song;
    // "Long" repeated 200 times is an 800-character section name.
    song.sections.push_back (
        DravoTest::sectionWith (juce::String::repeatedString ("Long", 200), { DravoTest::patternWith ("A", { { 0, "x" } }) }));
    model().setSectionedProject (song);
    EXPECT_TRUE (exportWith (Gesture::save, allRows, false).existsAsFile());
}

TEST_F (ExportButtons, OnePressStartsOneDragAndReportsIt)
{
    // Moving on in the same press starts no second drag and reports nothing more.
    drag (2, false, { 1.0f, 8.0f, 30.0f, 60.0f });
    // Four moves within one press still give a single drag and a single status.
    EXPECT_EQ (drags.size(), 1u);
    EXPECT_EQ (statuses, juce::StringArray ("Status: Pattern MIDI drag started"));

    // The next press may start again.
    drag (2, false);
    EXPECT_EQ (drags.size(), 2u);

    // A native drag still running (it never ended) blocks the next one, silently.
    {
        // This press skips finishDrag, so endDrag stays set and the drag counts as still running.
        DravoTest::MouseGesture gesture (window.canvas, centreOf (1), buttons (left));
        gesture.dragTo (centreOf (1) + juce::Point<float> (0.0f, 6.0f));
        gesture.release();
    }
    ASSERT_EQ (drags.size(), 3u);
    statuses.clear();
    {
        DravoTest::MouseGesture gesture (window.canvas, centreOf (1), buttons (left));
        gesture.dragTo (centreOf (1) + juce::Point<float> (0.0f, 6.0f));
        gesture.release();
    }
    EXPECT_EQ (drags.size(), 3u);
    EXPECT_TRUE (statuses.isEmpty());
    // Ends the held drag so that the failing press below is not blocked by it.
    finishDrag();

    // A drag that does not start is said so.
    performerStarts = false;
    drag (2, false);
    EXPECT_EQ (statuses, juce::StringArray ("Status: Could not start Pattern MIDI drag. Try again or use Save to Disk."));
}

TEST_F (ExportButtons, TheRightButtonNeverDrags)
{
    auto& target = button (0);
    const auto now = juce::Time::getCurrentTime();
    // Events are built directly in the button's own coordinates and passed to its handlers, so
    // both buttons can be down at once, which the window gesture cannot do. The press position is
    // { 11, 8 }.
    const auto event = [&] (juce::ModifierKeys mods, juce::Point<float> at, bool dragged) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                                 &target, now, { 11.0f, 8.0f }, now, 1, dragged);
    };

    // The left button is down, then the right one joins it while the mouse moves.
    target.mouseDown (event (buttons (left), { 11.0f, 8.0f }, false));
    target.mouseDrag (event (buttons (left | right), { 11.0f, 20.0f }, true));
    static_cast<juce::Component&> (target).mouseUp (event (buttons (left | right), { 11.0f, 20.0f }, true));
    EXPECT_TRUE (drags.empty());
    EXPECT_TRUE (statuses.isEmpty());

    // A drag with the right button alone (after its menu was dismissed) starts nothing either.
    {
        // The right press opens the menu; closing it before the move lets the drag reach the
        // button with only the right button down.
        DravoTest::MouseGesture gesture (window.canvas, centreOf (0), buttons (right));
        juce::PopupMenu::dismissAllActiveMenus();
        gesture.dragTo (centreOf (0) + juce::Point<float> (0.0f, 12.0f));
    }
    // Drains the queue so that any late menu answer would have shown up in drags or saves.
    DravoTest::handlePostedMessages (2);
    EXPECT_TRUE (drags.empty());
    EXPECT_TRUE (saves.empty());
}

TEST_F (ExportButtons, ADismissedMenuWritesNothing)
{
    const auto exports = exportsFolder();
    // Counting subfolders catches even an export folder created and left empty.
    const auto before = exports.findChildFiles (juce::File::findDirectories, false).size();

    chooseFromMenu (0, false, 0);
    chooseFromMenu (allRows, true, 0);

    EXPECT_EQ (exports.findChildFiles (juce::File::findDirectories, false).size(), before);
    EXPECT_TRUE (saves.empty());
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (ExportButtons, WithoutAnExportFolderEveryGestureSaysSoAndHandsOnNothing)
{
    const auto exports = exportsFolder();
    const auto root = exports.getParentDirectory();

    // Each blocker puts something other than a folder where the exports folder should be.
    struct Blocker
    {
        const char* what;
        std::function<void (const juce::File&)> block; // given the "Dravo" folder
    };
    const Blocker blockers[] = {
        { "a file in the folder's place",
          [] (const juce::File& f) {
              f.deleteRecursively();
              f.replaceWithText ("not a folder");
          } },
        { "a link to another folder",
          [&] (const juce::File& f) {
              f.deleteRecursively();
              const auto elsewhere = root.getSiblingFile ("elsewhere");
              elsewhere.createDirectory();
              f.getParentDirectory().createDirectory();
              ASSERT_TRUE (elsewhere.createSymbolicLink (f, true));
          } },
    };

    for (const auto& blocker : blockers)
    {
        SCOPED_TRACE (blocker.what);
        // exports is the "Dravo" folder the blockers expect.
        blocker.block (exports);
        statuses.clear();
        saves.clear();
        drags.clear();
        juce::SystemClipboard::copyTextToClipboard ("before");

        chooseFromMenu (0, false, 1);
        chooseFromMenu (0, true, 2);
        drag (allRows, false);

        // Statuses come in gesture order: copy, save, then drag.
        EXPECT_EQ (statuses,
                   juce::StringArray ({ "Status: Could not create MIDI file.", "Status: Could not create MIDI file.",
                                        "Status: Could not create a readable Pattern MIDI file." }));
        EXPECT_TRUE (saves.empty());
        EXPECT_TRUE (drags.empty());
        // The clipboard still holds "before", so the failed copy put nothing there.
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
        // The linked folder must stay empty, so no export went through the link.
        EXPECT_TRUE (root.getSiblingFile ("elsewhere").findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    }
}

TEST_F (ExportButtons, AnswersForAButtonThatIsGoneAreDropped)
{
    // The clipboard answers later: the button is gone by then.
    juce::SystemClipboard::copyTextToClipboard ("before");
    {
        DravoTest::MouseGesture gesture (window.canvas, centreOf (0), buttons (right));
    }
    auto* menu = window.waitForMenu();
    ASSERT_NE (menu, nullptr);
    window.press (*menu, juce::KeyPress::downKey);
    window.press (*menu, juce::KeyPress::returnKey);
    // The button goes after Return is pressed but before the queued answers run.
    delete std::exchange (slots[0], nullptr);
    DravoTest::handlePostedMessages (3); // the menu's answer, then the clipboard's
    EXPECT_TRUE (statuses.isEmpty());

    // The menu answers after the button is gone: nothing is written.
    const auto exports = exportsFolder();
    const auto before = exports.findChildFiles (juce::File::findDirectories, false).size();
    {
        DravoTest::MouseGesture gesture (window.canvas, centreOf (1), buttons (right));
    }
    menu = window.waitForMenu();
    ASSERT_NE (menu, nullptr);
    // Here the button goes before any key is pressed, so the menu's answer comes after it is gone.
    delete std::exchange (slots[1], nullptr);
    window.press (*menu, juce::KeyPress::downKey, 2);
    window.press (*menu, juce::KeyPress::returnKey);
    DravoTest::handlePostedMessages (3);
    EXPECT_TRUE (saves.empty());
    EXPECT_EQ (exports.findChildFiles (juce::File::findDirectories, false).size(), before);
}

TEST_F (ExportButtons, HoverHintsLookAndPictures)
{
    for (int index = 0; index < 7; ++index)
    {
        auto& b = button (index);
        // The seven buttons share one tooltip and cursor; only the all-rows button has a different
        // name.
        EXPECT_EQ (b.getName(), index == allRows ? "ExportAll" : "ExportRow");
        EXPECT_EQ (b.getTooltip(), "Drag to export | Right-click: copy or save | Alt-drag: held gates");
        EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    }

    // Hovering gives the tooltip as a hint; the exit, synthesised at (-4, -4) outside the button,
    // gives an empty hint.
    DravoTest::hover (window.canvas, centreOf (3));
    const auto now = juce::Time::getCurrentTime();
    button (3).mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { -4.0f, -4.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, &button (3), &button (3), now, { -4.0f, -4.0f }, now, 0, false));
    EXPECT_EQ (hints, juce::StringArray ({ "Drag to export | Right-click: copy or save | Alt-drag: held gates", "" }));

    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        const auto picture = DravoTest::pictureOf (window.canvas, scale);
        DravoTest::writePicture (picture, "row-export-buttons-" + juce::String (juce::roundToInt (scale * 100)));
        for (int index = 0; index < 7; ++index)
        {
            // The arrow's stem runs down the middle of the 24-unit drawing, in lavender; at half
            // size the two-unit stem covers a pixel only partly.
            const auto area = button (index).getBoundsInParent();
            // At scale 1 a row button is 24 high, so at least 8 pixels of its centre column must
            // lie within 24 of lavender in every channel; at half size only 2 are needed, with a
            // tolerance of 60.
            const int tolerance = scale < 1.0f ? 60 : 24;
            const int required = scale < 1.0f ? 2 : area.getHeight() / 3;
            int lavender = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto c = DravoTest::colourAt (picture, { area.getCentreX(), y }, scale);
                lavender += (std::abs (c.getRed() - 0xb7) < tolerance && std::abs (c.getGreen() - 0xbd) < tolerance
                             && std::abs (c.getBlue() - 0xf8) < tolerance)
                    ? 1
                    : 0;
            }
            EXPECT_GE (lavender, required) << "scale " << scale << " button " << index;
            // The pixel just inside the top-left corner must still be the canvas background that
            // RowViewsCanvas paints.
            EXPECT_EQ (DravoTest::colourAt (picture, { area.getX() + 1, area.getY() + 1 }, scale), juce::Colour (0xff181926))
                << "the button draws nothing but its arrow";
        }
    }
}
