// The plug-in's own window as a host opens it: the built bundle's view embedded in a window of the
// host on the X display, sized by the host and pictured as the display shows it.

#include "DisplayKeyboard.h"
#include "DisplayPointer.h"
#include "HostedMcpPeer.h"
#include "tests/support/StateBlocks.h"
#include "tests/support/HostDirtyCounter.h"
#include "HostedPluginTest.h"
#include "HostedPluginWindow.h"
#include "HostedSongState.h"
#include "tests/support/FolderKeepingItsOwnModes.h"
#include "tests/support/PictureColours.h"
#include "tests/support/WindowTestSupport.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace
{
constexpr int canvasWidth = 960, canvasHeight = 518;

juce::Colour composite (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

using DravoTest::colourNear;
using DravoTest::countPixelsNear;

// The canvas's bottom edge at a scale: the footer keeps clear of the 18-pixel resize corner.
int bottomEdgeAt (double scale) { return std::min (508, canvasHeight - (int) std::ceil (18.0 / scale)); }

// The kick row of the first section's first entry in a project as `get_json` gives it.
juce::String firstKickRow (const juce::var& project) { return project["sections"][0]["sequence"][0]["instruments"]["BD"].toString(); }

// The kick row's second step at 100 %, with the display's own pointer: the grid (181, 138, 733,
// 254) holds 16 steps of 6 rows. False when the display has no XTEST.
bool clickTheKickRowsSecondStep() { return DisplayPointer::click (181 + (int) (1.5 * 733.0 / 16.0), 138 + 254 / 12); }

// The host rolls from 0 with nothing heard yet; returns the processed sample the roll starts at.
juce::int64 rollFromTheStart (HeadlessPluginHost& host)
{
    host.getTransport().setPlaying (true);
    host.getTransport().moveTo (0.0);
    host.clearOutputEvents();
    return host.getProcessedSamples();
}

// Clicks a section tab at 100 % with the display's pointer and waits until the window took the
// click: the grid (181, 138, 733, 254) then shows the clicked section's pattern. While the host
// plays, the state still names the section that plays, so it tells nothing of the click. False
// when the display has no XTEST or the grid did not change.
bool clickTabAndWaitForItsGrid (const HostedPluginWindow& window, int tab)
{
    const juce::Rectangle<int> grid (181, 138, 733, 254);
    const auto before = window.captureSettled().getClippedImage (grid);
    // The strip starts at (64, 51), its tabs 124 wide, 4 apart, 30 high.
    if (! before.isValid() || ! DisplayPointer::click (64 + 128 * tab + 62, 51 + 15))
        return false;
    const auto changed
        = [&] (const juce::Image& picture) { return ! HostedPluginWindow::samePicture (picture.getClippedImage (grid), before); };
    return changed (window.captureWhen (changed, 20000));
}

juce::Point<int> toWindow (juce::Point<double> canvasPoint, double scale)
{
    return { (int) std::floor (canvasPoint.x * scale), (int) std::floor (canvasPoint.y * scale) };
}

// A host state of a verse of kicks and a chorus of snares, with the grid's pattern as the plug-in
// writes its states: the verse's entry.
juce::MemoryBlock verseAndChorus()
{
    const juce::String verseEntry = R"({"name": "A", "instruments": {"BD": "x...x...x...x..."}})";
    return hostStateWithSong (R"({"sections": [
        {"name": "Verse", "sequence": [)"
                                  + verseEntry + R"(]},
        {"name": "Chorus", "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})",
                              verseEntry);
}

class PluginWindowTest : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        HostedPluginTest::SetUp();
        if (! HostedPluginWindow::isDisplayAvailable())
            GTEST_SKIP() << "no X display: run the tests through tools/with-virtual-display.sh";

        // The display's pointer stays where the last test on the display left it; over the window
        // it would light a control and put that control's hint into the status line.
        DravoTest::parkPointer();
        startAsAReturningUser();
    }

    // A fresh home shows the first-run welcome card over the window until the user continues it;
    // these tests look at the window itself, so the home is one where that already happened.
    void startAsAReturningUser()
    {
        const auto folder = getHomeFolder().getChildFile (".config").getChildFile ("ZAVROK").getChildFile ("Dravo");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("settings.json").replaceWithText (R"({ "telemetry": { "welcome_version": "2026-08-26" } })"));
    }
};

TEST_F (PluginWindowTest, OpensAt960By518AndScalesAsAWholeWithItsColours)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    const juce::Colour background (0xff181926), panel = composite (background, juce::Colour (0x8524273a));

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    EXPECT_EQ (window.getBounds().getWidth(), canvasWidth);
    EXPECT_EQ (window.getBounds().getHeight(), canvasHeight);

    for (const double scale : { 1.0, 0.5, 0.75, 1.5, 2.0, 1.0 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        window.setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));

        const int B = bottomEdgeAt (scale);
        const struct
        {
            const char* where;
            juce::Point<double> canvasPoint;
            juce::Colour expected;
        } samples[] = {
            { "window background above the header", { 4.0, 4.0 }, background },
            { "background between song and grid panels", { 480.0, 129.0 }, background },
            { "song panel above the section strip", { 400.0, 48.5 }, panel },
            { "footer panel, idle status line", { 480.0, B - 14.0 }, panel },
            { "outputs panel right of its caption", { 800.0, B - 86.0 }, panel },
            { "background below the footer", { 480.0, B + 4.0 }, background },
        };

        const auto sampled = [&] (const juce::Image& picture, const auto& sample) {
            const auto point = toWindow (sample.canvasPoint, scale);
            return colourNear (picture.getPixelAt (point.x, point.y), sample.expected, sample.where);
        };

        // The window keeps what it showed at the old size until the plug-in paints the new one,
        // later on a busy machine: the picture is the one that has settled with the new size's
        // colours, or the last one after a while (and then the samples say what is wrong).
        juce::Image previous;
        const auto picture = window.captureWhen ([&] (const juce::Image& look) {
            const bool settled = HostedPluginWindow::samePicture (previous, look);
            previous = look.createCopy();
            return settled
                && std::all_of (std::begin (samples), std::end (samples), [&] (const auto& s) { return (bool) sampled (look, s); });
        });
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), juce::roundToInt (canvasWidth * scale));
        EXPECT_EQ (picture.getHeight(), juce::roundToInt (canvasHeight * scale));
        for (const auto& sample : samples)
            EXPECT_TRUE (sampled (picture, sample));
    }
}

