// Every card shows where the keys are: after each Tab the control that holds the keyboard focus
// wears the focus mark (an opaque ring just inside its edge), at 50, 100 and 200 %, and Return
// presses what the mark shows. Keys go through the window's peer as a user's do; the mark is read
// from pictures of the window at points just inside the middle of each edge of the control. The
// pictures keep what was drawn before and redraw only what the window asked to repaint, as the
// screen does, so a mark drawn once and never taken away (or never drawn) shows in them.

#include "kit/dialogs/HelpDialog.h"
#include "kit/dialogs/WelcomeDialog.h"
#include "kit/settings/SettingsStore.h"
#include "kit/ui/FocusMark.h"
#include "kit_editor/DeviceProfileOverlay.h"
#include "tests/editor/SongActionsWindow.h"
#include "tests/support/PictureColours.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/ProjectDirtyOverlay.h"
#include "views/ProjectLibraryOverlay.h"

#include <cmath>
#include <set>

namespace
{
class CardFocusMarkTest : public DravoTest::SongActionsWindow
{
protected:
    void SetUp() override { DravoTest::parkPointer(); }

    static constexpr double scales[] = { 0.5, 1.0, 2.0 };

    // Two sections of one pattern each, the window at the given scale.
    void openAt (double scale, bool welcomeAlreadySeen = true)
    {
        std::vector<SongMode::Section> song;
        for (const auto* name : { "Verse", "Chorus" })
            song.push_back (DravoTest::sectionWith (name, { DravoTest::patternWith (name, { { 0, "x...x...x...x..." } }) }));
        loadSong (song);
        if (welcomeAlreadySeen)
        {
            openWindow();
        }
        else
        {
            showWindow (false);
            ASSERT_TRUE (DravoTest::pumpTimerRounds (33, 2));
        }
        editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
        editor->setBufferedToImage (true); // what the screen shows: see picture()
        DravoTest::handlePostedMessages (2);
    }

    void type (const juce::String& text)
    {
        for (const auto character : text)
            key (juce::KeyPress ((int) character, {}, character));
    }
    void tab() { key (juce::KeyPress (juce::KeyPress::tabKey)); }
    void returnKey() { key (juce::KeyPress (juce::KeyPress::returnKey)); }
    void escape() { key (juce::KeyPress (juce::KeyPress::escapeKey)); }

    // One notch of the wheel turned up (away from the user) at a window point, through the peer.
    void wheelUp (juce::Point<float> at)
    {
        pointer (at, {});
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, eventTime += 20,
                                             juce::MouseWheelDetails { 0.0f, 0.25f, false, false, false });
        DravoTest::handlePostedMessages();
    }

    // The help card opened with its button.
    HelpComponent& openHelp()
    {
        clickAt (inWindow (child<juce::Button> ("help-button")));
        auto& help = child<HelpComponent> ("dravo-help");
        EXPECT_TRUE (help.isVisible());
        return help;
    }

    // The usage-data consent as "settings.json" in this test's home holds it.
    static bool consentStored()
    {
        const auto section = zavrok::SettingsStore ("ZAVROK/Dravo").readSection ("telemetry");
        return (bool) section.getProperty ("telemetry_enabled", false) && section.getProperty ("install_id", {}).toString().isNotEmpty();
    }

    // No teal line on the control's right, top and bottom edge (its left edge may carry an accent bar).
    ::testing::AssertionResult noRingIn (const juce::Image& picture, juce::Component& control, juce::Colour ring)
    {
        const auto points = edgePoints (control);
        for (size_t i = 1; i < points.size(); ++i)
            if (DravoTest::colourNear (picture.getPixelAt (points[i].x, points[i].y), ring))
                return ::testing::AssertionFailure() << describe (control) << " wears a ring at " << points[i].toString();
        return ::testing::AssertionSuccess();
    }

    DeviceProfileOverlay& kits() { return child<DeviceProfileOverlay> ("dravo-kit-editor"); }
    ProjectLibraryOverlay& library() { return child<ProjectLibraryOverlay> ("dravo-project-library"); }
    ProjectDirtyOverlay& unsaved() { return child<ProjectDirtyOverlay> ("dravo-unsaved-project"); }
    ChainNameOverlay& nameCard() { return child<ChainNameOverlay> ("dravo-chain-name"); }
    ConfirmationOverlay& question() { return child<ConfirmationOverlay> ("dravo-confirmation"); }

