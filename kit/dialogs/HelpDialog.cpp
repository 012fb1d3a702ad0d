/*
 * Shows a help and privacy card over a dimmed overlay: a header with icon links and a close
 * button, a scrolling body built from the caller's `Config`, and a footer with the version.
 * `HelpDialog` owns a `Viewport` over a `Content`. `resized` places the viewport inside the card
 * and calls `Content::update` with the usable width; that call rebuilds every text layout and
 * positions every child, and `Content::paint` draws the stored layouts and cards. The setters
 * change `Content`'s state, but only `setUpdateInfo` lays the content out again. Escape or the
 * close button hides the dialog and calls onClose.
 */
#include "kit/dialogs/HelpDialog.h"

#include "kit/platform/DesktopOpener.h"
#include "kit/platform/ServiceAddress.h"
#include "kit/support/SupportServiceAddress.h"
#include "kit/telemetry/TelemetryClient.h"
#include "kit/ui/FocusMark.h"

namespace zavrok
{
namespace
{
// This dialog's own colour words, separate from `DialogPalette`.
constexpr juce::uint32 titleColour = 0xffcad3f5, accentColour = 0xff8bd5ca, mutedColour = 0xffa5adcb;
constexpr juce::uint32 updateColour = 0xfff5bde6, panelColour = 0xff24273a, outlineColour = 0xff5b6078;
constexpr juce::uint32 cardColour = 0xff11111b;
constexpr juce::uint32 bandColour = 0xff181926; // header and footer
constexpr juce::uint32 buttonHoverColour = 0xff323546, buttonDownColour = 0xff404353;
// Pixel heights of the header and footer bands. `resized` clamps them to the card height, and
// `paint` draws them inside a clip to the card.
constexpr int headerHeight = 55, footerHeight = 38;

juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

void styleLink (juce::HyperlinkButton& link, juce::uint32 colour)
{
    // Bold 14-point text aligned left; false keeps the font from being resized to the link's
    // height.
    link.setFont (juce::Font (14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, c (colour));
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A 24 x 24 line drawing in the icon stroke, white while hovered or pressed.
std::unique_ptr<juce::Drawable> icon (const juce::Path& path, juce::Colour colour)
{
    // A transparent fill makes only the stroke show. Each call builds a new drawable; every icon
    // path below spans 3 to 21 on the 24-unit grid.
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (juce::FillType (juce::Colours::transparentBlack));
    drawable->setStrokeFill (juce::FillType (colour));
    drawable->setStrokeType (juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return drawable;
}

juce::Path globePath()
{
    juce::Path p;
    p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
    p.addEllipse (8.0f, 3.0f, 8.0f, 18.0f);
    p.startNewSubPath (3.0f, 12.0f);
    p.lineTo (21.0f, 12.0f);
    p.startNewSubPath (4.8f, 7.5f);
    p.lineTo (19.2f, 7.5f);
    p.startNewSubPath (4.8f, 16.5f);
    p.lineTo (19.2f, 16.5f);
    return p;
}

juce::Path chatFacePath()
{
    juce::Path p;
    p.addRoundedRectangle (3.0f, 4.0f, 18.0f, 13.0f, 4.0f);
    p.startNewSubPath (8.0f, 17.0f);
    p.lineTo (7.0f, 21.0f);
    p.lineTo (12.0f, 17.0f);
    p.addEllipse (8.2f, 8.6f, 1.6f, 1.6f);
    p.addEllipse (14.2f, 8.6f, 1.6f, 1.6f);
    p.startNewSubPath (9.0f, 13.0f);
    p.quadraticTo (12.0f, 15.0f, 15.0f, 13.0f);
    return p;
}

juce::Path envelopePath()
{
    juce::Path p;
    p.addRoundedRectangle (3.0f, 6.0f, 18.0f, 12.0f, 2.0f);
    p.startNewSubPath (3.5f, 6.8f);
    p.lineTo (12.0f, 13.0f);
    p.lineTo (20.5f, 6.8f);
    return p;
}

juce::Path openBookPath()
{
    juce::Path p;
    p.startNewSubPath (12.0f, 7.0f);
    p.cubicTo (9.5f, 5.0f, 6.0f, 5.0f, 3.0f, 6.0f);
    p.lineTo (3.0f, 18.0f);
    p.cubicTo (6.0f, 17.0f, 9.5f, 17.0f, 12.0f, 19.0f);
    p.cubicTo (14.5f, 17.0f, 18.0f, 17.0f, 21.0f, 18.0f);
    p.lineTo (21.0f, 6.0f);
    p.cubicTo (18.0f, 5.0f, 14.5f, 5.0f, 12.0f, 7.0f);
    p.lineTo (12.0f, 19.0f);
    return p;
}

void setUpIconButton (juce::DrawableButton& button, const juce::Path& path, const juce::String& tooltip)
{
    // `setImages` keeps its own copies, so these two locals can be destroyed when the function
    // returns. Hover and press share the white image.
    const auto normal = icon (path, c (titleColour));
    const auto hot = icon (path, juce::Colours::white);
    button.setImages (normal.get(), hot.get(), hot.get());
    button.setEdgeIndent (2);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTooltip (tooltip);
}

void openIfAny (const juce::String& address)
{
    // An empty address opens nothing, which covers an empty guide URL.
    if (address.isNotEmpty())
        platform::openAddress (address);
}
} // namespace

// ---------------------------------------------------------------------------------------------
HelpDialog::LookAndFeel::LookAndFeel()
{
    // The tooltip colours belong here too, since `visibilityChanged` gives the tooltip window this
    // look and feel.
    setColour (juce::TextButton::buttonColourId, c (panelColour));
    setColour (juce::TextButton::textColourOffId, c (titleColour));
    setColour (juce::TextButton::textColourOnId, c (titleColour));
    setColour (juce::ToggleButton::textColourId, c (titleColour));
    setColour (juce::ToggleButton::tickColourId, c (accentColour));
    setColour (juce::TooltipWindow::backgroundColourId, c (panelColour));
    setColour (juce::TooltipWindow::textColourId, c (titleColour));
    setColour (juce::TooltipWindow::outlineColourId, c (outlineColour));
}

void HelpDialog::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                                    bool down)
{
    // The passed colour is ignored: the fill is the down colour first, then the hover colour, then
    // the panel colour. The outline is drawn at alpha 0x99.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (c (down ? buttonDownColour : highlighted ? buttonHoverColour : panelColour));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (c (outlineColour).withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    if (FocusMark::isShownOn (button))
        FocusMark::draw (g, button.getLocalBounds().toFloat(), 4.0f);
}

void HelpDialog::LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The standard toggle drawing, with only the focus mark added on top.
    juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
    if (FocusMark::isShownOn (button))
        FocusMark::draw (g, button.getLocalBounds().toFloat(), 4.0f);
}

// Every text button in the dialog gets a plain 13-point font, whatever its height.
juce::Font HelpDialog::LookAndFeel::getTextButtonFont (juce::TextButton&, int) { return juce::Font (13.0f); }

// ---------------------------------------------------------------------------------------------
HelpDialog::Content::Content (HelpDialog& owner)
    : dialog (&owner), mcpSetupLink ("Set up Zavrok MCP", makerWebsiteAddress ("/mcp/")),
      termsLink ("Terms & Privacy", makerWebsiteAddress ("/terms/")),
      noticesLink ("Third-party notices", makerWebsiteAddress ("/terms/#third-party-notices")),
      extraLink (owner.config.extraLinkText, owner.config.extraLinkUrl)
{
    // The four text links get the accent colour and the download link the update colour.
    const auto& config = owner.config;
    for (auto* link : { &mcpSetupLink, &termsLink, &noticesLink, &extraLink })
        styleLink (*link, accentColour);
    styleLink (downloadLink, updateColour);

    consentToggle.setButtonText ("Help improve " + config.productName);
    consentToggle.setTooltip (TelemetryClient::getConsentText());
    // Forwards the new state only if the dialog has a handler. `setConsentEnabled` changes the
    // state without notification, so it does not reach this.
    consentToggle.onClick = [this] {
        if (dialog->onConsentChanged != nullptr)
            dialog->onConsentChanged (consentToggle.getToggleState());
    };

    copyIdButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    copyIdButton.setTooltip ("Copy this " + config.productName + " MCP instance ID");
    // Stays disabled until `setMcpInstanceId` passes a non-empty id.
    copyIdButton.setEnabled (false);
    copyIdButton.onClick = [this] {
        if (instanceId.isEmpty())
            return;
        juce::SystemClipboard::copyTextToClipboard (instanceId);
        copyIdButton.setButtonText ("Copied");
        // The `SafePointer` lets the delayed reset skip a `Content` destroyed within the 1.2
        // seconds. Each click starts its own timer, and each timer sets the text back.
        juce::Component::SafePointer<Content> safeThis (this);
        juce::Timer::callAfterDelay (1200, [safeThis] {
            if (safeThis != nullptr)
                safeThis->copyIdButton.setButtonText ("Copy ID");
        });
    };

    idLabel.setFont (juce::Font (13.0f));
    idLabel.setColour (juce::Label::textColourId, c (titleColour));
    idLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    idLabel.setBorderSize ({});
    idLabel.setTitle ("Current instance ID");

    for (juce::Component* child : { (juce::Component*) &downloadLink, (juce::Component*) &consentToggle, (juce::Component*) &copyIdButton,
                                    (juce::Component*) &idLabel, (juce::Component*) &mcpSetupLink, (juce::Component*) &termsLink,
                                    (juce::Component*) &noticesLink, (juce::Component*) &extraLink })
        addAndMakeVisible (child);
    // The extra link shows only when it has a URL. The id label, the copy button and the setup
    // link show only when mcpText is set, and `update` lays them out only then.
    extraLink.setVisible (config.extraLinkUrl.isNotEmpty());
    const bool hasMcp = config.mcpText.isNotEmpty();
    for (juce::Component* child : { (juce::Component*) &idLabel, (juce::Component*) &copyIdButton, (juce::Component*) &mcpSetupLink })
        child->setVisible (hasMcp);
}

HelpDialog::Content::~Content() = default;

// Wraps the text by word at the given width (at least 1) with effectively unlimited height and
// stores the layout with its area. It returns the height rounded up, which callers add to their
// running y.
int HelpDialog::Content::addBlock (const juce::String& text, float size, bool bold, juce::Colour colour, int x, int y, int width)
{
    juce::AttributedString s;
    s.append (text, juce::Font (size, bold ? juce::Font::bold : juce::Font::plain), colour);
    s.setJustification (juce::Justification::topLeft);
    s.setLineSpacing (1.0f);
    s.setWordWrap (juce::AttributedString::byWord);

    TextBlock block;
    block.text = text;
    block.layout.createLayout (s, (float) juce::jmax (width, 1), 1.0e7f);
    const int height = (int) std::ceil (block.layout.getHeight());
    block.area = juce::Rectangle<int> (x, y, juce::jmax (width, 1), height).toFloat();
    blocks.push_back (std::move (block));
    return height;
}

// a is the content width, and b is a minus a 20-pixel margin on each side, at least 1. Each call
// clears the old blocks and both cards, so repeated layouts never pile up.
void HelpDialog::Content::update (int a)
{
    const auto& config = dialog->config;
    blocks.clear();
    updateCard = {};
    mcpCard = {};
    const int b = juce::jmax (a - 40, 1);
    int y = 20;

    const bool showUpdate = latestVersion.isNotEmpty();
    downloadLink.setVisible (showUpdate);
    if (showUpdate)
    {
        // Below a b of 480, the link drops under the text inside a 90-high card. For example, a =
        // 600 gives b = 560, a 64-high card, text 392 wide and the link at x 430.
        const bool narrow = b < 480;
        updateCard = { 20, 20, b, narrow ? 90 : 64 };
        const int textWidth = narrow ? b - 24 : b - 168;
        const int first = addBlock ("Update available: v" + latestVersion, 15.0f, true, c (titleColour), 32, 30, textWidth);
        addBlock ("Download the latest " + config.productName + " version.", 13.0f, false, c (mutedColour), 32, first + 34, textWidth);
        downloadLink.setBounds (narrow ? juce::Rectangle<int> (32, 78, 138, 24) : juce::Rectangle<int> (a - 170, 40, 138, 24));
        // The body resumes below the card: 20 top plus the card height plus a 24-pixel gap.
        y = updateCard.getHeight() + 44;
    }

    for (const auto& section : config.sections)
    {
        if (section.title.isNotEmpty())
            y += addBlock (section.title, 18.0f, true, c (accentColour), 20, y, b) + 8;
        if (section.text.isNotEmpty())
            y += addBlock (section.text, 14.0f, false, c (titleColour), 20, y, b) + 12;
        // The key column is two fifths of b, at most 220: b = 560 gives 220 and b = 400 gives 160.
        // Keys wrap at k - 12, descriptions start at k + 20, and each row advances by the taller
        // of the two (at least 22) plus 2.
        const int k = juce::jmin (2 * b / 5, 220);
        for (const auto& [key, description] : section.rows)
        {
            const int keyHeight = addBlock (key, 14.0f, false, c (titleColour), 20, y, k - 12);
            const int descriptionHeight = addBlock (description, 14.0f, false, c (titleColour), k + 20, y, b - k);
            y += juce::jmax (22, keyHeight, descriptionHeight) + 2;
        }
        y += 12;
    }

    if (config.mcpText.isNotEmpty())
    {
        y += addBlock ("Zavrok MCP", 18.0f, true, c (accentColour), 20, y, b) + 8;
        y += addBlock (config.mcpText, 14.0f, false, c (titleColour), 20, y, b) + 12;
        // Below a b of 420, the copy button moves under the id label in an 88-high card. Otherwise
        // it sits beside the label in a 58-high card.
        const bool narrow = b < 420;
        mcpCard = { 20, y, b, narrow ? 88 : 58 };
        addBlock ("Current instance ID", 12.0f, true, c (mutedColour), 32, y + 8, a - 64);
        idLabel.setBounds (32, y + 28, narrow ? b - 24 : b - 112, 18);
        copyIdButton.setBounds (a - 108, narrow ? y + 56 : y + 17, 76, 24);
        // The setup link sits 8 pixels below the card. Advancing by the card height plus 56 leaves
        // room for the 24-high link and a gap.
        mcpSetupLink.setBounds (20, y + mcpCard.getHeight() + 8, 190, 24);
        y += mcpCard.getHeight() + 56;
    }

    y += addBlock ("Privacy", 18.0f, true, c (accentColour), 20, y, b) + 8;
    // The consent text goes 32 below the toggle. The +92, or the 80 when there is no text, places
    // the terms link (at y - 48) 12 below the text, or 32 below the toggle when there is none.
    consentToggle.setBounds (20, y, b, 24);
    const auto consentText = TelemetryClient::getConsentText();
    if (consentText.isNotEmpty())
        y += addBlock (consentText, 14.0f, false, c (titleColour), 20, y + 32, b) + 92;
    else
        y += 80;
    termsLink.setBounds (20, y - 48, 160, 24);

    y += addBlock ("Third-party notices", 18.0f, true, c (accentColour), 20, y, b) + 8;
    y += addBlock (config.credits.isEmpty() ? juce::String ("Built with JUCE.") : "Built with JUCE. " + config.credits, 14.0f, false,
                   c (titleColour), 20, y, b)
        + 12;
    // This visibility was set once in the constructor, from whether the extra link has a URL.
    if (extraLink.isVisible())
    {
        extraLink.setBounds (20, y, b, 24);
        y += 32;
    }
    noticesLink.setBounds (20, y, 180, 24);

    // The height ends 44 below the last link; the viewport scrolls over anything taller than
    // itself.
    setSize (a, y + 44);
    repaint();
}

void HelpDialog::Content::paint (juce::Graphics& g)
{
    // A card that `update` left empty (no update offer, no MCP text) is skipped. The update card
    // is outlined in the update colour.
    const std::pair<juce::Rectangle<int>, juce::uint32> cards[] = { { updateCard, updateColour }, { mcpCard, outlineColour } };
    for (const auto& [card, outline] : cards)
    {
        if (card.isEmpty())
            continue;
        g.setColour (c (panelColour));
        g.fillRoundedRectangle (card.toFloat(), 6.0f);
        g.setColour (c (outline));
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 6.0f, 1.0f);
    }
    for (const auto& block : blocks)
        block.layout.draw (g, block.area);
}

// ---------------------------------------------------------------------------------------------
HelpDialog::HelpDialog (Config cfg) : config (std::move (cfg))
{
    // Children draw with the dialog's own look and feel; the destructor unsets it.
    setLookAndFeel (&lookAndFeel);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setTitle ("Help & Privacy");

    // false: the viewport does not own the content, which is a member of the dialog.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (6);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (accentColour));
    viewport.setSingleStepSizes (16, 48);
    // No Tab stop of its own, where no mark would show: the dialog hands it the scrolling keys.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] { hideAndNotify(); };
    addAndMakeVisible (closeButton);

    setUpIconButton (websiteButton, globePath(), "Open Zavrok website");
    setUpIconButton (discordButton, chatFacePath(), "Join Zavrok on Discord");
    setUpIconButton (emailButton, envelopePath(), "Contact ZAVROK support");
    setUpIconButton (documentationButton, openBookPath(), "Open " + config.productName + " user guide");
    websiteButton.onClick = [] { openIfAny (makerWebsiteAddress ("/")); };
    discordButton.onClick = [] { openIfAny (makerWebsiteAddress ("/discord/")); };
    emailButton.onClick = [this] {
        if (onContactSupport != nullptr)
            onContactSupport();
        else
            openIfAny (makerWebsiteAddress ("/contact/"));
    };
    documentationButton.onClick = [this] { openIfAny (config.guideUrl); };
    for (auto* button : { &websiteButton, &discordButton, &emailButton, &documentationButton })
        addAndMakeVisible (button);
    documentationButton.setVisible (config.guideUrl.isNotEmpty());

    // Starts hidden; `visibilityChanged` creates the tooltip window only once the dialog is shown.
    setVisible (false);
}

HelpDialog::~HelpDialog()
{
    // The tooltip window goes first, because it too was given lookAndFeel.
    tooltipWindow.reset();
    setLookAndFeel (nullptr);
}

void HelpDialog::visibilityChanged()
{
    if (! isVisible())
    {
        // Hiding drops the tooltip window, so tooltips appear only while the dialog is shown.
        // Showing it again creates a new window with a 700 ms delay.
        tooltipWindow.reset();
        return;
    }

    if (tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
        tooltipWindow->setLookAndFeel (&lookAndFeel);
    }
}

void HelpDialog::setUpdateInfo (const juce::String& latestVersion, const juce::String& downloadUrl)
{
    // A download URL that fails `platform::isSafeServiceAddress` is dropped, and the version with
    // it. The update card therefore appears only when both are kept.
    const auto address = platform::isSafeServiceAddress (downloadUrl) ? downloadUrl : juce::String();
    content.latestVersion = address.isNotEmpty() ? latestVersion : juce::String();
    content.downloadLink.setAddress (address);
    // Calls `resized` because adding or removing the update card changes the whole body layout.
    resized();
}

void HelpDialog::setMcpInstanceId (const juce::String& id)
{
    content.instanceId = id;
    content.idLabel.setText (id, juce::dontSendNotification);
    // Changes only the label text and the button's enabled state; the layout stays as it was.
    content.copyIdButton.setEnabled (id.isNotEmpty());
}

void HelpDialog::setConsentEnabled (bool enabled) { content.consentToggle.setToggleState (enabled, juce::dontSendNotification); }

void HelpDialog::hideAndNotify()
{
    setVisible (false);
    if (onClose != nullptr)
        onClose();
}

bool HelpDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape without Shift, Ctrl or Alt closes the dialog. Every other key goes to the viewport,
    // so the scrolling keys work without it taking focus.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        hideAndNotify();
        return true;
    }
    return viewport.keyPressed (key);
}

