// The "Help & Privacy" card under a virtual display: the update notice (only with a safe address),
// the instance id and Copy ID, the consent toggle, the icon buttons and links through the desktop
// opener, Escape, and the card's geometry and pictures.
#include "kit/dialogs/HelpDialog.h"
#include "kit/platform/DesktopOpener.h"

#include "tests/kit/dialogs/DialogTestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

using zavrok::HelpDialog;

namespace
{
// Every desktop launch is recorded here instead of performed. Only each call's second argument is
// kept, which the tests compare with the address clicked, and true is returned as a successful
// launch.
struct HelpFixture : ::testing::Test
{
    juce::StringArray launched;
    zavrok::platform::ScopedDesktopLauncher recorder { [this] (const juce::StringArray& args) {
        launched.add (args[1]);
        return true;
    } };

    // True when some content block's text equals text exactly.
    static bool holdsText (HelpDialog& dialog, const juce::String& text)
    {
        for (const auto& block : dialog.getContent().blocks)
            if (block.text == text)
                return true;
        return false;
    }
};
} // namespace

TEST_F (HelpFixture, TheUpdateNoticeShowsOnlyWithASafeDownloadAddress)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    // The same dialog serves every case, so a hidden case must also clear a notice shown by the
    // one before. https and loopback http are shown; no address, plain http to an outside host,
    // quotes and $(...) in the path, and another scheme are not.
    const struct
    {
        const char* what;
        juce::String version, address;
        bool shown;
    } cases[] = {
        { "https", "1.4.0", "https://zavrok.invalid/dravo/download", true },
        { "loopback http", "1.4.0", "http://127.0.0.1:9000/download", true },
        { "no address", "1.4.0", "", false },
        { "outside plain http", "1.4.0", "http://zavrok.invalid/download", false },
        { "shell text", "1.4.0", "https://zavrok.invalid/\"$(id)\"", false },
        { "another scheme", "1.4.0", "javascript:alert(1)", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog.setUpdateInfo (c.version, c.address);
        auto& content = dialog.getContent();
        EXPECT_EQ (content.downloadLink.isVisible(), c.shown);
        EXPECT_EQ (! content.updateCard.isEmpty(), c.shown);
        // The version appears with a v before it.
        EXPECT_EQ (holdsText (dialog, "Update available: v1.4.0"), c.shown);
        EXPECT_EQ (holdsText (dialog, "Download the latest Dravo version."), c.shown);
        launched.clear();
        if (c.shown)
        {
            DravoTest::clickOn (dialog, content.downloadLink);
            ASSERT_EQ (launched.size(), 1);
            // One click launches exactly the address given, unchanged.
            EXPECT_EQ (launched[0], c.address);
        }
    }
}

TEST_F (HelpFixture, NarrowContentMovesTheDownloadLinkAndCopyIdBelow)
{
    // a is the content width, 12 less than the viewport's, and b is a minus 40; the link goes
    // below once b is under 480, so content 500 wide (b 460) moves it. Below, the link sits at
    // (32, 78) and its card grows from 64 to 90; beside, it is right-aligned at a minus 170. Copy
    // ID keeps x at a minus 108 and moves from 17 to 56 below the MCP card's top as that card
    // grows from 58 to 88.
    const struct
    {
        int width;
        bool linkBelow, copyBelow;
    } cases[] = { { 960, false, false }, { 600, true, false }, { 500, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        HelpComponent dialog;
        DravoTest::DialogHost host (dialog, c.width, 518);
        dialog.setUpdateInfo ("1.4.0", "https://zavrok.invalid/d");
        auto& content = dialog.getContent();
        const int a = content.getWidth();
        const int b = a - 40;
        EXPECT_EQ (a, dialog.getViewport().getWidth() - 12);
        EXPECT_EQ (b < 480, c.linkBelow);
        EXPECT_EQ (content.downloadLink.getBounds(),
                   c.linkBelow ? juce::Rectangle<int> (32, 78, 138, 24) : juce::Rectangle<int> (a - 170, 40, 138, 24));
        EXPECT_EQ (content.updateCard.getHeight(), c.linkBelow ? 90 : 64);
        EXPECT_EQ (content.mcpCard.getHeight(), c.copyBelow ? 88 : 58);
        EXPECT_EQ (content.copyIdButton.getY(), content.mcpCard.getY() + (c.copyBelow ? 56 : 17));
        EXPECT_EQ (content.copyIdButton.getX(), a - 108);
    }
}

TEST_F (HelpFixture, CopyIdIsEnabledOnlyWithAnIdAndShowsCopiedForAWhile)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    auto& copy = dialog.getContent().copyIdButton;
    EXPECT_FALSE (copy.isEnabled());
    EXPECT_EQ (copy.getTooltip(), "Copy this Dravo MCP instance ID");

    const auto before = dialog.getContent().getBounds();
    dialog.setMcpInstanceId ("inst-42");
    EXPECT_TRUE (copy.isEnabled());
    EXPECT_EQ (dialog.getContent().idLabel.getText(), "inst-42");
    EXPECT_EQ (dialog.getContent().getBounds(), before) << "no new layout";

    // Scrolls the button into view first, so the click lands on it rather than on whatever the
    // viewport shows there.
    dialog.getViewport().setViewPosition (0, copy.getY() - 10);
    DravoTest::clickOn (dialog, copy);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "inst-42");
    // Copied shows at once; pumpUntil then runs messages until the text returns to Copy ID.
    EXPECT_EQ (copy.getButtonText(), "Copied");
    DravoTest::pumpUntil ([&copy] { return copy.getButtonText() == "Copy ID"; });
    EXPECT_EQ (copy.getButtonText(), "Copy ID");

    dialog.setMcpInstanceId ("");
    EXPECT_FALSE (copy.isEnabled());
}

