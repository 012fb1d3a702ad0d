// The plug-in window on the virtual display: a processor's own editor, driven through its window
// peer with real mouse events (so buttons, knobs and the window's hover listeners see what a user's
// pointer would give them), its timer running, its pictures sampled at known canvas points.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/PictureColours.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The canvas is the window at 100 %; every layout expectation below is a rectangle in these units
// multiplied by the scale, so 960 by 518 at 1.5 becomes 1440 by 777 window pixels.
constexpr int canvasWidth = 960, canvasHeight = 518;
// The window refreshes from its 33 ms timer; a wait for "a tick" waits for every timer of up to this period.
constexpr int tick = 100;
// How long the status line keeps a transient message and the notice of an MCP change.
constexpr juce::uint32 transientMs = 2000, mcpNoticeMs = 2500;

// Reference colours for pixel samples and for colours read back from components; colourNear
// compares within a tolerance, so these need only match what the window paints closely.
const juce::Colour background (0xff181926), surface (0xff24273a), raisedSurface (0xff30364a), overlay (0xff494d64), teal (0xff8bd5ca),
    peach (0xfff5a97f), lavender (0xffb7bdf8), subtext (0xffa5adcb), red (0xffed8796);
// The panels paint a translucent surface over the background, so a sample taken on a panel matches
// this blend rather than surface itself.
const juce::Colour panel = background.overlaidWith (juce::Colour (0x8524273a));

using DravoTest::colourNear;
using DravoTest::countPixelsNear;
using DravoTest::findById;

// The canvas's bottom edge at a scale: the footer keeps clear of the window's 18-pixel corner.
int bottomEdgeAt (double scale) { return std::min (508, canvasHeight - (int) std::ceil (18.0 / scale)); }

// Only row 0 (the kick) gets a step string; the other instrument rows keep whatever a default
// PatternData holds.
Dravo::PatternData patternNamed (const std::string& name, const std::string& kick)
{
    Dravo::PatternData pattern;
    pattern.name = name;
    pattern.section = "Tests";
    pattern.instruments[0] = kick;
    return pattern;
}

// Each test gets a new processor and its editor; the TemporaryHome member is built before SetUp
// runs, so the processor starts inside the temporary home.
class EditorWindowTest : public ::testing::Test
{
protected:
    // The welcome flag is marked before createEditor, so the editor opens with the welcome card
    // already closed.
    void SetUp() override
    {
        processor = std::make_unique<DravoAudioProcessor>();
        // A home where the welcome card was already continued once: it stays closed.
        processor->telemetryClient.markWelcomeShown();
        // createEditor returns the base editor type; the dynamic_cast gives nullptr for any other
        // type, and the fatal assertion then stops SetUp, so gtest skips the test body.
        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    // The editor is destroyed before the processor that created it, the order JUCE expects of a
    // plug-in editor and its processor.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Looks a child up by its id. A missing child records a non-fatal failure and returns the
    // editor itself, so the test goes on and reports every missing id instead of stopping at the
    // first.
    juce::Component& child (const juce::String& id)
    {
        auto* found = findById (*editor, id);
        if (found == nullptr)
            ADD_FAILURE() << "no child " << id;
        return found != nullptr ? *found : *editor;
    }

    // The window on the display, so that the pointer reaches it through its peer as a user's does.
    juce::ComponentPeer& showOnDesktop()
    {
        // Tests that deliver pointer events through the peer need a real desktop window; layout
        // and picture tests work without one.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        waitForRefresh();
        // addToDesktop has just created the peer, so getPeer does not return null here.
        return *editor->getPeer();
    }

    // Pointer events in window pixels, delivered through the peer; the display's pointer moves
    // there too, since buttons ask it whether the pointer is still over them.
    void pointer (juce::Point<float> at, juce::ModifierKeys buttons) { DravoTest::pointerThroughPeer (*editor, at, buttons, eventTime); }
    // A move with no buttons held, which is what hover listeners and hints react to.
    void moveTo (juce::Point<float> at) { pointer (at, {}); }
    // A press and release at one point, stamped from the fixture's shared event time.
    void clickAt (juce::Point<float> at) { DravoTest::clickThroughPeer (*editor, at, juce::ModifierKeys::leftButtonModifier, eventTime); }
    // Hover, press at `from`, then ten drags each a tenth of `dy` further, then release at the
    // end; for dy = -80 the drags go to -8, -16, ... -80 pixels, an upward drag.
    void dragVertically (juce::Point<float> from, float dy)
    {
        pointer (from, {});
        pointer (from, juce::ModifierKeys::leftButtonModifier);
        for (int step = 1; step <= 10; ++step)
            pointer (from.translated (0.0f, dy * (float) step / 10.0f), juce::ModifierKeys::leftButtonModifier);
        pointer (from.translated (0.0f, dy), {});
    }

    // The raw value is the plain, unnormalised value, the same units the tests pass to automate.
    float parameter (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }
    // Converts a plain value to the parameter's 0..1 range before sending it as a host would, then
    // waits for a timer round so the window has refreshed from it.
    void automate (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        waitForRefresh();
    }

    // Runs the message loop until the window's timer has called back since now, however late a
    // loaded machine runs it.
    void waitForRefresh() { EXPECT_TRUE (DravoTest::pumpTimerRounds (tick)) << "the window's timer never ran"; }

    // Makes a change whose notice lasts `lifetimeMs`, then waits for the refresh; again when a
    // loaded machine ran the refresh only after the notice had run out by itself.
    void refreshWithin (juce::uint32 lifetimeMs, const std::function<void()>& change)
    {
        // Up to ten tries. A try counts only if the refresh arrived before the notice expired;
        // with transientMs = 2000, a pump that takes 2300 ms on a loaded machine lets the message
        // time out, so the change is made again.
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            // The time is taken before the change, so the elapsed time covers both the change and
            // the wait for the refresh.
            const auto changedAt = juce::Time::getMillisecondCounter();
            change();
            waitForRefresh();
            // Unsigned subtraction of the millisecond counter gives the right difference even if
            // the counter wraps between the two reads.
            if (juce::Time::getMillisecondCounter() - changedAt < lifetimeMs)
                return;
        }
        ADD_FAILURE() << "the window never refreshed within " << lifetimeMs << " ms of a change";
    }
    juce::String textOf (const juce::String& id) { return dynamic_cast<juce::Label&> (child (id)).getText(); }
    juce::Colour textColourOf (const juce::String& id)
    {
        return dynamic_cast<juce::Label&> (child (id)).findColour (juce::Label::textColourId);
    }

