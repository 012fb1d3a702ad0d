// The section strip's gestures and menus in the whole window: the song, the selection and the
// status each gives, and what the next processed blocks play.

#include "tests/editor/SongActionsWindow.h"
#include "tests/support/InstanceWithBridge.h"

#include "views/PatternHelpers.h"
#include "views/ProjectFiles.h"
#include "views/SongJsonOverlay.h"

#include <set>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto verseBeat = patternWith ("Beat", { { 0, "x...x...x...x..." } });
const auto chorusBeat = patternWith ("Back", { { 1, "x...x...x...x..." } });

class SectionActionsTest : public DravoTest::SongActionsWindow
{
protected:
    void loadVerseAndChorus() { loadSong ({ sectionWith ("Verse", { verseBeat }), sectionWith ("Chorus", { chorusBeat }) }); }

    // The host plays a block, so the window knows whether it plays.
    void setHostPlaying (bool playing)
    {
        harness.playHead.playing = playing;
        harness.moveTo (0.0);
        harness.play (blockSize, blockSize);
        // The window's timer has seen the transport, as it would before a user's click.
        DravoTest::pumpTimerRounds (33);
    }

    void clickAutoAdvance() { clickAt (inWindow (child<juce::Button> ("auto-advance"))); }

    int sectionParameterIndex() { return processor().sectionParameter->getIndex(); }

    // Drags a tab with the left button to x in the strip, in eight moves, and lets it go.
    void dragTab (int tab, float toX)
    {
        const auto from = tabPoint (tab);
        const auto to = editor->getLocalPoint (&strip(), juce::Point<float> (toX, 15.0f));
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        pointer (from, {});
        pointer (from, left);
        for (int step = 1; step <= 8; ++step)
            pointer (from + (to - from) * ((float) step / 8.0f), left);
        pointer (to, {});
        DravoTest::handlePostedMessages();
    }

    // The Speed knob, in its own units.
    float speedKnob()
    {
        auto* parameter = processor().parameters.getParameter ("speed");
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    struct Heard
    {
        juce::int64 start;
        std::vector<DravoTest::Message> messages;
    };

    // Verse (1/16) plays from the start, Chorus (1/32) and any more sections after it; five steps
    // in, the musician clicks Chorus's tab, which waits its turn, and opens the JSON panel.
    Heard queueChorusAndOpenThePanel (std::vector<SongMode::Section> more = {})
    {
        auto verse = sectionWith ("Verse", { verseBeat });
        verse.setKnob (SongMode::speedKnob, 2.0f);
        auto chorus = sectionWith ("Chorus", { chorusBeat });
        chorus.setKnob (SongMode::speedKnob, 4.0f); // 1/32
        std::vector<SongMode::Section> sections { verse, chorus };
        sections.insert (sections.end(), more.begin(), more.end());
        loadSong (sections);
        openWindow();
        harness.moveTo (0.0);
        const auto start = harness.samplesPlayed;
        auto heard = harness.play (5 * samplesPerStep + 1000, blockSize);
        clickAt (tabPoint (1));
        EXPECT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");
        clickAt (inWindow (child<juce::TextButton> ("json-button")));
        return { start, heard };
    }

    // A two-bar section of snares on every beat from the start, then a bar of the next note on
    // every beat (the snare again where it repeats), and nothing else.
    void expectTwoBarsOfSnaresThen (const std::vector<DravoTest::Message>& heard, juce::int64 start, int snare, int next)
    {
        std::vector<juce::int64> snareOnsets, nextOnsets;
        for (int step = 0; step < (next == snare ? 48 : 32); step += 4)
            snareOnsets.push_back (start + step * samplesPerStep);
        for (int step = 0; step < 16 && next != snare; step += 4)
            nextOnsets.push_back (start + 2 * samplesPerBar + step * samplesPerStep);
        EXPECT_EQ (onsetsOf (heard, snare), snareOnsets) << "the playing section plays on to its end, its bars in place";
        if (next != snare)
        {
            EXPECT_EQ (onsetsOf (heard, next), nextOnsets) << "the queued section starts on its boundary";
        }
        std::set<int> struck;
        for (const auto& m : heard)
            if (std::get<1> (m))
                struck.insert (std::get<3> (m));
        EXPECT_EQ (struck, (std::set<int> { snare, next })) << "no other section plays";
    }

    // The verse's kicks on its beats to the end of its bar at 1/16, then the chorus's "x.x." snares
    // at 1/32 (every sixteenth) from the boundary.
    void expectVerseThenChorusIn32nds (const std::vector<DravoTest::Message>& heard, juce::int64 start, int kick, int snare)
    {
        std::vector<juce::int64> verseOnsets, chorusOnsets;
        for (int step = 0; step < 16; step += 4)
            verseOnsets.push_back (start + step * samplesPerStep);
        for (int step = 0; step < 16; ++step)
            chorusOnsets.push_back (start + samplesPerBar + step * samplesPerStep);
        EXPECT_EQ (onsetsOf (heard, kick), verseOnsets) << "the verse plays to its end at its own 1/16";
        EXPECT_EQ (onsetsOf (heard, snare), chorusOnsets) << "the chorus starts on the boundary at its own 1/32";
    }
};
} // namespace

