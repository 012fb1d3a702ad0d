// The window's flows around the pattern browser on a canvas holding the browser, the name dialog
// and the confirmation dialog over a processor in a temporary home: renaming and deleting a user
// pattern from the browser's menu, saving a chain slot, a choice handed to the window with the
// target the browser was opened for, and the browser seeing what another instance stored.
#include "views/PatternBrowserFlows.h"

#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/PresetSelectOverlay.h"

#include "kit/platform/SafeJson.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/views/OverlayTestHost.h"
#include "tests/views/PatternLibraryHome.h"

#include <gtest/gtest.h>

using DravoTest::userPattern;

namespace
{
// The window's canvas as far as these flows go.
struct Canvas : juce::Component
{
    // The three overlays start hidden as children, and the canvas goes on the desktop through the
    // headless peer so that keys and focus work.
    Canvas()
    {
        addChildComponent (browser);
        addChildComponent (names);
        addChildComponent (confirm);
        setSize (960, 518);
        addToDesktop (0);
        setVisible (true);
    }
    ~Canvas() override
    {
        // Popup menus that are still open are dismissed before the canvas leaves the desktop.
        juce::PopupMenu::dismissAllActiveMenus();
        removeFromDesktop();
    }

    juce::ComponentPeer* createNewPeer (int style, void*) override { return new DravoTest::FocusedHeadlessPeer (*this, style); }

    void clickOn (juce::Component& child)
    {
        DravoTest::click (*this, getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat());
        DravoTest::handlePostedMessages();
    }

    bool key (const juce::KeyPress& keyPress)
    {
        // The key goes through the peer to whatever has the focus, as a real key would. The posted
        // messages are then handled so that text fields and buttons react.
        const bool taken = getPeer()->handleKeyPress (keyPress);
        DravoTest::handlePostedMessages();
        return taken;
    }

    void type (const juce::String& text)
    {
        // Each character goes in as its own key press through the peer.
        for (auto character : text)
            getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));
        DravoTest::handlePostedMessages();
    }

    PresetSelectOverlay browser;
    ChainNameOverlay names;
    ConfirmationOverlay confirm;
};

struct Flows
{
    Flows()
    {
        // Three user patterns are written before the flows exist, in the categories House, User
        // and Zouk. The first test shows the processor had already read the file, so these
        // patterns reach the model only once the browser reopens it.
        DravoTest::writeUserPatternsFile ("[" + userPattern ("Late Night", "House") + "," + userPattern ("Kick Study", "User") + ","
                                          + userPattern ("Lone", "Zouk") + "]");
        hooks.applyChoice
            = [this] (int index, int target) { calls.add ("apply " + juce::String (index) + " to " + juce::String (target)); };
        // Colours are mapped to words so that statuses compare as plain text. Any other colour
        // shows as "(?)".
        hooks.showStatus = [this] (const juce::String& text, juce::Colour colour) {
            statuses.add (text
                          + (colour == juce::Colour (0xff8bd5ca)       ? " (teal)"
                                 : colour == juce::Colour (0xfff5a97f) ? " (peach)"
                                                                       : " (?)"));
        };
        // The pattern in use is always index 3 for these tests.
        hooks.currentPatternIndex = [] { return 3; };
        hooks.clearHovers = [this] { calls.add ("clear hovers"); };
        hooks.commitLiveEdits = [this] { calls.add ("commit"); };
        // The flows are built last, after every hook is set.
        flows = std::make_unique<PatternBrowserFlows> (*harness.processor, canvas.browser, &canvas.names, &canvas.confirm, hooks);
    }

    SessionModel& model() { return harness.processor->liveModel; }
    // Only user patterns match, and the first match wins. It returns -1 when none has that name.
    int userIndex (const juce::String& name)
    {
        for (int i = 0; i < (int) model().patternLibrary.size(); ++i)
            if (model().isUserPattern (i) && juce::String (model().patternLibrary[(size_t) i].name) == name)
                return i;
        return -1;
    }

    // Reads the file afresh each time and lists each entry as "name|section". If the parsed value
    // is not an array, the list is empty.
    static juce::StringArray stored()
    {
        juce::StringArray entries;
        const auto json = zavrok::parseJsonSafely (Dravo::getUserPatternsFile().loadFileAsString());
        if (const auto* list = json.getArray())
            for (const auto& entry : *list)
                entries.add (entry["name"].toString() + "|" + entry["section"].toString());
        return entries;
    }

