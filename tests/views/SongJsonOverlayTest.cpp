// The JSON import panel on a canvas of the window's size, shown as the window shows it and driven
// by clicks and keys: which callback each text reaches and with what, every refusal's message,
// hostile texts typed or pasted, the clipboard paste, keys, links, layout and pictures.
#include "views/SongJsonOverlay.h"

#include "views/SongJsonImport.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/DesktopOpener.h"

#include "tests/support/DisplayClipboardLock.h"
#include "tests/support/HostileJsonTexts.h"
#include "tests/support/LongPanelTexts.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// One recorded callback: which of the three fired, the name it received (the project callback gets
// none), whether the panel was still visible during the call, and the payload for that kind.
// Payload fields for the other kinds keep their defaults.
struct Applied
{
    juce::String kind; // "project", "chain" or "pattern"
    juce::String name;
    bool visibleWhenCalled = false;
    SongMode::SectionedProject project;
    SongMode::SongChain chain;
    Dravo::PatternData pattern;
};

// Test host that records every apply callback, in order, into applied. A test can then check how
// many applies happened and what each one carried.
struct JsonPanel : DravoTest::OverlayTestHost<SongJsonOverlay>
{
    JsonPanel()
    {
        overlay.onProjectApplied = [this] (const SongMode::SectionedProject& project) {
            Applied a;
            a.kind = "project";
            // Read during the call, so the tests can check that the callback runs before the panel
            // hides.
            a.visibleWhenCalled = overlay.isVisible();
            a.project = project;
            applied.push_back (a);
        };
        overlay.onChainApplied = [this] (const SongMode::SongChain& chain, const juce::String& name) {
            Applied a;
            a.kind = "chain";
            a.name = name;
            a.visibleWhenCalled = overlay.isVisible();
            a.chain = chain;
            applied.push_back (a);
        };
        overlay.onPatternApplied = [this] (const Dravo::PatternData& pattern, const juce::String& name) {
            Applied a;
            a.kind = "pattern";
            a.name = name;
            a.visibleWhenCalled = overlay.isVisible();
            a.pattern = pattern;
            applied.push_back (a);
        };
    }

    // As the window shows it: mode, text, a clear status and outline, full size, in front, focused.
    void show (const juce::String& text, int mode = 2)
    {
        // Mode 2 gives the panel the title "JSON Project", as the title test shows.
        overlay.mode = mode;
        overlay.setJsonText (text);
        // Status and outline are reset so that a panel reused across cases starts without a
        // previous refusal's message or red outline.
        overlay.statusLabel.setText ({}, juce::dontSendNotification);
        overlay.jsonEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (SongJsonOverlay::normalOutline));
        overlay.setBounds (getLocalBounds());
        overlay.setVisible (true);
        overlay.toFront (true);
        // Focus on the text field means typed keys and Ctrl+V reach it.
        overlay.jsonEditor.grabKeyboardFocus();
    }

    // Every test here applies by clicking the Apply button.
    void apply() { clickOn (overlay.applyButton); }

    juce::Colour outline() const { return overlay.jsonEditor.findColour (juce::TextEditor::outlineColourId); }
    juce::String status() const { return overlay.statusLabel.getText(); }

    std::vector<Applied> applied;
};

// Pattern JSON with a BD row given by kick and a fixed SN row. The checks read BD at instruments
// index 0 and SN at index 1.
juce::String patternText (const char* name, const char* kick, int repeatCount = 1)
{
    return juce::String ("{\"name\":\"") + name + "\",\"repeatCount\":" + juce::String (repeatCount) + ",\"instruments\":{\"BD\":\"" + kick
        + "\",\"SN\":\"....x.......x...\"}}";
}

// Builds a string from raw bytes using their byte count, for texts whose bytes are not valid
// UTF-8.
juce::String bytesAsText (const char* bytes) { return juce::String::fromUTF8 (bytes, (int) strlen (bytes)); }

// U+FEFF as a single character.
const juce::String byteOrderMark = juce::String::charToString (0xfeff);
} // namespace