//==================================================================================================
// A tab click edits that section; while the host plays without Auto-Advance it is queued for the
// audio thread, under Auto-Advance playback keeps following the host.
TEST_F (SectionActionsTest, AClickedTabIsEditedAndQueuedOnlyWhilePlayingWithoutAutoAdvance)
{
    struct Case
    {
        const char* name;
        bool playing, autoAdvance;
        int tab;
        bool queued; // the tab's section waits for the audio thread
        int chosen; // the Section parameter after the click (2: Auto-Advance)
        const char* status; // "" for no status message of the click
    };
    const Case cases[] = {
        { "the active tab", false, false, 0, false, 0, "" },
        { "the active tab while playing", true, false, 0, false, 0, "" },
        { "another tab while stopped", false, false, 1, false, 1, "" },
        { "another tab while playing", true, false, 1, true, 0, "Status: Queued: Chorus after the current section" },
        { "another tab under Auto-Advance", true, true, 1, false, 2, "Status: Editing Section: Chorus; playback follows the DAW" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadVerseAndChorus();
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        const auto songBefore = model().getSectionedProject();
        openWindow();
        if (c.autoAdvance)
            clickAutoAdvance();
        setHostPlaying (c.playing);
        const auto statusBefore = editor->getStatusText();
        processor().queuedSectionId.store (0);

        clickAt (tabPoint (c.tab));

        EXPECT_EQ (model().getActiveSectionIndex(), c.tab);
        EXPECT_EQ (strip().project.activeSectionIndex, c.tab) << "the strip selects the tab";
        EXPECT_EQ (processor().queuedSectionId.load(), c.queued ? model().getSectionedProject().sections[(size_t) c.tab].id : 0u);
        EXPECT_EQ (sectionParameterIndex(), c.chosen) << "Section stays on what plays while a queued section waits";
        if (*c.status != 0)
        {
            EXPECT_EQ (editor->getStatusText(), c.status);
            EXPECT_EQ (editor->getStatusColour(), juce::Colour (teal));
        }
        else
        {
            EXPECT_FALSE (editor->getStatusText().startsWith ("Status: Queued"));
            EXPECT_FALSE (editor->getStatusText().startsWith ("Status: Editing"));
        }
        EXPECT_EQ (selectedSlot(), 0);
        EXPECT_EQ (selectedSectionName(), c.tab == 0 ? "Verse" : "Chorus");
        EXPECT_EQ (row().chain.patterns.size(), 1u);
        EXPECT_EQ (model().getLivePattern().instruments, (c.tab == 0 ? verseBeat : chorusBeat).instruments) << "the grid";
        if (! c.autoAdvance)
        {
            auto songAfter = model().getSectionedProject();
            songAfter.activeSectionIndex = songBefore.activeSectionIndex;
            EXPECT_EQ (songAfter, songBefore) << "the song itself is unchanged";
        }
        closeWindow();
    }
}

// A section clicked while the host plays starts exactly at the end of the section that plays, not
// at the click: the played section finishes its bar first.
TEST_F (SectionActionsTest, AQueuedSectionStartsAtTheSectionBoundary)
{
    loadVerseAndChorus();
    openWindow();
    const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);

    harness.moveTo (0.0);
    auto heard = harness.play (5 * samplesPerStep + 1000, blockSize);
    clickAt (tabPoint (1));
    ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");
    const auto rest = harness.play (2 * samplesPerBar - harness.samplesPlayed, blockSize);
    heard.insert (heard.end(), rest.begin(), rest.end());

    const std::vector<juce::int64> verseOnsets { 0, 4 * samplesPerStep, 8 * samplesPerStep, 12 * samplesPerStep };
    std::vector<juce::int64> chorusOnsets;
    for (const auto step : { 0, 4, 8, 12 })
        chorusOnsets.push_back (samplesPerBar + step * samplesPerStep);
    EXPECT_EQ (onsetsOf (heard, kick), verseOnsets) << "the verse plays to its end";
    EXPECT_EQ (onsetsOf (heard, snare), chorusOnsets) << "the chorus starts on the boundary, sample-exact";
}

// Clicking the playing section's tab while another waits takes the queue back: the message says
// so, and the playing section plays on through the boundary.
TEST_F (SectionActionsTest, ThePlayingTabTakesTheQueueBackAndSaysSo)
{
    loadVerseAndChorus();
    openWindow();
    const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);

    harness.moveTo (0.0);
    auto heard = harness.play (5 * samplesPerStep + 1000, blockSize);
    clickAt (tabPoint (1));
    ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");
    clickAt (tabPoint (0));
    EXPECT_EQ (editor->getStatusText(), "Status: Queue cancelled: Verse plays on");
    EXPECT_EQ (processor().queuedSectionId.load(), 0u);
    for (const float scale : { 0.5f, 1.0f, 2.0f })
        DravoTest::writePicture (DravoTest::pictureOf (*editor, scale), "queue-cancelled-" + juce::String (juce::roundToInt (scale * 100)));

    const auto rest = harness.play (2 * samplesPerBar - harness.samplesPlayed, blockSize);
    heard.insert (heard.end(), rest.begin(), rest.end());
    EXPECT_EQ (onsetsOf (heard, kick).size(), 8u) << "the verse plays on into its second bar";
    EXPECT_TRUE (onsetsOf (heard, snare).empty()) << "the chorus never starts";
}

// A tab clicked while the host plays queues its section: until the section that plays ends, that
// one plays with its own knobs, and "Section", the knobs and the strip's playing mark say so; the
// queued section then starts with its own knobs, and "Section" and the knobs follow it there. A
// knob turned meanwhile is the playing section's.
TEST_F (SectionActionsTest, AQueuedSectionsKnobsPlayFromItsOwnFirstBlock)
{
    auto verse = sectionWith ("Verse", { verseBeat });
    auto chorus = sectionWith ("Chorus", { chorusBeat });
    chorus.setKnob (SongMode::speedKnob, 4.0f); // 1/32
    loadSong ({ verse, chorus });
    openWindow();
    const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);
    const auto knob = [&] (const char* id) {
        auto* parameter = processor().parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    };
    const auto slider = [&] (const char* id) { return child<juce::Slider> (juce::String (id) + "-knob").getValue(); };
    DravoTest::BridgeRequests bridge { processor() };
    const auto told = [&] { return (int) bridge.send ("get_json")["project"]["activeSectionIndex"]; };

    harness.moveTo (0.0);
    auto heard = harness.play (5 * samplesPerStep + 1000, blockSize);
    clickAt (tabPoint (1));
    ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");
    EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the grid shows the queued section";

    auto more = harness.play (blockSize, blockSize);
    heard.insert (heard.end(), more.begin(), more.end());
    DravoTest::pumpTimerRounds (33, 2);
    EXPECT_EQ (sectionParameterIndex(), 0) << "Section stays on what plays";
    EXPECT_EQ (knob ("speed"), 2.0f) << "Speed shows the verse's 1/16";
    EXPECT_EQ (knob ("humanize"), 0.0f);
    EXPECT_EQ (slider ("speed"), 2.0);
    EXPECT_EQ (strip().playingSection, 0) << "the playing mark stays on the verse";
    EXPECT_EQ (told(), 0) << "get_json names the verse that plays";

    // Humanize turned while the chorus waits is the verse's (and back to Robot, so the verse's
    // hits stay on their steps).
    auto* humanize = processor().parameters.getParameter ("humanize");
    for (const float value : { 0.2f, 0.0f })
    {
        humanize->setValueNotifyingHost (value);
        more = harness.play (blockSize, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
        DravoTest::pumpTimerRounds (33, 2);
        processor().followHostSection();
        const auto song = model().getSectionedProject();
        EXPECT_NEAR (song.sections[0].knobs[SongMode::humanizeKnob], value, 1.0e-4f) << "the turn went into the verse";
        EXPECT_EQ (song.sections[1].knobs[SongMode::humanizeKnob], 0.0f) << "not into the chorus";
    }

    // An assistant renames the chorus, leaving the verse active as it read it: the grid stays on
    // the queued chorus, and get_json still names the verse.
    const auto read = bridge.send ("get_json");
    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    project["sections"][1].getDynamicObject()->setProperty ("name", "Chorus!");
    const auto written
        = bridge.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "rename" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    DravoTest::handlePostedMessages();
    EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the grid stays on the queued chorus";
    EXPECT_EQ (model().getLivePattern().instruments, chorusBeat.instruments);
    EXPECT_NE (processor().queuedSectionId.load(), 0u) << "the chorus still waits";
    EXPECT_EQ (told(), 0);

    more = harness.play (2 * samplesPerBar - harness.samplesPlayed, blockSize);
    heard.insert (heard.end(), more.begin(), more.end());
    DravoTest::pumpTimerRounds (33, 2);

    const std::vector<juce::int64> verseOnsets { 0, 4 * samplesPerStep, 8 * samplesPerStep, 12 * samplesPerStep };
    std::vector<juce::int64> chorusOnsets;
    for (int step = 0; step < 16; step += 2)
        chorusOnsets.push_back (samplesPerBar + step * samplesPerStep);
    EXPECT_EQ (onsetsOf (heard, kick), verseOnsets) << "the verse plays to its end at its own 1/16";
    EXPECT_EQ (onsetsOf (heard, snare), chorusOnsets) << "the chorus starts on the boundary at its own 1/32";
    EXPECT_EQ (sectionParameterIndex(), 1) << "Section follows the chorus once it plays";
    EXPECT_EQ (knob ("speed"), 4.0f) << "Speed shows the chorus's 1/32";
    EXPECT_EQ (slider ("speed"), 4.0);
    EXPECT_EQ (strip().playingSection, 1);
    const auto song = model().getSectionedProject();
    EXPECT_EQ (song.sections[0].speedIndex(), 2) << "the verse keeps its own";
    EXPECT_EQ (song.sections[1].speedIndex(), 4);
    EXPECT_EQ (song.activeSectionIndex, 1);
    EXPECT_EQ (song.sections[1].name, "Chorus!");
    EXPECT_EQ (told(), 1) << "get_json follows the chorus once it plays";
}