    juce::String selectedCategory() const
    {
        const auto& b = canvas.browser;
        // "none" stands for no selected category.
        return b.selectedCategory >= 0 ? b.categories[(size_t) b.selectedCategory].name : juce::String ("none");
    }

    DravoTest::Harness harness;
    Canvas canvas;
    PatternBrowserFlows::Hooks hooks;
    std::unique_ptr<PatternBrowserFlows> flows;
    juce::StringArray calls, statuses;
};
} // namespace

TEST (PatternBrowserFlows, OpeningReadsWhatAnotherInstanceStoredAndHandsTheChoiceOnWithItsTarget)
{
    Flows f;
    // A recent pattern is pushed before the browser opens, so the test can see the recents cleared
    // when the library is read again.
    f.harness.processor->pushRecentPattern (2);
    ASSERT_EQ (f.userIndex ("Late Night"), -1) << "stored after the processor read the file";

    f.flows->openBrowser (-3, -1, "Choose One Pattern");
    auto& browser = f.canvas.browser;
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (browser.title, "Choose One Pattern");
    EXPECT_EQ (browser.currentIndex, 3) << "the pattern in use";
    EXPECT_GE (f.userIndex ("Late Night"), 0) << "the file changed elsewhere is read again";
    EXPECT_TRUE (f.harness.processor->getRecentPatterns().empty()) << "indices may have moved";
    EXPECT_EQ (f.calls, juce::StringArray ("clear hovers"));

    // Return in the browser chooses the pattern in use (3) for the target given at opening.
    f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (f.calls[1], "apply 3 to -3");

    // The Init entry is kept as the selection.
    f.flows->openBrowser (0, -2, "Select Pattern");
    EXPECT_EQ (f.selectedCategory(), "Basic Patterns");
    // The second argument to openBrowser shows up as the browser's focused index.
    EXPECT_EQ (browser.focusedIndex, -2);
}

TEST (PatternBrowserFlows, RenamingFromTheMenuAsksForTheNewNameAndReopensOnItsCategory)
{
    Flows f;
    f.flows->openBrowser (-1, -1, "Select Pattern");
    auto& browser = f.canvas.browser;
    f.harness.processor->pushRecentPattern (5);
    const int late = f.userIndex ("Late Night");
    browser.handleUserPatternMenuResult (late, 1);

    auto& names = f.canvas.names;
    ASSERT_TRUE (names.isVisible());
    EXPECT_TRUE (browser.isVisible()) << "the browser stays open behind the dialog";
    EXPECT_EQ (names.title, "Rename User Pattern");
    EXPECT_EQ (names.submitButton.getButtonText(), "Rename");
    EXPECT_EQ (names.nameField.getText(), "Late Night");
    EXPECT_EQ (names.categoryBox.getText(), "House");
    EXPECT_EQ (names.categoryBox.getItemText (0), "House");
    EXPECT_EQ (names.categoryBox.getItemText (1), "User");

    f.canvas.type ("Midnight");
    names.categoryBox.setText ("Disco", juce::dontSendNotification);
    f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (names.isVisible());
    // The renamed entry keeps its place first in the file.
    EXPECT_EQ (Flows::stored(), juce::StringArray ("Midnight|Disco", "Kick Study|User", "Lone|Zouk"));
    EXPECT_EQ (f.statuses, juce::StringArray ("Status: User pattern renamed - Midnight (teal)"));
    EXPECT_TRUE (browser.isVisible());
    // The browser reopens on the new category, with the renamed pattern current.
    EXPECT_EQ (f.selectedCategory(), "Disco");
    EXPECT_EQ (browser.currentIndex, f.userIndex ("Midnight"));
    EXPECT_TRUE (f.harness.processor->getRecentPatterns().empty());

    // A rename the file refuses leaves it and says so.
    const auto file = Dravo::getUserPatternsFile();
    // The file is made unparseable, so the next rename must fail.
    file.replaceWithText ("[{");
    browser.handleUserPatternMenuResult (f.userIndex ("Kick Study"), 1);
    f.canvas.type ("Other");
    f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));
    // The status names the file and the parse problem, with details in parentheses, in peach.
    EXPECT_TRUE (f.statuses[1].startsWith ("Status: Could not rename user pattern - user_patterns.json is not valid JSON ("))
        << f.statuses[1];
    EXPECT_TRUE (f.statuses[1].endsWith (") (peach)"));
    // The broken file is left exactly as it was.
    EXPECT_EQ (file.loadFileAsString(), "[{");

    // Factory patterns have no rename.
    browser.handleUserPatternMenuResult (0, 1);
    EXPECT_FALSE (names.isVisible());
}

