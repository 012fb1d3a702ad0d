// What an open window keeps running while nobody uses it: no tooltip window polls the pointer and
// no hidden keyboard refreshes until the card that needs it shows, and what the hidden kit editor
// stops doing comes back unchanged when it shows again.

#include "tests/kit_editor/KitOverlayWindow.h"

#include "kit/dialogs/HelpDialog.h"

using namespace KitOverlayTest;

namespace
{
int tooltipWindowsIn (juce::Component& root)
{
    int count = dynamic_cast<juce::TooltipWindow*> (&root) != nullptr ? 1 : 0;
    for (auto* c : root.getChildren())
        count += tooltipWindowsIn (*c);
    return count;
}

class IdleWindowTest : public KitOverlayWindowTest
{};
} // namespace

TEST_F (IdleWindowTest, ATooltipWindowExistsOnlyWhileTheCardThatShowsTipsIsOpen)
{
    openWindow();
    tick();
    EXPECT_EQ (tooltipWindowsIn (*editor), 0) << "nothing open";

    auto& help = child<HelpComponent> ("dravo-help");
    click (child<juce::TextButton> ("help-button"));
    ASSERT_TRUE (help.isVisible());
    EXPECT_EQ (tooltipWindowsIn (*editor), 1);
    EXPECT_EQ (tooltipWindowsIn (help), 1) << "the help card's own, with its look";
    click (help.getCloseButton());
    ASSERT_FALSE (help.isVisible());
    EXPECT_EQ (tooltipWindowsIn (*editor), 0);

    openKitEditor();
    EXPECT_EQ (tooltipWindowsIn (*editor), 1);
    ASSERT_NE (overlay->tooltipWindow, nullptr);
    click (overlay->closeButton);
    ASSERT_FALSE (overlay->isVisible());
    EXPECT_EQ (overlay->tooltipWindow, nullptr);
    EXPECT_EQ (tooltipWindowsIn (*editor), 0);
}

TEST_F (IdleWindowTest, TheAuditionKeyboardRefreshesOnlyWhileItShows)
{
    KitTest::writeKitFile (KitTest::userKit ("user_idle", "Idle"));
    openWindow();
    tick();
    EXPECT_FALSE (overlay->keyboard.refreshesPressedKeys()) << "the kit editor is closed";

    openKitEditor();
    EXPECT_FALSE (overlay->keyboard.refreshesPressedKeys()) << "the library page has no keyboard";
    editKit ("user_idle");
    EXPECT_TRUE (overlay->keyboard.refreshesPressedKeys());

    // The window hidden and shown again under the open editor page.
    editor->setVisible (false);
    tick();
    EXPECT_FALSE (overlay->keyboard.refreshesPressedKeys());
    editor->setVisible (true);
    tick();
    EXPECT_TRUE (overlay->keyboard.refreshesPressedKeys());

    click (overlay->closeButton); // back to the library: nothing was changed, nothing is asked
    ASSERT_TRUE (overlay->isLibraryPage());
    EXPECT_FALSE (overlay->keyboard.refreshesPressedKeys());
    click (overlay->closeButton);
    EXPECT_FALSE (overlay->keyboard.refreshesPressedKeys());
}

// A pad struck while the window is hidden lights no key once it shows again; struck after that,
// it does (the key stays lit for a moment after the note-on).
TEST_F (IdleWindowTest, NotesThatArrivedWhileTheWindowWasHiddenNeverLightAKey)
{
    KitTest::writeKitFile (KitTest::userKit ("user_idle", "Idle"));
    openWindow();
    openKitEditor();
    editKit ("user_idle");
    const int note = overlay->keyboardBaseNote + 2;

    editor->setVisible (false);
    tick();
    noteAtMidiInput (note);
    editor->setVisible (true);
    tick();
    EXPECT_FALSE (overlay->keyboard.hostNotes[(size_t) note]) << "struck while the window was hidden";

    noteAtMidiInput (note);
    tick();
    EXPECT_TRUE (overlay->keyboard.hostNotes[(size_t) note]);
}