    // The control that draws the mark for the component with the focus: an editable combo box
    // draws it for the text field it opens.
    static juce::Component& markedControl (juce::Component& focused)
    {
        if (auto* box = focused.findParentComponentOfClass<juce::ComboBox>())
            return *box;
        return focused;
    }

    // Teal, or the window's dark background on a button that is itself teal.
    static juce::Colour markColourOn (juce::Component& control)
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (&control))
            return zavrok::FocusMark::colourOver (
                button->findColour (button->getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
        return juce::Colour (zavrok::FocusMark::colour);
    }

    // Window pixels just inside the middle of the control's left, right, top and bottom edge.
    std::vector<juce::Point<int>> edgePoints (juce::Component& control)
    {
        const auto area = editor->getLocalArea (&control, control.getLocalBounds().toFloat());
        const int cx = (int) std::floor (area.getCentreX()), cy = (int) std::floor (area.getCentreY());
        const auto inside = [] (float edge) { return (int) std::ceil (edge - 0.01f); };
        const auto before = [] (float edge) { return (int) std::floor (edge + 0.01f) - 1; };
        return {
            { inside (area.getX()), cy }, { before (area.getRight()), cy }, { cx, inside (area.getY()) }, { cx, before (area.getBottom()) }
        };
    }

    bool fullyShown (juce::Component& control)
    {
        // Every ancestor up to the window clips its children to its own bounds.
        const auto area = editor->getLocalArea (&control, control.getLocalBounds());
        for (auto* c = control.getParentComponent(); c != nullptr && c != editor.get(); c = c->getParentComponent())
            if (! editor->getLocalArea (c, c->getLocalBounds()).contains (area))
                return false;
        return control.isShowing() && editor->getLocalBounds().contains (area);
    }

    ::testing::AssertionResult markedIn (const juce::Image& picture, juce::Component& control)
    {
        const auto wanted = markColourOn (control);
        for (const auto& point : edgePoints (control))
            if (auto near = DravoTest::colourNear (picture.getPixelAt (point.x, point.y), wanted, "at " + point.toString()); ! near)
                return near << " on " << describe (control);
        if (wanted == juce::Colour (zavrok::FocusMark::colourOnLight))
            return darkLineInsideTheRing (picture, control);
        return ::testing::AssertionSuccess();
    }

    // On a light button the ring has a dark line just inside it, towards the button's middle.
    ::testing::AssertionResult darkLineInsideTheRing (const juce::Image& picture, juce::Component& control)
    {
        const auto points = edgePoints (control);
        const juce::Point<int> inward[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
        for (size_t edge = 0; edge < points.size(); ++edge)
        {
            bool found = false;
            for (int step = 1; step <= 8 && ! found; ++step)
            {
                const auto p = points[edge] + inward[edge] * step;
                found = DravoTest::colourNear (picture.getPixelAt (p.x, p.y), juce::Colour (zavrok::FocusMark::innerLineOnLight));
            }
            if (! found)
                return ::testing::AssertionFailure()
                    << describe (control) << ": no dark line inside the ring from " << points[edge].toString();
        }
        return ::testing::AssertionSuccess();
    }

    // No mark: the middle of its left and right edges show something else.
    ::testing::AssertionResult unmarkedIn (const juce::Image& picture, juce::Component& control)
    {
        const auto wanted = markColourOn (control);
        const auto points = edgePoints (control);
        for (const auto& point : { points[0], points[1] })
            if (DravoTest::colourNear (picture.getPixelAt (point.x, point.y), wanted))
                return ::testing::AssertionFailure() << describe (control) << " shows the mark at " << point.toString();
        return ::testing::AssertionSuccess();
    }

    static juce::String describe (juce::Component& control)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&control); button != nullptr && button->getButtonText().isNotEmpty())
            return "\"" + button->getButtonText() + "\"";
        return control.getComponentID().isNotEmpty() ? control.getComponentID() : juce::String (typeid (control).name());
    }

    static juce::String kindOf (juce::Component& control)
    {
        if (dynamic_cast<juce::TextEditor*> (&control) != nullptr)
            return "field";
        if (dynamic_cast<juce::ComboBox*> (&control) != nullptr)
            return "combo";
        if (dynamic_cast<juce::ToggleButton*> (&control) != nullptr)
            return "checkbox";
        if (control.findParentComponentOfClass<juce::Viewport>() != nullptr)
            return "list";
        if (markColourOn (control) == juce::Colour (zavrok::FocusMark::colourOnLight))
            return "light-button";
        return "button";
    }

    // Tab `tabs` times in the open card; after each press the control with the keys, when it is
    // in view, shows the mark at each edge. The first control of each kind is pictured.
    void walkWithTab (juce::Component& shown, const juce::String& cardName, int tabs, double scale)
    {
        std::set<juce::String> kindsSeen, kindsPictured;
        for (int press = 1; press <= tabs; ++press)
        {
            SCOPED_TRACE ("Tab x" + juce::String (press));
            tab();
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr);
            ASSERT_TRUE (shown.hasKeyboardFocus (true)) << "the keys stay in the card";
            if (focused == &shown)
                continue; // the card itself: no control has the keys
            auto& control = markedControl (*focused);
            ASSERT_TRUE (fullyShown (control)) << describe (control) << " took the keys out of sight";
            const auto image = picture();
            EXPECT_TRUE (markedIn (image, control));
            const auto kind = kindOf (control);
            kindsSeen.insert (kind);
            if (kindsPictured.insert (kind).second)
                DravoTest::writePicture (image, "focus-mark-" + cardName + "-" + kind + "-" + percent (scale));
        }
        EXPECT_FALSE (kindsSeen.empty()) << "no control of the card took the keys in view";
    }

    // The window as the screen shows it: the picture kept from the last time, with only the areas
    // the window asked to repaint since drawn again.
    juce::Image picture()
    {
        DravoTest::handlePostedMessages (2);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        auto* screen = editor->getCachedComponentImage();
        if (screen == nullptr)
            return DravoTest::pictureOf (*editor);
        screen->paint (g);
        return image;
    }

    // The box round a button's label in a picture: the pixels that differ from its fill, away
    // from its outline and rounded corners.
    juce::Rectangle<int> labelBox (const juce::Image& picture, juce::Button& button, double scale)
    {
        const auto area = editor->getLocalArea (&button, button.getLocalBounds().toFloat());
        const int outline = (int) std::ceil (scale) + 1, corner = (int) std::ceil (7.0 * scale);
        const auto searched = juce::Rectangle<int>::leftTopRightBottom (
            (int) std::ceil (area.getX()) + corner, (int) std::ceil (area.getY()) + outline, (int) std::floor (area.getRight()) - corner,
            (int) std::floor (area.getBottom()) - outline);
        const auto fill = button.findColour (juce::TextButton::buttonColourId);
        const auto differs = [&fill] (juce::Colour c) {
            return std::abs (c.getRed() - fill.getRed()) + std::abs (c.getGreen() - fill.getGreen())
                + std::abs (c.getBlue() - fill.getBlue())
                > 60;
        };
        juce::Rectangle<int> box;
        for (int y = searched.getY(); y < searched.getBottom(); ++y)
            for (int x = searched.getX(); x < searched.getRight(); ++x)
                if (differs (picture.getPixelAt (x, y)))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        return box;
    }

    static juce::String percent (double scale) { return juce::String (juce::roundToInt (scale * 100.0)); }

    // Saves the song as a project through the library's keys, then edits the grid and asks to load
    // that project again: the "Unsaved Project" card opens with the keys on itself.
    void openUnsavedProjectCard (const juce::String& projectName = "Groove")
    {
        clickAt (inWindow (child<juce::Button> ("projects-button")));
        ASSERT_TRUE (library().nameField.hasKeyboardFocus (false));
        library().nameField.selectAll();
        type (projectName);
        returnKey();
        clickAt (inWindow (library().closeButton));
        ASSERT_FALSE (library().isVisible());

        clickAt (gridCell (2, 3));
        ASSERT_TRUE (DravoTest::pumpUntil ([this] { return projectEdited(); }, 60000)) << "the grid edit made the project edited";

        clickAt (inWindow (child<juce::Button> ("projects-button")));
        juce::TextButton* row = nullptr;
        for (auto* listed : library().rowButtons)
            if (listed->getButtonText() == projectName)
                row = listed;
        ASSERT_NE (row, nullptr) << "the library lists the saved project";
        library().list.setViewPosition (0, row->getY());
        clickAt (inWindow (*row));
        clickAt (inWindow (library().loadButton));
        ASSERT_TRUE (unsaved().isVisible());
        ASSERT_TRUE (unsaved().hasKeyboardFocus (false));
    }
};

