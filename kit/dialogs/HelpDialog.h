#pragma once

#include "kit/dialogs/OpenerHyperlinkButton.h"
#include "kit/ui/FocusFollowingViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zavrok
{
// The kit's "Help & Privacy" card laid over the whole editor: the product's help sections, an
// update notice, the MCP instance id with Copy ID, the usage-data consent toggle, links to the
// maker's pages and the credits. Everything product-specific comes in through the Config. The
// owner keeps it hidden, shows it with setVisible (after setConsentEnabled) and feeds it the
// update result and the instance id at any time. Every link opens through the desktop opener,
// and an update address that is not a safe https (or loopback) address shows no notice at all.
// Message thread only.
class HelpDialog : public juce::Component
{
public:
    struct Section
    {
        juce::String title, text;
        std::vector<std::pair<juce::String, juce::String>> rows; // key and its description
    };

    struct Config
    {
        juce::String productName, version, guideUrl;
        std::vector<Section> sections;
        juce::String mcpText, credits, extraLinkText, extraLinkUrl;
    };

    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    };

    // The scrolling body of the card.
    class Content : public juce::Component
    {
    public:
        explicit Content (HelpDialog& owner);
        ~Content() override;

        // Lays the blocks out for a width and takes the height they need.
        void update (int width);
        void paint (juce::Graphics&) override;

        struct TextBlock
        {
            juce::TextLayout layout;
            juce::Rectangle<float> area;
            juce::String text;
        };

        juce::String latestVersion, instanceId;
        OpenerHyperlinkButton downloadLink { "Download update", {} };
        juce::ToggleButton consentToggle;
        juce::TextButton copyIdButton { "Copy ID" };
        juce::Label idLabel;
        HelpDialog* dialog;
        std::vector<TextBlock> blocks;
        juce::Rectangle<int> updateCard, mcpCard;
        OpenerHyperlinkButton mcpSetupLink, termsLink, noticesLink, extraLink;

    private:
        int addBlock (const juce::String& text, float size, bool bold, juce::Colour colour, int x, int y, int width);
        JUCE_DECLARE_NON_COPYABLE (Content)
    };

    explicit HelpDialog (Config config);
    ~HelpDialog() override;

    std::function<void()> onClose;
    std::function<void()> onContactSupport;
    std::function<void (bool)> onConsentChanged;

    // The notice shows only with a download address (and only a safe one); then lays out again.
    void setUpdateInfo (const juce::String& latestVersion, const juce::String& downloadUrl);
    // The id shown, and Copy ID enabled only with one. No new layout.
    void setMcpInstanceId (const juce::String& id);
    // The toggle, without notification.
    void setConsentEnabled (bool enabled);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void visibilityChanged() override;

    // The card for a dialog of the given size.
    static juce::Rectangle<int> cardFor (int width, int height);

    const Config& getConfig() const { return config; }
    Content& getContent() { return content; }
    juce::Viewport& getViewport() { return viewport; }
    juce::TextButton& getCloseButton() { return closeButton; }
    juce::DrawableButton& getWebsiteButton() { return websiteButton; }
    juce::DrawableButton& getDiscordButton() { return discordButton; }
    juce::DrawableButton& getEmailButton() { return emailButton; }
    juce::DrawableButton& getDocumentationButton() { return documentationButton; }

private:
    void hideAndNotify();

    LookAndFeel lookAndFeel;
    const Config config;
    Content content { *this };
    // Scrolls a control of the help text into view when Tab puts the keys on it.
    FocusFollowingViewport viewport;
    juce::TextButton closeButton { "Close" };
    juce::DrawableButton websiteButton { "Website", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton discordButton { "Discord", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton emailButton { "Email", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton documentationButton { "Documentation", juce::DrawableButton::ImageOnButtonBackground };
    // Only while the card is visible: a tooltip window polls the pointer several times a second
    // from the moment it is built.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpDialog)
};
} // namespace zavrok

// The product's help card.
class HelpComponent : public zavrok::HelpDialog
{
public:
    HelpComponent();
    static zavrok::HelpDialog::Config makeHelpConfig();
};