TEST_F (PluginWindowTest, TheGridPanelsRowSeparatorsSitBetweenTheRows)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());

    const auto picture = window.captureSettled();
    ASSERT_TRUE (picture.isValid());

    // At 100 % the grid panel is (10, 132, 940, 266): separators at y = 138 + round (k x 42.33).
    const auto panel = composite (juce::Colour (0xff181926), juce::Colour (0x8524273a));
    const auto separator = composite (panel, juce::Colour (0x575b6078));
    for (const int y : { 180, 223, 265, 307, 350 })
    {
        EXPECT_TRUE (colourNear (picture.getPixelAt (13, y), separator, "separator at y " + juce::String (y)));
        EXPECT_TRUE (colourNear (picture.getPixelAt (13, y + 2), panel, "panel below the separator at y " + juce::String (y)));
    }
}

TEST_F (PluginWindowTest, AMuteSetByTheHostChangesOnlyThatRowsIcon)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());

    const juce::Colour speaker (0xffaab1ea), mutedSpeaker (0xffd5798a);
    // The mute buttons' column at 100 %: x 919..939, one button per row of the grid.
    const int rowTops[] = { 138, 180, 223, 265, 307, 350 };
    const auto muteArea = [&rowTops] (int row) { return juce::Rectangle<int> (919, rowTops[row] + 10, 20, 22); };

    const auto mutedRows = [&] (const juce::Image& picture) {
        std::vector<bool> muted;
        for (int row = 0; row < 6; ++row)
            muted.push_back (countPixelsNear (picture, muteArea (row), mutedSpeaker) > 10);
        return muted;
    };

    const auto before = window.captureSettled();
    for (int row = 0; row < 6; ++row)
    {
        EXPECT_GT (countPixelsNear (before, muteArea (row), speaker), 10) << "row " << row;
        EXPECT_EQ (countPixelsNear (before, muteArea (row), mutedSpeaker), 0) << "row " << row;
    }

    ASSERT_TRUE (host->setParameterNormalised ("muteSN", 1.0f));
    host->processBlock (host->getBlockSize());
    const std::vector<bool> snareMuted { false, true, false, false, false, false };
    const auto after = window.captureWhen ([&] (const juce::Image& picture) { return mutedRows (picture) == snareMuted; });
    for (int row = 0; row < 6; ++row)
    {
        const bool muted = row == 1;
        EXPECT_EQ (countPixelsNear (after, muteArea (row), mutedSpeaker) > 10, muted) << "row " << row;
        EXPECT_EQ (countPixelsNear (after, muteArea (row), speaker) > 10, ! muted) << "row " << row;
    }
}

// A fresh home shows the welcome card in the built plug-in's window, its usage-data toggle not
// ticked: consent is only the user's own tick.
TEST_F (PluginWindowTest, AFreshHomesWelcomeCardShowsTheConsentToggleUnticked)
{
    ASSERT_TRUE (getHomeFolder().getChildFile (".config/ZAVROK/Dravo/settings.json").deleteFile());
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());

    // The card at 100 %: 540 wide from x 210, its text column from x 228. The toggle's row lies
    // right below the "Privacy" heading (accent); its box and tick are in the row's left 20 pixels,
    // its label further right, both in the card's text colour.
    const juce::Colour accent (0xff8bd5ca), text (0xffcad3f5), card (0xff181926);
    const auto headingBottom = [&] (const juce::Image& picture) {
        int bottom = -1;
        for (int y = 150; y < 420; ++y)
        {
            const bool accentHere = countPixelsNear (picture, { 228, y, 60, 1 }, accent) > 0;
            if (accentHere)
                bottom = y;
            else if (bottom > 0)
                break; // the first accent text from the top is the heading; the link lies further down
        }
        return bottom;
    };
    const auto picture = window.captureWhen (
        [&] (const juce::Image& look) { return colourNear (look.getPixelAt (215, 250), card) && headingBottom (look) > 0; });
    ASSERT_TRUE (picture.isValid());
    ASSERT_TRUE (colourNear (picture.getPixelAt (215, 250), card, "the welcome card"));
    const int rowTop = headingBottom (picture);
    ASSERT_GT (rowTop, 0) << "the Privacy heading";
    EXPECT_GT (countPixelsNear (picture, { 252, rowTop + 2, 120, 18 }, text), 10) << "the toggle's label";
    EXPECT_EQ (countPixelsNear (picture, { 229, rowTop + 2, 19, 18 }, text), 0) << "no tick in the toggle's box";
}

// The pixels of the footer's status line at 100 % that the small anti-aliased peach text of a
// notice leaves warm (far more red than blue); the idle line and the dark footer have none.
int peachInTheStatusLine (const juce::Image& picture)
{
    int count = 0;
    const int bottom = bottomEdgeAt (1.0);
    for (int y = bottom - 26; y < bottom - 2; ++y)
        for (int x = 22; x < 852; ++x)
        {
            const auto pixel = picture.getPixelAt (x, y);
            count += pixel.getRed() >= 150 && pixel.getRed() - pixel.getBlue() >= 60 ? 1 : 0;
        }
    return count;
}

// Opens the window and looks at its status line until the notice shows (or the wait ends), and
// closes it; then a second window, which stays free of it.
void expectANoticeInTheFirstWindowOnly (HeadlessPluginHost& host)
{
    {
        HostedPluginWindow first (*host.getPlugin());
        ASSERT_TRUE (first.isOpen());
        const auto picture = first.captureWhen ([] (const juce::Image& look) { return peachInTheStatusLine (look) > 20; });
        EXPECT_GT (peachInTheStatusLine (picture), 20) << "the first window says why";
    }
    HostedPluginWindow second (*host.getPlugin());
    ASSERT_TRUE (second.isOpen());
    EXPECT_EQ (peachInTheStatusLine (second.captureSettled()), 0) << "said again";
    HostedPluginWindow::pump (500);
    EXPECT_EQ (peachInTheStatusLine (second.capture()), 0) << "said again";
}

// Where the bridge's folders cannot be made (a file is in their way), assistants cannot reach the
// instance: its first window in the host says why, once.
TEST_F (PluginWindowTest, AnMcpBridgeThatCannotStartIsNamedInTheFirstWindow)
{
    ASSERT_TRUE (getHomeFolder().getChildFile (".config/ZAVROK/MCP").replaceWithText ("in the way"));
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    expectANoticeInTheFirstWindowOnly (*host);
}

