// The first-run card under a virtual display with a temporary home: when it is due, what Continue
// stores in "settings.json", its texts, link, layout and colours.
#include "kit/dialogs/DialogPalette.h"
#include "kit/dialogs/WelcomeDialog.h"
#include "kit/platform/DesktopOpener.h"
#include "kit/settings/SettingsStore.h"

#include "tests/kit/dialogs/DialogTestSupport.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

using zavrok::DialogPalette;
using zavrok::TelemetryClient;
using zavrok::WelcomeDialog;

namespace
{
// Intro paragraph passed as the first element of each dialog's text argument; the naming test pads
// it with blanks and a newline, and the layout test places it in the intro rectangle below the
// header.
const juce::String intro
    = "Dravo turns drum patterns into editable song sections. MIDI only. Place it before an instrument. Use ? for details.";

// Gives every test a temporary home and a SettingsStore for the same settings folder the telemetry
// config names, so telemetry() can read back what Continue stores through the client.
struct WelcomeFixture : ::testing::Test
{
    // Declared before store, so it is constructed first and destroyed last.
    DravoTest::TemporaryHome home;
    zavrok::SettingsStore store { "ZAVROK/Dravo" };

    // Every client in these tests is built from this config; productName is overridden only by the
    // naming test, and the welcome version set here is the one Continue stores and showIfNeeded
    // compares against the stored "welcome_version".
    static TelemetryClient::Config telemetryConfig (const juce::String& productName = "Dravo")
    {
        TelemetryClient::Config c;
        c.productId = "dravo";
        c.productName = productName;
        c.version = "1.3.5";
        c.settingsFolder = "ZAVROK/Dravo";
        c.pluginFormat = "vst3";
        c.consentVersion = "2026-07-10";
        c.welcomeVersion = "2026-08-26";
        return c;
    }

    // Reads the "telemetry" section of the settings file as a var whose properties the tests index
    // by key.
    juce::var telemetry() { return store.readSection ("telemetry"); }
};
} // namespace

TEST_F (WelcomeFixture, ContinueStoresTheAnswerAndTheWelcomeVersionSoTheCardDoesNotReturn)
{
    // Two passes over one fixture: in one the user ticks the box before Continue, in the other
    // Continue is pressed alone; each pass checks the callback's answer and the stored fields.
    const struct
    {
        const char* what;
        bool tick;
    } cases[] = { { "consent ticked by the user", true }, { "Continue alone", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removing the settings file resets the store between passes, so the second pass is due
        // again instead of finding the welcome version the first pass stored.
        store.getSettingsFile().deleteFile();
        TelemetryClient client (telemetryConfig());
        WelcomeDialog dialog (client, { intro });
        // Hosts the dialog at 960 by 518, the first size in the layout test, so the card sits at x
        // 210 and the point (3, 3) clicked below is backdrop.
        DravoTest::DialogHost host (dialog, 960, 518);
        std::vector<bool> answers;
        // Collects every consent value the callback reports, so the test can check that it fires
        // exactly once and carries the toggle's state.
        dialog.onContinue = [&] (bool consent) { answers.push_back (consent); };

        EXPECT_FALSE (dialog.isVisible()) << "hidden until shown";
        ASSERT_TRUE (dialog.showIfNeeded()) << "no settings file: due";
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_FALSE (dialog.getConsentToggle().getToggleState()) << "only the user's tick gives consent";
        if (c.tick)
            DravoTest::clickOn (dialog, dialog.getConsentToggle());
        EXPECT_EQ (dialog.getConsentToggle().getToggleState(), c.tick);

        // pressKey reports false for Escape; with the visibility check below, this shows that
        // neither the key nor a backdrop click closes the card.
        EXPECT_FALSE (DravoTest::pressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey)));
        DravoTest::click (dialog, { 3.0f, 3.0f }); // the backdrop swallows clicks
        EXPECT_TRUE (dialog.isVisible()) << "only Continue hides it";

        DravoTest::clickOn (dialog, dialog.getContinueButton());
        EXPECT_FALSE (dialog.isVisible());
        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (answers[0], c.tick);

        const auto section = telemetry();
        EXPECT_EQ ((bool) section["telemetry_enabled"], c.tick);
        EXPECT_EQ (section["consent_version"].toString(), "2026-07-10");
        EXPECT_EQ (section["welcome_version"].toString(), "2026-08-26");
        // Only a pass with consent gets an install id and a first-seen time; a refusal still
        // stores the consent and welcome versions.
        EXPECT_EQ (section["install_id"].toString().isNotEmpty(), c.tick);
        EXPECT_EQ (section["first_seen_at_utc"].toString().isNotEmpty(), c.tick);

        // Once Continue has stored the welcome version, showIfNeeded returns false both on this
        // dialog and on a new one built on the same client.
        EXPECT_FALSE (dialog.showIfNeeded());
        WelcomeDialog later (client, { intro });
        EXPECT_FALSE (later.showIfNeeded());
        EXPECT_FALSE (later.isVisible());
    }
}