juce::Rectangle<int> HelpDialog::cardFor (int width, int height)
{
    // The margin is one twelfth of the smaller side, at most 40, and the card is at most 880 x
    // 680, centred. For example, 1200 x 800 gives margin 40 and an 880 x 680 card at (160, 60).
    const int margin = juce::jmin (juce::jmin (width, height) / 12, 40);
    const int cardWidth = juce::jmin (juce::jmax (0, width - 2 * margin), 880);
    const int cardHeight = juce::jmin (juce::jmax (0, height - 2 * margin), 680);
    const juce::Rectangle<int> inside (margin, margin, juce::jmax (0, width - 2 * margin), juce::jmax (0, height - 2 * margin));
    return juce::Rectangle<int> (cardWidth, cardHeight).withCentre (inside.getCentre());
}

void HelpDialog::resized()
{
    const auto card = cardFor (getWidth(), getHeight());
    const int header = juce::jmin (card.getHeight(), headerHeight);
    const int footer = juce::jmin (card.getHeight() - header, footerHeight);
    // The close button's x works out to card x + width - 93, so its right edge sits 25 pixels
    // inside the card's right edge.
    const int d = juce::jmax (0, card.getWidth() - 50);

    // Clipped to the card, so that a card too small for them leaves them empty, not outside.
    const juce::Rectangle<int> close (card.getX() + d - 43, card.getY() + 15, 68, 24);
    closeButton.setBounds (close.getIntersection (card));
    const bool hasGuide = config.guideUrl.isNotEmpty();
    // The icons sit at a 30-pixel pitch left of the close button; the start moves by 30 when the
    // guide icon is hidden. Either way the last icon starts 42 before the close button.
    int x = close.getX() - (hasGuide ? 132 : 102);
    for (auto* button : { &websiteButton, &discordButton, &emailButton, &documentationButton })
    {
        if (button == &documentationButton && ! hasGuide)
            continue;
        button->setBounds (juce::Rectangle<int> (x, close.getY(), 24, 24).getIntersection (card));
        x += 30;
    }

    const int contentTop = card.getY() + header;
    const int bodyHeight = card.getHeight() - header;
    // The viewport sits 10 pixels inside the card. Giving the content 12 pixels less than the
    // viewport width leaves room for the 6-pixel scroll bar.
    viewport.setBounds (card.getX() + 10, contentTop + 10, juce::jmax (0, card.getWidth() - 20), juce::jmax (0, bodyHeight - footer - 20));
    content.update (juce::jmax (1, viewport.getWidth() - 12));
    repaint();
}