// A config folder on a file system that refuses every change of mode (a CIFS share, bindfs
// --chmod-deny), shown readable by all: the settings' lock file cannot be kept from others, and the
// first window of a VST3 host says so once; the bridge's folders, made owner-writable, need no
// change of mode, and an assistant reaches the instance.
TEST_F (PluginWindowTest, OnAFolderThatRefusesModesTheFirstWindowSaysWhySettingsAreNotKeptAndAssistantsConnect)
{
    const auto config = getHomeFolder().getChildFile (".config/ZAVROK");
    ASSERT_TRUE (config.deleteRecursively() && config.createDirectory()); // a mount point of nothing
    const auto source = getHomeFolder().getChildFile ("kept");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), 0711), 0);
    DravoTest::FolderKeepingItsOwnModes folder (source, config);
    if (! folder.isMounted())
        GTEST_SKIP() << "needs root, FUSE and bindfs (tools/install-deps.sh)";

    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance()) << "the bridge started";
    EXPECT_TRUE ((bool) peer.send ("get_json")["ok"]);
    expectANoticeInTheFirstWindowOnly (*host);
}

TEST_F (PluginWindowTest, OpensAndClosesAHundredTimesInOneInstance)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    for (int i = 0; i < 100; ++i)
    {
        HostedPluginWindow window (*host->getPlugin());
        ASSERT_TRUE (window.isOpen()) << "opening " << i;
        host->processBlock (host->getBlockSize());
    }

    // The instance still plays and keeps its state after the last window closed.
    ASSERT_TRUE (host->setParameterNormalised ("chaos", 0.5f));
    host->processBlock (host->getBlockSize());
    EXPECT_GT (host->getState().getSize(), 0u);
    EXPECT_NEAR (*host->getParameterNormalised ("chaos"), 0.5f, 1.0e-6f);
}
// The tool command that writes a picture of the hosted window.
TEST_F (PluginWindowTest, TheHostToolWritesAPictureOfTheWindowAtAScale)
{
    const struct
    {
        const char* scale;
        int exitCode, width, height;
    } cases[] = {
        { "1.5", 0, 1440, 777 },
        // Both ends of the range the tool promises, and beyond them.
        { "0.5", 0, 480, 259 },
        { "2", 0, 1920, 1036 },
        { "3", 2, 0, 0 },
        { "0.2", 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto png = getHomeFolder().getChildFile ("window.png");
        png.deleteFile();

        juce::ChildProcess tool;
        ASSERT_TRUE (
            tool.start (juce::StringArray { DRAVO_HOST_TOOL, "--bars", "1", "--window-picture", png.getFullPathName(), "--scale", c.scale },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (-1);
        EXPECT_EQ ((int) tool.getExitCode(), c.exitCode) << output;

        if (c.exitCode != 0)
        {
            EXPECT_FALSE (png.exists());
            continue;
        }

        EXPECT_TRUE (output.contains ("window-picture file=" + png.getFullPathName().quoted())) << output;
        const auto picture = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.width);
        EXPECT_EQ (picture.getHeight(), c.height);
        EXPECT_TRUE (colourNear (picture.getPixelAt (2, 2), juce::Colour (0xff181926), "window background"));
    }
}

// A song handed to the host tool shows in the window: the grid holds the active section's first
// pattern, which is the one the window edits.
TEST_F (PluginWindowTest, TheHostToolsSongShowsItsFirstPatternInTheGrid)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sections": [{"name": "Verse", "sequence": [
        {"name": "Beat", "instruments": {"BD": "x.......x.......", "SN": "....x.......x..."}},
        {"name": "Other", "instruments": {"BD": ".x.............."}}]}]})"));
    const auto png = getHomeFolder().getChildFile ("window.png");

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { DRAVO_HOST_TOOL, "--song", song.getFullPathName(), "--bars", "1", "--stopped",
                                                 "--window-picture", png.getFullPathName() },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (-1);
    ASSERT_EQ ((int) tool.getExitCode(), 0) << output;
    const auto picture = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (picture.isValid());

    // The grid (181, 138, 733, 254) at 100 %: 16 columns, 6 rows; a cell's centre.
    const auto cell = [] (int row, int column) {
        return juce::Point<int> (181 + (int) ((column + 0.5) * 733.0 / 16.0), 138 + (int) ((row + 0.5) * 254.0 / 6.0));
    };
    const auto empty = picture.getPixelAt (cell (2, 2).x, cell (2, 2).y);
    const struct
    {
        int row, column;
        bool hit;
    } cases[] = { { 0, 0, true }, { 0, 8, true }, { 1, 4, true }, { 1, 12, true }, { 0, 1, false }, { 0, 4, false }, { 1, 0, false } };
    for (const auto& c : cases)
    {
        const auto at = cell (c.row, c.column);
        const auto colour = picture.getPixelAt (at.x, at.y);
        const bool differs = ! colourNear (colour, empty, {});
        EXPECT_EQ (differs, c.hit) << "row " << c.row << ", step " << c.column << ": " << colour.toDisplayString (false);
    }
}
// The host is told its project changed only by a change of the song: not by opening the window,
// nor by the window following the played section under Auto-Advance, nor by reads over MCP; a
// change over MCP with the window open tells it.
TEST_F (PluginWindowTest, TheWindowFollowingPlaybackTellsTheHostNothingAndAnMcpChangeDoes)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    host->setState (verseAndChorus());
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 1.0f)); // Auto-Advance

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 0) << "opening the window";

    // The window shows the section that plays: the song's active section follows it.
    const auto activeSection = [&] {
        const auto read = peer.send ("get_json");
        return read["project"]["sections"][(int) read["project"]["activeSectionIndex"]]["name"].toString();
    };
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    processWithMessageLoop (*host, samplesPerBar + 4 * host->getBlockSize() + 1 - host->getProcessedSamples());
    EXPECT_TRUE (processUntil (*host, [&] { return activeSection() == "Chorus"; })) << "the window follows the played section";
    host->getTransport().setPlaying (false);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 0) << "playing with the window open";

    const auto read = peer.send ("get_json");
    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    project["sections"][0].getDynamicObject()->setProperty ("name", "Intro");
    const auto written
        = peer.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "intro" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    EXPECT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "a change over MCP";
}
// A click into the grid of the hosted window, with the display's own pointer, edits the song, and
// the host hears that its project changed.
TEST_F (PluginWindowTest, AGridClickInTheWindowTellsTheHostItsProjectChanged)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    const auto kickRow = [&] { return firstKickRow (peer.send ("get_json")["project"]); };
    const auto before = kickRow();
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 0) << "opening the window";

    ASSERT_TRUE (clickTheKickRowsSecondStep()) << "the display has no XTEST";
    EXPECT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "a grid edit";
    EXPECT_NE (kickRow(), before) << "the click edited the song";
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "once for one edit";
}

