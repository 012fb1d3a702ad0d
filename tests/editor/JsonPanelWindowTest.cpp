// The "{}" button and the JSON panel in the real window: the panel opens on the song's sections
// JSON, an applied text becomes the song as an unwritten edit (one undo step, Write and Revert
// lit), and a refused text changes nothing.

#include "tests/editor/EditStateWindow.h"
#include "tests/support/DisplayClipboardLock.h"
#include "tests/support/LongPanelTexts.h"

#include "views/DrumGridMarks.h"
#include "views/SongJsonImport.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

// Fixture for the JSON panel tests; the helpers drive the panel through clicks at window positions
// rather than calling its methods, so each step goes through the same path a user's click takes.
class JsonPanelWindowTest : public DravoTest::EditStateWindow
{
public:
    // Looks the panel up by the name "dravo-json-import" on each call, so every helper and test
    // reaches it the same way.
    SongJsonOverlay& panel() { return child<SongJsonOverlay> ("dravo-json-import"); }

    // Opens the panel with a click on the "{}" button. The ASSERT inside a void helper stops only
    // this helper, so callers go on even when the panel failed to show.
    void openPanel()
    {
        clickAt (inWindow (child<juce::TextButton> ("json-button")));
        ASSERT_TRUE (panel().isVisible());
    }

    // Replaces the whole text without sending a change notification, then clicks Apply; the result
    // is read from the panel's visibility, the status line and the model.
    void applyText (const juce::String& text)
    {
        panel().jsonEditor.setText (text, juce::dontSendNotification);
        clickAt (inWindow (panel().applyButton));
    }
};

TEST_F (JsonPanelWindowTest, OpensOnTheSongsSectionsJsonInFrontWithTheFocusInTheText)
{
    // Two sections with one pattern each, so the panel's text has to carry more than one section
    // and their order.
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }),
                sectionWith ("Chorus", { patternWith ("B", { { 1, "....x..........." } }) }) });
    openWindow();
    openPanel();

    EXPECT_EQ (panel().getTitle(), "JSON Project");
    EXPECT_TRUE (panel().jsonEditor.hasKeyboardFocus (false));
    EXPECT_TRUE (panel().statusLabel.getText().isEmpty());

    // The text reads back as the song the window shows.
    SongMode::SectionedProject read;
    juce::String error;
    // Parsing the shown text back with the project parser proves it is complete sectioned JSON
    // rather than only a display form.
    ASSERT_TRUE (SongMode::parseSectionedProject (read, panel().jsonEditor.getText(), error)) << error;
    ASSERT_EQ (read.sections.size(), 2u);
    EXPECT_EQ (read.sections[0].name, "Verse");
    // The Chorus pattern's instruments must equal the model's, so the text matches the song as
    // loaded, not a default.
    EXPECT_EQ (read.sections[1].sequence.patterns[0].instruments,
               model().getSectionedProject().sections[1].sequence.patterns[0].instruments);

    // The panel takes the keys while it is open: Escape closes it, and the window's shortcuts wait.
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel().isVisible());
}

TEST_F (JsonPanelWindowTest, AnAppliedPatternIsHeardAtTheNextBlockAndOneUndoTakesItBack)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();
    // The song's steps before the apply, kept so the undo below can be compared against them.
    const auto before = songSteps();
    openPanel();

    // The single-pattern form: one pattern with only an SN row and a section name.
    applyText (R"({"name": "Pasted", "section": "Groove", "instruments": {"SN": "..x...x...x...x."}})");

    EXPECT_FALSE (panel().isVisible()) << panel().statusLabel.getText();
    EXPECT_EQ (editor->getStatusText(), "Status: JSON applied");
    // SN lands at instrument index 1; its steps "..x...x...x...x." put hits at 2, 6, 10 and 14,
    // which the next line expects to hear in bar 0.
    EXPECT_EQ (model().getLivePattern().instruments.at (1), "..x...x...x...x.");
    EXPECT_EQ (stepsHeardInBar (0), (std::set<int> { 2, 6, 10, 14 }));

    // A single Ctrl+Z is expected to take back the whole apply, not just one row of it.
    ctrlKey ('z');
    EXPECT_EQ (songSteps(), before);
}