    // Declared first, so it is built before and destroyed after the processor and the editor.
    DravoTest::TemporaryHome home;
    std::unique_ptr<DravoAudioProcessor> processor;
    std::unique_ptr<DravoAudioProcessorEditor> editor;
    // Start time for the synthetic pointer events, handed to every pointer helper of this fixture.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

// Checks the freshly created window before any interaction: its canvas size, hidden overlays,
// visible mutes, an empty status line and the default readouts.
TEST_F (EditorWindowTest, OpensAt960By518WithOverlaysHiddenMutesShownAndAnIdleStatusLine)
{
    EXPECT_EQ (editor->getWidth(), canvasWidth);
    EXPECT_EQ (editor->getHeight(), canvasHeight);
    waitForRefresh();

    // Every overlay, dialog and transient control the window owns starts hidden.
    for (const auto* id :
         { "dravo-pattern-browser", "dravo-kit-editor", "dravo-json-import", "dravo-project-library", "dravo-unsaved-project",
           "dravo-chain-name", "dravo-confirmation", "dravo-help", "dravo-support", "dravo-welcome", "fill-button", "pattern-drag-ghost" })
        EXPECT_FALSE (child (id).isVisible()) << id;

    // With the voice export toggle off, each of the six rows shows its mute and hides its export
    // button.
    for (int row = 0; row < 6; ++row)
    {
        EXPECT_TRUE (child ("mute-" + juce::String (row)).isVisible()) << row;
        EXPECT_FALSE (child ("row-export-" + juce::String (row)).isVisible()) << row;
    }

    // An idle status line is empty and takes no room at all.
    EXPECT_EQ (editor->getStatusText(), "");
    EXPECT_TRUE (child ("status-line").getBounds().isEmpty());

    // The kit button names the model's active profile, looked up by its id.
    const auto activeKit = processor->liveModel.findProfile (processor->liveModel.getActiveProfileId());
    ASSERT_TRUE (activeKit.has_value());
    EXPECT_EQ (dynamic_cast<juce::Button&> (child ("deviceProfileButton")).getButtonText(), activeKit->name);

    // The readouts at the parameters' default values: humanize reads as a word, drift and chaos as
    // a percent, speed as a division.
    const std::pair<const char*, const char*> readouts[]
        = { { "speed-value", "1/16" }, { "humanize-value", "Robot" }, { "drift-value", "0%" }, { "chaos-value", "0%" } };
    for (const auto& [id, text] : readouts)
        EXPECT_EQ (textOf (id), text) << id;
}

//==================================================================================================
// Every child sits at its canvas bounds times the scale, in window pixels.
class EditorLayoutTest : public EditorWindowTest, public ::testing::WithParamInterface<double>
{};

// Runs once per scale listed in INSTANTIATE_TEST_SUITE_P below.
TEST_P (EditorLayoutTest, EveryChildSitsAtItsCanvasBoundsTimesTheScale)
{
    const double scale = GetParam();
    // The window size is the canvas times the scale, rounded; at 0.625 that is 600 by 324, since
    // 518 * 0.625 = 323.75.
    editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
    // The footer's bottom edge in canvas units: 500 at 1.0 (518 - 18), 482 at 0.5 (518 - 36), 503
    // at 1.25 (18 / 1.25 = 14.4, rounded up to 15) and 508 at 2.0, where 518 - 9 = 509 is capped
    // by the min.
    const int B = bottomEdgeAt (scale);

    struct Place
    {
        juce::String id;
        juce::Rectangle<int> canvas;
    };
    // Header and song-row controls have fixed canvas places; footer controls and the grid height
    // are given relative to B, so they move with the bottom edge.
    std::vector<Place> places {
        { "maker-title", { 10, 10, 58, 30 } },
        { "product-title", { 72, 10, 108, 30 } },
        { "help-button", { 922, 12, 28, 26 } },
        { "json-button", { 888, 12, 30, 26 } },
        { "projects-button", { 810, 12, 74, 26 } },
        { "sections-caption", { 16, 55, 48, 22 } },
        { "section-strip", { 64, 51, 684, 30 } },
        { "auto-advance", { 752, 51, 110, 30 } },
        { "write-button", { 872, 55, 72, 22 } },
        { "patterns-caption", { 16, 89, 48, 28 } },
        { "song-viewport", { 64, 85, 802, 36 } },
        { "revert-button", { 872, 89, 72, 22 } },
        { "voice-export-toggle", { 913, B - 88, 22, 14 } },
        { "row-export-all", { 910, B - 68, 28, 26 } },
        { "deviceProfileButton", { 660, B - 68, 240, 26 } },
        { "drum-grid", { 181, 138, 733, B - 246 } },
        { "scale-button", { 860, B - 26, 78, 24 } },
    };

    // Controls panel: speed, humanize, drift and chaos columns at x = 10, 162, 314 and 466.
    const std::pair<const char*, int> columns[] = { { "speed", 10 }, { "humanize", 162 }, { "drift", 314 }, { "chaos", 466 } };
    // Each column of the controls panel holds a name, a readout and a knob; the last column is two
    // units wider, so its knob is too.
    for (const auto& [name, x] : columns)
    {
        // The knob's width is the column width less 48, which gives 98 for the first three columns
        // and 100 for chaos.
        const int width = x == 466 ? 148 : 146;
        places.push_back ({ juce::String (name) + "-name", { x + 14, B - 91, 54, 20 } });
        places.push_back ({ juce::String (name) + "-value", { x + 14, B - 71, 54, 32 } });
        places.push_back ({ juce::String (name) + "-knob", { x + 65, B - 94, width - 48, 58 } });
    }

    // Six rows share the grid's height, each edge rounded to the nearest unit.
    const double rowHeight = (B - 246) / 6.0;
    for (int row = 0; row < 6; ++row)
    {
        // The grid is split into six rows by rounding each edge, not each height: at 1.0 the row
        // height is 254 / 6 = 42.33, so row 0 is 42 high and row 1 runs from 42 to round(84.67) =
        // 85, making it 43.
        const int y0 = (int) std::round (row * rowHeight), d = (int) std::round ((row + 1) * rowHeight) - y0;
        places.push_back ({ "instrument-row-" + juce::String (row), { 16, 138 + y0, 160, d } });
        // The mute sits 10 units inside its row at top and bottom; std::max keeps the height at
        // zero when a small scale makes the row shorter than 20 units.
        places.push_back ({ "mute-" + juce::String (row), { 919, 148 + y0, 20, std::max (d - 20, 0) } });
        // The export button sits 9 units inside its row, one unit further out than the mute.
        places.push_back ({ "row-export-" + juce::String (row), { 918, 147 + y0, 22, std::max (d - 18, 0) } });
    }

    for (const auto& place : places)
    {
        auto& component = child (place.id);
        // Bounds are mapped into the editor as floats, so fractional window positions at scales
        // such as 0.625 are compared to within 0.01 pixel rather than rounded.
        const auto inWindow = editor->getLocalArea (&component, component.getLocalBounds().toFloat());
        const auto wanted = place.canvas.toFloat() * (float) scale;
        EXPECT_NEAR (inWindow.getX(), wanted.getX(), 0.01) << place.id;
        EXPECT_NEAR (inWindow.getY(), wanted.getY(), 0.01) << place.id;
        EXPECT_NEAR (inWindow.getWidth(), wanted.getWidth(), 0.01) << place.id;
        EXPECT_NEAR (inWindow.getHeight(), wanted.getHeight(), 0.01) << place.id;
    }

    // The footer ends above the window's resize corner.
    EXPECT_LE (B, 508);
    // The footer ends at least 18 window pixels above the bottom; the small epsilon absorbs
    // floating-point error when B * scale lands exactly on that limit.
    EXPECT_LE (B * scale, canvasHeight * scale - 18.0 + 1.0e-9);
    const auto& corner = child ("scale-reset-corner");
    // The resize corner stays 18 by 18 window pixels at every scale instead of scaling with the
    // canvas.
    EXPECT_EQ (corner.getBounds(), juce::Rectangle<int> (editor->getWidth() - 18, editor->getHeight() - 18, 18, 18));
}

// Runs the layout test at every listed scale, from half size to double size.
INSTANTIATE_TEST_SUITE_P (Scales, EditorLayoutTest, ::testing::Values (0.5, 0.625, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0));

// At 100 % B is 500, so the grid is 254 units high and the rounded row edges fall at these tops;
// the kit button sits at B - 68 = 432.
TEST_F (EditorWindowTest, AtOneHundredPercentTheRowsStartAtTheirKnownPlaces)
{
    const int tops[] = { 138, 180, 223, 265, 307, 350 };
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ (child ("instrument-row-" + juce::String (row)).getY(), tops[row]) << row;
    EXPECT_EQ (child ("deviceProfileButton").getY(), 500 - 68);
}

//==================================================================================================
TEST_F (EditorWindowTest, PanelsButtonsAndRowSeparatorsHaveTheirColours)
{
    // Pictures at three scales are written out for a person to inspect; nothing in this test
    // asserts on them.
    for (const float scale : { 0.5f, 1.0f, 2.0f })
        DravoTest::writePicture (DravoTest::pictureOf (*editor, scale), "editor-window-" + juce::String (juce::roundToInt (scale * 100)));

    const auto picture = DravoTest::pictureOf (*editor);
    // Row separators are a second translucent layer painted over the panel colour.
    const auto separator = panel.overlaidWith (juce::Colour (0x575b6078));
    const struct
    {
        const char* where;
        juce::Point<int> at;
        juce::Colour expected;
    } samples[] = {
        { "background above the header", { 4, 4 }, background },
        { "background between the song and grid panels", { 480, 129 }, background },
        { "song panel", { 400, 48 }, panel },
        { "grid panel left of the row headers", { 13, 160 }, panel },
        { "row separator 1", { 13, 180 }, separator },
        { "row separator 5", { 13, 350 }, separator },
        { "controls panel", { 16, 440 }, panel },
        { "footer", { 480, 486 }, panel },
        { "help button", { 925, 25 }, surface },
        { "kit button", { 664, 445 }, raisedSurface },
        { "Auto-Advance off", { 756, 66 }, surface.interpolatedWith (teal, 0.06f) },
    };
    // Each point is read from a single picture of the window at 100 %.
    for (const auto& sample : samples)
        EXPECT_TRUE (colourNear (DravoTest::colourAt (picture, sample.at), sample.expected, sample.where));
}

TEST_F (EditorWindowTest, AutoAdvanceShowsTheSectionParameterState)
{
    // The sampled point lies inside the Auto-Advance pill's canvas rectangle, which starts at 752,
    // 51.
    const auto pill = [this] { return DravoTest::colourAt (DravoTest::pictureOf (*editor), { 756, 66 }); };
    waitForRefresh();
    EXPECT_FALSE (dynamic_cast<juce::Button&> (child ("auto-advance")).getToggleState());

    // The last choice of the section parameter, after the sections, is Auto-Advance.
    processor->sectionParameter->setValueNotifyingHost (1.0f);
    waitForRefresh();
    EXPECT_TRUE (dynamic_cast<juce::Button&> (child ("auto-advance")).getToggleState());
    // When on, the pill blends surface with overlay; when off, it blends surface with a little
    // teal, as the colour test above samples.
    EXPECT_TRUE (colourNear (pill(), surface.interpolatedWith (overlay, 0.28f), "Auto-Advance on"));

    processor->sectionParameter->setValueNotifyingHost (0.0f);
    waitForRefresh();
    EXPECT_FALSE (dynamic_cast<juce::Button&> (child ("auto-advance")).getToggleState());
}

//==================================================================================================
TEST_F (EditorWindowTest, KnobReadoutsAndColoursFollowHostAutomation)
{
    // Each case gives a plain value, the readout it should show and, when present, the colour that
    // the readout and the knob fill should both take; cases without a colour check only the text.
    const struct
    {
        const char* parameter;
        float value;
        const char* text;
        std::optional<juce::Colour> colour;
    } cases[] = {
        { "humanize", 0.14f, "Robot", teal }, { "humanize", 0.15f, "Tight", teal }, { "humanize", 0.4f, "Human", teal },
        { "humanize", 0.6f, "Loose", teal },  { "humanize", 0.85f, "Drunk", teal }, { "drift", 0.29f, "29%", {} },
        { "drift", 1.0f, "100%", peach },     { "drift", 0.0f, "0%", teal },        { "chaos", 0.0f, "0%", lavender },
        { "chaos", 0.65f, "65%", peach },     { "chaos", 1.0f, "100%", red },       { "speed", 0.0f, "1/8", lavender },
        { "speed", 3.0f, "1/16T", lavender }, { "speed", 4.0f, "1/32", lavender },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " " + juce::String (c.value));
        // Host automation has to reach the slider's value, the readout's text and the colours, all
        // within the single refresh that automate waits for.
        automate (c.parameter, c.value);
        const auto prefix = juce::String (c.parameter);
        // The slider holds plain values, so it is compared with the automated value directly.
        EXPECT_NEAR (dynamic_cast<juce::Slider&> (child (prefix + "-knob")).getValue(), c.value, 1.0e-4);
        EXPECT_EQ (textOf (prefix + "-value"), c.text);
        if (c.colour.has_value())
        {
            EXPECT_TRUE (colourNear (textColourOf (prefix + "-value"), *c.colour, "readout"));
            EXPECT_TRUE (colourNear (child (prefix + "-knob").findColour (juce::Slider::rotarySliderFillColourId), *c.colour, "knob"));
        }
    }
}