void HelpDialog::paint (juce::Graphics& g)
{
    // Black at alpha 178 over the whole dialog, outside the card as well.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 178));

    const auto card = cardFor (getWidth(), getHeight());
    if (card.isEmpty())
        return;
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (card);
    const auto cardF = card.toFloat();

    g.setColour (c (cardColour));
    g.fillRoundedRectangle (cardF, 6.0f);

    g.setColour (c (bandColour));
    // A rounded header plus a square rectangle from 6 pixels down leaves only the top corners
    // rounded.
    g.fillRoundedRectangle (cardF.withHeight ((float) headerHeight), 6.0f);
    g.fillRect (cardF.getX(), cardF.getY() + 6.0f, cardF.getWidth(), (float) headerHeight - 6.0f);

    g.setColour (c (titleColour));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    // The title keeps 265 pixels free for the icons and close button. It may be squeezed to three
    // quarters width before it is cut.
    g.drawFittedText ("Help & Privacy", card.getX() + 25, card.getY(), juce::jmax (1, card.getWidth() - 265), headerHeight,
                      juce::Justification::centredLeft, 1, 0.75f);

    const juce::Rectangle<int> footer (card.getX(), card.getBottom() - footerHeight, card.getWidth(), footerHeight);
    g.setColour (c (bandColour));
    g.fillRect (footer);
    g.setColour (c (outlineColour).withAlpha ((juce::uint8) 0x80));
    g.fillRect (footer.withHeight (1));
    // The version is right-aligned 25 pixels in from the card edge, at most 90 pixels wide.
    const int versionWidth = juce::jmin (juce::jmax (0, card.getWidth() - 50), 90);
    g.setColour (c (mutedColour));
    g.setFont (juce::Font (12.0f));
    g.drawText ("v" + config.version, card.getRight() - 25 - versionWidth, footer.getY(), versionWidth, footerHeight,
                juce::Justification::centredRight, true);

    g.setColour (c (outlineColour));
    g.drawRoundedRectangle (cardF.reduced (0.5f), 6.0f, 1.0f);
}
} // namespace zavrok