struct Card
{
    const char* name;
    const char* id;
    int tabs;
};
} // namespace

//==================================================================================================
// Tab walks each card's controls; after every press the control with the keys shows the mark at
// each edge, whatever it is (button, text field, list entry, check box, combo box), at every scale.
// Pictures of the first control of each kind per card and scale go to the build folder.
TEST_F (CardFocusMarkTest, AfterEveryTabTheControlWithTheKeysShowsTheMarkAtEveryScale)
{
    const Card cards[] = {
        { "rename-section", "dravo-chain-name", 4 },
        { "delete-section", "dravo-confirmation", 3 },
        { "save-pattern", "dravo-chain-name", 5 },
        { "project-library", "dravo-project-library", 8 },
        { "pattern-browser", "dravo-pattern-browser", 8 },
        { "json-import", "dravo-json-import", 5 },
        { "help", "dravo-help", 9 },
        { "support", "dravo-support", 6 },
        { "midi-kits", "dravo-kit-editor", 9 },
        { "kit-editor", "dravo-kit-editor", 12 },
        { "unsaved-project", "dravo-unsaved-project", 4 },
    };
    const std::map<juce::String, std::function<void()>> openers {
        { "rename-section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Rename"); } },
        { "delete-section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Delete Section"); } },
        { "save-pattern", [this] { chooseInMenu (rowMenus, slotPoint (0), "Save Pattern"); } },
        { "project-library", [this] { clickAt (inWindow (child<juce::Button> ("projects-button"))); } },
        { "pattern-browser", [this] { clickAt (addAreaPoint()); } },
        { "json-import", [this] { clickAt (inWindow (child<juce::Button> ("json-button"))); } },
        { "help", [this] { clickAt (inWindow (child<juce::Button> ("help-button"))); } },
        { "support",
          [this] {
              clickAt (inWindow (child<juce::Button> ("help-button")));
              clickAt (inWindow (child<HelpComponent> ("dravo-help").getEmailButton()));
          } },
        { "midi-kits", [this] { clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton"))); } },
        { "kit-editor",
          [this] {
              clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton")));
              clickAt (inWindow (kits().newKitButton));
          } },
        { "unsaved-project", [this] { openUnsavedProjectCard(); } },
    };

    for (const auto scale : scales)
        for (const auto& card : cards)
        {
            SCOPED_TRACE (juce::String (card.name) + " at " + percent (scale) + " %");
            openAt (scale);
            openers.at (card.name)();
            auto& shown = child<juce::Component> (card.id);
            ASSERT_TRUE (shown.isVisible());

            walkWithTab (shown, card.name, card.tabs, scale);
            closeWindow();
        }
}