TEST_F (EditorWindowTest, EveryStepOfTheKnobsReadsAsItsOwnPercentAndWord)
{
    // The values the parameters really hold at each 0.01 step, single-precision rounding included.
    auto* drift = processor->parameters.getParameter ("drift");
    for (int percent = 0; percent <= 100; ++percent)
    {
        // Round-tripping through the parameter's 0..1 range gives the float the parameter really
        // holds, which may sit just off the exact hundredth.
        const auto held = drift->convertFrom0to1 (drift->convertTo0to1 ((float) percent / 100.0f));
        EXPECT_EQ (DravoAudioProcessorEditor::percentTextFor (held), juce::String (percent) + "%") << held;
    }

    auto* humanize = processor->parameters.getParameter ("humanize");
    // Each word change is tested from both sides: the last step of one word and the first step of
    // the next.
    const std::pair<int, const char*> boundaries[] = { { 14, "Robot" }, { 15, "Tight" }, { 39, "Tight" }, { 40, "Human" },
                                                       { 59, "Human" }, { 60, "Loose" }, { 84, "Loose" }, { 85, "Drunk" } };
    for (const auto& [step, word] : boundaries)
    {
        const auto held = humanize->convertFrom0to1 (humanize->convertTo0to1 ((float) step / 100.0f));
        EXPECT_EQ (DravoAudioProcessorEditor::humanizeWordFor (held), word) << held;
    }
}

