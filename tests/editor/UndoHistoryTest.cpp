// The window's undo history through its keys: Ctrl+Z and Ctrl+Shift+Z walk the recorded edits
// (grid gestures, knob turns, the fill), one user action is one step, the history is bounded, and
// the keys are the window's only while nothing covers it.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/ParameterIds.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

class UndoHistoryTest : public DravoTest::EditStateWindow
{
public:
    void loadBeat()
    {
        auto section = sectionWith ("Verse",
                                    { patternWith ("Beat", { { 0, "x...x...x...x..." }, { 4, "..x...x...x...x." } }),
                                      patternWith ("Fill", { { 1, "....x.......x..." } }) });
        section.drift = 0.3f;
        loadSong ({ section });
        automate (Dravo::ParameterIds::drift, 0.3f);
    }

    std::map<int, std::string> liveSteps() { return model().getLivePattern().instruments; }

    juce::Point<float> knobCentre (const char* id) { return inWindow (child<juce::Slider> (juce::String (id) + "-knob")); }
};
} // namespace

//==================================================================================================
TEST_F (UndoHistoryTest, UndoAndRedoWalkGridEditsWithTheirStatuses)
{
    loadBeat();
    openWindow();
    const auto before = liveSteps();
    const auto songBefore = songSteps();

    clickAt (gridCell (2, 3));
    const auto edited = liveSteps();
    const auto songEdited = songSteps();
    ASSERT_NE (edited, before);

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_EQ (songSteps(), songBefore) << "the chain is restored too";
    EXPECT_EQ (songRow().chain.patterns[0].instruments, before) << "the song row shows the restored chain";
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.3f) << "the knobs show the section's values";
    EXPECT_EQ (editor->getStatusText(), "Status: Pattern undone");

    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), edited);
    EXPECT_EQ (songSteps(), songEdited);
    EXPECT_EQ (editor->getStatusText(), "Status: Pattern redone");

    // A redone edit can be undone again, as often as the user likes.
    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), edited);

    // A new edit after an undo leaves nothing to redo.
    EXPECT_TRUE (ctrlKey ('z'));
    clickAt (gridCell (3, 9));
    const auto newEdit = liveSteps();
    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), newEdit);
}

TEST_F (UndoHistoryTest, SixtyFiveEditsLeaveTheFirstBeyondReach)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("Beat", { { 0, "x..............." } }) }) });
    openWindow();

    std::vector<std::map<int, std::string>> after;
    for (int edit = 0; edit < 65; ++edit)
    {
        const int cell = edit + 1; // row 0, column 0 already has its step
        clickAt (gridCell (cell / 16, cell % 16));
        after.push_back (liveSteps());
    }
    ASSERT_NE (after[0], after[1]);

    for (int undo = 0; undo < 64; ++undo)
        ASSERT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), after[0]) << "64 steps back is the state after the first edit";

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), after[0]) << "the first edit can no longer be undone";

    for (int redo = 0; redo < 64; ++redo)
        ASSERT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), after.back());
}