TEST_F (WelcomeFixture, TheCardIsDueOnlyWhileTheStoredWelcomeVersionDiffersAndShowsUntickedEachTime)
{
    // Worked cases: a stored welcome version equal to the config's is never due; an older or empty
    // one is due whether consent or refusal was stored.
    const struct
    {
        const char* stored;
        bool storedConsent;
        bool due;
    } cases[] = { { "2026-08-26", false, false }, { "2025-01-01", true, true }, { "2025-01-01", false, true }, { "", true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + (c.storedConsent ? ", consent stored" : ", refusal stored"));
        // The DynamicObject is handed to a juce::var, which takes reference-counted ownership of
        // it.
        auto* section = new juce::DynamicObject();
        section->setProperty ("welcome_version", c.stored);
        section->setProperty ("telemetry_enabled", c.storedConsent);
        ASSERT_TRUE (store.writeSection ("telemetry", juce::var (section)));

        TelemetryClient client (telemetryConfig());
        WelcomeDialog dialog (client, { intro });
        EXPECT_FALSE (dialog.getConsentToggle().getToggleState()) << "unticked from the start";
        // The box is ticked without notification before showing, so an unticked state after
        // showIfNeeded can only come from the showing itself.
        dialog.getConsentToggle().setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (dialog.showIfNeeded(), c.due);
        EXPECT_EQ (dialog.isVisible(), c.due);
        // In a due case the toggle reads false again; in the matching case nothing is shown and
        // the tick set above stays.
        EXPECT_EQ (dialog.getConsentToggle().getToggleState(), ! c.due) << "unticked again each time it shows, whatever was stored";
    }
}

TEST_F (WelcomeFixture, TextsNameTheProductOrProduct)
{
    // The configured product name is trimmed, and an empty or all-blank one falls back to
    // "Product" in both the window name and the toggle text.
    const struct
    {
        juce::String configured, shown;
    } cases[] = { { "Dravo", "Dravo" }, { "  Dravo  ", "Dravo" }, { "", "Product" }, { "   ", "Product" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.configured);
        TelemetryClient client (telemetryConfig (c.configured));
        WelcomeDialog dialog (client, { "  " + intro + "\n" });
        EXPECT_EQ (dialog.getName(), "Welcome to " + c.shown);
        EXPECT_EQ (dialog.getConsentToggle().getButtonText(), "Help improve " + c.shown);
    }

    TelemetryClient client (telemetryConfig());
    WelcomeDialog dialog (client, { intro });
    // The dialog has exactly three child components, in the order toggle, link, Continue; the
    // title, intro and heading are not among them.
    ASSERT_EQ (dialog.getNumChildComponents(), 3);
    EXPECT_EQ (dialog.getChildComponent (0), &dialog.getConsentToggle());
    EXPECT_EQ (dialog.getChildComponent (1), &dialog.getLink());
    EXPECT_EQ (dialog.getChildComponent (2), &dialog.getContinueButton());
    // The toggle's tooltip is the consent text that TelemetryClient exposes.
    EXPECT_EQ (dialog.getConsentToggle().getTooltip(), TelemetryClient::getConsentText());
    EXPECT_EQ (dialog.getLink().getButtonText(), "Terms & Privacy");
    // With only the intro supplied, the link still gets a default address ending in "/terms".
    EXPECT_TRUE (dialog.getLink().getAddress().endsWith ("/terms"));
    EXPECT_EQ (dialog.getContinueButton().getButtonText(), "Continue");
    EXPECT_TRUE ((bool) dialog.getContinueButton().getProperties()["isPrimary"]);
}