// An applied text of each kind is an edit like any other: Write and Revert light up, one Ctrl+Z
// gives back the song before it and Ctrl+Shift+Z the applied one, and Revert returns to the song
// before it, what plays included.
TEST_F (JsonPanelWindowTest, AnAppliedTextIsAnUnwrittenEditThatRevertAndOneUndoTakeBack)
{
    // Builds an instruments object holding only a BD row, so each case changes instrument 0 alone.
    const auto kick = [] (const char* steps) { return juce::String ("{\"BD\": \"") + steps + "\"}"; };
    // One text of each form the panel takes: a whole project, a chain of patterns for one section,
    // and a single pattern. All three begin with the kick "x.x.x.x.x.x.x.x.", which the checks
    // below rely on.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "a project",
          "{\"sections\": [{\"name\": \"Intro\", \"sequence\": [{\"name\": \"P\", \"instruments\": " + kick ("x.x.x.x.x.x.x.x.")
              + "}]}, {\"name\": \"Outro\", \"sequence\": []}]}" },
        { "a chain",
          "{\"section\": \"Groove\", \"sequence\": [{\"name\": \"P\", \"instruments\": " + kick ("x.x.x.x.x.x.x.x.")
              + "}, {\"name\": \"Q\", \"instruments\": " + kick ("xxxx............") + "}]}" },
        { "a pattern", "{\"name\": \"P\", \"section\": \"Groove\", \"instruments\": " + kick ("x.x.x.x.x.x.x.x.") + "}" },
    };
    // Flattens the song into one "section/pattern kick" line per pattern, with an empty kick where
    // a pattern has no instrument 0, so whole songs compare as vectors.
    const auto outline = [this] {
        std::vector<std::string> lines;
        for (const auto& section : model().getSectionedProject().sections)
            for (const auto& pattern : section.sequence.patterns)
                lines.push_back (section.name.toStdString() + "/" + pattern.name + " "
                                 + (pattern.instruments.count (0) != 0 ? pattern.instruments.at (0) : std::string()));
        return lines;
    };

    // Each case loads the same three-pattern song again, so no case starts from the result of the
    // one before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadSong (
            { sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }), patternWith ("B", { { 0, "....x..........." } }) }),
              sectionWith ("Chorus", { patternWith ("C", { { 0, "x...x...x...x..." } }) }) });
        openWindow();
        const auto before = outline();
        // Steps heard on the kick's note before the apply, used later to check that undo and
        // Revert restore playback too.
        const auto heardBefore = stepsHeardInBar (0, model().getInstrumentNote (0));

        openPanel();
        applyText (c.text);
        ASSERT_FALSE (panel().isVisible()) << panel().statusLabel.getText();
        EXPECT_EQ (editor->getStatusText(), "Status: JSON applied");
        const auto applied = outline();
        // Makes sure each case really changes the song; without it the undo and Revert checks
        // would pass trivially.
        ASSERT_NE (applied, before);
        EXPECT_TRUE (projectEdited()) << "the applied song is not written yet";
        EXPECT_TRUE (writeButton().isEnabled());
        EXPECT_TRUE (revertButton().isEnabled());
        EXPECT_FALSE (songRow().editedSlots.empty()) << "the row marks the applied entries";
        // In all three forms the grid ends up on the kick "x.x.x.x.x.x.x.x.", the first entry of
        // the applied text.
        EXPECT_EQ (model().getLivePattern().instruments.at (0), "x.x.x.x.x.x.x.x.");
        // The marks compare the grid with a reference; all 16 steps must be unmarked, so the
        // applied pattern becomes that reference itself.
        const auto marks = readDrumGridRowMarks (model(), 0);
        for (int step = 0; step < 16; ++step)
            EXPECT_FALSE (marks.added[(size_t) step] || marks.removed[(size_t) step] || marks.changed[(size_t) step])
                << "the applied pattern is the grid's own: no cell marked at step " << step;
        // "x.x.x.x.x.x.x.x." has hits at every even index, so the steps heard are 0, 2, ..., 14.
        EXPECT_EQ (stepsHeardInBar (0, model().getInstrumentNote (0)), (std::set<int> { 0, 2, 4, 6, 8, 10, 12, 14 }));

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (outline(), before) << "one Ctrl+Z takes the apply back";
        EXPECT_FALSE (projectEdited());
        EXPECT_FALSE (writeButton().isEnabled());
        EXPECT_EQ (stepsHeardInBar (0, model().getInstrumentNote (0)), heardBefore);

        // The second argument adds Shift, making this Ctrl+Shift+Z, which has to bring back
        // exactly the applied outline.
        EXPECT_TRUE (ctrlKey ('z', true));
        EXPECT_EQ (outline(), applied);
        EXPECT_TRUE (projectEdited());

        // Revert after the redo returns to the loaded song, and playback and the buttons follow.
        clickAt (inWindow (revertButton()));
        EXPECT_EQ (outline(), before) << "Revert returns to the song before the apply";
        EXPECT_FALSE (projectEdited());
        EXPECT_FALSE (revertButton().isEnabled());
        EXPECT_EQ (stepsHeardInBar (0, model().getInstrumentNote (0)), heardBefore);
        // Closed so the next case's openWindow starts from a fresh window.
        closeWindow();
    }
}