TEST (PatternBrowserFlows, DeletingAsksFirstAndCancellingKeepsThePattern)
{
    Flows f;
    f.flows->openBrowser (-1, -1, "Select Pattern");
    auto& browser = f.canvas.browser;
    auto& confirm = f.canvas.confirm;

    browser.handleUserPatternMenuResult (f.userIndex ("Lone"), 2);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.title, "Delete User Pattern");
    EXPECT_EQ (confirm.messageLabel.getText(), "Delete \"Lone\" from saved patterns?");
    EXPECT_EQ (confirm.primaryButton.getButtonText(), "Delete");
    EXPECT_FALSE (confirm.thirdButton.isVisible());

    // Cancelling leaves all three entries stored and shows no status.
    f.canvas.clickOn (confirm.cancelButton);
    EXPECT_EQ (Flows::stored().size(), 3);
    EXPECT_TRUE (f.statuses.isEmpty());
    EXPECT_TRUE (browser.isVisible());

    browser.handleUserPatternMenuResult (f.userIndex ("Lone"), 2);
    f.canvas.clickOn (confirm.primaryButton);
    EXPECT_EQ (Flows::stored(), juce::StringArray ("Late Night|House", "Kick Study|User"));
    EXPECT_EQ (f.statuses, juce::StringArray ("Status: User pattern deleted - Lone (teal)"));
    EXPECT_TRUE (browser.isVisible());
    // "Lone" was the only Zouk pattern. With its category gone, the selection falls back to the
    // browser's current category.
    EXPECT_EQ (f.selectedCategory(), browser.categories[(size_t) browser.currentCategory].name)
        << "its category is gone: the category of the pattern in use";
    EXPECT_EQ (f.userIndex ("Lone"), -1);

    browser.handleUserPatternMenuResult (f.userIndex ("Late Night"), 2);
    f.canvas.clickOn (confirm.primaryButton);
    // After "Late Night" is deleted, the selected category is still "House".
    EXPECT_EQ (f.selectedCategory(), "House");
}

// Save Pattern while a stopped or hung instance in another host keeps the user patterns' lock: the
// window gets its answer after the bounded wait, a status that names what is busy, and nothing is
// stored; the same save goes through once the other instance has let go.
TEST (PatternBrowserFlows, SavingWhileAnotherInstanceKeepsTheLockSaysWhatIsBusyAndStoresNothing)
{
    Flows f;
    auto& names = f.canvas.names;
    const auto storedBefore = Flows::stored();
    {
        // Bounds the lock wait to 100 ms, so the save gives up quickly.
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        // Holds the user patterns' named lock outside this test's flows until the end of this
        // block.
        DravoTest::LockHeldElsewhere holder (Dravo::userPatternsLockName);
        ASSERT_TRUE (holder.isHolding());
        f.flows->saveSlotPattern (0);
        ASSERT_TRUE (names.isVisible());
        f.canvas.type ("Held");
        f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));
        // The busy lock gives a peach status saying another instance is saving, and no write
        // happens.
        EXPECT_EQ (f.statuses, juce::StringArray ("Status: Another Dravo instance is saving user patterns - try again (peach)"));
        EXPECT_EQ (Flows::stored(), storedBefore);
        EXPECT_EQ (f.userIndex ("Held"), -1);
    }

    f.statuses.clear();
    // The lock is released at the end of the block above, so the same save now succeeds.
    f.flows->saveSlotPattern (0);
    f.canvas.type ("Held");
    f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (f.statuses, juce::StringArray ("Status: User pattern saved - Held (teal)"));
    EXPECT_GE (f.userIndex ("Held"), 0);
}