// ---------------------------------------------------------------------------------------------
HelpComponent::HelpComponent() : zavrok::HelpDialog (makeHelpConfig()) {}

// A non-empty guideUrl shows the guide icon, and a non-empty mcpText turns on the instance id
// block. Each section becomes a heading, a paragraph and two-column rows, and empty parts are
// skipped.
zavrok::HelpDialog::Config HelpComponent::makeHelpConfig()
{
    using Section = zavrok::HelpDialog::Section;
    zavrok::HelpDialog::Config config;
    config.productName = "Dravo";
    config.version = DRAVO_VERSION;
    config.guideUrl = zavrok::makerWebsiteAddress ("/dravo/guide/");
    config.mcpText = "Connect an AI assistant to edit Dravo. Copy this instance ID so it can find your plugin.";
    // The collection's name and page are not settled yet; the extra link stays hidden until they are.
    config.credits = "Factory pattern references are drawn from public drum-pattern collections.";

    config.sections.push_back (Section { "Quick start",
                                         "1. Route Dravo's MIDI output to your drum instrument.\n2. Choose its MIDI kit in Outputs.\n"
                                         "3. Click + in Patterns, choose a preset, then press Play in your DAW.\n"
                                         "Try Speed at 1/16 with Auto-Advance off to loop one section.",
                                         {} });
    config.sections.push_back (
        Section { "MIDI Kits",
                  {},
                  { { "Load a kit", "Click the kit name in Outputs, choose a kit, then Load kit." },
                    { "Customize", "Choose Edit kit or + New kit. Use the play buttons to hear sounds." },
                    { "Add a sound", "Select an instrument, click + Add sound, then play a key or pad, or click the onscreen keyboard." },
                    { "Change a sound", "Click its name to rename it, or Record to replace its note." },
                    { "Save", "Keep your changes. Included kits are saved as your own copy." } } });
    config.sections.push_back (
        Section { "Patterns",
                  "Patterns play from left to right. Drag to reorder; click the selected pattern again to replace it.\n"
                  "Set A to play three times, then add B to play A A A B. Speed changes the note rate, not the pattern length.",
                  {} });
    config.sections.push_back (Section { "Sections",
                                         "Click + to add a section; right-click to rename or duplicate it.\n"
                                         "Auto-Advance follows your DAW through all sections, then loops. With it off, select a section to "
                                         "play next when the current one ends.",
                                         {} });
    config.sections.push_back (
        Section { "Save & export",
                  juce::String ("Write keeps your edits; Revert discards them. Use Projects > Save to save an arrangement.\n\n"
                                "Drag an Outputs export icon into your DAW to export the selected section and its repeats. Right-click for "
                                "Copy / Save to Disk.\n"
                                "Exports include muted rows and all stored hits, without Speed, Humanize, Drift, Chaos, or Chance. Record "
                                "live MIDI to capture what you hear.\n")
                      + "Hold " + "Alt" + " when exporting for sustained notes (held gates).",
                  {} });
    config.sections.push_back (Section { "Shortcuts",
                                         {},
                                         { { "Click", "Normal hit" },
                                           { "Ctrl + click / Shift + click", "Calm / accent hit" },
                                           { "Right-click", "Remove hit" },
                                           { "Ctrl + right-click", "Revert step" },
                                           { "Left-drag / right-drag", "Paint / erase along a row" },
                                           { "Scroll / vertical drag", "Add or remove ratchet sub-hits" },
                                           { juce::String ("Alt") + " + vertical drag", "Chance: 0-100% in 5% steps; hover to check" },
                                           { "Cmd/Ctrl + S", "Write project edits" },
                                           { "Cmd/Ctrl + Shift + S", "Revert project edits" },
                                           { "Cmd/Ctrl + Z", "Undo" },
                                           { "Cmd/Ctrl + Shift + Z", "Redo" } } });
    config.sections.push_back (Section { "Trivia: five timbres, six rows",
                                         "I built Dravo mainly with the Cre8audio Boom Chick in mind. Studying drum patterns convinced me "
                                         "that five timbres were more than enough. Closed and open hats have separate rows, making six.",
                                         {} });
    return config;
}
