#pragma once

#include "kit/ui/FocusMark.h"

#include "engine/pattern/PatternData.h"
#include "engine/song/SongModel.h"
#include "views/EditorPalette.h"
#include "views/SongJsonImport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The JSON panel over the whole canvas: the user reads, edits or pastes a song ("sections"), one
// section's chain ("sequence") or a single pattern, and "Apply" hands what the engine's readers
// made of it to one of three callbacks, which the window installs. A refused text keeps the panel
// open with the reason below the text. Two link buttons open hosted assistants for pattern ideas.
// Created hidden; the window fills the text, the mode and the status when it shows the panel.
// Message thread only; the callbacks run inside the "Apply" click.
class SongJsonOverlay : public juce::Component
{
public:
    // Where the two assistant buttons lead.
    static constexpr const char* chatGptAddress = "https://chatgpt.com/";
    static constexpr const char* geminiAddress = "https://gemini.google.com/app";

    static constexpr juce::uint32 normalOutline = EditorPalette::argb::mutedOutline;
    static constexpr juce::uint32 errorOutline = EditorPalette::argb::red;

    SongJsonOverlay();
    ~SongJsonOverlay() override;

    std::function<void (const Dravo::PatternData& pattern, const juce::String& name)> onPatternApplied;
    std::function<void (const SongMode::SongChain& chain, const juce::String& name)> onChainApplied;
    std::function<void (const SongMode::SectionedProject& project)> onProjectApplied;

    // 2 "JSON Project", 1 "JSON Patterns", anything else "JSON Pattern".
    int mode = 1;

    juce::TextEditor jsonEditor;
    juce::TextButton applyButton { "Apply" };
    juce::TextButton closeButton { "Close" };
    zavrok::MarkedDrawableButton chatGptButton { "ChatGPT", juce::DrawableButton::ImageFitted };
    zavrok::MarkedDrawableButton geminiButton { "Gemini", juce::DrawableButton::ImageFitted };
    zavrok::MarkedDrawableButton pasteButton { "Paste", juce::DrawableButton::ImageFitted };
    juce::Label pasteHintLabel { {}, "Paste from clipboard" };
    juce::Label statusLabel;

    // Reads the text and hands the result on, then hides; or shows why it cannot.
    void applySongJson();
    // Puts recognised clipboard JSON into the text field without applying it; otherwise says so
    // and leaves the text as it was.
    void pasteFromClipboard();
    // The message below the text and a red outline around it.
    void setError (const juce::String& message);
    // Puts the text into the field without a change message or undo history, the word wrap fitted
    // to its size (see setWordWrap); how the window and the paste button fill the field.
    void setJsonText (const juce::String& text);

    juce::String getTitle() const;
    // Whether the field wraps its lines (JUCE 7's field does not say); see setWordWrap.
    bool isWordWrapped() const { return wordWrapped; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

private:
    // Typed and pasted text, so that the field answers at once whatever comes: "\n" line ends, no
    // line longer than maxLineCharacters (one-line JSON comes in written out on lines), the whole
    // text within maxPanelTextCharacters. What is not taken is not taken at all (a JSON text cut
    // short would be another text), and the reason shows below the text.
    struct PasteBound : juce::TextEditor::InputFilter
    {
        explicit PasteBound (SongJsonOverlay& panelToTell) : panel (panelToTell) {}
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

        SongJsonOverlay& panel;
    };
    PasteBound pasteBound { *this };

    // Word wrap only while no text the field has held since it was last filled is larger than
    // maxWrappedTextCharacters: turned off before a large text comes in, and on again only when
    // the field is filled anew (setJsonText), which also clears its undo history; so neither a
    // change nor an undo ever lays out a large text wrapped.
    void setWordWrap (bool wrap);
    bool wordWrapped = true;

    void setupIconButton (juce::DrawableButton& button, const char* svgText, const juce::String& tooltip);
    void updatePasteHint();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongJsonOverlay)
};
