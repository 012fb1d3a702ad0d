/*
 * Builds, lays out and draws the first-run welcome card. The constructor styles the consent
 * toggle, the link and Continue, and leaves the dialog hidden. showIfNeeded asks the telemetry
 * client whether the welcome is due, and only then unticks the toggle and shows the card. resized
 * stores the Layout from layoutFor, and paint reads that stored layout, so drawing matches the
 * last resize. Continue stores the consent answer and the welcome mark under one lock-wait budget,
 * then hides the card and calls onContinue. Paragraphs are measured and drawn with the same
 * 13.5-point word-wrapped layout, so the heights reserved for them match what is drawn.
 */
#include "kit/dialogs/WelcomeDialog.h"

#include "kit/dialogs/DialogPalette.h"
#include "kit/platform/LockWaitBudget.h"

namespace zavrok
{
namespace
{
// Wraps a packed ARGB value, the form the palette constants are passed in, in a juce::Colour.
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

// Shared by measure and drawParagraph so both wrap the text the same way; the width is raised to
// at least 1, so a zero or negative width still gives a usable layout.
juce::TextLayout paragraph (const juce::String& text, juce::Colour colour, int width)
{
    juce::AttributedString s;
    s.append (text, juce::Font (13.5f), colour);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, (float) juce::jmax (1, width));
    return layout;
}

// The height of a paragraph in plain 13.5 at that width, whole pixels, at least 1.
int measure (const juce::String& text, int width)
{
    return juce::jmax (1, (int) std::ceil (paragraph (text, juce::Colours::white, width).getHeight()));
}

// Draws nothing into an empty area. The layout box is at least as tall as the text, so text that
// does not fit is cut off at the area's bottom by the clip rather than squeezed; the saved state
// restores the clip afterwards.
void drawParagraph (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    const auto layout = paragraph (text, colour, area.getWidth());
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);
    layout.draw (g, area.toFloat().withHeight (juce::jmax ((float) area.getHeight(), layout.getHeight())));
}

// Hands out consecutive rows down a column from a fixed height budget: each row gets its nominal
// height clamped to what is left, so rows past the budget come out zero-high instead of spilling
// below it. Example: with budget 30, take (10) then take (25) give 10 and 20, and a third take
// gets 0.
struct RowTaker
{
    int x, y, width, budget;
    juce::Rectangle<int> take (int nominal)
    {
        const int h = juce::jlimit (0, juce::jmax (0, nominal), budget);
        juce::Rectangle<int> row (x, y, width, h);
        y += h;
        budget -= h;
        return row;
    }
};

// A blank or whitespace-only name falls back to "Product", so the title and the toggle text never
// end in an empty name.
juce::String productNameOf (const TelemetryClient& telemetry)
{
    const auto name = telemetry.getConfig().productName.trim();
    return name.isEmpty() ? juce::String ("Product") : name;
}
} // namespace

WelcomeDialog::WelcomeDialog (TelemetryClient& t, Config cfg)
    : telemetry (t), config (std::move (cfg)), introText (config.introText.trim()), productName (productNameOf (t)),
      link ("Terms & Privacy", config.termsUrl)
{
    setName ("Welcome to " + productName);
    // The dialog takes clicks on itself as well as on its children, so clicks on the area around
    // the card stop at the dialog.
    setInterceptsMouseClicks (true, true);

    consentToggle.setButtonText ("Help improve " + productName);
    // Consent is the user's own tick: Continue alone must store a refusal.
    consentToggle.setToggleState (false, juce::dontSendNotification);
    consentToggle.setColour (juce::ToggleButton::textColourId, c (DialogPalette::text));
    consentToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    consentToggle.setTooltip (TelemetryClient::getConsentText());
    consentToggle.setLookAndFeel (&toggleLook);

    link.setColour (juce::HyperlinkButton::textColourId, c (DialogPalette::accent));
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    continueButton.getProperties().set ("isPrimary", true);
    continueButton.setColour (juce::TextButton::buttonColourId, c (DialogPalette::accent));
    continueButton.setColour (juce::TextButton::textColourOffId, c (DialogPalette::card));
    continueButton.setColour (juce::TextButton::textColourOnId, c (DialogPalette::card));
    continueButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    continueButton.setLookAndFeel (&buttonLook);
    continueButton.onClick = [this] { continuePressed(); };

    addAndMakeVisible (consentToggle);
    addAndMakeVisible (link);
    addAndMakeVisible (continueButton);
    // Starts hidden; showIfNeeded is the only code here that shows it.
    setVisible (false);
}

WelcomeDialog::~WelcomeDialog()
{
    // Detaches the buttons from the look-and-feel members before the dialog's members are
    // destroyed.
    consentToggle.setLookAndFeel (nullptr);
    continueButton.setLookAndFeel (nullptr);
}

bool WelcomeDialog::showIfNeeded()
{
    if (! telemetry.shouldShowWelcome())
        return false;
    // Unticked again on every showing, so a tick left from an earlier showing cannot carry over as
    // consent.
    consentToggle.setToggleState (false, juce::dontSendNotification);
    setVisible (true);
    return true;
}

void WelcomeDialog::continuePressed()
{
    // The answer is read once, before anything changes, and the same value is stored and passed to
    // onContinue.
    const bool consent = consentToggle.getToggleState();
    {
        const platform::LockWaitBudget oneClick; // four settings-lock entries, one bounded wait
        telemetry.setEnabled (consent);
        telemetry.markWelcomeShown();
    }
    // Hidden after the budget scope has closed and before the callback, so onContinue sees the
    // card already closed.
    setVisible (false);
    if (onContinue != nullptr)
        onContinue (consent);
}