TEST_F (EditorWindowTest, PercentReadoutsTruncateInSinglePrecision)
{
    // 0.999 reads 99 % and 0.149 reads 14 %, so these values are cut down rather than rounded up;
    // 0.3996, a host's 0.40 held a hair low, is expected to read 40 %.
    const std::pair<float, const char*> cases[] = {
        { 0.999f, "99%" }, { 0.29f, "29%" }, { 1.0f, "100%" }, { 0.005f, "0%" }, { 0.149f, "14%" }, { 0.3996f, "40%" }
    }; // a host's 0.40, a hair below
    for (const auto& [value, text] : cases)
        EXPECT_EQ (DravoAudioProcessorEditor::percentTextFor (value), text) << value;

    // Speed 2.5 reads the same as speed 3, which automation above shows as 1/16T.
    EXPECT_EQ (DravoAudioProcessorEditor::speedTextFor (2.5f), "1/16T"); // halves round away from zero
    // Values outside 0..1 take the colour of the nearer end: lavender below, as chaos shows at 0,
    // and red above, as chaos shows at 1.
    EXPECT_EQ (DravoAudioProcessorEditor::knobColourFor (-0.5f), lavender);
    EXPECT_EQ (DravoAudioProcessorEditor::knobColourFor (2.0f), red);
}