// While a clicked tab waits, an assistant that names another section than the one get_json gave
// chooses it, as the host's Section would: it plays from the next block and the queue goes.
TEST_F (SectionActionsTest, AnAssistantsChoiceWhileATabWaitsPlaysAtOnce)
{
    loadSong ({ sectionWith ("Verse", { verseBeat }), sectionWith ("Chorus", { chorusBeat }),
                sectionWith ("Bridge", { patternWith ("Hat", { { 2, "x...x...x...x..." } }) }) });
    openWindow();
    DravoTest::BridgeRequests bridge { processor() };
    harness.moveTo (0.0);
    harness.play (5 * samplesPerStep + 1000, blockSize);
    clickAt (tabPoint (1));
    ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");

    for (const int chosen : { 2, 1 })
    {
        SCOPED_TRACE (chosen);
        const auto read = bridge.send ("get_json");
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        project.getDynamicObject()->setProperty ("activeSectionIndex", chosen);
        const auto written = bridge.send (
            "set_json",
            { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "choose-" + juce::String (chosen) } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        DravoTest::handlePostedMessages();
        EXPECT_EQ (processor().queuedSectionId.load(), 0u) << "the queue went";
        EXPECT_EQ (sectionParameterIndex(), chosen);
        EXPECT_EQ (model().getActiveSectionIndex(), chosen);
        EXPECT_EQ ((int) bridge.send ("get_json")["project"]["activeSectionIndex"], chosen);
        harness.play (blockSize, blockSize);
        DravoTest::pumpTimerRounds (33, 2);
        EXPECT_EQ (strip().playingSection, chosen);
        // Queued again for the next round.
        clickAt (tabPoint (chosen == 2 ? 1 : 0));
    }
}

// A project file saved while a clicked tab waits says what plays: the playing section is its active
// one, and the step clicked into the queued section's grid is in that section. The queue waits on.
// A host's state saved before the edit holds the sections as the song does.
TEST_F (SectionActionsTest, AProjectSavedWhileATabWaitsNamesThePlayingSectionAndKeepsTheQueuedEdit)
{
    loadVerseAndChorus();
    openWindow();
    harness.moveTo (0.0);
    harness.play (5 * samplesPerStep + 1000, blockSize);
    clickAt (tabPoint (1));
    ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");

    // A host's state saved before any edit names the verse, and holds the chorus as the song does.
    juce::MemoryBlock block;
    processor().getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    const auto* songElement = state->getChildByName ("SectionedProject");
    ASSERT_NE (songElement, nullptr);
    const auto saved = juce::JSON::parse (songElement->getStringAttribute ("jsonPayload"));
    EXPECT_EQ ((int) saved["activeSectionIndex"], 0);
    EXPECT_EQ (juce::JSON::toString (saved["sections"]), juce::JSON::toString (model().getSectionedProject().toVar (true)["sections"]));

    clickAt (gridCell (0, 2));
    const auto file = projectFileForName (getProjectsFolder(), "Song");
    ASSERT_EQ (editor->saveProject ("Song", {}, file, true), juce::String());
    const auto project = juce::JSON::parse (file.loadFileAsString())["project"];
    EXPECT_EQ ((int) project["activeSectionIndex"], 0) << "the verse that plays";
    EXPECT_EQ (project["sections"][0]["sequence"][0]["instruments"]["BD"].toString(), "x...x...x...x...");
    EXPECT_EQ (project["sections"][1]["sequence"][0]["instruments"]["BD"].toString(), "..x.............") << "the chorus holds the edit";
    EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the grid stays on the queued chorus";
    EXPECT_NE (processor().queuedSectionId.load(), 0u) << "the chorus still waits";
}

// While a clicked tab waits, the JSON panel's text names the section that plays, as get_json does.
// Applied with an edit and that index as shown, the queue waits on: the verse plays to its end,
// the chorus starts on the boundary with the edit. An index that names another section chooses
// it: it plays from the next block and the queue goes.
TEST_F (SectionActionsTest, TheJsonPanelWhileATabWaitsNamesThePlayingSectionAndAppliesAsAnAssistantsChange)
{
    const struct
    {
        const char* what;
        int index; // written into the text; -1 leaves it as shown
    } cases[] = { { "the index as shown", -1 }, { "the bridge named", 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto [start, heard]
            = queueChorusAndOpenThePanel ({ sectionWith ("Bridge", { patternWith ("Hat", { { 2, "x...x...x...x..." } }) }) });
        const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1), hat = model().getInstrumentNote (2);
        const auto queuedId = processor().queuedSectionId.load();
        ASSERT_NE (queuedId, 0u);
        auto& panel = child<SongJsonOverlay> ("dravo-json-import");
        ASSERT_TRUE (panel.isVisible());
        auto text = juce::JSON::parse (panel.jsonEditor.getText());
        EXPECT_EQ ((int) text["activeSectionIndex"], 0) << "the text names the verse that plays";

        auto* edited = new juce::DynamicObject();
        edited->setProperty ("SN", "x.x.x.x.x.x.x.x.");
        text["sections"][1]["sequence"][0].getDynamicObject()->setProperty ("instruments", juce::var (edited));
        if (c.index >= 0)
            text.getDynamicObject()->setProperty ("activeSectionIndex", c.index);
        panel.jsonEditor.setText (juce::JSON::toString (text), juce::dontSendNotification);
        clickAt (inWindow (panel.applyButton));
        ASSERT_FALSE (panel.isVisible()) << panel.statusLabel.getText();

        const auto song = model().getSectionedProject();
        EXPECT_EQ (song.sections[1].sequence.patterns[0].instruments.at (1), "x.x.x.x.x.x.x.x.") << "the edit landed";
        if (c.index < 0)
        {
            EXPECT_EQ (processor().queuedSectionId.load(), queuedId) << "the chorus still waits";
            EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the grid stays on the queued chorus";
            EXPECT_EQ (sectionParameterIndex(), 0) << "Section stays on the verse";
            EXPECT_EQ (speedKnob(), 2.0f) << "Speed shows the verse's 1/16";

            const auto rest = harness.play (start + 2 * samplesPerBar - harness.samplesPlayed, blockSize);
            heard.insert (heard.end(), rest.begin(), rest.end());
            expectVerseThenChorusIn32nds (heard, start, kick, snare);
        }
        else
        {
            EXPECT_EQ (processor().queuedSectionId.load(), 0u) << "the queue went";
            EXPECT_EQ (sectionParameterIndex(), c.index);
            EXPECT_EQ (model().getActiveSectionIndex(), c.index);
            const auto next = harness.play (samplesPerBar, blockSize);
            EXPECT_TRUE (onsetsOf (next, kick).empty()) << "the verse stops at once";
            EXPECT_FALSE (onsetsOf (next, hat).empty()) << "the bridge plays";
        }
        closeWindow();
    }
}

// Plays one block at every moment another thread could run one while the window applies a change:
// after each publication of the song the audio thread plays and after each move of "Section".
class BlockAtEveryStep : private juce::AudioProcessorParameter::Listener
{
public:
    BlockAtEveryStep (DravoTest::Harness& h, int size) : harness (h), blockSize (size)
    {
        auto& model = harness.processor->liveModel;
        published = model.onPlaybackSourceChanged;
        model.onPlaybackSourceChanged = [this] {
            if (published)
                published();
            playOne();
        };
        harness.processor->sectionParameter->addListener (this);
    }

    ~BlockAtEveryStep() override
    {
        harness.processor->sectionParameter->removeListener (this);
        harness.processor->liveModel.onPlaybackSourceChanged = published;
    }

    std::vector<DravoTest::Message> heard;

private:
    void parameterValueChanged (int, float) override { playOne(); }
    void parameterGestureChanged (int, bool) override {}

    void playOne()
    {
        // Not for the moves the block makes itself.
        if (playing)
            return;
        const juce::ScopedValueSetter<bool> inBlock (playing, true);
        const auto more = harness.play (blockSize, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
    }

    DravoTest::Harness& harness;
    const int blockSize;
    std::function<void()> published;
    bool playing = false;
};

// While a clicked tab waits, a text from the JSON panel or an assistant that adds or removes sections
// so that the playing section stands at another step (the step it stood on would name another
// section, or Auto-Advance) moves the song and "Section" together: a block at any moment of the
// change plays the playing section on to its end, and the queued one starts on the boundary.
TEST_F (SectionActionsTest, SectionsAddedOrRemovedWhileATabWaitsLeaveThePlayingSectionToItsEnd)
{
    const auto kicks = patternWith ("Kick", { { 0, "x...x...x...x..." } });
    const auto hats = patternWith ("Hat", { { 2, "x...x...x...x..." } });
    const auto snares = patternWith ("Snare", { { 1, "x...x...x...x..." } });
    const struct
    {
        const char* what;
        std::vector<SongMode::Section> song;
        int playing; // the host's Section choice
        std::vector<int> kept; // the sections the text keeps, in order; -1 adds a new one there
        int playingAfter;
    } cases[] = {
        { "the section before the playing one removed",
          { sectionWith ("Intro", { kicks }), sectionWith ("Mid", { hats }), sectionWith ("Outro", { snares }, 2) },
          2,
          { 0, 2 },
          1 },
        { "a section added before the playing one",
          { sectionWith ("Intro", { kicks }), sectionWith ("Outro", { snares }, 2) },
          1,
          { 0, -1, 1 },
          2 },
    };

    DravoTest::BridgeRequests bridge { processor() }; // one for all: its requests' numbers go on
    for (const bool fromPanel : { true, false }) // else an assistant's set_json
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (fromPanel ? "the panel: " : "an assistant: ") + c.what);
            loadSong (c.song);
            openWindow();
            const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);

            // The host chooses the last section and plays it from the start; the musician clicks Intro.
            auto& section = *processor().sectionParameter;
            section.setValueNotifyingHost (section.valueForIndex (c.playing));
            harness.moveTo (0.0);
            const auto start = harness.samplesPlayed;
            auto heard = harness.play (blockSize, blockSize);
            DravoTest::pumpTimerRounds (33, 2);
            ASSERT_EQ (model().getActiveSectionIndex(), c.playing) << "the window follows the host's choice";
            auto more = harness.play (5 * samplesPerStep, blockSize);
            heard.insert (heard.end(), more.begin(), more.end());
            clickAt (tabPoint (0));
            ASSERT_EQ (editor->getStatusText(), "Status: Queued: Intro after the current section");
            const auto queuedId = processor().queuedSectionId.load();
            ASSERT_NE (queuedId, 0u);

            const auto changed = [&] (juce::var text) {
                juce::Array<juce::var> sections;
                for (const int k : c.kept)
                {
                    if (k >= 0)
                    {
                        sections.add (text["sections"][k]);
                        continue;
                    }
                    auto added = juce::JSON::parse (juce::JSON::toString (text["sections"][0]));
                    added.getDynamicObject()->setProperty ("name", "Bridge");
                    added["sequence"][0].getDynamicObject()->setProperty ("instruments",
                                                                          juce::JSON::parse (R"({"OH": "x...x...x...x..."})"));
                    sections.add (added);
                }
                text.getDynamicObject()->setProperty ("sections", sections);
                text.getDynamicObject()->setProperty ("activeSectionIndex", c.playingAfter); // the playing section, as shown
                return text;
            };

            {
                BlockAtEveryStep probe (harness, blockSize);
                if (fromPanel)
                {
                    auto& panel = child<SongJsonOverlay> ("dravo-json-import");
                    clickAt (inWindow (child<juce::TextButton> ("json-button")));
                    ASSERT_TRUE (panel.isVisible());
                    const auto text = juce::JSON::parse (panel.jsonEditor.getText());
                    ASSERT_EQ ((int) text["activeSectionIndex"], c.playing) << "the text names the section that plays";
                    panel.jsonEditor.setText (juce::JSON::toString (changed (text)), juce::dontSendNotification);
                    clickAt (inWindow (panel.applyButton));
                    ASSERT_FALSE (panel.isVisible()) << panel.statusLabel.getText();
                }
                else
                {
                    const auto read = bridge.send ("get_json");
                    ASSERT_EQ ((int) read["project"]["activeSectionIndex"], c.playing);
                    const auto project = changed (juce::JSON::parse (juce::JSON::toString (read["project"])));
                    const auto written = bridge.send ("set_json",
                                                      { { "project", project },
                                                        { "expectedRevision", read["revision"] },
                                                        { "changeId", "sections-" + juce::String (c.kept.size()) } });
                    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
                    DravoTest::handlePostedMessages();
                }
                heard.insert (heard.end(), probe.heard.begin(), probe.heard.end());
            }
            ASSERT_EQ ((int) model().getNumSections(), (int) c.kept.size()) << "the text was applied";
            DravoTest::pumpTimerRounds (33, 2);
            EXPECT_EQ (processor().queuedSectionId.load(), queuedId) << "Intro still waits";
            EXPECT_EQ (model().getActiveSectionIndex(), 0) << "the grid stays on the queued Intro";
            EXPECT_EQ (sectionParameterIndex(), c.playingAfter) << "Section follows the playing section to its new step";

            // The playing section's two bars, then Intro's.
            more = harness.play (start + 3 * samplesPerBar - harness.samplesPlayed, blockSize);
            heard.insert (heard.end(), more.begin(), more.end());
            expectTwoBarsOfSnaresThen (heard, start, snare, kick);
            closeWindow();
        }
}