// "Rename Section": Tab puts the mark on "Rename" and Return renames; Tab, Tab puts it on Cancel
// and Return keeps the old name. Only the marked button shows the mark.
TEST_F (CardFocusMarkTest, InRenameSectionReturnPressesTheMarkedButton)
{
    struct Case
    {
        int tabs;
        bool renames;
    };
    for (const auto scale : { 0.5, 2.0 })
        for (const auto& c : { Case { 1, true }, Case { 2, false } })
        {
            SCOPED_TRACE ("Tab x" + juce::String (c.tabs) + " at " + percent (scale) + " %");
            openAt (scale);
            chooseInMenu (stripMenus, tabPoint (1), "Rename");
            ASSERT_TRUE (nameCard().nameField.hasKeyboardFocus (false));
            type ("Bridge");
            auto image = picture();
            EXPECT_TRUE (markedIn (image, nameCard().nameField)) << "the field with the typing shows the mark";
            EXPECT_TRUE (unmarkedIn (image, nameCard().submitButton));
            EXPECT_TRUE (unmarkedIn (image, nameCard().cancelButton));

            for (int press = 0; press < c.tabs; ++press)
                tab();
            auto& marked = c.renames ? (juce::Component&) nameCard().submitButton : nameCard().cancelButton;
            auto& other = c.renames ? (juce::Component&) nameCard().cancelButton : nameCard().submitButton;
            image = picture();
            EXPECT_TRUE (markedIn (image, marked));
            EXPECT_TRUE (unmarkedIn (image, other));
            EXPECT_TRUE (unmarkedIn (image, nameCard().nameField));

            returnKey();
            EXPECT_TRUE (DravoTest::pumpUntil ([this] { return ! nameCard().isVisible(); }, 60000));
            EXPECT_EQ (sectionNames(), (std::vector<juce::String> { "Verse", c.renames ? "Bridge" : "Chorus" }));
            closeWindow();
        }
}