TEST_F (EditorWindowTest, DraggingAKnobMovesItsHostParameter)
{
    showOnDesktop();
    // The knob's centre in window pixels, the point where the drag starts.
    const auto knob = editor->getLocalArea (&child ("chaos-knob"), child ("chaos-knob").getLocalBounds()).getCentre().toFloat();

    // An upward drag of 80 pixels has to raise chaos from 0 past 0.2; the exact amount depends on
    // the slider's drag sensitivity.
    dragVertically (knob, -80.0f);
    waitForRefresh();
    const auto raised = parameter ("chaos");
    EXPECT_GT (raised, 0.2f);
    // The readout has to match the text formatted from the slider's own value, so display and knob
    // agree whatever value the drag reached.
    EXPECT_EQ (textOf ("chaos-value"),
               DravoAudioProcessorEditor::percentTextFor ((float) dynamic_cast<juce::Slider&> (child ("chaos-knob")).getValue()));

    // A downward drag from the same point lowers the value again, so the drag direction is checked
    // both ways.
    dragVertically (knob, 40.0f);
    EXPECT_LT (parameter ("chaos"), raised);
}

//==================================================================================================
TEST_F (EditorWindowTest, MuteButtonsToggleTheirParameterAndTheIconFollowsTheHost)
{
    showOnDesktop();
    const juce::Colour speaker (0xffaab1ea), mutedSpeaker (0xffd5798a);
    // A row counts as muted when more than 10 pixels inside its mute button's bounds are near the
    // muted speaker colour; the other speaker colour is the unmuted icon.
    const auto mutedIcons = [this, mutedSpeaker] {
        std::vector<bool> muted;
        const auto picture = DravoTest::pictureOf (*editor);
        for (int row = 0; row < 6; ++row)
            muted.push_back (countPixelsNear (picture, child ("mute-" + juce::String (row)).getBoundsInParent(), mutedSpeaker) > 10);
        return muted;
    };

    waitForRefresh();
    EXPECT_EQ (mutedIcons(), std::vector<bool> (6, false));
    EXPECT_GT (countPixelsNear (DravoTest::pictureOf (*editor), child ("mute-0").getBoundsInParent(), speaker), 10);

    // A click on the snare's mute.
    clickAt (child ("mute-1").getBoundsInParent().getCentre().toFloat());
    // The click changes the parameter at once; the icon changes only once the timer has refreshed
    // the window.
    waitForRefresh();
    // Row 1 is the snare, so its mute drives muteSN.
    EXPECT_EQ (parameter ("muteSN"), 1.0f);
    EXPECT_EQ (mutedIcons(), (std::vector<bool> { false, true, false, false, false, false }));

    // The host mutes the open hat and unmutes the snare.
    automate ("muteOH", 1.0f);
    automate ("muteSN", 0.0f);
    EXPECT_EQ (mutedIcons(), (std::vector<bool> { false, false, false, false, false, true }));
    EXPECT_FALSE (dynamic_cast<juce::Button&> (child ("mute-1")).getToggleState());
    EXPECT_TRUE (dynamic_cast<juce::Button&> (child ("mute-5")).getToggleState());
}