// Intro plays, and the musician has clicked Chorus's tab (queued) or not; the JSON panel, or an
// assistant's set_json of the same text, inserts a section before Intro and leaves
// activeSectionIndex as shown. Both do the same: Intro plays on to the end of its bar, then Chorus
// (or Intro again), and the inserted section never plays; "Section" follows Intro to its new step.
TEST_F (SectionActionsTest, AnIndexLeftAsShownInThePanelKeepsThePlayingSectionAsAnAssistantsDoes)
{
    const auto kicks = patternWith ("Kick", { { 0, "x...x...x...x..." } });
    const auto snares = patternWith ("Snare", { { 1, "x...x...x...x..." } });
    DravoTest::BridgeRequests bridge { processor() };
    for (const bool fromPanel : { true, false })
        for (const bool queued : { true, false })
        {
            SCOPED_TRACE (std::string (fromPanel ? "the panel, " : "an assistant, ") + (queued ? "Chorus queued" : "nothing queued"));
            loadSong ({ sectionWith ("Intro", { kicks }), sectionWith ("Chorus", { snares }) });
            openWindow();
            const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1), openHat = model().getInstrumentNote (5);
            auto& section = *processor().sectionParameter;
            section.setValueNotifyingHost (section.valueForIndex (0));
            harness.moveTo (0.0);
            const auto start = harness.samplesPlayed;
            auto heard = harness.play (blockSize, blockSize);
            DravoTest::pumpTimerRounds (33, 2);
            auto more = harness.play (5 * samplesPerStep, blockSize);
            heard.insert (heard.end(), more.begin(), more.end());
            if (queued)
            {
                clickAt (tabPoint (1));
                ASSERT_EQ (editor->getStatusText(), "Status: Queued: Chorus after the current section");
            }

            // A section of open hats inserted before Intro; the index stays as read.
            const auto inserted = [] (juce::var text) {
                auto added = juce::JSON::parse (juce::JSON::toString (text["sections"][0]));
                added.getDynamicObject()->setProperty ("name", "Bridge");
                added["sequence"][0].getDynamicObject()->setProperty ("instruments", juce::JSON::parse (R"({"OH": "x...x...x...x..."})"));
                text["sections"].getArray()->insert (0, added);
                return text;
            };
            if (fromPanel)
            {
                auto& panel = child<SongJsonOverlay> ("dravo-json-import");
                clickAt (inWindow (child<juce::TextButton> ("json-button")));
                ASSERT_TRUE (panel.isVisible());
                const auto text = juce::JSON::parse (panel.jsonEditor.getText());
                ASSERT_EQ ((int) text["activeSectionIndex"], 0) << "the text names Intro, which plays";
                panel.jsonEditor.setText (juce::JSON::toString (inserted (text)), juce::dontSendNotification);
                clickAt (inWindow (panel.applyButton));
                ASSERT_FALSE (panel.isVisible()) << panel.statusLabel.getText();
            }
            else
            {
                const auto read = bridge.send ("get_json");
                ASSERT_EQ ((int) read["project"]["activeSectionIndex"], 0);
                const auto project = inserted (juce::JSON::parse (juce::JSON::toString (read["project"])));
                const auto written = bridge.send ("set_json",
                                                  { { "project", project },
                                                    { "expectedRevision", read["revision"] },
                                                    { "changeId", "insert-" + juce::String (bridge.requests) } });
                ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
                DravoTest::handlePostedMessages();
            }
            ASSERT_EQ (model().getNumSections(), 3) << "the text was applied";
            DravoTest::pumpTimerRounds (33, 2);
            EXPECT_EQ (sectionParameterIndex(), 1) << "Section follows Intro to its new step";
            EXPECT_EQ (processor().queuedSectionId.load() != 0, queued) << "a queue waits on";

            more = harness.play (start + 2 * samplesPerBar - harness.samplesPlayed, blockSize);
            heard.insert (heard.end(), more.begin(), more.end());
            std::vector<juce::int64> introOnsets, nextOnsets;
            for (int step = 0; step < 16; step += 4)
            {
                introOnsets.push_back (start + step * samplesPerStep);
                nextOnsets.push_back (start + samplesPerBar + step * samplesPerStep);
            }
            if (! queued)
                introOnsets.insert (introOnsets.end(), nextOnsets.begin(), nextOnsets.end());
            // (An assistant's change that keeps no queue waiting starts the section anew where the
            // host stands; the window's keeps its bar in place.)
            if (queued || fromPanel)
            {
                EXPECT_EQ (onsetsOf (heard, kick), introOnsets) << "Intro plays on to the end of its bar";
            }
            EXPECT_FALSE (onsetsOf (heard, kick).empty());
            EXPECT_EQ (onsetsOf (heard, snare), queued ? nextOnsets : std::vector<juce::int64>()) << "then the queued Chorus";
            EXPECT_TRUE (onsetsOf (heard, openHat).empty()) << "the inserted section never plays";
            closeWindow();
        }
}