TEST_F (JsonPanelWindowTest, AnAppliedChainBecomesTheActiveSectionFromItsFirstEntry)
{
    // Each case gives a chain text, the section name expected afterwards and the chain's pattern
    // names.
    struct Case
    {
        const char* text;
        const char* sectionAfter;
        std::vector<std::string> chainAfter;
    };
    const auto entry = [] (const char* name, const char* kick) {
        return juce::String ("{\"name\": \"") + name + "\", \"instruments\": {\"BD\": \"" + kick + "\"}}";
    };
    const auto x = "x...............", y = "....x...........";
    const auto sequence = "[" + entry ("X", x) + ", " + entry ("Y", y) + "]";
    // SEQ is replaced below with the X/Y chain. A blank section name keeps "Verse", and an empty
    // sequence leaves one pattern named Dravo::initPatternName.
    const Case cases[] = {
        { "{\"section\": \"Groove\", \"sequence\": SEQ}", "Groove", { "X", "Y" } },
        { "{\"section\": \"  \", \"sequence\": SEQ}", "Verse", { "X", "Y" } },
        { "{\"section\": \"Empty\", \"sequence\": []}", "Empty", { Dravo::initPatternName } },
    };
    for (const auto& [text, sectionAfter, chainAfter] : cases)
    {
        SCOPED_TRACE (text);
        loadSong ({ sectionWith ("Verse",
                                 { patternWith ("A", { { 1, "x..............." } }), patternWith ("B", { { 1, "..x............." } }),
                                   patternWith ("C", { { 1, "....x..........." } }) }) });
        openWindow();
        // Clicks the second slot of the row, from x = slotPitch * 1 and slotWidth wide, so the
        // selection starts at 1 and the move back to 0 after the apply can be seen.
        clickAt (inWindow (songRow(),
                           juce::Rectangle<int> (SongRowComponent::slotPitch * 1, 0, SongRowComponent::slotWidth, songRow().getHeight())));
        ASSERT_EQ (songRow().selectedSlot, 1);
        openPanel();
        applyText (juce::String (text).replace ("SEQ", sequence));

        EXPECT_FALSE (panel().isVisible()) << panel().statusLabel.getText();
        const auto song = model().getSectionedProject();
        // The chain replaces the content of the one section instead of adding a new one.
        ASSERT_EQ (song.sections.size(), 1u);
        EXPECT_EQ (song.sections[0].name, sectionAfter) << "a blank name keeps the section's own";
        std::vector<std::string> chain;
        for (const auto& pattern : song.sections[0].sequence.patterns)
            chain.push_back (pattern.name);
        EXPECT_EQ (chain, chainAfter);
        EXPECT_EQ (songRow().selectedSlot, 0) << "the row shows the chain from its first entry";
        EXPECT_EQ (model().getLivePattern().name, chainAfter.front()) << "the grid edits the first entry";
        closeWindow();
    }
}