TEST_F (WelcomeFixture, TheTermsLinkOpensThroughTheDesktopOpener)
{
    juce::StringArray launched;
    // Replaces the real launcher for the test's scope: each launch is recorded as its arguments
    // joined by "|" and reported as successful.
    zavrok::platform::ScopedDesktopLauncher recorder ([&] (const juce::StringArray& args) {
        launched.add (args.joinIntoString ("|"));
        return true;
    });
    TelemetryClient client (telemetryConfig());
    // A plain address is launched once as "xdg-open" plus the address; one carrying a double quote
    // and "$(" is refused before the launcher is reached.
    for (const auto& [address, opened] : { std::pair<juce::String, bool> { "https://zavrok.invalid/terms", true },
                                           std::pair<juce::String, bool> { "https://zavrok.invalid/terms\"$(id)", false } })
    {
        launched.clear();
        // The second element of the text argument overrides the link's address.
        WelcomeDialog dialog (client, { intro, address });
        DravoTest::DialogHost host (dialog, 960, 518);
        dialog.showIfNeeded();
        DravoTest::clickOn (dialog, dialog.getLink());
        EXPECT_EQ (launched.size(), opened ? 1 : 0) << address;
        if (opened)
        {
            EXPECT_EQ (launched[0], "xdg-open|" + address);
        }
    }
}