TEST_F (HelpFixture, TheConsentToggleReportsClicksButNotTheOwnersSetting)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    std::vector<bool> changes;
    dialog.onConsentChanged = [&] (bool on) { changes.push_back (on); };
    auto& toggle = dialog.getContent().consentToggle;
    EXPECT_EQ (toggle.getButtonText(), "Help improve Dravo");

    // Setting the owner's state moves the toggle but does not call onConsentChanged; only the
    // click below reports, with the new state.
    dialog.setConsentEnabled (true);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (changes.empty());

    dialog.getViewport().setViewPosition (0, toggle.getY() - 10);
    // A point inside the toggle near its left edge, after scrolling it into view.
    DravoTest::click (dialog, dialog.getLocalPoint (&toggle, juce::Point<float> (8.0f, 12.0f)));
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (changes, std::vector<bool> { false });
}

TEST_F (HelpFixture, EscapeWithoutModifiersAndCloseHideTheCard)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    int closed = 0;
    dialog.onClose = [&] { ++closed; };

    const struct
    {
        const char* what;
        juce::KeyPress key;
        bool closes;
    } cases[] = {
        { "Shift+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "Ctrl+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "Alt+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
    };
    // The dialog is shown again before each key; Escape with Shift, Ctrl or Alt neither hides it
    // nor calls onClose, while plain Escape does both once.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog.setVisible (true);
        closed = 0;
        dialog.keyPressed (c.key);
        EXPECT_EQ (! dialog.isVisible(), c.closes);
        EXPECT_EQ (closed, c.closes ? 1 : 0);
    }

    // Page keys scroll the help.
    dialog.setVisible (true);
    dialog.getViewport().setViewPosition (0, 0);
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey));
    DravoTest::pumpUntil (
        [&dialog] { return dialog.getViewport().getViewPositionY() > 0; }); // the scroll bar moves the view asynchronously
    EXPECT_GT (dialog.getViewport().getViewPositionY(), 0);

    DravoTest::clickOn (dialog, dialog.getCloseButton());
    EXPECT_FALSE (dialog.isVisible());
    // closed was reset before the last key, so the plain Escape made 1 and the close button makes
    // 2.
    EXPECT_EQ (closed, 2);
}