TEST_F (EditorWindowTest, TheVoiceExportToggleSwapsMutesForExportButtonsInTheSameColumn)
{
    showOnDesktop();
    // The toggle's centre; both clicks below land on the same point.
    const auto toggle = child ("voice-export-toggle").getBoundsInParent().getCentre().toFloat();
    const auto before = child ("drum-grid").getBoundsInParent();

    // The first click shows the export buttons and the second hides them; each time the grid keeps
    // the bounds it had before.
    for (const bool exportsShown : { true, false })
    {
        clickAt (toggle);
        for (int row = 0; row < 6; ++row)
        {
            EXPECT_EQ (child ("row-export-" + juce::String (row)).isVisible(), exportsShown) << row;
            EXPECT_EQ (child ("mute-" + juce::String (row)).isVisible(), ! exportsShown) << row;
        }
        // The pointer is still over the toggle after the click, so the hint already names the next
        // action, the one that undoes this one.
        EXPECT_EQ (editor->getHoverHint(), exportsShown ? "Hide individual voice exports" : "Show individual voice exports");
        EXPECT_EQ (child ("drum-grid").getBoundsInParent(), before);
    }
}

//==================================================================================================
TEST_F (EditorWindowTest, HoverHintsNameTheControlUnderThePointer)
{
    showOnDesktop();
    // The closed hat is muted first so that the hint for row 4's mute carries the [MUTED] tag
    // instead of the click-to-mute text.
    automate ("muteCH", 1.0f);

    const std::pair<const char*, const char*> cases[] = {
        { "help-button", "Open Help & Privacy dialog" },
        { "projects-button", "Save, load, or delete local projects" },
        { "json-button", "Import or export project and pattern JSON" },
        { "patterns-caption", "Patterns form this section's chain: played left to right, including each pattern's repeats" },
        { "write-button", "Write the edited section" },
        { "revert-button", "Revert the section changes" },
        { "auto-advance", "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first" },
        { "voice-export-toggle", "Show individual voice exports" },
        { "deviceProfileButton", "Browse MIDI kits, then choose Load kit or Edit kit" },
        { "humanize-knob", "Humanize: Push/pull notes off grid to create static mechanical swing" },
        { "drift-knob", "Analogue Drift: Brownian modulation of timing and velocity across loop iterations" },
        { "chaos-knob", "Realtime Chaos: probability of dropping hits and rolling calm notes across loop iterations" },
        { "speed-knob", "Section Speed: Microtonic-style divisions from 1/8 to 1/32" },
        { "mute-0", "Kick - click to mute" },
        { "mute-4", "Closed Hat [MUTED]" },
        { "drum-grid",
          "Alt-drag Chance (5%) | Click Normal \xc2\xb7 Ctrl Calm \xc2\xb7 Shift Accent \xc2\xb7 Right-click Remove "
          "\xc2\xb7 Ctrl Right-click Revert \xc2\xb7 Scroll Ratchet" },
    };

    // The hint must show as soon as the pointer arrives, in the subtext colour, and still be there
    // after a timer tick, so a refresh does not wipe it.
    for (const auto& [id, hint] : cases)
    {
        moveTo (editor->getLocalArea (&child (id), child (id).getLocalBounds()).getCentre().toFloat());
        // The hint literals hold UTF-8 bytes, so they are read as UTF-8 to compare equal to the
        // status text.
        const auto expected = juce::String (juce::CharPointer_UTF8 (hint));
        EXPECT_EQ (editor->getStatusText(), expected) << id;
        EXPECT_EQ (editor->getStatusColour(), subtext) << id;
        waitForRefresh();
        EXPECT_EQ (editor->getStatusText(), expected) << id << ", after a tick";
    }

    // On the window's own background the hint goes, and the line falls idle at the next tick.
    moveTo ({ 4.0f, 4.0f });
    waitForRefresh();
    EXPECT_EQ (editor->getStatusText(), "");
}