// Qtractor answers every change notice with getState and then setState of the very same bytes.
// Such a reload changes nothing: after a grid edit and the host's reload, Ctrl+Z still takes the
// edit back, redo brings it again and, after another reload, Revert (Ctrl+Shift+S) still takes
// the song back; the reloads tell the host nothing. A state that differs still reloads.
TEST_F (PluginWindowTest, AHostGivingBackTheStateItWasJustGivenKeepsUndoAndRevert)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    const auto kickRow = [&] { return firstKickRow (peer.send ("get_json")["project"]); };
    const auto clean = kickRow();
    const auto cleanState = host->getState();

    // What Qtractor does when told: reads the state and loads it straight back. The window's
    // ticks run a few rounds before and after, so that the change is told in full first and
    // whatever the reload set off has happened.
    const auto reloadAsQtractorDoes = [&] (int noticesBefore) {
        EXPECT_TRUE (processUntil (*host, [&] { return told.count() > noticesBefore; })) << "the change is told";
        EXPECT_TRUE (peer.readSeveralTimes());
        const auto heard = told.count();
        host->setState (host->getState());
        EXPECT_TRUE (peer.readSeveralTimes());
        EXPECT_EQ (told.count(), heard) << "the host's reload";
        return heard;
    };

    ASSERT_TRUE (clickTheKickRowsSecondStep()) << "the display has no XTEST";
    auto heard = reloadAsQtractorDoes (0);
    const auto edited = kickRow();
    ASSERT_NE (edited, clean) << "the click edited the song";

    ASSERT_TRUE (DisplayKeyboard::press ("z", true));
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == clean; })) << "Ctrl+Z after the host's reload";
    heard = reloadAsQtractorDoes (heard);

    ASSERT_TRUE (DisplayKeyboard::press ("z", true, true));
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == edited; })) << "Ctrl+Shift+Z";
    heard = reloadAsQtractorDoes (heard);

    ASSERT_TRUE (DisplayKeyboard::press ("s", true, true));
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == clean; })) << "Revert after the host's reload";

    // A state that differs from what the instance holds is loaded.
    ASSERT_TRUE (clickTheKickRowsSecondStep());
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == edited; })) << "a second edit";
    host->setState (cleanState);
    EXPECT_EQ (kickRow(), clean) << "a state that differs";
}
} // namespace

// One click on the tab of a section whose knobs equal the shown section's: the host hears one
// parameter change, Section's, as one begun and ended edit, and nothing of the knobs and the fill
// that keep their values.
TEST_F (PluginWindowTest, ASectionTabClickTellsTheHostOnlyOfSection)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostDirtyCounter heard (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    const juce::String verseEntry = R"({"name": "A", "instruments": {"BD": "x...x...x...x..."}})";
    host->setState (hostStateWithSong (R"({"sections": [
        {"name": "Verse", "speed": 3, "humanize": 40, "drift": 10, "chaos": 20, "sequence": [)"
                                           + verseEntry + R"(]},
        {"name": "Chorus", "speed": 3, "humanize": 40, "drift": 10, "chaos": 20,
         "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})",
                                       verseEntry));
    // The knobs stand where both sections have them: 1/16T, 40 %, 10 %, 20 %.
    for (const auto& [id, value] : { std::pair { "speed", 0.75f }, { "humanize", 0.4f }, { "drift", 0.1f }, { "chaos", 0.2f } })
        ASSERT_TRUE (host->setParameterNormalised (id, value));
    // Stopped: the click chooses the section at once (while the host plays it would queue it).
    host->getTransport().setPlaying (false);
    host->processBlock (host->getBlockSize());

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    ASSERT_TRUE (peer.readSeveralTimes());
    const auto from = heard.parameterNotices().size();

    // The second tab at 100 %: the strip starts at (64, 51), its tabs 124 wide, 4 apart, 30 high.
    ASSERT_TRUE (DisplayPointer::click (64 + 128 + 62, 51 + 15)) << "the display has no XTEST";
    const auto activeSection = [&] { return (int) peer.send ("get_json")["project"]["activeSectionIndex"]; };
    ASSERT_TRUE (processUntil (*host, [&] { return activeSection() == 1; })) << "the click chose Chorus";
    ASSERT_TRUE (peer.readSeveralTimes());

    const auto& parameters = host->getPlugin()->getParameters();
    juce::StringArray notices;
    const auto all = heard.parameterNotices();
    for (size_t i = from; i < all.size(); ++i)
        notices.add (parameters[all[i].index]->getName (64) + " "
                     + (all[i].kind == HostDirtyCounter::ParameterNotice::begin        ? "begin"
                            : all[i].kind == HostDirtyCounter::ParameterNotice::change ? "change"
                                                                                       : "end"));
    EXPECT_EQ (notices.joinIntoString (", "), "Section begin, Section change, Section end");
    EXPECT_EQ (host->getParameter ("activeChainSlot")->currentText, "Chorus");
}

// The musician clicks one grid step of the hosted window; then the host's automation moves
// "Section" between the verse and Auto-Advance once a bar for 16 bars while it plays. The host
// hears of the step once and of its own automation nothing; one Ctrl+Z on the display's keyboard
// takes back the step and leaves "Section" where the host left it, and the host's state then holds
// no edit.
TEST_F (PluginWindowTest, AutomatedAutoAdvanceAfterAGridStepIsNoEditAndOneCtrlZTakesTheStepBack)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    host->setState (verseAndChorus());
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 0.0f)); // the verse

    const auto project = [&] { return peer.send ("get_json")["project"]; };
    const auto kickRow = [&] { return firstKickRow (project()); };
    const auto stateHoldsAnEdit = [&] {
        const auto state = DravoTest::stateInsideHostState (host->getState());
        return state == nullptr || state->getBoolAttribute ("patternBufferDirty");
    };

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    ASSERT_TRUE (peer.readSeveralTimes());
    const auto before = kickRow();
    ASSERT_FALSE (stateHoldsAnEdit());
    HostDirtyCounter told (*host->getPlugin());

    ASSERT_TRUE (clickTheKickRowsSecondStep()) << "the display has no XTEST";
    ASSERT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "the grid step";
    const auto edited = kickRow();
    ASSERT_NE (edited, before);

    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    for (int bar = 1; bar <= 16; ++bar)
    {
        ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", bar % 2 == 1 ? 1.0f : 0.0f));
        processWithMessageLoop (*host, samplesPerBar);
    }
    host->getTransport().setPlaying (false);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "the step once, the automation never";
    EXPECT_EQ (project()["sectionPlaybackMode"].toString(), "loopSection") << "the song holds what plays";
    EXPECT_EQ (kickRow(), edited);
    EXPECT_TRUE (stateHoldsAnEdit()) << "the step is the musician's edit";

    const auto hostsSection = host->getParameterNormalised ("activeChainSlot");
    ASSERT_TRUE (DisplayKeyboard::press ("z", true));
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == before; })) << "one Ctrl+Z takes back the step";
    EXPECT_EQ (host->getParameterNormalised ("activeChainSlot"), hostsSection) << "and leaves the host's Section";
    EXPECT_EQ (project()["sectionPlaybackMode"].toString(), "loopSection");
    EXPECT_FALSE (stateHoldsAnEdit()) << "nothing is left edited";
}