TEST_F (HelpFixture, IconButtonsOpenTheMakersPagesOrAskForSupport)
{
    auto config = HelpComponent::makeHelpConfig();
    // The guide is cleared for the second pass only, since config carries over between passes.
    for (const bool withGuide : { true, false })
    {
        SCOPED_TRACE (withGuide ? "with a guide" : "without a guide");
        if (! withGuide)
            config.guideUrl = {};
        HelpDialog dialog (config);
        DravoTest::DialogHost host (dialog, 960, 518);
        const auto close = dialog.getCloseButton().getBounds();
        const auto card = HelpDialog::cardFor (960, 518);
        // Close sits 93 left of the card's right edge and 15 below its top; for the 880 by 438
        // card at (40, 40) that is (827, 55, 68, 24). The icons start 132 left of it with the
        // guide and 102 without, then step by 30.
        EXPECT_EQ (close, juce::Rectangle<int> (card.getX() + card.getWidth() - 50 - 43, card.getY() + 15, 68, 24));
        EXPECT_EQ (dialog.getDocumentationButton().isVisible(), withGuide);
        EXPECT_EQ (dialog.getWebsiteButton().getX(), close.getX() - (withGuide ? 132 : 102));
        EXPECT_EQ (dialog.getDiscordButton().getX(), dialog.getWebsiteButton().getX() + 30);
        EXPECT_EQ (dialog.getEmailButton().getX(), dialog.getWebsiteButton().getX() + 60);
        EXPECT_EQ (dialog.getEmailButton().getTooltip(), "Contact ZAVROK support");
        EXPECT_EQ (dialog.getDocumentationButton().getTooltip(), "Open Dravo user guide");

        launched.clear();
        DravoTest::clickOn (dialog, dialog.getWebsiteButton());
        DravoTest::clickOn (dialog, dialog.getDiscordButton());
        DravoTest::clickOn (dialog, dialog.getEmailButton()); // unset: the contact page
        if (withGuide)
            DravoTest::clickOn (dialog, dialog.getDocumentationButton());
        // Launches arrive in click order: website, second icon, email, then guide.
        ASSERT_EQ (launched.size(), withGuide ? 4 : 3);
        EXPECT_TRUE (launched[0].startsWith ("https://"));
        EXPECT_TRUE (launched[2].endsWith ("/contact/"));
        if (withGuide)
        {
            EXPECT_TRUE (launched[3].endsWith ("/dravo/guide/"));
        }

        int asked = 0;
        dialog.onContactSupport = [&] { ++asked; };
        launched.clear();
        // With onContactSupport set, the email button calls it and launches nothing.
        DravoTest::clickOn (dialog, dialog.getEmailButton());
        EXPECT_EQ (asked, 1);
        EXPECT_TRUE (launched.isEmpty());
    }
}

TEST_F (HelpFixture, TheProductsHelpHoldsItsSectionsInOrder)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    // Checks the shipped help: its product name, the build's version macro, the seven section
    // titles in order, row counts and a sample row of two sections, and the ending of the fifth
    // section's text.
    const auto& config = dialog.getConfig();
    EXPECT_EQ (config.productName, "Dravo");
    EXPECT_EQ (config.version, DRAVO_VERSION);
    juce::StringArray titles;
    for (const auto& s : config.sections)
        titles.add (s.title);
    EXPECT_EQ (titles.joinIntoString ("|"),
               "Quick start|MIDI Kits|Patterns|Sections|Save & export|Shortcuts|Trivia: five timbres, six rows");
    EXPECT_EQ (config.sections[1].rows.size(), 5u);
    EXPECT_EQ (config.sections[5].rows.size(), 11u);
    EXPECT_EQ (config.sections[5].rows[6].first, "Alt + vertical drag");
    EXPECT_TRUE (config.sections[4].text.endsWith ("\nHold Alt when exporting for sustained notes (held gates)."));

    for (const auto* text :
         { "Quick start", "Zavrok MCP", "Privacy", "Third-party notices", "Cmd/Ctrl + Shift + Z", "Redo", "Current instance ID" })
        EXPECT_TRUE (holdsText (dialog, text)) << text;
    EXPECT_TRUE (holdsText (dialog, "Built with JUCE. " + config.credits));
    EXPECT_EQ (dialog.getTitle(), "Help & Privacy");
    EXPECT_EQ (dialog.getContent().termsLink.getButtonText(), "Terms & Privacy");
    EXPECT_TRUE (dialog.getContent().termsLink.getAddress().endsWith ("/terms/"));
    EXPECT_TRUE (dialog.getContent().noticesLink.getAddress().endsWith ("/terms/#third-party-notices"));
    EXPECT_TRUE (dialog.getContent().mcpSetupLink.getAddress().endsWith ("/mcp/"));
    EXPECT_FALSE (dialog.getContent().extraLink.isVisible()) << "no extra link without its address";
    EXPECT_GT (dialog.getContent().getHeight(), dialog.getViewport().getHeight()) << "the help scrolls";
}