// Sizes the card to its content, at most 540 wide, centred in the bounds less 12 pixels each side
// and 4 above and below, and no taller than that space. Example: bounds 800x600 give 776x592 of
// space, a 540-wide card and 504 of text width; an 18-high intro and 36-high consent text make
// 45+10+18+2+18+22+36+10+40 = 201 high, placed at x 12+118 = 130, y 4+195 = 199.
WelcomeDialog::Layout WelcomeDialog::layoutFor (juce::Rectangle<int> bounds) const
{
    Layout l;
    const int availableWidth = juce::jmax (bounds.getWidth() - 24, 0);
    const int availableHeight = juce::jmax (bounds.getHeight() - 8, 0);
    const int cardWidth = juce::jmin (availableWidth, 540);
    const int textWidth = juce::jmax (cardWidth - 36, 0);

    const int introHeight = juce::jmax (18, measure (introText, textWidth));
    const int consentHeight = measure (TelemetryClient::getConsentText(), textWidth);
    const int cardHeight = juce::jmin (45 + 10 + introHeight + 2 + 18 + 22 + consentHeight + 10 + 40, availableHeight);
    l.card = { bounds.getX() + 12 + (availableWidth - cardWidth) / 2, bounds.getY() + 4 + (availableHeight - cardHeight) / 2, cardWidth,
               cardHeight };

    // The header is taken first and the footer from what remains, so a card shorter than 85 pixels
    // loses footer height before header height.
    const int headerHeight = juce::jmin (cardHeight, 45);
    const int footerHeight = juce::jmin (cardHeight - headerHeight, 40);
    l.header = l.card.withHeight (headerHeight);
    l.footer = { l.card.getX(), l.card.getBottom() - footerHeight, cardWidth, footerHeight };
    const int innerLeft = l.card.getX() + 18;

    // Controls sit 6 pixels inside the footer's top and bottom; Continue is right-aligned at up to
    // 88 wide, and the link takes up to 144 from the left of what Continue leaves.
    const int controlTop = l.footer.getY() + 6;
    const int controlHeight = juce::jmax (footerHeight - 12, 0);
    const int continueWidth = juce::jmin (textWidth, 88);
    l.continueButton = { innerLeft + textWidth - continueWidth, controlTop, continueWidth, controlHeight };
    l.link = { innerLeft, controlTop, juce::jmin (textWidth - continueWidth, 144), controlHeight };

    // The body's budget is the space between header and footer, so on a shrunken card the last
    // rows are cut first: the consent text, then the toggle, then the heading.
    RowTaker rows { innerLeft, l.header.getBottom(), textWidth, juce::jmax (0, l.footer.getY() - l.header.getBottom()) };
    // The 10- and 2-pixel takes are the gaps counted in the card height sum above.
    rows.take (10);
    l.intro = rows.take (introHeight);
    rows.take (2);
    l.heading = rows.take (18);
    l.toggle = rows.take (22);
    l.consent = rows.take (consentHeight);
    return l;
}

// Stores the layout for paint and places the three child components from it.
void WelcomeDialog::resized()
{
    layout = layoutFor (getLocalBounds());
    consentToggle.setBounds (layout.toggle);
    link.setBounds (layout.link);
    continueButton.setBounds (layout.continueButton);
}

void WelcomeDialog::paint (juce::Graphics& g)
{
    dialogs::paintCard (g, getLocalBounds(), layout.card, layout.header);
    const auto card = dialogs::insetBounds (layout.card);

    g.setColour (c (DialogPalette::text));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    // The title is inset 18 pixels like the body and centred in the header's height.
    g.drawText ("Welcome to " + productName, layout.card.getX() + 18, layout.card.getY(), juce::jmax (layout.card.getWidth() - 36, 0),
                layout.header.getHeight(), juce::Justification::centredLeft, true);

    // The footer band and its one-pixel top rule are skipped when the card has no height left for
    // a footer.
    if (! layout.footer.isEmpty())
    {
        g.setColour (c (DialogPalette::footer).withMultipliedAlpha (0.72f));
        g.fillRect (layout.footer);
        g.setColour (c (DialogPalette::outline).withMultipliedAlpha (0.38f));
        g.fillRect (layout.footer.getX() + 1, layout.footer.getY(), juce::jmax (0, layout.footer.getWidth() - 2), 1);
    }

    drawParagraph (g, introText, c (DialogPalette::text), layout.intro);

    if (! layout.heading.isEmpty())
    {
        g.setColour (c (DialogPalette::accent));
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText ("Privacy", layout.heading, juce::Justification::centredLeft, true);
    }

    drawParagraph (g, TelemetryClient::getConsentText(), c (DialogPalette::text).withMultipliedAlpha (0.9f), layout.consent);

    g.setColour (c (DialogPalette::outline));
    g.drawRoundedRectangle (card, 6.0f, 2.0f);
}

// Draws only the button's text: the palette's hover colour while highlighted, a little more opaque
// while pressed, otherwise the link's text colour, inset one pixel on each side.
void WelcomeDialog::LinkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = findColour (juce::HyperlinkButton::textColourId);
    if (highlighted)
        colour = c (DialogPalette::linkHover).withMultipliedAlpha (down ? 0.95f : 0.88f);
    g.setColour (colour);
    g.setFont (juce::Font (13.5f, juce::Font::bold));
    g.drawText (getButtonText(), 1, 0, juce::jmax (getWidth() - 2, 0), getHeight(), juce::Justification::centredLeft, true);
}
} // namespace zavrok