// "+ New kit" then Save, clicked with the display's own pointer at a user's pace (a pause over the
// button, then a press held for a while) while the window's message loop runs, round after round:
// every Save writes its kit. On a busy machine the window handles such a click late, with its
// focus coming back between the press and the release.
TEST_F (PluginWindowTest, EverySaveClickOnTheKitPageWritesItsKit)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());

    const auto profiles = getHomeFolder().getChildFile (".config/ZAVROK/Dravo/profiles");
    const auto userKits = [&] { return profiles.findChildFiles (juce::File::findFiles, false, "user_*.json").size(); };
    // The hand runs beside the message loop; the test goes on once the release has reached the
    // display and the window has settled.
    const auto clickAtUserPace = [&] (juce::Point<int> at, int pauseMs, int holdMs) {
        std::atomic<bool> released { false }, available { false };
        std::thread hand ([&] {
            available = DisplayPointer::clickAtUserPace (at.x, at.y, pauseMs, holdMs);
            released = true;
        });
        const bool done = processUntil (*host, [&] { return released.load(); });
        hand.join();
        return done && available.load() && window.captureSettled().isValid();
    };

    // At 100 %: the kit button (660, 432, 240, 26); on the kit page (800 wide, centred) "+ New kit"
    // at (408, 63, 96, 27) and, on the editor page, Save at (708, 20, 76, 27).
    const juce::Point<int> kitButton { 780, 445 }, newKit { 456, 76 }, save { 746, 33 };
    ASSERT_TRUE (clickAtUserPace (kitButton, 100, 60)) << "the display has no XTEST";
    const struct
    {
        int pauseMs, holdMs;
    } paces[] = { { 0, 0 }, { 300, 120 }, { 50, 120 }, { 300, 20 }, { 0, 120 }, { 300, 120 }, { 120, 60 }, { 300, 120 } };
    for (size_t round = 0; round < std::size (paces); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (clickAtUserPace (newKit, 100, 60));
        ASSERT_TRUE (clickAtUserPace (save, paces[round].pauseMs, paces[round].holdMs));
        ASSERT_TRUE (processUntil (*host, [&] { return (size_t) userKits() == round + 1; })) << "the Save click wrote no kit";
    }
}

// Qtractor 1.6.2 hands "Section" its step number (0, 1.0, 2.0, 3.0) as the value its curve writes,
// and loads every state it reads. The musician clicks one grid step of the hosted window; then the
// curve plays for 8 bars, Humanize moving too, and the host reads the state at the start of each bar
// and gives it back at its end. The host hears of the step once; the step stays unwritten until one
// Ctrl+Z on the display's keyboard takes it back.
TEST_F (PluginWindowTest, QtractorsSectionCurveOfStepNumbersAndItsReloadsKeepTheMusiciansStep)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    host->setState (verseAndChorus());
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 0.0f));

    const auto project = [&] { return peer.send ("get_json")["project"]; };
    const auto kickRow = [&] { return firstKickRow (project()); };
    const auto stateHoldsAnEdit = [&] {
        const auto state = DravoTest::stateInsideHostState (host->getState());
        return state == nullptr || state->getBoolAttribute ("patternBufferDirty");
    };

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    ASSERT_TRUE (peer.readSeveralTimes());
    const auto before = kickRow();
    HostDirtyCounter told (*host->getPlugin());

    ASSERT_TRUE (clickTheKickRowsSecondStep()) << "the display has no XTEST";
    ASSERT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "the grid step";
    const auto edited = kickRow();
    ASSERT_NE (edited, before);

    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    const float sectionCurve[] = { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int bar = 0; bar < 8; ++bar)
    {
        SCOPED_TRACE ("bar " + std::to_string (bar + 1));
        const auto state = host->getState();
        ASSERT_TRUE (host->sendParameterNormalisedUnchecked ("activeChainSlot", sectionCurve[bar % 4]));
        ASSERT_TRUE (host->setParameterNormalised ("humanize", bar % 2 == 0 ? 0.7f : 0.3f));
        processWithMessageLoop (*host, samplesPerBar);
        ASSERT_TRUE (peer.readSeveralTimes()); // the window and the comparison that tells the host run
        host->setState (state);
        ASSERT_TRUE (peer.readSeveralTimes());
        EXPECT_EQ (kickRow(), edited);
        EXPECT_TRUE (stateHoldsAnEdit());
    }
    host->getTransport().setPlaying (false);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "the step once, the host's curve and reloads never";

    ASSERT_TRUE (DisplayKeyboard::press ("z", true));
    EXPECT_TRUE (processUntil (*host, [&] { return kickRow() == before; })) << "one Ctrl+Z takes back the step";
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_FALSE (stateHoldsAnEdit()) << "nothing is left edited";
}

// A host state of the older form holds no knob values: the song's own stay, and the window's
// first grid click writes no host default over them.
TEST_F (PluginWindowTest, AStateWithoutKnobValuesKeepsTheSectionsOwnThroughAGridClick)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    host->setState (hostStateWithSong (R"({"sections": [
        {"name": "Intro", "humanize": 10, "drift": 20, "speed": 3, "sequence": [{"name": "K", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "sequence": [{"name": "S", "instruments": {"SN": "....x.......x..."}}]}]})"));

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    const auto project = [&] { return peer.send ("get_json")["project"]; };
    const auto before = firstKickRow (project());

    ASSERT_TRUE (clickTheKickRowsSecondStep()) << "the display has no XTEST";
    EXPECT_TRUE (processUntil (*host, [&] { return firstKickRow (project()) != before; })) << "the click edited the song";
    const auto intro = project()["sections"][0];
    EXPECT_EQ ((int) intro["humanize"], 10);
    EXPECT_EQ ((int) intro["drift"], 20);
    EXPECT_EQ ((int) intro["speed"], 3);
}

