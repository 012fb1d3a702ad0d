#pragma once

#include "kit/dialogs/DialogLookAndFeels.h"
#include "kit/support/SupportRequestClient.h"
#include "kit/support/SupportServiceAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zavrok
{
// The "Contact support" form laid over the whole editor: a dimmed backdrop and a centred card with
// the reply e-mail, the problem description, the optional project attachment, a privacy note, a
// status line and Cancel / Send. It checks the form, sends it through its own
// SupportRequestClient and shows the outcome. Hidden until open; Cancel, Close and Escape hide it
// and abandon a request under way, whose answer is then never shown. Message thread only.
class SupportDialog : public juce::Component
{
public:
    struct Config
    {
        juce::String productId, productName, version, pluginFormat;
        juce::String attachmentLabel = "Include current project JSON";
        juce::String endpointUrl = defaultSupportEndpoint();
    };

    class DialogButtonLookAndFeel : public dialogs::StyledButtonLookAndFeel
    {
    public:
        DialogButtonLookAndFeel() : StyledButtonLookAndFeel (dialogs::supportButtonStyle()) {}
    };
    class ToggleLookAndFeel : public dialogs::StyledToggleLookAndFeel
    {
    public:
        ToggleLookAndFeel() : StyledToggleLookAndFeel (dialogs::supportToggleStyle()) {}
    };
    class RoundedInputLookAndFeel : public dialogs::RoundedInputStyleLookAndFeel
    {};

    explicit SupportDialog (Config config);
    ~SupportDialog() override;

    // Set by the owner; any may stay unset. When the project cannot be captured, the second says
    // why, for the status line.
    std::function<juce::String()> getProjectJson;
    std::function<juce::String()> getProjectJsonProblem;
    std::function<void()> onClose;

    // Resets the form (the given e-mail, trimmed; everything else empty), shows it and focuses the
    // e-mail field. A request still under way is abandoned.
    void open (const juce::String& replyEmail);
    // Checks the form and starts the request.
    void sendRequest();
    // Shows the outcome of a request.
    void showResult (const SupportResponse& response);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // What the form shows, for the window that hosts it and for tests.
    const juce::String& getStatusText() const { return statusText; }
    bool isStatusError() const { return statusIsError; }
    bool wasSent() const { return sent; }
    bool isSending() const { return client->isThreadRunning(); }

    // The card and its parts for a dialog of the given size, in its own coordinates.
    struct Layout
    {
        juce::Rectangle<int> card, header, footer;
        juce::Rectangle<int> emailLabel, email, descriptionLabel, description, attachment, note, status;
        juce::Rectangle<int> cancel, send;
    };
    static Layout layoutFor (juce::Rectangle<int> bounds);

    juce::TextEditor& getEmailEditor() { return emailEditor; }
    juce::TextEditor& getDescriptionEditor() { return descriptionEditor; }
    juce::ToggleButton& getAttachmentToggle() { return attachmentToggle; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getSendButton() { return sendButton; }

private:
    void cancelAndHide();
    void setStatus (const juce::String& text, bool isError);
    void setFormEnabled (bool enabled);

    const Config config;
    std::unique_ptr<SupportRequestClient> client;

    DialogButtonLookAndFeel buttonLook;
    ToggleLookAndFeel toggleLook;
    RoundedInputLookAndFeel inputLook;

    juce::TextEditor emailEditor { "Reply email" };
    juce::TextEditor descriptionEditor { "Problem description" };
    juce::ToggleButton attachmentToggle;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton sendButton { "Send to ZAVROK" };

    juce::String statusText;
    bool statusIsError = false;
    bool sent = false;
    Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SupportDialog)
};
} // namespace zavrok