// A tab dragged while the host plays moves the playing section to another step: the song and
// "Section" move together, so a block at any moment of the drag plays the playing section on, with
// a clicked tab waiting behind it or not.
TEST_F (SectionActionsTest, ATabDraggedWhilePlayingLeavesThePlayingSectionPlaying)
{
    const auto kicks = patternWith ("Kick", { { 0, "x...x...x...x..." } });
    const auto hats = patternWith ("Hat", { { 2, "x...x...x...x..." } });
    const auto snares = patternWith ("Snare", { { 1, "x...x...x...x..." } });
    for (const bool queued : { false, true })
    {
        SCOPED_TRACE (queued ? "Intro queued" : "nothing queued");
        loadSong ({ sectionWith ("Intro", { kicks }), sectionWith ("Mid", { hats }), sectionWith ("Outro", { snares }, 2) });
        openWindow();
        const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);
        auto& section = *processor().sectionParameter;
        section.setValueNotifyingHost (section.valueForIndex (2)); // the host chooses Outro
        harness.moveTo (0.0);
        const auto start = harness.samplesPlayed;
        auto heard = harness.play (blockSize, blockSize);
        DravoTest::pumpTimerRounds (33, 2);
        ASSERT_EQ (model().getActiveSectionIndex(), 2) << "the window follows the host's choice";
        auto more = harness.play (5 * samplesPerStep, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
        if (queued)
        {
            clickAt (tabPoint (0));
            ASSERT_EQ (editor->getStatusText(), "Status: Queued: Intro after the current section");
        }

        {
            // Mid goes behind Outro, which moves to step 1.
            BlockAtEveryStep probe (harness, blockSize);
            dragTab (1, 3.0f * 128.0f + 20.0f);
            heard.insert (heard.end(), probe.heard.begin(), probe.heard.end());
        }
        ASSERT_EQ (sectionNames(), (std::vector<juce::String> { "Intro", "Outro", "Mid" }));
        DravoTest::pumpTimerRounds (33, 2);
        EXPECT_EQ (sectionParameterIndex(), 1) << "Section follows Outro to its new step";

        more = harness.play (start + 3 * samplesPerBar - harness.samplesPlayed, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
        expectTwoBarsOfSnaresThen (heard, start, snare, queued ? kick : snare);
        closeWindow();
    }
}

// A section duplicated or deleted while the host plays a later one, or the duplicate undone, moves
// that one to another step: the song and "Section" move together, so a block at any moment of the
// gesture plays the section that played or the one the gesture chose, never one that stands at the
// playing section's step in the old song or the new one (or Auto-Advance, where no section does).
TEST_F (SectionActionsTest, ADuplicateDeleteOrUndoWhilePlayingNeverPlaysWhatStandsAtTheOldStep)
{
    const auto kicks = patternWith ("Kick", { { 0, "xxxxxxxxxxxxxxxx" } });
    const auto hats = patternWith ("Hat", { { 2, "xxxxxxxxxxxxxxxx" } });
    const auto snares = patternWith ("Snare", { { 1, "x...x...x...x..." } });
    const auto duplicateIntro = [this] { chooseInMenu (stripMenus, tabPoint (0), "Duplicate"); };
    const struct
    {
        const char* what;
        std::function<void()> before, gesture;
        std::vector<juce::String> sections;
        int playsAfter; // row: what the gesture chose, or what played on
        std::vector<int> neverRows; // what stands at the playing section's step in the old song or the new one
    } cases[] = {
        { "Intro duplicated: its copy plays", nullptr, duplicateIntro, { "Intro", "Intro", "Mid", "Outro" }, 0, { 2 } },
        { "Mid deleted: Outro plays on",
          nullptr,
          [this] {
              chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
              clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
          },
          { "Intro", "Outro" },
          1,
          { 0, 2 } },
        { "the duplicate undone: Outro plays again", duplicateIntro, [this] { ctrlKey ('z'); }, { "Intro", "Mid", "Outro" }, 1, { 2 } },
    };
    // Fast enough that every block of the probe's size holds a step of every row that plays.
    constexpr double tempo = 960.0;
    constexpr int probeBlock = 1024;
    constexpr juce::int64 stepSamples = 750, barSamples = 16 * stepSamples;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.playHead.bpm = tempo;
        loadSong ({ sectionWith ("Intro", { kicks }), sectionWith ("Mid", { hats }), sectionWith ("Outro", { snares }) });
        openWindow();
        auto& section = *processor().sectionParameter;
        section.setValueNotifyingHost (section.valueForIndex (2)); // the host chooses Outro
        harness.moveTo (0.0);
        harness.play (probeBlock, probeBlock);
        DravoTest::pumpTimerRounds (33, 2);
        ASSERT_EQ (model().getActiveSectionIndex(), 2) << "the window follows the host's choice";
        if (c.before != nullptr)
        {
            c.before();
            DravoTest::pumpTimerRounds (33, 2);
        }
        harness.play (5 * stepSamples, probeBlock);

        std::vector<DravoTest::Message> heard;
        {
            BlockAtEveryStep probe (harness, probeBlock);
            c.gesture();
            heard = probe.heard;
        }
        ASSERT_EQ (sectionNames(), c.sections);
        DravoTest::pumpTimerRounds (33, 2);
        const auto after = harness.play (barSamples, probeBlock);
        heard.insert (heard.end(), after.begin(), after.end());

        for (const int row : c.neverRows)
            EXPECT_TRUE (onsetsOf (heard, model().getInstrumentNote (row)).empty()) << "row " << row << " never plays";
        EXPECT_FALSE (onsetsOf (after, model().getInstrumentNote (c.playsAfter)).empty());
        closeWindow();
        stripMenus.shown.clear();
        harness.playHead.bpm = 120.0;
    }
}