// A knob drag is one step however many values it passes; a change counts in whole percents.
TEST_F (UndoHistoryTest, AKnobTurnIsOneStepUnlessItEndsWhereItBegan)
{
    struct Case
    {
        const char* what;
        std::vector<float> dragOffsets; // vertical, in window pixels; empty: the host moves it to `hostValue`
        float hostValue;
        bool recorded;
        const char* knob = Dravo::ParameterIds::drift;
    };
    const Case cases[] = {
        { "a drag up", { -10.0f, -25.0f, -40.0f }, 0.0f, true },
        { "a drag up and back", { -10.0f, -40.0f, -20.0f, 0.0f }, 0.0f, false },
        { "the host by one percent", {}, 0.31f, true },
        { "humanize dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::humanize },
        { "chaos dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::chaos },
        { "speed dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::speed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadBeat();
        openWindow();
        const auto start = knobCentre (c.knob);
        const float before = plainValue (c.knob);

        if (c.dragOffsets.empty())
            automate (c.knob, c.hostValue);
        else
        {
            std::vector<juce::Point<float>> path { start };
            for (auto offset : c.dragOffsets)
                path.push_back (start.translated (0.0f, offset));
            dragThrough (path);
        }
        const float turned = plainValue (c.knob);
        EXPECT_EQ (std::abs (turned - before) > 0.001f, c.recorded) << turned;

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_FLOAT_EQ (plainValue (c.knob), before);
        EXPECT_EQ (editor->getStatusText() == "Status: Pattern undone", c.recorded);
        EXPECT_FALSE (projectEdited());
        closeWindow();
    }
}

TEST_F (UndoHistoryTest, UndoOfAFillToggleRestoresThePatternAndTheParameter)
{
    loadBeat();
    openWindow();
    const auto before = liveSteps();

    automate (Dravo::ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return model().isFillMode(); }));
    const auto filled = liveSteps();
    ASSERT_NE (filled, before);

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_FALSE (model().isFillMode());
    EXPECT_EQ (liveSteps(), before);
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::fillMode), 0.0f);
    EXPECT_EQ (songSteps()[0][0], before);

    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_TRUE (model().isFillMode());
    EXPECT_EQ (liveSteps(), filled);
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::fillMode), 1.0f);
}

TEST_F (UndoHistoryTest, OnlyCtrlWithoutAltWalksTheHistory)
{
    using MK = juce::ModifierKeys;
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool taken, undone;
    };
    const Case cases[] = {
        { "Ctrl+z", juce::KeyPress ('z', MK::ctrlModifier, 0), true, true },
        { "Ctrl+Z", juce::KeyPress ('Z', MK::ctrlModifier, 0), true, true },
        { "Ctrl+Alt+Z", juce::KeyPress ('Z', MK (MK::ctrlModifier | MK::altModifier), 0), false, false },
        { "Shift+Z", juce::KeyPress ('Z', MK::shiftModifier, 'Z'), false, false },
        { "Z", juce::KeyPress ('z', {}, 'z'), false, false },
    };

    loadBeat();
    openWindow();
    const auto before = liveSteps();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickAt (gridCell (5, 5));
        const auto edited = liveSteps();

        EXPECT_EQ (key (c.key), c.taken);
        EXPECT_EQ (liveSteps(), c.undone ? before : edited);
        if (! c.undone)
            ctrlKey ('z');
        ASSERT_EQ (liveSteps(), before);
    }

    // Redo with Alt held does nothing either.
    clickAt (gridCell (5, 5));
    const auto edited = liveSteps();
    ctrlKey ('z');
    EXPECT_FALSE (key (juce::KeyPress ('Z', MK (MK::ctrlModifier | MK::shiftModifier | MK::altModifier), 0)));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_TRUE (ctrlKey ('Z', true));
    EXPECT_EQ (liveSteps(), edited);
}

TEST_F (UndoHistoryTest, TheWelcomeCardTakesEveryKeyUntilContinued)
{
    loadBeat();
    openWindow (false);
    auto& welcome = child<zavrok::WelcomeDialog> ("dravo-welcome");
    ASSERT_TRUE (welcome.isVisible());

    automate (Dravo::ParameterIds::drift, 0.6f);
    ASSERT_TRUE (projectEdited());

    for (const auto& keyPress :
         { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0),
           juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('q', {}, 'q') })
        EXPECT_TRUE (editor->keyPressed (keyPress)) << keyPress.getTextDescription();
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.6f);
    EXPECT_TRUE (projectEdited());

    welcome.getConsentToggle().setToggleState (false, juce::dontSendNotification);
    clickAt (inWindow (welcome.getContinueButton()));
    ASSERT_FALSE (welcome.isVisible());
    editor->grabKeyboardFocus();

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.3f);
    EXPECT_FALSE (projectEdited());
}