// "Delete Section" opens with the keys on the card, where Return deletes: "Delete" shows the mark.
// Tab, Tab moves it to Cancel, and Return then keeps the section.
TEST_F (CardFocusMarkTest, InDeleteSectionTheMarkShowsWhatReturnPresses)
{
    for (const auto scale : { 0.5, 2.0 })
        for (const int tabs : { 0, 2 })
        {
            SCOPED_TRACE ("Tab x" + juce::String (tabs) + " at " + percent (scale) + " %");
            openAt (scale);
            chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
            ASSERT_TRUE (question().hasKeyboardFocus (false));
            for (int press = 0; press < tabs; ++press)
                tab();

            auto& primary = *dynamic_cast<juce::Button*> (DravoTest::findById (question(), "confirmation-primary"));
            auto& cancel = *dynamic_cast<juce::Button*> (DravoTest::findById (question(), "confirmation-cancel"));
            const bool deletes = tabs == 0;
            const auto image = picture();
            EXPECT_TRUE (markedIn (image, deletes ? primary : cancel));
            EXPECT_TRUE (unmarkedIn (image, deletes ? cancel : primary));

            returnKey();
            EXPECT_FALSE (question().isVisible());
            const std::vector<juce::String> expected
                = deletes ? std::vector<juce::String> { "Verse" } : std::vector<juce::String> { "Verse", "Chorus" };
            EXPECT_EQ (sectionNames(), expected);
            closeWindow();
        }
}

// At every scale the marked "Delete" keeps its label readable: the mark stays out of the box round
// the label's pixels, which read the same as on the unmarked button (after Tab, Tab to Cancel).
// Pictures of the marked card go to the build folder.
TEST_F (CardFocusMarkTest, InDeleteSectionTheMarkLeavesTheLabelReadableAtEveryScale)
{
    for (const auto scale : { 0.5, 0.75, 1.0, 2.0 })
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
        auto& primary = *dynamic_cast<juce::Button*> (DravoTest::findById (question(), "confirmation-primary"));
        const auto marked = picture();
        EXPECT_TRUE (markedIn (marked, primary));
        DravoTest::writePicture (marked, "focus-mark-delete-section-" + percent (scale));

        tab();
        tab();
        const auto unmarked = picture();
        EXPECT_TRUE (unmarkedIn (unmarked, primary));
        const auto label = labelBox (unmarked, primary, scale);
        ASSERT_GE (label.getHeight(), (int) std::floor (7.0 * scale)) << "the unmarked label shows";

        int covered = 0;
        for (int y = label.getY(); y < label.getBottom(); ++y)
            for (int x = label.getX(); x < label.getRight(); ++x)
                covered += DravoTest::colourNear (marked.getPixelAt (x, y), unmarked.getPixelAt (x, y)) ? 0 : 1;
        EXPECT_EQ (covered, 0) << "pixels of the label's box " << label.toString() << " changed by the mark";
        closeWindow();
    }
}