// While a clicked tab waits, a single chain or pattern applied from the JSON panel goes into the
// grid's section, the queued one, under the name typed: the queue waits on, "Section" and the knobs
// stay on the section that plays, which plays on to its end at its own Speed; the queued section
// then starts on the boundary with what was applied.
TEST_F (SectionActionsTest, AChainOrPatternFromTheJsonPanelWhileATabWaitsGoesIntoTheQueuedSection)
{
    const struct
    {
        const char* what;
        const char* text;
    } cases[] = {
        { "a chain", R"({"section": "Chorus!", "sequence": [{"name": "P", "instruments": {"SN": "x.x.x.x.x.x.x.x."}}]})" },
        { "a pattern", R"({"name": "P", "section": "Chorus!", "instruments": {"SN": "x.x.x.x.x.x.x.x."}})" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto [start, heard] = queueChorusAndOpenThePanel();
        const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);
        const auto queuedId = processor().queuedSectionId.load();
        ASSERT_NE (queuedId, 0u);
        auto& panel = child<SongJsonOverlay> ("dravo-json-import");
        ASSERT_TRUE (panel.isVisible());
        panel.jsonEditor.setText (c.text, juce::dontSendNotification);
        clickAt (inWindow (panel.applyButton));
        ASSERT_FALSE (panel.isVisible()) << panel.statusLabel.getText();
        auto more = harness.play (blockSize, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
        DravoTest::pumpTimerRounds (33, 2);

        const auto song = model().getSectionedProject();
        EXPECT_EQ (song.sections[1].name, "Chorus!") << "the queued section took the name typed";
        ASSERT_EQ (song.sections[1].sequence.patterns.size(), 1u);
        EXPECT_EQ (song.sections[1].sequence.patterns[0].instruments.at (1), "x.x.x.x.x.x.x.x.");
        EXPECT_EQ (song.sections[0].name, "Verse");
        EXPECT_EQ (song.sections[0].sequence.patterns[0].instruments, verseBeat.instruments) << "the playing section keeps its own";
        EXPECT_EQ (processor().queuedSectionId.load(), queuedId) << "the chorus still waits";
        EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the grid stays on the queued chorus";
        EXPECT_EQ (sectionParameterIndex(), 0) << "Section stays on the verse";
        EXPECT_EQ (speedKnob(), 2.0f) << "Speed shows the verse's 1/16";

        more = harness.play (start + 2 * samplesPerBar - harness.samplesPlayed, blockSize);
        heard.insert (heard.end(), more.begin(), more.end());
        expectVerseThenChorusIn32nds (heard, start, kick, snare);
        closeWindow();
    }
}

//==================================================================================================
// The Auto-Advance toggle stores the playback mode in the song, asks the audio thread for it and
// moves the Section parameter: on, to its last step; off, to the section that plays.
TEST_F (SectionActionsTest, TheAutoAdvanceToggleSwitchesBetweenFollowingAndRepeating)
{
    loadVerseAndChorus();
    openWindow();
    const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);
    harness.moveTo (0.0);

    struct Step
    {
        const char* name;
        bool on;
        const char* status;
        int parameterIndex;
        bool verseInNextBar, chorusInNextBar;
    };
    // The host plays on: the first toggle comes at the start, so the song then advances into the
    // chorus; the second comes while the chorus plays, which then repeats.
    const Step steps[] = {
        { "on", true, "Status: Following the DAW playhead through Sections", 2, true, false },
        { "advanced into the chorus", true, nullptr, 2, false, true },
        { "off while the chorus plays", false, "Status: This section will repeat", 1, false, true },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        if (s.status != nullptr)
        {
            clickAutoAdvance();
            EXPECT_EQ (editor->getStatusText(), s.status);
            EXPECT_EQ (editor->getStatusColour(), juce::Colour (teal));
            EXPECT_EQ (model().getSectionedProject().sectionPlaybackMode, s.on ? SongMode::advanceSections : SongMode::loopSection);
            EXPECT_EQ (processor().requestedPlaybackMode.load(), s.on ? 1 : 0);
        }
        EXPECT_EQ (sectionParameterIndex(), s.parameterIndex);

        const auto bar = harness.play (samplesPerBar, blockSize);
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2)) << "the window's refresh ran";
        EXPECT_EQ (! onsetsOf (bar, kick).empty(), s.verseInNextBar);
        EXPECT_EQ (! onsetsOf (bar, snare).empty(), s.chorusInNextBar);
        EXPECT_EQ (child<juce::Button> ("auto-advance").getToggleState(), s.on) << "the timer keeps the toggle in step";
    }
}