TEST_F (JsonPanelWindowTest, ARefusedTextKeepsThePanelOpenAndChangesNothing)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();
    const auto before = songSteps();

    // Each bad text comes with the start of the message it has to produce; error messages carrying
    // details are matched by their prefix alone.
    const std::pair<const char*, const char*> cases[] = {
        { "{\"sections\": [", "Invalid JSON syntax." },
        { "[1, 2]", "Root JSON must be an object." },
        { "\xef\xbb\xbf{\"sections\": 7}", "Project Error: " },
        { "{\"sequence\": \"x\"}", "Sequence Error: " },
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE (text);
        openPanel();
        // Each iteration reopens the panel after the Escape at its end, so a status left over from
        // the previous refusal would show here.
        EXPECT_TRUE (panel().statusLabel.getText().isEmpty()) << "a reopened panel starts without the last refusal";
        // fromUTF8 turns the raw bytes of each case into the string the editor receives.
        applyText (juce::String::fromUTF8 (text));
        // A refused text leaves the panel open with its status, and neither the song nor the
        // edited state changes.
        EXPECT_TRUE (panel().isVisible());
        EXPECT_TRUE (panel().statusLabel.getText().startsWith (message)) << panel().statusLabel.getText();
        EXPECT_EQ (songSteps(), before);
        EXPECT_FALSE (projectEdited());
        key (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}

TEST_F (JsonPanelWindowTest, APasteWithAWordTooLongToLayOutNeverReachesTheTextAndOneLineJsonComesOnLines)
{
    // The lock lives until the end of the test, so it spans every clipboard write below, including
    // the final clear.
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();

    const auto pattern
        = [] (const juce::String& name) { return "{\"name\":\"" + name + "\",\"instruments\":{\"BD\":\"x...x...x...x...\"}}"; };
    // One pattern name of 100,000 letters with no break, a single word expected to be refused with
    // longLineRefusal.
    const auto longWord
        = "{\"sections\": [{\"name\": \"Verse\", \"sequence\": [" + pattern (juce::String::repeatedString ("w", 100000)) + "]}]}";
    // 32 sections of two patterns each, joined with no spaces or line ends, so the whole song is
    // one line.
    juce::StringArray sections;
    for (int i = 0; i < 32; ++i)
        sections.add ("{\"name\":\"Section" + juce::String (i) + "\",\"sequence\":[" + pattern ("Beat" + juce::String (i)) + ","
                      + pattern ("Fill" + juce::String (i)) + "]}");
    const auto oneLine = "{\"sections\":[" + sections.joinIntoString (",") + "]}";
    // Guards the premise: if the one-line text fit within maxLineCharacters, the checks on line
    // breaking below would prove nothing.
    ASSERT_GT (longestLine (oneLine), maxLineCharacters) << "one-line JSON of a song is one long line";

    // By the paste button and by Ctrl+V in the text.
    for (const bool byKey : { false, true })
    {
        // The same checks run once through the paste button and once through Ctrl+V in the text.
        SCOPED_TRACE (byKey ? "Ctrl+V" : "paste button");
        const auto paste = [&] (const juce::String& text) {
            juce::SystemClipboard::copyTextToClipboard (text);
            if (byKey)
            {
                // Selecting all first makes Ctrl+V replace the text, as the paste button does, so
                // both paths can be compared to the same expectations.
                panel().jsonEditor.selectAll();
                ctrlKey ('v');
            }
            else
                clickAt (inWindow (panel().pasteButton));
        };
        openPanel();
        const auto shown = panel().jsonEditor.getText();

        paste (longWord);
        // A refused paste leaves the text exactly as it was shown before.
        EXPECT_EQ (panel().jsonEditor.getText(), shown) << "the text stays as it was";
        EXPECT_EQ (panel().statusLabel.getText(), longLineRefusal());

        paste (oneLine);
        // The accepted one-line song comes in broken into lines no longer than maxLineCharacters,
        // and still applies as 32 sections.
        EXPECT_LE (longestLine (panel().jsonEditor.getText()), maxLineCharacters);
        clickAt (inWindow (panel().applyButton));
        EXPECT_FALSE (panel().isVisible()) << panel().statusLabel.getText();
        const auto song = model().getSectionedProject();
        ASSERT_EQ (song.sections.size(), 32u);
        EXPECT_EQ (song.sections[31].name, "Section31");
        EXPECT_EQ (song.sections[31].sequence.patterns[0].name, "Beat31");
    }
    // Clears the clipboard so the large test texts do not stay on it after the test.
    juce::SystemClipboard::copyTextToClipboard ({});
}
// Ctrl+V of what holds JUCE 7's field longest never reaches it as such: a song on one line without
// a space comes in on lines with "\n" ends and unwrapped, long words past the panel's bounds are
// not taken; either way the panel answers the next key, and Escape closes it.
TEST_F (JsonPanelWindowTest, CtrlVOfAOneLineSongOrOfLongWordsLeavesThePanelAnsweringAndEscapeClosesIt)
{
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();

    const auto song = DravoTest::oneLineSongWithoutSpaces();
    struct Case
    {
        const char* what;
        juce::String pasted;
        juce::String message; // empty when taken
    };
    // The first case is taken; the second, 1,000 long words joined by spaces, is refused for line
    // length; the third, the same words on separate lines, has short enough lines but about four
    // million characters, and is refused for the panel's size.
    const Case cases[] = {
        { "a song of 100 KB on one line without a space", song, "" },
        { "1,000 words of 4,096 letters", DravoTest::longWords (1000, maxLineCharacters, " "), longLineRefusal() },
        { "1,000 words of 4,096 letters on lines", DravoTest::longWords (1000, maxLineCharacters, "\n"), panelSizeRefusal() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openPanel();
        const auto shown = panel().jsonEditor.getText();
        juce::SystemClipboard::copyTextToClipboard (c.pasted);
        panel().jsonEditor.selectAll();
        ctrlKey ('v');

        EXPECT_EQ (panel().statusLabel.getText(), c.message);
        const auto text = panel().jsonEditor.getText();
        if (c.message.isEmpty())
        {
            // The taken text is compared after parsing and writing both sides the same way, so the
            // line breaks added on paste do not count as a difference.
            EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (text), true), juce::JSON::toString (juce::JSON::parse (c.pasted), true));
            EXPECT_FALSE (pastedTextForField (c.pasted).containsChar ('\r')) << "the field takes \"\\n\" line ends in one piece";
            EXPECT_FALSE (panel().isWordWrapped());
            // Pictures at scales 0.5, 1 and 2 are named with the percent, giving the suffixes 50,
            // 100 and 200.
            for (const float scale : { 0.5f, 1.0f, 2.0f })
                DravoTest::writePicture (DravoTest::pictureOf (panel(), scale),
                                         "json-import-one-line-paste-" + juce::String (juce::roundToInt (scale * 100)));
        }
        else
            EXPECT_EQ (text, shown);
        // Whether taken or refused, the field never holds a line longer than maxLineCharacters or
        // more than maxPanelTextCharacters in all.
        EXPECT_LE (longestLine (text), maxLineCharacters);
        EXPECT_LE (text.length(), maxPanelTextCharacters);

        // Return adds exactly one character, showing the editor still takes keys after the paste.
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (panel().jsonEditor.getTotalNumChars(), text.length() + 1) << "the next key lands";
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (panel().isVisible());
    }

    // The pasted song, applied, is the song.
    openPanel();
    juce::SystemClipboard::copyTextToClipboard (song);
    panel().jsonEditor.selectAll();
    ctrlKey ('v');
    clickAt (inWindow (panel().applyButton));
    EXPECT_FALSE (panel().isVisible()) << panel().statusLabel.getText();
    EXPECT_EQ (model().getSectionedProject().sections.size(), 32u);
    juce::SystemClipboard::copyTextToClipboard ({});
}
} // namespace