TEST (SongJsonOverlay, EachFormReachesItsOwnCallbackOnceWithWhatTheEngineReadsThenHides)
{
    DravoTest::Harness harness;
    const auto liveSong = harness.processor->liveModel.getSectionedProject();
    // Section 1 is active and the playback mode is advanceSections. Drop repeats twice and holds
    // pattern B three times, then C.
    const auto twoSections = "{\"activeSectionIndex\":1,\"sectionPlaybackMode\":\"advanceSections\",\"sections\":[{\"name\":\"Intro\","
                             "\"sequence\":["
        + patternText ("A", "x...x...x...x...") + "]},{\"name\":\"Drop\",\"repeatCount\":2,\"sequence\":["
        + patternText ("B", "x.x.x.x.x.x.x.x.", 3) + "," + patternText ("C", "xxxx............") + "]}]}";
    // The section name carries spaces and a tab, which the chain callback must receive trimmed.
    const auto chain = "{\"section\":\"  Verse \\t\",\"sequence\":[" + patternText ("A", "x...x...x...x...") + ","
        + patternText ("B", "x.x.x.x.x.x.x.x.", 2) + "]}";

    struct Case
    {
        const char* what;
        juce::String text;
        const char* kind;
        const char* name;
        std::function<void (const Applied&)> check;
    };
    // A text with both "sections" and "sequence" is read as a song. An empty chain still applies,
    // though the paste button refuses it, and "{}" applies as one default pattern.
    const Case cases[] = {
        { "the live song as the window shows it", liveSong.toJson (false), "project", "",
          [&] (const Applied& a) { EXPECT_EQ (a.project, liveSong); } },
        { "a song of two sections", twoSections, "project", "",
          [] (const Applied& a) {
              ASSERT_EQ (a.project.sections.size(), 2u);
              EXPECT_EQ (a.project.activeSectionIndex, 1);
              EXPECT_EQ (a.project.sectionPlaybackMode, SongMode::advanceSections);
              EXPECT_EQ (a.project.sections[1].name, "Drop");
              EXPECT_EQ (a.project.sections[1].repeatCount, 2);
              ASSERT_EQ (a.project.sections[1].sequence.patterns.size(), 2u);
              EXPECT_EQ (a.project.sections[1].sequence.patterns[0].repeatCount, 3);
              EXPECT_EQ (a.project.sections[1].sequence.patterns[1].instruments.at (0), "xxxx............");
          } },
        { "a song that also has a sequence is a song",
          "{\"sequence\":[],\"sections\":[{\"sequence\":[" + patternText ("A", "x...") + "]}]}", "project", "",
          [] (const Applied& a) { EXPECT_EQ (a.project.sections.size(), 1u); } },
        { "a song behind a byte-order mark", byteOrderMark + twoSections, "project", "",
          [] (const Applied& a) { EXPECT_EQ (a.project.sections.size(), 2u); } },
        { "a chain with a name to trim", chain, "chain", "Verse",
          [] (const Applied& a) {
              ASSERT_EQ (a.chain.patterns.size(), 2u);
              EXPECT_EQ (a.chain.patterns[0].name, "A");
              EXPECT_EQ (a.chain.patterns[1].repeatCount, 2);
              EXPECT_EQ (a.chain.patterns[1].instruments.at (0), "x.x.x.x.x.x.x.x.");
          } },
        { "a chain with single-quoted values", "{\"section\":'Fill',\"sequence\":[{\"name\":'Q',\"instruments\":{\"BD\":'x.x.'}}]}",
          "chain", "Fill",
          [] (const Applied& a) {
              ASSERT_EQ (a.chain.patterns.size(), 1u);
              EXPECT_EQ (a.chain.patterns[0].instruments.at (0), "x.x.");
          } },
        { "an empty chain", "{\"sequence\":[]}", "chain", "", [] (const Applied& a) { EXPECT_TRUE (a.chain.patterns.empty()); } },
        { "one pattern, named by its section", "{\"section\":\" Groove \"," + patternText ("P", "x..x..x.").substring (1), "pattern",
          "Groove",
          [] (const Applied& a) {
              EXPECT_EQ (a.pattern.name, "P");
              EXPECT_EQ (a.pattern.instruments.at (0), "x..x..x.");
              EXPECT_EQ (a.pattern.instruments.at (1), "....x.......x...");
          } },
        { "the empty object is one empty pattern", "{}", "pattern", "",
          [] (const Applied& a) { EXPECT_EQ (a.pattern, Dravo::PatternData()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JsonPanel panel;
        panel.show (c.text);
        panel.apply();
        // On failure the message shows the refusal and the text the field held.
        ASSERT_EQ (panel.applied.size(), 1u) << panel.status() << " for " << panel.overlay.jsonEditor.getText();
        const auto& a = panel.applied.front();
        EXPECT_EQ (a.kind, c.kind);
        if (c.name != nullptr)
        {
            EXPECT_EQ (a.name, c.name);
        }
        EXPECT_TRUE (a.visibleWhenCalled) << "the callback runs before the panel hides";
        EXPECT_FALSE (panel.overlay.isVisible());
        // Each case's own check then reads the payload its callback delivered.
        c.check (a);
    }
}

TEST (SongJsonOverlay, ARefusedTextStaysWithItsReasonAndARedOutline)
{
    // 200 opening brackets, then 200 closing ones, wrapped in one more array, make 201 levels.
    // That is still within the reader's depth, so the text parses and is refused only because its
    // root is not an object.
    const auto nested = juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200);
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String message;
    };
    // Syntax refusals cover anything unparsable, including invalid UTF-8 and trailing values. A
    // parsed non-object gets the root message. Once "sections" is present the text is read only as
    // a song, so a bad sections value stops there even when a valid sequence follows.
    std::vector<Case> cases = {
        { "an empty field", "", "Invalid JSON syntax." },
        { "white space", " \n\t ", "Invalid JSON syntax." },
        { "the value null", "null", "Invalid JSON syntax." },
        { "a broken object", "{\"sections\": [", "Invalid JSON syntax." },
        { "bytes that are no UTF-8 between the braces", bytesAsText ("{\xff\xfe}"), "Invalid JSON syntax." },
        { "a name with bytes that are no UTF-8", bytesAsText ("{\"section\":\"A\xff\xc3\",\"sequence\":[]}"), "Invalid JSON syntax." },
        { "an empty array", "[]", "Root JSON must be an object." },
        { "an array of patterns", "[" + patternText ("A", "x...") + "]", "Root JSON must be an object." },
        { "a number", "42", "Root JSON must be an object." },
        { "a string", "'text'", "Root JSON must be an object." },
        { "true", " true ", "Root JSON must be an object." },
        { "two numbers", "1, 2", "Invalid JSON syntax." },
        { "a number and a comment", "1 // one", "Invalid JSON syntax." },
        { "nesting within the reader's depth, in an array", "[" + nested + "]", "Root JSON must be an object." },
        { "sections that are no array", "{\"sections\":5}", "Project Error: Missing or invalid 'sections' array." },
        { "a failing song is not tried as a chain", "{\"sections\":null,\"sequence\":[" + patternText ("A", "x...") + "]}",
          "Project Error: Missing or invalid 'sections' array." },
        { "a section that is no object", "{\"sections\":[1]}", "Project Error: Sections array must contain objects." },
        { "a song pattern repeated nine times", "{\"sections\":[{\"sequence\":[" + patternText ("A", "x...", 9) + "]}]}",
          "Project Error: Pattern repeatCount must be an integer from 1 to 8." },
        { "an unknown playback mode", "{\"sectionPlaybackMode\":\"shuffle\",\"sections\":[]}",
          "Project Error: Unknown sectionPlaybackMode." },
        { "a sequence that is no array", "{\"sequence\":{}}", "Sequence Error: Missing or invalid 'sequence' array." },
        { "a sequence of numbers", "{\"sequence\":[1,2]}", "Sequence Error: Sequence array must contain full pattern objects." },
        { "chances of an unknown row", "{\"instruments\":{\"BD\":\"x...\"},\"probabilities\":{\"XX\":[100,100,100,100]}}",
          "probabilities must name an existing canonical instrument row." },
        { "a chance off the five-percent steps",
          "{\"instruments\":{\"BD\":\"x...............\"},\"probabilities\":{\"BD\":[33" + juce::String::repeatedString (",100", 15)
              + "]}}",
          "Chance must be an integer from 0 to 100 in steps of 5." },
        { "chances that are no object", "{\"instruments\":{\"BD\":\"x...\"},\"probabilities\":[100]}",
          "probabilities must be an instrument object." },
    };
    // Nesting past the reader's depth, behind quotes of either kind that a guard counting
    // brackets would misread. Short enough for the text field, which lays out a long word slowly.
    const auto deep = juce::String::repeatedString ("[", 300);
    cases.push_back ({ "deep arrays after a single-quoted double quote", "{'a':'\"'," + deep, "Invalid JSON syntax." });
    cases.push_back ({ "deep objects after a double-quoted single quote",
                       "{\"a\":\"'\",\"b\":" + juce::String::repeatedString ("{\"a\":", 300), "Invalid JSON syntax." });
    // Balanced or not, 300 levels go past the reader's depth and are refused as syntax.
    cases.push_back (
        { "deep arrays closed", "{\"sequence\":" + deep + juce::String::repeatedString ("]", 300) + "}", "Invalid JSON syntax." });

    // The hostile texts at full size, through the reader that Apply uses.
    for (const auto& hostile : DravoTest::hostileJsonTexts())
    {
        SCOPED_TRACE (hostile.what);
        const auto reading = readSongJson (hostile.text);
        // Texts beginning with the mark have it dropped and read as a song; every other hostile
        // text is a syntax refusal.
        if (hostile.text.startsWithChar (0xfeff))
        {
            EXPECT_EQ (reading.kind, SongJsonReading::Kind::project) << "the mark is dropped";
            continue;
        }
        EXPECT_EQ (reading.kind, SongJsonReading::Kind::refused);
        EXPECT_EQ (reading.error, "Invalid JSON syntax.");
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JsonPanel panel;
        panel.show (c.text);
        // The text as shown is kept so it can be compared after the refusal.
        const auto shown = panel.overlay.jsonEditor.getText();
        panel.apply();
        EXPECT_TRUE (panel.applied.empty());
        EXPECT_TRUE (panel.overlay.isVisible());
        EXPECT_EQ (panel.status(), c.message);
        EXPECT_EQ (panel.outline(), juce::Colour (SongJsonOverlay::errorOutline));
        EXPECT_EQ (panel.overlay.jsonEditor.getText(), shown) << "the text stays for the user to mend";

        // Mended in place, the same panel applies it and hides.
        panel.overlay.jsonEditor.setText ("{\"sequence\":[]}", false);
        panel.apply();
        // The earlier refusal does not block the same panel from applying the mended text once.
        EXPECT_EQ (panel.applied.size(), 1u);
        EXPECT_FALSE (panel.overlay.isVisible());
    }
}

TEST (SongJsonOverlay, ATextAboveTheSizeBoundIsRefusedUnread)
{
    // Valid JSON a byte too large: refused for its size alone, by Apply and by the paste button.
    const auto padding = juce::String::repeatedString (" ", (int) maxSongJsonBytes - 14);
    // "{\"sequence\":[]" is 14 characters, so with maxSongJsonBytes - 14 spaces and the closing
    // brace the text is one byte over the bound.
    const auto huge = "{\"sequence\":[]" + padding + "}";
    ASSERT_EQ (huge.getNumBytesAsUTF8(), maxSongJsonBytes + 1);

    auto reading = readSongJson (huge);
    EXPECT_EQ (reading.kind, SongJsonReading::Kind::refused);
    // Refused before reading: the message is the syntax one even though the JSON is valid.
    EXPECT_EQ (reading.error, "Invalid JSON syntax.");
    EXPECT_FALSE (isRecognisedSongJson (huge));

    // "{\"sequence\":[{}]" is 16 characters, and 3 fewer spaces bring the total to exactly the
    // bound. The chain has one empty entry because paste recognition refuses a chain with no
    // entries.
    const auto atTheBound = "{\"sequence\":[{}]" + padding.dropLastCharacters (3) + "}";
    ASSERT_EQ (atTheBound.getNumBytesAsUTF8(), maxSongJsonBytes);
    EXPECT_EQ (readSongJson (atTheBound).kind, SongJsonReading::Kind::chain);
    EXPECT_TRUE (isRecognisedSongJson (atTheBound));

    // The lock holds the system clipboard for the test's length, and each clipboard test here ends
    // by emptying it.
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    JsonPanel panel;
    panel.show ("{}");
    juce::SystemClipboard::copyTextToClipboard (huge);
    panel.clickOn (panel.overlay.pasteButton);
    // The paste button refuses the oversized text with the not-recognised message and leaves the
    // field unchanged.
    EXPECT_EQ (panel.status(), "Clipboard JSON is not recognized by Dravo.");
    EXPECT_EQ (panel.overlay.jsonEditor.getText(), "{}");
    juce::SystemClipboard::copyTextToClipboard ({});
}

TEST (SongJsonOverlay, PasteTakesOnlyRecognisedJsonIntoTheFieldAndAppliesNothing)
{
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    const auto song = "{\"sections\":[{\"name\":\"Intro\",\"sequence\":[" + patternText ("A", "x...") + "]}]}";
    const auto chain = "{\"sequence\":[" + patternText ("A", "x...") + "]}";
    const auto pattern = patternText ("P", "x.x.");
    struct Case
    {
        const char* what;
        juce::String clipboardText;
        bool recognised;
    };
    // Paste recognition is narrower than Apply. An empty chain and "{}" apply, but neither is
    // taken from the clipboard, nor is a song without sections or a pattern without known rows.
    std::vector<Case> cases = {
        { "a song", song, true },
        { "a chain", chain, true },
        { "a pattern", pattern, true },
        { "a chain with single-quoted values", "{\"sequence\":[{\"instruments\":{\"BD\":'x.'}}]}", true },
        { "a song without sections", "{\"sections\":[]}", false },
        { "a chain without entries", "{\"sequence\":[]}", false },
        { "a song that fails is not tried as a chain", "{\"sections\":5,\"sequence\":[" + patternText ("A", "x...") + "]}", false },
        { "a chain that fails", "{\"sequence\":[1]}", false },
        { "the empty object", "{}", false },
        { "a pattern without rows", "{\"name\":\"P\",\"instruments\":{}}", false },
        { "a pattern of unknown rows", "{\"instruments\":{\"ZZ\":\"x...\"}}", false },
        { "rows that are no object", "{\"instruments\":[\"x...\"]}", false },
        { "a pattern with bad chances", "{\"instruments\":{\"BD\":\"x...\"},\"probabilities\":{\"BD\":[7]}}", false },
        { "an array of patterns", "[" + pattern + "]", false },
        { "the value null", "null", false },
        { "nothing", "", false },
        { "prose", "Here is your drum pattern:", false },
        { "bytes that are no UTF-8", bytesAsText ("{\"sequence\":[\xff\xfe\xfd]}"), false },
    };
    for (const auto& hostile : DravoTest::hostileJsonTexts())
        cases.push_back ({ hostile.what, hostile.text, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JsonPanel panel;
        // Each case starts from mode 1, the text "previous", a shown error and focus on Apply. A
        // taken paste must therefore clear the error and outline, and every paste must return
        // focus to the field.
        panel.show ("previous", 1);
        panel.overlay.setError ("Invalid JSON syntax.");
        panel.overlay.applyButton.grabKeyboardFocus();

        juce::SystemClipboard::copyTextToClipboard (c.clipboardText);
        panel.clickOn (panel.overlay.pasteButton);

        EXPECT_TRUE (panel.applied.empty());
        EXPECT_TRUE (panel.overlay.isVisible());
        EXPECT_TRUE (panel.overlay.jsonEditor.hasKeyboardFocus (false));
        if (c.recognised)
        {
            // Recognised text goes into the field exactly as it was on the clipboard.
            EXPECT_EQ (panel.overlay.jsonEditor.getText(), c.clipboardText);
            EXPECT_EQ (panel.status(), "");
            EXPECT_EQ (panel.outline(), juce::Colour (SongJsonOverlay::normalOutline));
        }
        else
        {
            EXPECT_EQ (panel.overlay.jsonEditor.getText(), "previous");
            // No text at all may be a clipboard the display could not hand over.
            EXPECT_EQ (panel.status(),
                       c.clipboardText.trim().isEmpty()
                           ? "Clipboard is empty or could not be read. A large song loads as a file through Projects."
                           : "Clipboard JSON is not recognized by Dravo.");
            EXPECT_EQ (panel.outline(), juce::Colour (SongJsonOverlay::errorOutline));
        }
    }

    // A byte-order mark in front of recognised JSON is left out of the field; Apply then reads it.
    JsonPanel panel;
    panel.show ("previous");
    juce::SystemClipboard::copyTextToClipboard (byteOrderMark + chain);
    panel.clickOn (panel.overlay.pasteButton);
    // The field holds the chain without the mark.
    EXPECT_EQ (panel.overlay.jsonEditor.getText(), chain);
    panel.apply();
    ASSERT_EQ (panel.applied.size(), 1u);
    EXPECT_EQ (panel.applied[0].kind, "chain");
    juce::SystemClipboard::copyTextToClipboard ({});
}

TEST (SongJsonOverlay, KeysEditTheTextEscapeClosesAndReturnNeverApplies)
{
    JsonPanel panel;
    auto& overlay = panel.overlay;
    panel.show ({});

    panel.type ("{\"sequence\":[]");
    // The key is used: the field inserts a line end instead of the panel applying.
    EXPECT_TRUE (panel.press (DravoTest::returnKey));
    panel.type ("}");
    // The typed text, with its line end, still reads as an empty chain when applied below.
    EXPECT_EQ (overlay.jsonEditor.getText(), "{\"sequence\":[]\n}");
    EXPECT_TRUE (panel.applied.empty()) << "Return is a new line";
    EXPECT_TRUE (overlay.isVisible());

    panel.apply();
    ASSERT_EQ (panel.applied.size(), 1u);
    EXPECT_EQ (panel.applied[0].kind, "chain");

    const DravoTest::KeyAtFocusCase cases[] = {
        { "Escape in the text", [&] { overlay.jsonEditor.grabKeyboardFocus(); }, DravoTest::escape, true },
        { "Escape on a button", [&] { overlay.applyButton.grabKeyboardFocus(); }, DravoTest::escape, true },
        { "Escape on the panel", [&] { overlay.grabKeyboardFocus(); }, DravoTest::escape, true },
        { "Shift+Escape on the panel", [&] { overlay.grabKeyboardFocus(); },
          juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "Return on the panel", [&] { overlay.grabKeyboardFocus(); }, DravoTest::returnKey, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.show ("{\"sequence\":[]}");
        c.focus();
        panel.press (c.key);
        // Escape closes the panel wherever the focus sits inside it; Shift+Escape and Return on
        // the panel leave it open.
        EXPECT_EQ (overlay.isVisible(), ! c.closes);
        // The one apply is the earlier click; none of these keys adds another.
        EXPECT_EQ (panel.applied.size(), 1u) << "no key applies";
        EXPECT_EQ (overlay.jsonEditor.getText(), "{\"sequence\":[]}");
    }

    // Close hides without applying.
    panel.show ("{\"sequence\":[]}");
    panel.clickOn (overlay.closeButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (panel.applied.size(), 1u);
}

// JUCE 7's field lays its whole text out at every change, in time that grows with the square of
// a word longer than a line while it wraps, and it rebuilds a pasted text once per "\r\n". So
// what Ctrl+V and typing bring in keeps the field quick whatever comes: "\n" line ends, no line
// longer than maxLineCharacters (one-line JSON comes in on lines), at most maxPanelTextCharacters,
// word wrap off past maxWrappedTextCharacters; what is not taken leaves the text as it was and
// says why.
TEST (SongJsonOverlay, CtrlVAndTypingKeepEveryLineAndTheWholeTextWithinTheFieldsBounds)
{
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    // One song on a single line with no spaces and over 100,000 characters, so it can only come in
    // broken into lines.
    const auto song = DravoTest::oneLineSongWithoutSpaces();
    ASSERT_GT (song.length(), 100000);
    const auto pattern = patternText ("P", "x.x.");
    // What the field holds after the paste.
    enum class Outcome
    {
        taken, // as it is, "\r\n" as "\n"
        onLines, // the same JSON value, written out on lines
        refused
    };
    struct Case
    {
        const char* what;
        juce::String before; // the field's text, the caret at its end
        juce::String pasted;
        Outcome outcome;
        juce::String message;
        bool wrapped;
    };
    // The caret cases add up: 3,000 letters already on the line plus 1,096 pasted make 4,096,
    // exactly maxLineCharacters, and are taken, while 1,097 make 4,097 and are refused. 1,000
    // lines of 4,096 letters pass the panel bound, while 400 stay within it but turn wrapping off.
    const Case cases[] = {
        { "a pattern on one line", "", pattern, Outcome::taken, "", true },
        { "lines ending in CR LF", "", "{\"sequence\":\r\n[]}\r\n", Outcome::taken, "", true },
        { "a song of 100 KB on one line without a space", "", song, Outcome::onLines, "", false },
        { "1,000 words of 4,096 letters on one line", "{}", DravoTest::longWords (1000, maxLineCharacters, " "), Outcome::refused,
          longLineRefusal(), true },
        { "1,000 words of 4,096 letters on lines", "{}", DravoTest::longWords (1000, maxLineCharacters, "\n"), Outcome::refused,
          panelSizeRefusal(), true },
        { "400 words of 4,096 letters on lines", "", DravoTest::longWords (400, maxLineCharacters, "\n"), Outcome::taken, "", false },
        { "a word that the line at the caret makes too long", DravoTest::longWords (1, 3000, ""), DravoTest::longWords (1, 1097, ""),
          Outcome::refused, longLineRefusal(), true },
        { "a word that just fits the line at the caret", DravoTest::longWords (1, 3000, ""), DravoTest::longWords (1, 1096, ""),
          Outcome::taken, "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        JsonPanel panel;
        auto& field = panel.overlay.jsonEditor;
        panel.show (c.before);
        // The paste lands at the caret, so the line bound counts the letters already on that line.
        field.moveCaretToEnd();
        juce::SystemClipboard::copyTextToClipboard (c.pasted);

        // Ctrl+V goes to the focused field as a key press, the path a user takes.
        panel.press (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0));

        EXPECT_EQ (panel.status(), c.message);
        EXPECT_EQ (panel.overlay.isWordWrapped(), c.wrapped);
        const auto text = field.getText();
        switch (c.outcome)
        {
        case Outcome::taken:
            EXPECT_EQ (text, c.before + c.pasted.replace ("\r\n", "\n"));
            break;
        case Outcome::onLines:
            // Compares the two values written out the same way, because the field holds the text
            // reshaped on lines.
            EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (text), true), juce::JSON::toString (juce::JSON::parse (c.pasted), true));
            EXPECT_FALSE (pastedTextForField (c.pasted).containsChar ('\r')) << "the field takes \"\\n\" line ends in one piece";
            break;
        case Outcome::refused:
            EXPECT_EQ (text, c.before);
            EXPECT_EQ (panel.outline(), juce::Colour (SongJsonOverlay::errorOutline));
            break;
        }
        // Whatever the outcome, no line in the field exceeds the bound.
        EXPECT_LE (longestLine (text), maxLineCharacters);

        // The field still answers: a typed character lands (or is refused at a full line).
        const auto length = field.getTotalNumChars();
        // Return comes first, so the "}" lands on a fresh line even when the last line is full.
        panel.press (DravoTest::returnKey);
        panel.type ("}");
        EXPECT_EQ (field.getTotalNumChars(), length + 2);
    }

    // Typing: a full line takes no more letters, a new line does; a full field takes nothing.
    JsonPanel panel;
    auto& field = panel.overlay.jsonEditor;
    // A single word exactly maxLineCharacters long fills the line.
    const auto fullLine = DravoTest::longWords (1, maxLineCharacters, "");
    panel.show (fullLine);
    field.moveCaretToEnd();
    // Refused with the long-line message, because the line is already full.
    panel.type ("a");
    EXPECT_EQ (field.getText(), fullLine);
    EXPECT_EQ (panel.status(), longLineRefusal());
    panel.press (DravoTest::returnKey);
    panel.type ("b");
    EXPECT_EQ (field.getText(), fullLine + "\nb");

    // Lines of 99 letters joined by line ends, then fewer than 100 x's, bring the text one short
    // of maxPanelTextCharacters with no line near the line bound.
    auto nearlyFull = DravoTest::longWords (maxPanelTextCharacters / 100, 99, "\n") + "\n";
    nearlyFull += juce::String::repeatedString ("x", maxPanelTextCharacters - 1 - nearlyFull.length());
    ASSERT_EQ (nearlyFull.length(), maxPanelTextCharacters - 1);
    panel.show (nearlyFull);
    EXPECT_FALSE (panel.overlay.isWordWrapped()) << "a large text is shown unwrapped from the start";
    field.moveCaretToEnd();
    // "y" brings the text to exactly maxPanelTextCharacters; "z" would go past it.
    panel.type ("y");
    EXPECT_EQ (panel.status(), "");
    panel.type ("z");
    EXPECT_EQ (panel.status(), panelSizeRefusal());
    EXPECT_EQ (field.getTotalNumChars(), maxPanelTextCharacters);

    // Emptied, the field stays unwrapped while Ctrl+Z can bring the large text back; filled anew
    // with a small text, it wraps again.
    const auto full = field.getText();
    field.selectAll();
    panel.press (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (field.getText().isEmpty());
    EXPECT_FALSE (panel.overlay.isWordWrapped());
    // Ctrl+Z restores the large text.
    panel.press (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (field.getText(), full);
    panel.show ("{}");
    EXPECT_TRUE (panel.overlay.isWordWrapped());

    // The paste button keeps the same bounds: the one-line song comes in on lines, unwrapped; a
    // recognised chain padded past the panel's size is not taken.
    juce::SystemClipboard::copyTextToClipboard (song);
    panel.clickOn (panel.overlay.pasteButton);
    EXPECT_EQ (panel.status(), "");
    EXPECT_LE (longestLine (field.getText()), maxLineCharacters);
    EXPECT_FALSE (field.getText().containsChar ('\r'));
    EXPECT_FALSE (panel.overlay.isWordWrapped());
    // A recognised chain followed by maxPanelTextCharacters line ends: recognised, but longer than
    // the field may hold.
    const auto padded = "{\"sequence\":[" + pattern + "]}" + juce::String::repeatedString ("\n", maxPanelTextCharacters);
    ASSERT_TRUE (isRecognisedSongJson (padded));
    panel.show ("{}");
    juce::SystemClipboard::copyTextToClipboard (padded);
    panel.clickOn (panel.overlay.pasteButton);
    EXPECT_EQ (panel.status(), panelSizeRefusal());
    EXPECT_EQ (field.getText(), "{}");
    // A refused paste leaves wrapping on, as it was for "{}".
    EXPECT_TRUE (panel.overlay.isWordWrapped());
    juce::SystemClipboard::copyTextToClipboard ({});
}

TEST (SongJsonOverlay, TheAssistantButtonsOpenTheirPagesWithoutAShell)
{
    std::vector<juce::StringArray> launched;
    // While in scope, launches go to this recorder instead of the desktop, and it reports each one
    // as successful.
    zavrok::platform::ScopedDesktopLauncher recorder ([&] (const juce::StringArray& arguments) {
        launched.push_back (arguments);
        return true;
    });

    JsonPanel panel;
    panel.show ("{}");
    panel.clickOn (panel.overlay.chatGptButton);
    panel.clickOn (panel.overlay.geminiButton);
    ASSERT_EQ (launched.size(), 2u);
    // The page address is the last argument of each launch.
    EXPECT_EQ (launched[0][launched[0].size() - 1], SongJsonOverlay::chatGptAddress);
    EXPECT_EQ (launched[1][launched[1].size() - 1], SongJsonOverlay::geminiAddress);
    // Opening a page leaves the panel open and applies nothing.
    EXPECT_TRUE (panel.overlay.isVisible());
    EXPECT_TRUE (panel.applied.empty());

    EXPECT_EQ (panel.overlay.chatGptButton.getTooltip(), "Get drum pattern ideas from ChatGPT");
    EXPECT_EQ (panel.overlay.geminiButton.getTooltip(), "Get drum pattern ideas from Gemini");
    EXPECT_EQ (panel.overlay.pasteButton.getTooltip(), "Paste recognized Dravo JSON from clipboard");
}

TEST (SongJsonOverlay, LaysOutAtTheWindowsSizeAndShrinksWithoutNegativeSizes)
{
    JsonPanel panel;
    auto& o = panel.overlay;
    panel.show ("{}");
    // The expected bounds at the host's full size.
    EXPECT_EQ (o.closeButton.getBounds(), juce::Rectangle<int> (831, 56, 64, 23));
    EXPECT_EQ (o.applyButton.getBounds(), juce::Rectangle<int> (749, 56, 72, 23));
    EXPECT_EQ (o.geminiButton.getBounds(), juce::Rectangle<int> (709, 54, 28, 27));
    EXPECT_EQ (o.chatGptButton.getBounds(), juce::Rectangle<int> (673, 54, 28, 27));
    EXPECT_EQ (o.jsonEditor.getBounds(), juce::Rectangle<int> (65, 111, 830, 311));
    EXPECT_EQ (o.pasteButton.getBounds(), juce::Rectangle<int> (870, 435, 22, 22));
    EXPECT_EQ (o.statusLabel.getBounds(), juce::Rectangle<int> (73, 430, 778, 32));
    EXPECT_EQ (o.pasteHintLabel.getBounds(), juce::Rectangle<int> (752, 435, 112, 22));

    // Sizes shrink down to zero.
    for (const auto size : { juce::Point<int> (300, 200), juce::Point<int> (120, 150), juce::Point<int> (81, 90), juce::Point<int> (40, 30),
                             juce::Point<int> (0, 0) })
    {
        SCOPED_TRACE (size.toString());
        o.setSize (size.x, size.y);
        for (auto* child : o.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The snapshot paints the shrunk panel; jmax keeps the area at least one pixel each way,
        // even at 0 by 0.
        o.createComponentSnapshot ({ juce::jmax (1, size.x), juce::jmax (1, size.y) });
    }
}

TEST (SongJsonOverlay, TheTitleFollowsTheModeAndThePasteHintTheMouse)
{
    JsonPanel panel;
    auto& o = panel.overlay;
    const std::pair<int, const char*> titles[]
        = { { 2, "JSON Project" }, { 1, "JSON Patterns" }, { 0, "JSON Pattern" }, { 7, "JSON Pattern" } };
    for (const auto& [mode, title] : titles)
    {
        panel.show ("{}", mode);
        EXPECT_EQ (o.getTitle(), title);
    }
    // A freshly made overlay starts in mode 1.
    EXPECT_EQ (SongJsonOverlay().mode, 1);

    EXPECT_FALSE (o.pasteHintLabel.isVisible());
    DravoTest::hover (panel, o.pasteButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (o.pasteHintLabel.isVisible());
    // The hint must be the last child, so that it draws over the panel's other parts.
    EXPECT_EQ (o.getIndexOfChildComponent (&o.pasteHintLabel), o.getNumChildComponents() - 1) << "in front";
    // mouseExit is called directly on the paste button with a built event, standing for the
    // pointer leaving it.
    static_cast<juce::Component&> (o.pasteButton)
        .mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &o.pasteButton, &o.pasteButton, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0,
                                      false));
    EXPECT_FALSE (o.pasteHintLabel.isVisible());
}

TEST (SongJsonOverlay, PicturesShowThePanelItsBandsAndTheRedOutlineAtEveryScale)
{
    JsonPanel panel;
    auto& o = panel.overlay;
    DravoTest::Harness harness;
    // Mode 2 with the live song's JSON and a song error is the state after a refused Apply.
    panel.show (harness.processor->liveModel.getSectionedProject().toJson (false), 2);
    o.setError ("Project Error: Missing or invalid 'sections' array.");
    o.applyButton.grabKeyboardFocus(); // as after the click: the focused field draws its focus outline instead
    using Host = DravoTest::OverlayTestHost<SongJsonOverlay>;

    struct Sample
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour expected;
    };
    // Points are in panel coordinates at scale 1; colourAt scales them to the picture. The scrim's
    // colour is composed by Host::over.
    const Sample samples[] = {
        { "scrim", { 20, 20 }, Host::over (0xd8070911) },
        { "panel left of the text", { 52, 250 }, juce::Colour (0xff11111b) },
        { "header band", { 400, 70 }, juce::Colour (0xff181926) },
        { "header's square lower edge", { 45, 92 }, juce::Colour (0xff181926) },
        { "panel outline", { 41, 250 }, juce::Colour (SongJsonOverlay::normalOutline) },
        { "bottom bar", { 600, 446 }, juce::Colour (0xff24273a) },
        { "text field", { 600, 300 }, juce::Colour (0xff181926) },
    };
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = DravoTest::pictureOf (panel, scale);
        DravoTest::writePicture (picture, "json-import-" + juce::String (juce::roundToInt (scale * 100)));
        if (scale < 1.0f)
            continue; // half-size pixels blend neighbours
        for (const auto& s : samples)
        {
            SCOPED_TRACE (s.what);
            EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, s.at, scale), s.expected))
                << DravoTest::colourAt (picture, s.at, scale).toDisplayString (true).toStdString();
        }
        // The red outline of the refused text: along the field's left edge.
        EXPECT_TRUE (
            DravoTest::coloursClose (DravoTest::colourAt (picture, { 65, 250 }, scale), juce::Colour (SongJsonOverlay::errorOutline)));
    }
}