TEST_F (HelpFixture, ACardTooSmallForItsMarginLaysNothingOutOutsideIt)
{
    // Sizes too small for the 40-pixel margin that cardFor(960, 518) leaves on every side; the
    // dialog is not put on the desktop.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (20, 20), juce::Point<int> (24, 500) })
    {
        SCOPED_TRACE (size.toString());
        HelpComponent dialog;
        dialog.setSize (size.x, size.y);
        const auto card = HelpDialog::cardFor (size.x, size.y);
        for (auto* child : { (juce::Component*) &dialog.getCloseButton(), (juce::Component*) &dialog.getWebsiteButton(),
                             (juce::Component*) &dialog.getDiscordButton(), (juce::Component*) &dialog.getEmailButton(),
                             (juce::Component*) &dialog.getDocumentationButton(), (juce::Component*) &dialog.getViewport() })
            EXPECT_TRUE (child->getBounds().isEmpty() || card.contains (child->getBounds())) << child->getName();
        DravoTest::pictureOf (dialog, 1.0f); // paints without a card
    }
}

TEST_F (HelpFixture, PicturesShowTheCardItsNoticeAndItsCards)
{
    HelpComponent dialog;
    DravoTest::DialogHost host (dialog, 960, 518);
    dialog.setUpdateInfo ("1.4.0", "https://zavrok.invalid/d");
    dialog.setMcpInstanceId ("7f3a9c2e-dravo-instance");
    dialog.setConsentEnabled (true);
    dialog.setVisible (true);
    const auto card = HelpDialog::cardFor (960, 518);
    // A 40-pixel margin on every side of the 960 by 518 window.
    EXPECT_EQ (card, juce::Rectangle<int> (40, 40, 880, 438));
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = DravoTest::pictureOf (dialog, scale);
        // Saved with the scale in percent, 100 or 200, in the name.
        DravoTest::writePicture (picture, "help-dialog-" + juce::String (juce::roundToInt (scale * 100)));
        auto at = [&] (int x, int y) { return DravoTest::colourAt (picture, { x, y }, scale); };
        // Outside the card the backdrop is black at alpha 178.
        EXPECT_TRUE (DravoTest::closeTo (at (10, 10), juce::Colours::black.withAlpha ((juce::uint8) 178)));
        EXPECT_TRUE (DravoTest::closeTo (at (card.getX() + 400, card.getY() + 8), juce::Colour (0xff181926))) << "header";
        EXPECT_TRUE (DravoTest::closeTo (at (card.getX() + 400, card.getBottom() - 10), juce::Colour (0xff181926))) << "footer";
        EXPECT_TRUE (DravoTest::closeTo (at (card.getX() + 5, card.getY() + 200), juce::Colour (0xff11111b))) << "card";
        // The notice card is in content coordinates; adding the viewport's position moves it into
        // the dialog's, which holds while the view is at the top.
        const auto notice = dialog.getContent().updateCard + dialog.getViewport().getPosition();
        EXPECT_TRUE (DravoTest::closeTo (at (notice.getX() + 300, notice.getY() + 5), juce::Colour (0xff24273a))) << "notice card";
        EXPECT_TRUE (DravoTest::areaHolds (picture, notice, juce::Colour (0xfff5bde6), scale)) << "notice outline";
        EXPECT_TRUE (DravoTest::areaHolds (picture, { card.getX(), card.getY(), 300, 55 }, juce::Colour (0xffcad3f5), scale)) << "title";
        EXPECT_TRUE (
            DravoTest::areaHolds (picture, { card.getRight() - 140, card.getBottom() - 38, 140, 38 }, juce::Colour (0xffa5adcb), scale, 30))
            << "version";
    }

    // Scrolls so the MCP card is in view with 60 pixels above it for the last picture.
    dialog.getViewport().setViewPosition (0, dialog.getContent().mcpCard.getY() - 60);
    DravoTest::writePicture (DravoTest::pictureOf (dialog, 1.0f), "help-dialog-mcp-100");
    // A second, 520-wide dialog is only pictured, with nothing checked.
    HelpComponent narrow;
    DravoTest::DialogHost narrowHost (narrow, 520, 518);
    narrow.setUpdateInfo ("1.4.0", "https://zavrok.invalid/d");
    narrow.setVisible (true);
    DravoTest::writePicture (DravoTest::pictureOf (narrow, 1.0f), "help-dialog-narrow-100");
}