// "Unsaved Project": the card holds the keys and no button is marked (Return does nothing there);
// Tab x3 puts the mark on "Discard & Load" alone, and Return then drops the grid edit and loads.
// Tab x1 marks "Save & Load", and Return keeps the edit in the saved project.
TEST_F (CardFocusMarkTest, InUnsavedProjectTheMarkShowsWhichButtonReturnPresses)
{
    struct Case
    {
        int tabs;
        bool keepsTheEdit;
    };
    for (const auto scale : { 0.5, 2.0 })
        for (const auto& c : { Case { 3, false }, Case { 1, true } })
        {
            SCOPED_TRACE ("Tab x" + juce::String (c.tabs) + " at " + percent (scale) + " %");
            openAt (scale);
            const auto stepsBefore = model().getLivePattern().instruments;
            openUnsavedProjectCard ("Groove " + percent (scale) + " " + juce::String (c.tabs));
            const auto edited = model().getLivePattern().instruments;
            ASSERT_NE (edited, stepsBefore);

            auto& card = unsaved();
            const std::vector<juce::Component*> buttons { &card.saveAndLoadButton, &card.saveAsButton, &card.discardButton,
                                                          &card.cancelButton };
            auto image = picture();
            for (auto* button : buttons)
                EXPECT_TRUE (unmarkedIn (image, *button)) << "before any Tab";

            for (int press = 0; press < c.tabs; ++press)
                tab();
            auto& marked = c.keepsTheEdit ? (juce::Component&) card.saveAndLoadButton : card.discardButton;
            image = picture();
            for (auto* button : buttons)
                EXPECT_TRUE (button == &marked ? markedIn (image, *button) : unmarkedIn (image, *button));
            if (c.tabs == 3)
                DravoTest::writePicture (image, "focus-mark-unsaved-project-discard-" + percent (scale));

            returnKey();
            EXPECT_TRUE (DravoTest::pumpUntil ([&card] { return ! card.isVisible(); }, 60000));
            EXPECT_EQ (model().getLivePattern().instruments, c.keepsTheEdit ? edited : stepsBefore);
            EXPECT_FALSE (projectEdited());
            closeWindow();
        }
}

// The welcome card of a first opening shows the mark on its check box, link and button alike.
TEST_F (CardFocusMarkTest, TheWelcomeCardShowsTheMarkAfterEveryTab)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale, false);
        auto& welcome = child<juce::Component> ("dravo-welcome");
        ASSERT_TRUE (welcome.isVisible());
        walkWithTab (welcome, "welcome", 4, scale);
        closeWindow();
    }
}

// Consent changes only by a control in sight. A fresh home: the welcome card's Continue with the
// box unticked, then "?". Tab walks the help card, whose text scrolls; every control the keys land
// on comes into view with its mark, and the stored consent stays off until Return on the "Help
// improve Dravo" box while it shows.
TEST_F (CardFocusMarkTest, TheHelpCardScrollsEachTabStopIntoViewAndConsentChangesOnlyInSight)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        zavrok::SettingsStore ("ZAVROK/Dravo").getSettingsFile().deleteFile();
        openAt (scale, false);
        auto& welcome = child<zavrok::WelcomeDialog> ("dravo-welcome");
        ASSERT_TRUE (welcome.isVisible());
        ASSERT_FALSE (welcome.getConsentToggle().getToggleState());
        clickAt (inWindow (welcome.getContinueButton()));
        ASSERT_FALSE (welcome.isVisible());
        ASSERT_FALSE (consentStored());

        clickAt (inWindow (child<juce::Button> ("help-button")));
        auto& help = child<HelpComponent> ("dravo-help");
        ASSERT_TRUE (help.isVisible());
        auto& consentBox = help.getContent().consentToggle;

        bool consentGiven = false;
        for (int press = 1; press <= 20 && ! consentGiven; ++press)
        {
            SCOPED_TRACE ("Tab x" + juce::String (press));
            tab();
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr);
            ASSERT_TRUE (help.hasKeyboardFocus (true)) << "the keys stay in the card";
            if (focused == &help)
                continue;
            ASSERT_TRUE (fullyShown (*focused)) << describe (*focused) << " took the keys out of sight";
            const auto image = picture();
            EXPECT_TRUE (markedIn (image, *focused));
            if (focused != &consentBox)
            {
                EXPECT_FALSE (consentStored());
                continue;
            }
            DravoTest::writePicture (image, "focus-mark-help-consent-" + percent (scale));
            returnKey();
            EXPECT_TRUE (consentBox.getToggleState());
            EXPECT_TRUE (consentStored()) << "Return on the box in sight gives consent";
            consentGiven = true;
        }
        EXPECT_TRUE (consentGiven) << "Tab reached the consent box";
        closeWindow();
    }
}

// The MIDI Kits list: Tab walks the entries and their stars, and an entry the keys have left keeps
// no part of the ring (the selected entry wears its own outline and is left out).
TEST_F (CardFocusMarkTest, KitEntriesTheKeysHaveLeftKeepNoPartOfTheRing)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton")));
        ASSERT_TRUE (kits().isVisible());

        int entriesLeft = 0;
        for (int press = 1; press <= 14; ++press)
        {
            SCOPED_TRACE ("Tab x" + juce::String (press));
            tab();
            const auto image = picture();
            for (const auto& entry : kits().browser.kitButtons)
            {
                if (entry->hasKeyboardFocus (true) || entry->getToggleState() || ! fullyShown (*entry))
                    continue;
                EXPECT_TRUE (unmarkedIn (image, *entry));
            }
            if (press == 14)
                DravoTest::writePicture (image, "focus-mark-kit-list-after-tabs-" + percent (scale));
            for (const auto& entry : kits().browser.kitButtons)
                entriesLeft += entry->hasKeyboardFocus (true) ? 1 : 0;
        }
        EXPECT_GE (entriesLeft, 4) << "the walk went through the list";
        closeWindow();
    }
}