// A tab clicked while the host plays queues its section: the section that plays keeps its own
// Speed to its end, and the host's Section and Speed keep showing it (the queue moves no host
// parameter); the queued section starts on its boundary at its own Speed, which the plug-in's
// Section and Speed then show. The host choosing the playing section again changes nothing.
TEST_F (PluginWindowTest, AQueuedTabPlaysItsOwnSpeedFromItsBoundaryAndMovesNoHostParameterBefore)
{
    constexpr int kick = 36, snare = 38, openHat = 46;
    const struct
    {
        const char* what;
        int tab;
        bool hostChoosesIntroAgain;
        int note;
        juce::int64 spacing; // between the queued section's hits: "x..." at its own speed
        const char* name;
        int speed;
    } cases[] = { { "Chorus at 1/32", 1, false, snare, samplesPerBar / 8, "Chorus", 4 },
                  { "Bridge at 1/8T, then the host chooses Intro", 2, true, openHat, samplesPerBar / 3, "Bridge", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto host = loadDravo();
        ASSERT_NE (host, nullptr);
        HostDirtyCounter heard (*host->getPlugin());
        HostedMcpPeer peer (getHomeFolder(), *host);
        ASSERT_TRUE (peer.findInstance());
        const juce::String introEntry = R"({"name": "i", "instruments": {"BD": "x...x...x...x..."}})";
        host->setState (hostStateWithSong (R"({"sections": [
            {"name": "Intro", "speed": 2, "repeatCount": 2, "sequence": [)"
                                               + introEntry + R"(]},
            {"name": "Chorus", "speed": 4, "sequence": [{"name": "c", "instruments": {"SN": "x...x...x...x..."}}]},
            {"name": "Bridge", "speed": 1, "sequence": [{"name": "b", "instruments": {"OH": "x...x...x...x..."}}]}]})",
                                           introEntry));
        const auto state = [&] { return DravoTest::stateInsideHostState (host->getState()); };
        const auto speed = [&] {
            const auto inside = state();
            const auto* tree = inside != nullptr ? inside->getChildByName ("DravoAPVTS") : nullptr;
            const auto* knob = tree != nullptr ? tree->getChildByAttribute ("id", "speed") : nullptr;
            return knob != nullptr ? knob->getIntAttribute ("value", -1) : -1;
        };
        const auto chosen = [&] { return state()->getIntAttribute ("sectionChoice", -1); };
        const auto active = [&] { return (int) peer.send ("get_json")["project"]["activeSectionIndex"]; };

        HostedPluginWindow window (*host->getPlugin());
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (window.captureSettled().isValid());
        const auto start = rollFromTheStart (*host);
        host->processSamples (samplesPerBar + samplesPerBar / 3);
        window.captureSettled(); // its timer has seen the transport play
        ASSERT_TRUE (peer.readSeveralTimes());
        const auto from = heard.parameterNotices().size();

        ASSERT_TRUE (clickTabAndWaitForItsGrid (window, c.tab)) << "the click selected the tab (or the display has no XTEST)";
        EXPECT_EQ (state()->getStringAttribute ("selectedSection"), "Intro") << "the state names what plays";
        HostedPluginWindow::pump (100);
        EXPECT_EQ (heard.parameterNotices().size(), from) << "the queue moved no host parameter";
        if (c.hostChoosesIntroAgain)
        {
            ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 0.0f));
        }
        host->processBlock (host->getBlockSize());
        HostedPluginWindow::pump (100);
        EXPECT_EQ (chosen(), 0) << "Section stays on Intro while it plays";
        EXPECT_EQ (active(), 0) << "get_json names Intro while it plays";
        EXPECT_EQ (speed(), 2) << "Speed shows Intro's 1/16";
        EXPECT_EQ (host->getParameter ("activeChainSlot")->currentText, "Intro");
        ASSERT_LT (host->getProcessedSamples() - start, 2 * samplesPerBar) << "the click came before Intro's end";

        host->processSamples (3 * samplesPerBar - (host->getProcessedSamples() - start));
        std::vector<juce::int64> kicks, queued;
        for (const auto& event : host->getOutputEvents())
        {
            if (event.message.isNoteOn())
                (event.message.getNoteNumber() == kick ? kicks : queued).push_back (event.samplePosition - start);
        }
        std::vector<juce::int64> introKicks, queuedHits;
        for (juce::int64 at = 0; at < 2 * samplesPerBar; at += samplesPerBar / 4)
            introKicks.push_back (at);
        for (juce::int64 at = 2 * samplesPerBar; at < 3 * samplesPerBar; at += c.spacing)
            queuedHits.push_back (at);
        EXPECT_EQ (kicks, introKicks) << "Intro plays both its bars at its own 1/16";
        EXPECT_EQ (queued, queuedHits) << c.name << " starts on Intro's end at its own speed";
        EXPECT_TRUE (processUntil (*host, [&] { return chosen() == c.tab && speed() == c.speed; }))
            << "Section and Speed show what plays: " << chosen() << ", " << speed();
        EXPECT_TRUE (processUntil (*host, [&] { return active() == c.tab; }));
    }
}

// The same queue while a DAW's audio thread plays: the block the queued section starts in moves
// Section, Speed and Humanize, which reaches JUCE 7's hosting only from process(), kept out of its
// own values. With the window open the host's own values show the queued section soon after it
// starts, and not before; no gesture, so nothing the host would record.
TEST_F (PluginWindowTest, AQueuedTabThatStartsOnTheAudioThreadReachesTheHostsOwnValues)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (R"({"sections": [
        {"name": "Intro", "speed": 2, "humanize": 0, "repeatCount": 2, "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Chorus", "speed": 4, "humanize": 20, "sequence": [{"name": "c", "instruments": {"SN": "x...x...x...x..."}}]}]})"));
    const auto near = [&] (const char* id, float value) {
        const auto held = host->getParameterNormalised (id);
        return held.has_value() && std::abs (*held - value) < 1.0e-4f;
    };

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    HostDirtyCounter heard (*host->getPlugin());
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    ASSERT_EQ (playBarsOnAnAudioThread (*host, 1), std::set<int> { 36 }) << "Intro plays";

    ASSERT_TRUE (clickTabAndWaitForItsGrid (window, 1)) << "the click selected the tab (or the display has no XTEST)";
    EXPECT_TRUE (near ("speed", 0.5f) && near ("humanize", 0.0f) && near ("activeChainSlot", 0.0f)) << "Intro's, while it plays";

    // Intro's second bar, then Chorus.
    EXPECT_EQ (playBarsOnAnAudioThread (*host, 2), (std::set<int> { 36, 38 }));
    const auto waitUntil = juce::Time::getMillisecondCounter() + 20000;
    while (! (near ("speed", 1.0f) && near ("humanize", 0.2f) && near ("activeChainSlot", 1.0f / 32))
           && juce::Time::getMillisecondCounter() < waitUntil)
        HostedPluginWindow::pump (10);
    EXPECT_TRUE (near ("speed", 1.0f) && near ("humanize", 0.2f) && near ("activeChainSlot", 1.0f / 32))
        << "the host's own values: speed " << host->getParameterNormalised ("speed").value_or (-1) << ", humanize "
        << host->getParameterNormalised ("humanize").value_or (-1) << ", section "
        << host->getParameterNormalised ("activeChainSlot").value_or (-1);
    for (const auto& notice : heard.parameterNotices())
        EXPECT_NE (notice.kind, HostDirtyCounter::ParameterNotice::begin) << "a gesture the host would record, parameter " << notice.index;
}

