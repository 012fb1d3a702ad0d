#pragma once

#include "kit/dialogs/DialogLookAndFeels.h"
#include "kit/dialogs/OpenerHyperlinkButton.h"
#include "kit/support/SupportServiceAddress.h"
#include "kit/telemetry/TelemetryClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zavrok
{
// The first-run card laid over the editor: the product's introduction, the usage-data consent
// (its toggle unticked each time the card shows, so that only the user's own tick gives consent),
// a "Terms & Privacy" link and Continue. It is due until the current welcome version has been
// dismissed once; Continue stores the consent answer and the welcome version through the heartbeat
// client, which must outlive the dialog. Nothing but Continue hides it. Message thread only.
class WelcomeDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String introText;
        juce::String termsUrl = makerWebsiteAddress ("/terms");
    };

    class DialogButtonLookAndFeel : public dialogs::StyledButtonLookAndFeel
    {
    public:
        DialogButtonLookAndFeel() : StyledButtonLookAndFeel (dialogs::welcomeButtonStyle()) {}
    };
    class ToggleLookAndFeel : public dialogs::StyledToggleLookAndFeel
    {
    public:
        ToggleLookAndFeel() : StyledToggleLookAndFeel (dialogs::welcomeToggleStyle()) {}
    };
    class LinkButton : public OpenerHyperlinkButton
    {
    public:
        using OpenerHyperlinkButton::OpenerHyperlinkButton;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    WelcomeDialog (TelemetryClient& telemetry, Config config);
    ~WelcomeDialog() override;

    // Called after Continue with the consent answer; may stay unset.
    std::function<void (bool consent)> onContinue;

    // Shows the card, toggle unticked, when it is due; false (and no change) otherwise.
    bool showIfNeeded();

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Layout
    {
        juce::Rectangle<int> card, header, footer, intro, heading, toggle, consent, link, continueButton;
    };
    Layout layoutFor (juce::Rectangle<int> bounds) const;

    juce::ToggleButton& getConsentToggle() { return consentToggle; }
    LinkButton& getLink() { return link; }
    juce::TextButton& getContinueButton() { return continueButton; }

private:
    void continuePressed();

    TelemetryClient& telemetry;
    const Config config;
    const juce::String introText, productName;

    DialogButtonLookAndFeel buttonLook;
    ToggleLookAndFeel toggleLook;

    juce::ToggleButton consentToggle;
    LinkButton link;
    juce::TextButton continueButton { "Continue" };
    Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeDialog)
};
} // namespace zavrok