//==================================================================================================
// Deleting asks first and refuses the last section; an answer that comes after the song changed
// under the question (a menu or a confirmation opened before) deletes the section asked about
// where it is now, or nothing.
TEST_F (SectionActionsTest, DeletingASectionAsksFirstAndNeverTakesTheLastOrAStaleOne)
{
    struct Case
    {
        const char* name;
        int tab;
        std::function<void (SessionModel&)> meanwhile; // a change while the menu or question is open
        bool confirm;
        std::vector<juce::String> sections;
        int active;
        const char* status;
    };
    const auto keepOnlyVerse = [] (SessionModel& m) {
        auto song = m.getSectionedProject();
        song.sections.resize (1);
        m.setSectionedProject (song);
    };
    const auto renameChorus = [] (SessionModel& m) {
        auto song = m.getSectionedProject();
        song.sections[1].name = "Outro";
        m.setSectionedProject (song);
    };
    const auto addBridge = [] (SessionModel& m) {
        auto song = m.getSectionedProject();
        song.sections.insert (song.sections.begin(), sectionWith ("Bridge", { verseBeat }));
        m.setSectionedProject (song);
    };
    const Case cases[] = {
        { "confirmed", 1, {}, true, { "Verse" }, 0, nullptr },
        { "the first, confirmed", 0, {}, true, { "Chorus" }, 0, nullptr },
        { "cancelled", 1, {}, false, { "Verse", "Chorus" }, 0, nullptr },
        { "the last one left", 0, keepOnlyVerse, true, { "Verse" }, 0, "Status: Cannot delete the last section" },
        { "a section that is gone", 1, keepOnlyVerse, true, { "Verse" }, 0, nullptr },
        { "a section renamed meanwhile", 1, renameChorus, true, { "Verse", "Outro" }, 0, nullptr },
        { "a section moved along meanwhile", 1, addBridge, true, { "Bridge", "Verse" }, 1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadVerseAndChorus();
        openWindow();
        auto& confirmation = child<ConfirmationOverlay> ("dravo-confirmation");

        const bool changeUnderTheMenu = c.meanwhile && c.status != nullptr;
        clickAt (tabPoint (c.tab), juce::ModifierKeys::rightButtonModifier);
        ASSERT_FALSE (stripMenus.shown.empty());
        const int deleteId = findItem (stripMenus.shown.back().menu, "Delete Section");
        ASSERT_NE (deleteId, 0);
        if (changeUnderTheMenu)
            c.meanwhile (model());
        stripMenus.choose (deleteId);
        DravoTest::handlePostedMessages();

        if (c.status != nullptr)
        {
            EXPECT_FALSE (confirmation.isVisible()) << "no question";
            EXPECT_EQ (editor->getStatusText(), c.status);
            EXPECT_EQ (editor->getStatusColour(), juce::Colour (peach));
        }
        else
        {
            ASSERT_TRUE (confirmation.isVisible());
            EXPECT_EQ (confirmation.title, "Delete Section");
            EXPECT_EQ (confirmation.messageLabel.getText(),
                       "Delete \"" + juce::String (c.tab == 0 ? "Verse" : "Chorus") + "\" and its patterns?");
            EXPECT_EQ (confirmation.primaryButton.getButtonText(), "Delete Section");
            EXPECT_FALSE (confirmation.thirdButton.isVisible());
            if (c.meanwhile)
                c.meanwhile (model());
            const auto sectionsAsked = sectionNames();
            clickAt (inWindow (c.confirm ? confirmation.primaryButton : confirmation.cancelButton));
            EXPECT_FALSE (confirmation.isVisible());
            if (c.meanwhile && c.confirm && sectionNames() == sectionsAsked)
            {
                EXPECT_EQ (editor->getStatusText(), "Status: The sections changed - nothing deleted") << "the button says why";
                EXPECT_EQ (editor->getStatusColour(), juce::Colour (peach));
            }
        }

        EXPECT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        if (! c.meanwhile)
        {
            EXPECT_EQ (strip().getNumSections(), (int) c.sections.size()) << "the strip shows the song";
            EXPECT_EQ (selectedSectionName(), c.sections[(size_t) c.active]);
        }
        closeWindow();
        stripMenus.shown.clear();
    }
}

// A deleted section stops playing at once; the section that takes its place plays from the next block.
TEST_F (SectionActionsTest, TheSectionAfterADeletedOneIsWhatPlaysNext)
{
    loadVerseAndChorus();
    openWindow();
    const int kick = model().getInstrumentNote (0), snare = model().getInstrumentNote (1);

    chooseInMenu (stripMenus, tabPoint (0), "Delete Section");
    clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
    ASSERT_EQ (sectionNames(), std::vector<juce::String> { "Chorus" });

    harness.moveTo (0.0);
    const auto bar = harness.play (samplesPerBar, blockSize);
    EXPECT_TRUE (onsetsOf (bar, kick).empty());
    EXPECT_EQ (onsetsOf (bar, snare).size(), 4u);
    EXPECT_EQ (model().getLivePattern().instruments, chorusBeat.instruments) << "the grid shows it";
}

// Deleting a middle section makes the one after it active, in its place, whichever was active.
TEST_F (SectionActionsTest, DeletingAMiddleSectionMakesTheNextOneActive)
{
    const auto outroBeat = patternWith ("Outro", { { 2, "x.x.x.x.x.x.x.x." } });
    loadSong ({ sectionWith ("Verse", { verseBeat }), sectionWith ("Chorus", { chorusBeat }), sectionWith ("Outro", { outroBeat }) });
    openWindow();

    chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
    clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));

    EXPECT_EQ (sectionNames(), (std::vector<juce::String> { "Verse", "Outro" }));
    EXPECT_EQ (model().getActiveSectionIndex(), 1);
    EXPECT_EQ (selectedSectionName(), "Outro");
    EXPECT_EQ (model().getLivePattern().instruments, outroBeat.instruments) << "the grid shows it";
}