// A clicked tab's section starts where the host's blocks fall: its first step and every step after
// it play with its own Speed and Humanize at their exact samples, and those before it with the
// section it follows, wherever the host cut its blocks around the start (on it, a sample before or
// after it, half a sample either side of a start between two samples, or far inside a block).
TEST_F (PluginWindowTest, AQueuedSectionsKnobsPlayFromItsStartWhereverTheHostCutsItsBlocks)
{
    constexpr int kick = 36, snare = 38;
    constexpr int bigBlock = 8192;
    const struct
    {
        double sampleRate, bpm;
        int cut; // the block boundary, in samples from the first sample at or after the start
        int blockAfter;
    } cases[] = {
        { 48000.0, 120.0, 0, bigBlock },     { 48000.0, 120.0, 1, bigBlock },     { 48000.0, 120.0, -1, bigBlock },
        { 48000.0, 120.0, -1000, bigBlock }, { 44100.0, 128.0, 0, 4410 },         { 44100.0, 128.0, -1, bigBlock },
        { 44100.0, 128.0, 1, 3000 },         { 44100.0, 128.0, -2500, bigBlock }, { 44100.0, 128.0, -501, bigBlock },
    };
    std::map<double, std::vector<std::pair<juce::int64, int>>> firstRunOf; // the snares' samples and velocities

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.bpm) + " bpm, cut " + juce::String (c.cut) + ", then "
                      + juce::String (c.blockAfter));
        const auto host = loadDravo (c.sampleRate, bigBlock);
        ASSERT_NE (host, nullptr);
        HostedMcpPeer peer (getHomeFolder(), *host);
        ASSERT_TRUE (peer.findInstance());
        const juce::String introEntry = R"({"name": "i", "instruments": {"BD": "x...x...x...x..."}})";
        host->setState (hostStateWithSong (R"({"sections": [
            {"name": "Intro", "speed": 2, "humanize": 0, "sequence": [)"
                                               + introEntry + R"(]},
            {"name": "Chorus", "speed": 4, "humanize": 33, "sequence": [{"name": "c", "instruments": {"SN": "xxxxxxxxxxxxxxxx"}}]}]})",
                                           introEntry));

        HostedPluginWindow window (*host->getPlugin());
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (window.captureSettled().isValid());
        host->getTransport().setTempo (c.bpm);
        const auto start = rollFromTheStart (*host);
        const double samplesPerBeat = c.sampleRate * 60.0 / c.bpm;
        const auto sampleOf = [&] (double beat) { return (juce::int64) std::ceil (beat * samplesPerBeat - 1.0e-3); };
        const auto sectionStart = sampleOf (4.0);
        host->processSamples (sectionStart / 4);
        window.captureSettled(); // its timer has seen the transport play

        ASSERT_TRUE (clickTabAndWaitForItsGrid (window, 1)) << "the click selected the tab (or the display has no XTEST)";

        const auto boundary = sectionStart + c.cut;
        ASSERT_LT (host->getProcessedSamples() - start, boundary - bigBlock) << "the click came a block before the cut";
        while (host->getProcessedSamples() - start < boundary)
            host->processBlock ((int) std::min<juce::int64> (bigBlock, boundary - (host->getProcessedSamples() - start)));
        const auto end = sampleOf (8.0);
        while (host->getProcessedSamples() - start < end + bigBlock)
            host->processBlock (c.blockAfter);

        std::vector<juce::int64> kicks, snares;
        std::vector<std::pair<juce::int64, int>> snareHits;
        for (const auto& event : host->getOutputEvents())
            if (const auto at = event.samplePosition - start; event.message.isNoteOn() && at < end)
            {
                (event.message.getNoteNumber() == kick ? kicks : snares).push_back (at);
                if (event.message.getNoteNumber() == snare)
                    snareHits.emplace_back (at, event.message.getVelocity());
            }

        // Intro's kicks at 1/16 for its one bar; the chorus's snares at 1/32 from its start, every
        // odd step swung by its Humanize (three quarters of it of a step).
        std::vector<juce::int64> introKicks, chorusSnares;
        for (int beat = 0; beat < 4; ++beat)
            introKicks.push_back (sampleOf (beat));
        const auto swing = (juce::int64) ((double) (0.33f * 0.75f) * 0.25 * samplesPerBeat / 2.0);
        for (int step = 32; step < 64; ++step)
            chorusSnares.push_back (sampleOf (step * 0.125) + (step % 2 != 0 ? swing : 0));
        EXPECT_EQ (kicks, introKicks) << "Intro plays to its end at its own 1/16";
        EXPECT_EQ (snares, chorusSnares) << "Chorus plays from its start at its own 1/32 and Humanize";
        if (const auto first = firstRunOf.find (c.sampleRate); first != firstRunOf.end())
            EXPECT_EQ (snareHits, first->second) << "the chorus's hits and velocities as where the block starts on its start";
        else
            firstRunOf[c.sampleRate] = snareHits;
    }
}