TEST_F (EditorWindowTest, TheStatusLineShowsTheFirstOfMessageMcpNoticeHintAndEditedNotice)
{
    showOnDesktop();
    const auto speedKnob = editor->getLocalArea (&child ("speed-knob"), child ("speed-knob").getLocalBounds()).getCentre().toFloat();
    // The flag is shared with the window's timer, so it is set under the same lock the editor uses
    // to read it.
    const auto setEdited = [this] (bool edited) {
        const juce::ScopedLock lock (processor->editorStateLock);
        processor->projectEdited = edited;
    };

    // The edited notice while nothing else has a say.
    setEdited (true);
    waitForRefresh();
    EXPECT_EQ (editor->getStatusText(), "Status: Project edited - Write or Revert");
    EXPECT_EQ (editor->getStatusColour(), peach);

    // A hint goes before it.
    moveTo (speedKnob);
    waitForRefresh();
    EXPECT_EQ (editor->getStatusText(), "Section Speed: Microtonic-style divisions from 1/8 to 1/32");

    // An MCP change goes before the hint.
    const auto mcpChange = [this] { processor->changeStampMs.store (juce::Time::getMillisecondCounter()); };
    // refreshWithin makes the change again if the refresh came too late for the 2500 ms notice to
    // still be showing.
    refreshWithin (mcpNoticeMs, mcpChange);
    EXPECT_EQ (editor->getStatusText(), "Status: Updated by Zavrok MCP");
    EXPECT_EQ (editor->getStatusColour(), teal);

    // A transient message goes before everything, red for an error, teal otherwise.
    for (const bool isError : { true, false })
    {
        // A fresh MCP stamp is made together with the message, so the message has to win over a
        // live MCP notice as well as over the hint and the edited notice.
        refreshWithin (transientMs, [&] {
            mcpChange();
            editor->showStatusMessage ("Could not save", isError);
        });
        EXPECT_EQ (editor->getStatusText(), "Status: Could not save");
        EXPECT_EQ (editor->getStatusColour(), isError ? red : teal);
        // While a message shows, the status line takes these canvas bounds, unlike the empty
        // bounds it has when idle.
        EXPECT_EQ (child ("status-line").getBounds(), juce::Rectangle<int> (22, 474, 830, 24));
    }
}

//==================================================================================================
TEST_F (EditorWindowTest, FillAutomationReachesTheLiveModelAndWhatPlaysWithinATick)
{
    // An empty pattern cannot fill: the parameter goes back off.
    ASSERT_FALSE (processor->liveModel.hasActiveRows());
    // With no active rows the fill request is refused, and the parameter itself is set back to 0.
    automate ("fillMode", 1.0f);
    EXPECT_FALSE (processor->liveModel.isFillMode());
    EXPECT_EQ (parameter ("fillMode"), 0.0f);

    // Two steps on two rows give the pattern active rows, so a fill is now allowed.
    processor->liveModel.setStepVelocity (0, 0, 110);
    processor->liveModel.setStepVelocity (1, 4, 110);
    // Slot 0 is marked as loaded by the audio side; after the fill it becomes -1, the value that
    // makes the audio thread reload its slot.
    processor->playheadSlot.store (0);
    automate ("fillMode", 1.0f);
    EXPECT_TRUE (processor->liveModel.isFillMode());
    EXPECT_EQ (parameter ("fillMode"), 1.0f);
    EXPECT_TRUE (dynamic_cast<juce::Button&> (child ("fill-button")).getToggleState());

    // The filled pattern is the chain's pattern now, and the audio thread reloads its slot.
    const auto chain = processor->liveModel.getActiveSectionPatterns();
    ASSERT_FALSE (chain.patterns.empty());
    // Filling writes the live pattern back into the chain, so slot 0 and the grid hold the same
    // pattern.
    EXPECT_EQ (chain.patterns[0], processor->liveModel.getLivePattern());
    EXPECT_EQ (processor->playheadSlot.load(), -1);

    automate ("fillMode", 0.0f);
    EXPECT_FALSE (processor->liveModel.isFillMode());
}