// The paste button with a clipboard that gives no text (empty, or a large transfer JUCE 7's X11
// read returns nothing for) says so, and points at Projects for a song kept as a file; text that
// is not Dravo's JSON is refused as such.
TEST_F (JsonPanelWindowTest, ThePasteButtonTellsAnEmptyOrUnreadableClipboardFromForeignText)
{
    // The same lock as in the other clipboard tests, for this test's writes to the clipboard.
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();
    openPanel();
    const auto shown = panel().jsonEditor.getText();

    const juce::String unreadable = "Clipboard is empty or could not be read. A large song loads as a file through Projects.";
    // An empty clipboard and one holding only whitespace give the same unreadable message; text
    // that is not JSON gets its own refusal.
    const std::pair<juce::String, juce::String> cases[] = {
        { "", unreadable },
        { " \r\n\t", unreadable },
        { "shopping list", "Clipboard JSON is not recognized by Dravo." },
    };
    for (const auto& [text, message] : cases)
    {
        // SCOPED_TRACE is given a std::string, so the empty and whitespace cases show up in
        // failure output.
        SCOPED_TRACE (text.toStdString());
        juce::SystemClipboard::copyTextToClipboard (text);
        clickAt (inWindow (panel().pasteButton));
        EXPECT_EQ (panel().statusLabel.getText(), message);
        // No case changes the shown text; the panel only reports the message in its status line.
        EXPECT_EQ (panel().jsonEditor.getText(), shown) << "the text stays as it was";
        // Pictures are written only for the empty case, at the same three scales as the paste
        // pictures.
        if (text.isEmpty())
            for (const float scale : { 0.5f, 1.0f, 2.0f })
                DravoTest::writePicture (DravoTest::pictureOf (panel(), scale),
                                         "json-import-clipboard-unreadable-" + juce::String (juce::roundToInt (scale * 100)));
    }
}