// A state the host saves while a clicked tab waits says what plays: the playing section is the
// active one, "Section" chooses it and the grid shows its own first slot; the step the musician
// clicked into the queued section's grid is kept in that section. Reopened, the state saves as the
// same bytes.
TEST_F (PluginWindowTest, AStateSavedWhileAClickedTabWaitsNamesThePlayingSectionAndKeepsTheQueuedEdit)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    const juce::String introEntry = R"({"name": "i", "instruments": {"BD": "x...x...x...x..."}})";
    host->setState (hostStateWithSong (R"({"sections": [
        {"name": "Intro", "repeatCount": 2, "sequence": [)"
                                           + introEntry + R"(]},
        {"name": "Chorus", "speed": 4, "sequence": [{"name": "c", "instruments": {"BD": "x.......x.......", "SN": "....x.......x..."}}]}]})",
                                       introEntry));
    const auto state = [&] { return DravoTest::stateInsideHostState (host->getState()); };
    {
        HostedPluginWindow window (*host->getPlugin());
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (window.captureSettled().isValid());
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        host->processSamples (samplesPerBar / 3);
        window.captureSettled(); // its timer has seen the transport play

        // The strip starts at (64, 51), its tabs 124 wide, 4 apart, 30 high.
        ASSERT_TRUE (clickTabAndWaitForItsGrid (window, 1)) << "the click selected the tab (or the display has no XTEST)";
        ASSERT_TRUE (clickTheKickRowsSecondStep());
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! state()->getBoolAttribute ("patternBufferDirty") && juce::Time::getMillisecondCounter() < deadline)
            HostedPluginWindow::pump (20);
        ASSERT_TRUE (state()->getBoolAttribute ("patternBufferDirty")) << "the click edited the queued section's grid";
    }
    ASSERT_LT (host->getProcessedSamples(), 2 * samplesPerBar) << "saved before Intro's end";
    const auto saved = host->getState();

    const auto payloadOf = [] (const juce::XmlElement& inside, const char* tag) {
        const auto* element = inside.getChildByName (tag);
        return element != nullptr ? juce::JSON::parse (element->getStringAttribute ("jsonPayload")) : juce::var();
    };
    const auto kicksOf = [] (const juce::var& pattern) { return pattern["instruments"]["BD"].toString(); };
    const auto expectWhatPlays = [&] (const juce::MemoryBlock& block, const char* what) {
        SCOPED_TRACE (what);
        const auto inside = DravoTest::stateInsideHostState (block);
        ASSERT_NE (inside, nullptr);
        EXPECT_EQ (inside->getStringAttribute ("selectedSection"), "Intro");
        EXPECT_EQ (inside->getIntAttribute ("sectionChoice", -1), 0);
        const auto song = payloadOf (*inside, "SectionedProject");
        EXPECT_EQ ((int) song["activeSectionIndex"], 0) << "the playing section is the active one";
        EXPECT_EQ (kicksOf (song["sections"][0]["sequence"][0]), "x...x...x...x...") << "Intro keeps its own grid";
        EXPECT_EQ (kicksOf (song["sections"][1]["sequence"][0]), "xx......x.......") << "Chorus holds the edit";
        EXPECT_EQ (kicksOf (payloadOf (*inside, "LivePattern")), "x...x...x...x...") << "the grid shows Intro's own pattern";
        EXPECT_EQ (kicksOf (payloadOf (*inside, "SongChain")["sequence"][0]), "x...x...x...x...");
    };
    expectWhatPlays (saved, "saved while Chorus waits");

    const auto reopen = [&] (const juce::MemoryBlock& block) {
        const auto instance = loadDravo();
        instance->setState (block);
        return instance->getState();
    };
    const auto again = reopen (saved);
    expectWhatPlays (again, "reopened");
    EXPECT_EQ (again, saved) << "reopened, the state saves as it was saved";
    EXPECT_EQ (reopen (again), again) << "a second save, load and save";
}

// While a clicked tab waits and a DAW's audio thread plays, an assistant's changes that take a
// section out before the playing one and put it back (so that the playing section's step names
// Auto-Advance or another section in the other song) keep the playing section to its end, then the
// queued section starts on the boundary: no block plays another section or starts one again.
TEST_F (PluginWindowTest, SectionsTakenOutAndPutBackWhileATabWaitsLeaveThePlayingSectionToItsEnd)
{
    constexpr int kick = 36, snare = 38;
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    const juce::String outroEntry = R"({"name": "o", "instruments": {"SN": "x...x...x...x..."}})";
    host->setState (hostStateWithSong (R"({"sections": [
        {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Mid", "sequence": [{"name": "m", "instruments": {"OH": "x...x...x...x..."}}]},
        {"name": "Outro", "repeatCount": 8, "sequence": [)"
                                           + outroEntry + R"(]}]})",
                                       outroEntry));
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 2.0f / 32.0f)) << "the host chooses Outro";

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.captureSettled().isValid());
    const auto start = rollFromTheStart (*host);
    host->processSamples (samplesPerBar / 4);
    window.captureSettled(); // its timer has seen the transport play
    ASSERT_TRUE (clickTabAndWaitForItsGrid (window, 0)) << "the click selected the tab (or the display has no XTEST)";

    // Outro's eight bars, then two of Intro's, at a few times real time; past Outro's fifth bar the
    // blocks wait until the changes are all made, so that they all come while Outro plays.
    constexpr int changes = 6;
    std::atomic<int> made { 0 };
    std::atomic<juce::int64> played { host->getProcessedSamples() - start };
    std::thread audio ([&] {
        while (played.load() < 10 * samplesPerBar)
        {
            if (played.load() >= 5 * samplesPerBar && made.load() < changes)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            host->processBlock (host->getBlockSize());
            played.store (host->getProcessedSamples() - start);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    const auto answer = [&] (const juce::File& response) {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! response.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return juce::JSON::parse (response.loadFileAsString());
    };

    int applied = 0, asked = 0;
    juce::var mid;
    for (; made.load() < changes; ++made)
    {
        const auto read = answer (peer.ask ("read-" + juce::String (++asked), "get_json"));
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        auto* sections = project["sections"].getArray();
        if (sections == nullptr)
            continue;
        // Mid out, or back in before Outro; the text names Outro, the section that plays, where it
        // then stands.
        if (sections->size() == 3)
        {
            mid = sections->getReference (1);
            sections->remove (1);
        }
        else
            sections->insert (1, mid);
        project.getDynamicObject()->setProperty ("activeSectionIndex", sections->size() - 1);
        const auto written = answer (
            peer.ask ("write-" + juce::String (asked), "set_json",
                      { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "mid-" + juce::String (asked) } }));
        EXPECT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        applied += (bool) written["ok"] ? 1 : 0;
    }
    while (played.load() < 10 * samplesPerBar)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    audio.join();
    EXPECT_EQ (applied, changes);

    std::vector<juce::int64> snares, kicks;
    std::set<int> struck;
    for (const auto& event : host->getOutputEvents())
        if (const auto at = event.samplePosition - start; event.message.isNoteOn() && at < 10 * samplesPerBar)
        {
            struck.insert (event.message.getNoteNumber());
            if (event.message.getNoteNumber() == snare)
                snares.push_back (at);
            if (event.message.getNoteNumber() == kick)
                kicks.push_back (at);
        }
    std::vector<juce::int64> outroSnares, introKicks;
    for (juce::int64 at = 0; at < 8 * samplesPerBar; at += samplesPerBar / 4)
        outroSnares.push_back (at);
    for (juce::int64 at = 8 * samplesPerBar; at < 10 * samplesPerBar; at += samplesPerBar / 4)
        introKicks.push_back (at);
    EXPECT_EQ (snares, outroSnares) << "Outro plays its eight bars through";
    EXPECT_EQ (kicks, introKicks) << "Intro starts on Outro's end";
    EXPECT_EQ (struck, (std::set<int> { kick, snare })) << "no other section plays";
}