TEST (PatternBrowserFlows, SavingASlotOffersItsNameUnderUserAndStoresTheSlotAsItIsThen)
{
    Flows f;
    auto song = f.model().getSectionedProject();
    // Section 0 gets a named pattern and an unnamed one, each with steps for one instrument.
    song.sections[0].sequence.patterns
        = { DravoTest::patternWith ("Verse Beat", { { 0, "x.x.x.x........." } }), DravoTest::patternWith ("", { { 1, "....x......." } }) };
    f.model().setSectionedProject (song);
    auto& names = f.canvas.names;

    struct Case
    {
        const char* what;
        int slot;
        const char* offered;
        juce::String typed;
        juce::String category;
        // An empty status means the case saves nothing and reports nothing.
        juce::String status; // empty: nothing saved, nothing said
        const char* question = nullptr; // asked before a save over a stored pattern
        bool overwrite = true; // the answer to it
    };
    const char* const overwriteVerseBeat = "Overwrite existing user pattern \"Verse Beat\"?";
    // The last two cases type names that match "Verse Beat" once case and trailing spaces are
    // ignored. That match brings up the overwrite question. The category " user " is stored
    // trimmed, as "user".
    const Case cases[] = {
        { "a named slot", 0, "Verse Beat", "", "User", "Status: User pattern saved - Verse Beat (teal)" },
        { "a slot without a name", 1, "User Pattern", "Snare Run", "Fills", "Status: User pattern saved - Snare Run (teal)" },
        { "the same name in other case, cancelled", 1, "User Pattern", "VERSE BEAT ", "user", "", overwriteVerseBeat, false },
        { "the same name in other case overwrites", 1, "User Pattern", "verse beat", " user ",
          "Status: User pattern saved - verse beat (teal)", overwriteVerseBeat },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.statuses.clear();
        // Each save opens the name dialog with "User" as its category, whatever was chosen before.
        f.flows->saveSlotPattern (c.slot);
        ASSERT_TRUE (names.isVisible());
        EXPECT_EQ (names.title, "Save Pattern");
        EXPECT_EQ (names.submitButton.getButtonText(), "Save");
        EXPECT_EQ (names.nameField.getText(), c.offered);
        EXPECT_EQ (names.categoryBox.getText(), "User");
        if (c.typed.isNotEmpty())
            f.canvas.type (c.typed);
        names.categoryBox.setText (c.category, juce::dontSendNotification);
        const auto storedBefore = Flows::stored();
        f.canvas.key (juce::KeyPress (juce::KeyPress::returnKey));
        auto& confirm = f.canvas.confirm;
        // The confirmation opens only when the name matches a stored pattern.
        EXPECT_EQ (confirm.isVisible(), c.question != nullptr);
        if (c.question != nullptr)
        {
            EXPECT_EQ (confirm.title, "Save Pattern");
            EXPECT_EQ (confirm.messageLabel.getText(), c.question);
            EXPECT_EQ (confirm.primaryButton.getButtonText(), "Overwrite");
            // Until the question is answered, the file is unchanged.
            EXPECT_EQ (Flows::stored(), storedBefore) << "nothing is written before the answer";
            f.canvas.clickOn (c.overwrite ? confirm.primaryButton : confirm.cancelButton);
        }
        EXPECT_EQ (f.statuses, c.status.isEmpty() ? juce::StringArray() : juce::StringArray (c.status));
        if (! c.overwrite)
        {
            EXPECT_EQ (Flows::stored(), storedBefore);
        }
    }
    // The overwrite replaces "Verse Beat|User" where it stood, fourth, with the new case and
    // category. "Snare Run" follows it.
    EXPECT_EQ (Flows::stored(),
               juce::StringArray ("Late Night|House", "Kick Study|User", "Lone|Zouk", "verse beat|user", "Snare Run|Fills"));
    // Four saves were attempted and each committed pending edits first, even the cancelled one. No
    // other hook ran in this test.
    EXPECT_EQ (f.calls.size(), 4) << "pending edits are committed before each save";
    const auto& saved = f.model().patternLibrary[(size_t) f.userIndex ("verse beat")];
    // The overwriting save came from slot 1, so the stored steps are slot 1's.
    EXPECT_EQ (saved.instruments.at (1), "....x......."); // the steps of slot 1, as stored in the chain

    // A slot that does not exist opens nothing.
    f.flows->saveSlotPattern (2);
    EXPECT_FALSE (names.isVisible());
}