// A new kit's sound: its name is a Tab stop with the mark and Return opens its rename. Escape
// takes the typed name back and hides the edit box, leaving one mark, on the name; Tab moves that
// one mark on, and a further Escape leaves the page without asking (nothing changed).
TEST_F (CardFocusMarkTest, EscapeInASoundRenameRestoresTheNameAndLeavesOneMark)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton")));
        clickAt (inWindow (kits().newKitButton));
        ASSERT_FALSE (kits().isLibraryPage());

        KitSoundCard* card = nullptr;
        for (int press = 1; press <= 12 && card == nullptr; ++press)
        {
            tab();
            for (const auto& each : kits().soundCards)
                if (each->nameLabel.hasKeyboardFocus (false))
                    card = each.get();
        }
        ASSERT_NE (card, nullptr) << "Tab reached a sound's name";
        auto& label = card->nameLabel;
        const auto name = label.getText();
        auto image = picture();
        EXPECT_TRUE (markedIn (image, label)) << "the name shows the mark";
        DravoTest::writePicture (image, "focus-mark-kit-sound-name-" + percent (scale));

        returnKey();
        ASSERT_TRUE (card->nameEditor.hasKeyboardFocus (false)) << "Return opened the rename";
        type ("Boom");
        EXPECT_EQ (card->nameEditor.getText(), "Boom");
        const auto editBoxRing = card->nameEditor.findColour (juce::TextEditor::focusedOutlineColourId).withAlpha (1.0f);

        escape();
        EXPECT_FALSE (card->nameEditor.isVisible());
        EXPECT_EQ (label.getText(), name) << "Escape took the rename back";
        EXPECT_TRUE (label.hasKeyboardFocus (false));
        image = picture();
        EXPECT_TRUE (markedIn (image, label));

        tab();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, &label);
        image = picture();
        DravoTest::writePicture (image, "focus-mark-kit-after-rename-escape-" + percent (scale));
        EXPECT_TRUE (markedIn (image, markedControl (*focused)));
        EXPECT_TRUE (unmarkedIn (image, label));
        EXPECT_TRUE (noRingIn (image, card->nameEditor, editBoxRing)) << "the edit box left no outline";

        escape();
        EXPECT_FALSE (question().isVisible()) << "nothing changed: nothing to ask";
        closeWindow();
    }
}

// In the pattern browser the selection (the chosen category, the entry Return takes) shows by its
// fill and accent bar, not by a ring like the focus mark: the one ring is on the search box, which
// has the keys.
TEST_F (CardFocusMarkTest, ThePatternBrowsersSelectionWearsNoRingLikeTheFocusMark)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        clickAt (addAreaPoint());
        ASSERT_TRUE (browser().isVisible());
        ASSERT_TRUE (browser().searchBox.hasKeyboardFocus (false));
        ASSERT_GE (browser().selectedCategory, 0);
        ASSERT_GE (browser().focusedRow, 0);
        auto& category = *browser().categoryButtons[(size_t) browser().selectedCategory];
        auto& pattern = *browser().patternButtons[(size_t) browser().focusedRow];

        const auto image = picture();
        DravoTest::writePicture (image, "focus-mark-pattern-browser-selection-" + percent (scale));
        EXPECT_TRUE (markedIn (image, browser().searchBox));
        const juce::Colour ringTeal (zavrok::FocusMark::colour);
        // A 1-px outline at 50 % blends with its neighbours: looked at there, not measured.
        for (auto* selected : { (juce::Component*) &category, (juce::Component*) &pattern })
            if (scale >= 1.0)
            {
                EXPECT_TRUE (noRingIn (image, *selected, ringTeal));
                // Still plainly selected: the teal accent bar inside its left edge.
                const auto left = edgePoints (*selected)[0] + juce::Point<int> ((int) std::ceil (1.5 * scale), 0);
                EXPECT_TRUE (DravoTest::colourNear (image.getPixelAt (left.x, left.y), ringTeal, "accent bar of " + describe (*selected)));
            }
        closeWindow();
    }
}

