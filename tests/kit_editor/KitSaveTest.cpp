// "+ New kit" then Save as a user on a busy machine meets it: the click reaches the window late,
// when the pointer has already moved on, or another instance keeps the kit folder's lock. A Save
// either writes the kit or says on the kit page why it did not.

#include "engine/kits/ProfileStore.h"
#include "tests/kit_editor/KitOverlayWindow.h"
#include "tests/support/LockHeldElsewhere.h"

#include <functional>

using namespace KitOverlayTest;

namespace
{
class KitSave : public KitOverlayWindowTest
{
protected:
    void type (const juce::String& text)
    {
        for (const auto character : text)
            key (juce::KeyPress ((int) character, {}, character));
    }

    // A click the display reports over the button (press, a jitter of one pixel, release), handled
    // only after the user's pointer has moved on: the pointer is already elsewhere when the window
    // reads the events.
    void clickHandledLate (juce::Component& button, const std::function<void()>& betweenPressAndRelease = {})
    {
        const auto at = editor->getLocalArea (&button, button.getLocalBounds()).toFloat().getCentre();
        eventTime += 1000;
        pointer (at, {});
        juce::Desktop::setMousePosition (editor->localPointToGlobal (juce::Point<int> (20, editor->getHeight() - 20)));
        auto* peer = editor->getPeer();
        const auto reported = [&] (juce::Point<float> where, juce::ModifierKeys buttons) {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, buttons, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, eventTime += 20);
        };
        reported (at, juce::ModifierKeys::leftButtonModifier);
        if (betweenPressAndRelease)
            betweenPressAndRelease();
        reported (at.translated (1.0f, 0.0f), juce::ModifierKeys::leftButtonModifier);
        reported (at.translated (1.0f, 0.0f), {});
        DravoTest::handlePostedMessages();
    }

    std::vector<juce::File> userKitFiles()
    {
        auto files = KitTest::profilesFolder().findChildFiles (juce::File::findFiles, false, "user_*.json");
        return { files.begin(), files.end() };
    }
};
} // namespace

// At every scale, "+ New kit" (with the name as it comes or a typed one) and a Save click that the
// window handles after the pointer moved on write the kit and say so.
TEST_F (KitSave, ASaveClickHandledAfterThePointerMovedOnStillWritesTheKit)
{
    for (const double scale : { 0.5, 1.0, 2.0 })
        for (const auto& typedName : { juce::String(), juce::String ("Evening Kit") })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", name '" + typedName + "'");
            openWindow (scale);
            openKitEditor();
            clickHandledLate (overlay->newKitButton);
            ASSERT_FALSE (overlay->isLibraryPage()) << "the late click on + New kit counts too";
            type (typedName);
            const auto name = typedName.isNotEmpty() ? typedName : juce::String ("New kit");

            clickHandledLate (overlay->saveButton);
            EXPECT_TRUE (DravoTest::pumpUntil ([this] { return userKitFiles().size() == 1; }, 60000)) << "no kit written";
            EXPECT_EQ (overlay->statusLabel.getText(), "Created and activated: " + name);
            EXPECT_TRUE (overlay->statusLabel.isVisible());
            EXPECT_EQ (processor().liveModel.getActiveProfileId(), userKitFiles().front().getFileNameWithoutExtension());
            TearDown();
            for (auto& file : userKitFiles())
                file.deleteFile();
        }
}

// While another instance keeps the kit folder's lock, Save writes nothing and the kit page says
// why, keeping the typed kit; once the lock is free the same Save writes it.
TEST_F (KitSave, ASaveThatFindsTheKitsBusySaysSoAndKeepsTheKit)
{
    openWindow();
    openKitEditor();
    click (overlay->newKitButton);
    type ("Evening Kit");

    {
        DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
        ASSERT_TRUE (holder.isHolding());
        click (overlay->saveButton);
        EXPECT_TRUE (userKitFiles().empty());
        EXPECT_EQ (overlay->statusLabel.getText(), "Another Dravo instance is saving MIDI kits - try again. Your edits have been kept.");
        EXPECT_TRUE (overlay->statusLabel.isShowing());
        EXPECT_FALSE (overlay->isLibraryPage());
        EXPECT_EQ (overlay->kitNameEditor.getText(), "Evening Kit");
        holder.release();
    }

    click (overlay->saveButton);
    EXPECT_EQ (userKitFiles().size(), 1u);
    EXPECT_EQ (overlay->statusLabel.getText(), "Created and activated: Evening Kit");
}

// What reaches the window between the press on Save and its release, while the user's pointer has
// moved on, refreshes the button's state from the live pointer: the window's focus coming back,
// the focus moving away and back, or a refresh that disables the button for a moment. The click
// still saves (and says so).
TEST_F (KitSave, ASaveClickSavesWhateverRefreshesTheButtonBetweenPressAndRelease)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::Button&)> between;
    };
    const Case cases[] = {
        { "the window's focus lost and regained",
          [this] (juce::Button&) {
              editor->getPeer()->handleFocusLoss();
              editor->getPeer()->handleFocusGain();
          } },
        { "the focus taken by the name and given back",
          [this] (juce::Button& save) {
              overlay->kitNameEditor.grabKeyboardFocus();
              save.grabKeyboardFocus();
          } },
        { "disabled for a moment",
          [] (juce::Button& save) {
              save.setEnabled (false);
              save.setEnabled (true);
          } },
        { "hidden for a moment",
          [] (juce::Button& save) {
              save.setVisible (false);
              save.setVisible (true);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openWindow();
        openKitEditor();
        click (overlay->newKitButton);
        ASSERT_FALSE (overlay->isLibraryPage());
        type ("Evening Kit");

        clickHandledLate (overlay->saveButton, [&] { c.between (overlay->saveButton); });
        EXPECT_TRUE (DravoTest::pumpUntil ([this] { return userKitFiles().size() == 1; }, 60000)) << "no kit written";
        EXPECT_EQ (overlay->statusLabel.getText(), "Created and activated: Evening Kit");
        TearDown();
        for (auto& file : userKitFiles())
            file.deleteFile();
    }
}