//==================================================================================================
// Renaming asks for the name with the current one filled in; a blank name or a section that changed
// meanwhile renames nothing.
TEST_F (SectionActionsTest, RenamingASectionTakesTheTypedNameOnlyForTheSectionAsked)
{
    struct Case
    {
        const char* name;
        int tab;
        juce::String typed;
        bool changeMeanwhile;
        std::vector<juce::String> sections;
        juce::String selectedName;
    };
    const Case cases[] = {
        { "the active section", 0, "  Intro ", false, { "Intro", "Chorus" }, "Intro" },
        { "another section", 1, "Hook", false, { "Verse", "Hook" }, "Verse" },
        { "a blank name", 1, "   ", false, { "Verse", "Chorus" }, "Verse" },
        { "a section removed meanwhile", 1, "Hook", true, { "Verse" }, "Verse" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadVerseAndChorus();
        openWindow();
        auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");

        chooseInMenu (stripMenus, tabPoint (c.tab), "Rename");
        ASSERT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.title, "Rename Section");
        EXPECT_EQ (dialog.submitButton.getButtonText(), "Rename");
        EXPECT_EQ (dialog.nameField.getText(), c.tab == 0 ? "Verse" : "Chorus");

        if (c.changeMeanwhile)
        {
            auto song = model().getSectionedProject();
            song.sections.resize (1);
            model().setSectionedProject (song);
        }
        dialog.nameField.setText (c.typed);
        clickAt (inWindow (dialog.submitButton));

        EXPECT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (selectedSectionName(), c.selectedName);
        if (! c.changeMeanwhile)
        {
            ASSERT_EQ (strip().project.sections.size(), c.sections.size());
            EXPECT_EQ (strip().project.sections[(size_t) c.tab].name, c.sections[(size_t) c.tab]) << "the tab shows it";
        }
        closeWindow();
        stripMenus.shown.clear();
    }
}

//==================================================================================================
// Duplicate puts an exact copy, same name, right after the section and edits it; Add appends a new
// "Section n" with the Init pattern and the active section's knob settings.
TEST_F (SectionActionsTest, DuplicateAndAddCreateTheSectionWhereThePartSays)
{
    const auto verse = withOwnKnobs (sectionWith ("Verse", { verseBeat, chorusBeat }, 3));

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<juce::String> sections;
        int active;
        std::vector<std::string> activeChain;
        int repeatCount;
    };
    const Case cases[] = {
        { "duplicate the verse",
          [this] { chooseInMenu (stripMenus, tabPoint (0), "Duplicate"); },
          { "Verse", "Verse", "Chorus" },
          1,
          { "Beat", "Back" },
          3 },
        { "duplicate the chorus",
          [this] { chooseInMenu (stripMenus, tabPoint (1), "Duplicate"); },
          { "Verse", "Chorus", "Chorus" },
          2,
          { "Back" },
          1 },
        { "add", [this] { clickAt (addAreaPoint()); }, { "Verse", "Chorus", "Section 3" }, 2, { "Init" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadSong ({ verse, sectionWith ("Chorus", { chorusBeat }) });
        openWindow();

        c.act();

        const auto song = model().getSectionedProject();
        EXPECT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (chainNames (c.active), c.activeChain);
        EXPECT_EQ (strip().activeSection, c.active);
        EXPECT_EQ (strip().getNumSections(), (int) c.sections.size());
        EXPECT_EQ (row().getNumEntries(), (int) c.activeChain.size()) << "the row shows the new section's chain";
        EXPECT_EQ (selectedSlot(), 0);
        EXPECT_EQ (selectedSectionName(), c.sections[(size_t) c.active]);
        const auto& made = song.sections[(size_t) c.active];
        EXPECT_EQ (made.repeatCount, c.repeatCount);
        if (c.active == 2 && c.sections[2] == "Section 3")
        {
            ASSERT_EQ (made.sequence.patterns.size(), 1u);
            EXPECT_TRUE (isInitPattern (made.sequence.patterns[0]));
            SCOPED_TRACE ("the knobs of the section that was active");
            expectKnobsOf (verse, made);
        }
        else
        {
            EXPECT_EQ (made, song.sections[(size_t) c.active - 1]) << "an exact copy";
        }
        EXPECT_TRUE (projectEdited());
        closeWindow();
        stripMenus.shown.clear();
    }
}

//==================================================================================================
// Dragging a tab moves the section and the edited section moves with it; a drag that ends on the
// tab's own place changes nothing at all, not even the edited state.
TEST_F (SectionActionsTest, DraggingATabMovesTheSectionAndItsOwnPlaceChangesNothing)
{
    struct Case
    {
        const char* name;
        int editedSection, from;
        float toX; // in the strip
        std::vector<juce::String> sections;
        int active;
        bool edited;
    };
    const Case cases[] = {
        { "the edited one behind the last", 0, 0, 3.0f * 128.0f + 20.0f, { "B", "C", "A" }, 2, true },
        { "the last to the front", 0, 2, 10.0f, { "C", "A", "B" }, 1, true },
        { "one before the edited one behind the last", 1, 0, 3.0f * 128.0f + 20.0f, { "B", "C", "A" }, 0, true },
        { "one behind the edited one to the front", 1, 2, 10.0f, { "C", "A", "B" }, 2, true },
        { "one behind the edited one, staying behind it", 0, 2, 128.0f + 40.0f, { "A", "C", "B" }, 0, true },
        { "one before the edited one to just behind it", 1, 0, 2.0f * 128.0f + 20.0f, { "B", "A", "C" }, 0, true },
        { "the middle onto its own place", 0, 1, 128.0f + 50.0f, { "A", "B", "C" }, 0, false },
        { "the first just past its own middle", 0, 0, 60.0f + 8.0f, { "A", "B", "C" }, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadSong ({ sectionWith ("A", { verseBeat }), sectionWith ("B", { chorusBeat }), sectionWith ("C", { verseBeat }) });
        openWindow();
        if (c.editedSection != 0)
            clickAt (tabPoint (c.editedSection));
        const auto editedName = sectionNames()[(size_t) c.editedSection];
        const auto before = model().getSectionedProject();

        dragTab (c.from, c.toX);

        EXPECT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (sectionNames()[(size_t) c.active], editedName) << "the edited section stays the edited one";
        EXPECT_EQ (selectedSectionName(), editedName);
        EXPECT_EQ (projectEdited(), c.edited);
        if (! c.edited)
        {
            EXPECT_EQ (model().getSectionedProject(), before);
        }
        closeWindow();
    }
}