TEST_F (EditorWindowTest, UnderAutoAdvanceTheWindowFollowsThePlayedSectionAndSlot)
{
    // Two sections of two patterns each, named after their section, so the live pattern's name
    // shows which section and slot the window followed.
    SongMode::SectionedProject song;
    for (const auto* name : { "Verse", "Chorus" })
    {
        SongMode::Section section;
        section.name = name;
        section.sequence.patterns = { patternNamed (std::string (name) + " A", "x..............."),
                                      patternNamed (std::string (name) + " B", "x...x...x...x...") };
        song.sections.push_back (section);
    }
    // Replaced as a host's state or an assistant replaces it: the first pattern in the grid, and
    // the window refreshes from it.
    processor->liveModel.setSectionedProject (song);
    processor->liveModel.loadPattern (song.sections[0].sequence.patterns[0]);
    // The counter bump is what tells the window to refresh from the replaced state at its next
    // tick.
    processor->stateChangeCounter.fetch_add (1);
    waitForRefresh();

    // Stands in for a playing host at a given section and slot, then waits for one timer round.
    const auto play = [this] (int section, int slot) {
        processor->hostPlaying.store (true);
        processor->playheadSection.store (section);
        processor->playheadSlot.store (slot);
        waitForRefresh();
    };

    // Looping one section: nothing follows.
    play (1, 1);
    // Without Auto-Advance the window keeps section 0 even though the host plays section 1.
    EXPECT_EQ (processor->liveModel.getActiveSectionIndex(), 0);

    processor->sectionParameter->setValueNotifyingHost (1.0f);
    play (1, 1);
    EXPECT_EQ (processor->liveModel.getActiveSectionIndex(), 1);
    EXPECT_EQ (processor->liveModel.getLivePattern().name, "Chorus B");
    {
        const juce::ScopedLock lock (processor->editorStateLock);
        EXPECT_EQ (processor->selectedChainSlot, 1);
        EXPECT_EQ (processor->selectedSectionName, "Chorus");
        // While following the playhead no browser pattern is selected, so the index is -1.
        EXPECT_EQ (processor->selectedPatternIndex, -1);
    }

    play (0, 0);
    EXPECT_EQ (processor->liveModel.getActiveSectionIndex(), 0);
    EXPECT_EQ (processor->liveModel.getLivePattern().name, "Verse A");

    // A stopped host leaves the selection where it is.
    processor->hostPlaying.store (false);
    // The playhead moves while stopped, and the selection stays on section 0.
    processor->playheadSection.store (1);
    waitForRefresh();
    EXPECT_EQ (processor->liveModel.getActiveSectionIndex(), 0);
}

TEST_F (EditorWindowTest, ADoubleClickOnTheResizeCornerReturnsTo100Percent)
{
    showOnDesktop();
    editor->setSize (1440, 777);
    waitForRefresh();
    // Six pixels in from both edges, inside the 18 by 18 resize corner.
    const auto corner = juce::Point<float> (1440.0f - 6.0f, 777.0f - 6.0f);
    // Two clicks in quick succession on the corner form the double-click that resets the scale.
    clickAt (corner);
    clickAt (corner);
    waitForRefresh();
    EXPECT_EQ (editor->getWidth(), canvasWidth);
    EXPECT_EQ (editor->getHeight(), canvasHeight);
}

TEST_F (EditorWindowTest, AReopenedWindowComesBackAtTheScaleTheUserLeftItAt)
{
    // 1440 by 777 is the canvas at exactly 150 %.
    editor->setSize (1440, 777);
    EXPECT_EQ (dynamic_cast<juce::Button&> (child ("scale-button")).getButtonText(), "UI 150%");

    // A size off the canvas's aspect or beyond 200 % comes back to the nearest allowed one.
    editor->setSize (2400, 900);
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1036);
    editor->setSize (1440, 777);

    // Closed first: the scale is stored as the window closes.
    editor.reset();
    editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor->createEditor()));
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 777);
    const auto& grid = child ("drum-grid");
    // At 150 % the footer's bottom edge is 518 - 12 = 506, so the grid is 260 units high.
    EXPECT_EQ (editor->getLocalArea (&grid, grid.getLocalBounds().toFloat()), juce::Rectangle<float> (271.5f, 207.0f, 1099.5f, 390.0f));
}

TEST_F (EditorWindowTest, AKitChangeElsewhereRenamesTheKitButtonAtTheNextTick)
{
    auto& kitButton = dynamic_cast<juce::Button&> (child ("deviceProfileButton"));
    // The profile is activated directly on the processor, outside the window, the way a change
    // from elsewhere would arrive.
    ASSERT_TRUE (processor->activateDeviceProfile ("multi_channel", false, false));
    processor->notifyDeviceProfilesChanged (false);
    // The button keeps its old name until the notification is picked up at the window's next tick.
    waitForRefresh();
    EXPECT_EQ (kitButton.getButtonText(), processor->liveModel.findProfile ("multi_channel")->name);
}
} // namespace