// Tab scrolls the help text just far enough to show the control it lands on, with 6 px of room
// between the control and the edge of the view it came in through: at the bottom for a control
// below the view, at the top for one above it. An update notice puts the card's first Tab stop
// (its download link) at the top of the text, above the view once Tab has walked down to the last.
TEST_F (CardFocusMarkTest, AControlTabBringsIntoTheHelpTextKeepsItsRoomOnTheSideItCameInFrom)
{
    constexpr int room = 6;
    for (const auto scale : { 0.5, 1.0 })
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        auto& help = openHelp();
        help.setUpdateInfo ("9.9.9", "https://zavrok.example/download");
        auto& view = help.getViewport();
        auto& content = help.getContent();
        ASSERT_TRUE (content.downloadLink.isVisible());

        int fromBelow = 0, fromAbove = 0;
        for (const bool forwards : { true, false })
            for (int press = 1; press <= 24; ++press)
            {
                SCOPED_TRACE ((forwards ? "Tab x" : "Shift+Tab x") + juce::String (press));
                const auto before = view.getViewArea();
                key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys (forwards ? 0 : juce::ModifierKeys::shiftModifier), 0));
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                if (focused == nullptr || ! content.isParentOf (focused))
                    continue;
                const auto area = content.getLocalArea (focused, focused->getLocalBounds());
                const auto shown = view.getViewArea();
                ASSERT_EQ (shown.getX(), before.getX()) << "the text does not scroll sideways";
                if (shown.getY() > before.getY())
                {
                    ++fromBelow;
                    EXPECT_EQ (shown.getBottom() - area.getBottom(), room) << describe (*focused) << " came in from below";
                }
                else if (shown.getY() < before.getY() && shown.getY() > 0)
                {
                    ++fromAbove;
                    EXPECT_EQ (area.getY() - shown.getY(), room) << describe (*focused) << " came in from above";
                }
            }
        EXPECT_GT (fromBelow, 0) << "Tab brought a control in from below";
        EXPECT_GT (fromAbove, 0) << "Shift+Tab brought a control in from above";
        closeWindow();
    }
}

// Consent changes only by a control in sight. The keys on the "Help improve Dravo" box, the wheel
// scrolls the help text until the box is out of view: Return, and Space, leave the stored consent
// as it was and bring the box back into view, where it shows the mark.
TEST_F (CardFocusMarkTest, KeysPressNoConsentBoxTheWheelTookOutOfView)
{
    for (const auto scale : scales)
    {
        SCOPED_TRACE (percent (scale) + " %");
        openAt (scale);
        ASSERT_FALSE (consentStored());
        auto& help = openHelp();
        auto& consentBox = help.getContent().consentToggle;
        for (int press = 1; press <= 20 && ! consentBox.hasKeyboardFocus (false); ++press)
            tab();
        ASSERT_TRUE (consentBox.hasKeyboardFocus (false)) << "Tab reached the consent box";
        ASSERT_TRUE (fullyShown (consentBox));
        ASSERT_FALSE (consentBox.getToggleState());

        const juce::KeyPress presses[] = { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey) };
        for (const auto& press : presses)
        {
            SCOPED_TRACE (press.getTextDescription());
            const auto overText = inWindow (help.getViewport());
            for (int notch = 0; notch < 60 && fullyShown (consentBox); ++notch)
                wheelUp (overText);
            ASSERT_FALSE (fullyShown (consentBox)) << "the wheel took the box out of view";
            ASSERT_TRUE (consentBox.hasKeyboardFocus (false));

            key (press);
            EXPECT_FALSE (consentBox.getToggleState());
            EXPECT_FALSE (consentStored()) << "a key out of sight gave consent";
            EXPECT_TRUE (consentBox.hasKeyboardFocus (false));
            ASSERT_TRUE (fullyShown (consentBox)) << "the key brought the box back into view";
            EXPECT_TRUE (markedIn (picture(), consentBox));
        }

        returnKey();
        EXPECT_TRUE (consentStored()) << "Return on the box in sight gives consent";
        returnKey();
        EXPECT_FALSE (consentStored()) << "and takes it back";
        closeWindow();
    }
}