// Host sizes with their expected card: at 960 wide the 540-wide card is centred in 960 - 24 = 936,
// so x = 12 + 198 = 210; at 564 it fits exactly and sits at 12; at 400 by 160 it shrinks to 400 -
// 24 = 376 and the lower rows give up height.
TEST_F (WelcomeFixture, TheCardIsCentredAndShrinksToASmallEditor)
{
    TelemetryClient client (telemetryConfig());
    const struct
    {
        int width, height;
        int cardWidth, cardX;
        bool full;
    } cases[] = {
        { 960, 518, 540, 12 + (936 - 540) / 2, true },
        { 564, 518, 540, 12, true },
        { 400, 160, 376, 12, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        WelcomeDialog dialog (client, { intro });
        DravoTest::DialogHost host (dialog, c.width, c.height);
        dialog.showIfNeeded();
        // The expectations treat the host's width and height as the dialog's local bounds.
        const auto layout = dialog.layoutFor (dialog.getLocalBounds());
        EXPECT_EQ (layout.card.getWidth(), c.cardWidth);
        EXPECT_EQ (layout.card.getX(), c.cardX);
        // The card is at most 8 pixels shorter than the host and starts at least 4 pixels down.
        EXPECT_LE (layout.card.getHeight(), c.height - 8);
        EXPECT_GE (layout.card.getY(), 4);
        EXPECT_EQ (layout.header.getHeight(), 45);
        EXPECT_EQ (layout.footer.getHeight(), 40);
        EXPECT_EQ (layout.intro.getX(), layout.card.getX() + 18);
        // The intro starts 10 pixels under the 45-pixel header and 18 pixels in from the card's
        // edge; the heading and toggle follow it in one column.
        EXPECT_EQ (layout.intro.getY(), layout.card.getY() + 55);
        EXPECT_EQ (layout.heading.getY(), layout.intro.getBottom() + 2);
        EXPECT_EQ (dialog.getConsentToggle().getBounds(), layout.toggle);
        EXPECT_EQ (layout.toggle.getY(), layout.heading.getBottom());
        // Continue is right-aligned inside the 18-pixel padding: at 960 wide x = 210 + 18 + 540 -
        // 36 - 88 = 644, six pixels under the footer top, 88 by 28.
        EXPECT_EQ (dialog.getContinueButton().getBounds(),
                   juce::Rectangle<int> (layout.card.getX() + 18 + c.cardWidth - 36 - 88, layout.footer.getY() + 6, 88, 28));
        // The link takes the left end of the same footer row, 144 by 28.
        EXPECT_EQ (dialog.getLink().getBounds(), juce::Rectangle<int> (layout.card.getX() + 18, layout.footer.getY() + 6, 144, 28));
        if (c.full)
        {
            EXPECT_EQ (layout.toggle.getHeight(), 22);
            EXPECT_GT (layout.consent.getHeight(), 10);
            EXPECT_EQ (layout.footer.getY(), layout.consent.getBottom() + 10);
        }
        else
        {
            // In the small case the consent text and toggle together get less than their full 22
            // plus 20 pixels, yet the consent text still ends above the footer.
            EXPECT_LT (layout.consent.getHeight() + layout.toggle.getHeight(), 22 + 20) << "the rows below shrink first";
            EXPECT_LE (layout.consent.getBottom(), layout.footer.getY());
        }
    }
}

TEST_F (WelcomeFixture, PicturesShowTheCardInThePalette)
{
    TelemetryClient client (telemetryConfig());
    WelcomeDialog dialog (client, { intro });
    DravoTest::DialogHost host (dialog, 960, 518);
    dialog.showIfNeeded();
    const auto layout = dialog.layoutFor (dialog.getLocalBounds());
    const auto tickArea = layout.toggle.withWidth (20); // the box and its tick
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Rendered at scale 1 and 2 and written out as "welcome-dialog-100" and
        // "welcome-dialog-200".
        const auto picture = DravoTest::pictureOf (dialog, scale);
        DravoTest::writePicture (picture, "welcome-dialog-" + juce::String (juce::roundToInt (scale * 100)));
        // Samples are taken at logical coordinates from the layout, with the picture's scale
        // passed along.
        auto at = [&] (int x, int y) { return DravoTest::colourAt (picture, { x, y }, scale); };
        // At this size the card starts at x 210, so (4, 4) lies outside it and shows the backdrop.
        EXPECT_TRUE (DravoTest::closeTo (at (4, 4), juce::Colour (DialogPalette::backdrop)));
        EXPECT_TRUE (DravoTest::closeTo (at (layout.card.getRight() - 10, layout.card.getY() + 6), juce::Colour (DialogPalette::header)));
        EXPECT_TRUE (DravoTest::closeTo (at (layout.card.getRight() - 10, layout.intro.getY() + 2), juce::Colour (DialogPalette::card)));
        // Four pixels into the Continue button, at its vertical centre, shows the accent colour.
        EXPECT_TRUE (DravoTest::closeTo (at (layout.continueButton.getX() + 4, layout.continueButton.getCentreY()),
                                         juce::Colour (DialogPalette::accent)));
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.heading, juce::Colour (DialogPalette::accent), scale)) << "the Privacy heading";
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.header, juce::Colour (DialogPalette::text), scale)) << "the title";
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.link, juce::Colour (DialogPalette::accent), scale)) << "the link";
        EXPECT_FALSE (DravoTest::areaHolds (picture, tickArea, juce::Colour (DialogPalette::text), scale, 40))
            << "no tick until the user's";
    }

    // After the user's click the toggle is ticked, and a fresh picture at scale 1 shows
    // text-coloured pixels in the box.
    DravoTest::clickOn (dialog, dialog.getConsentToggle());
    ASSERT_TRUE (dialog.getConsentToggle().getToggleState());
    EXPECT_TRUE (DravoTest::areaHolds (DravoTest::pictureOf (dialog), tickArea, juce::Colour (DialogPalette::text), 1.0f, 40))
        << "the user's tick shows";
}
