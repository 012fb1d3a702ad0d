/*
 * Shows a full-canvas panel where JSON text is edited, pasted from the clipboard or applied. Apply
 * runs readSongJson on the field's text and passes the project, chain or pattern to the matching
 * callback, then hides the panel. A refusal goes through setError instead, which fills the status
 * label and turns the field's outline red. Every typed or pasted insertion passes
 * PasteBound::filterNewText, which enforces the line and size bounds from SongJsonImport.h and may
 * switch word wrap off. setJsonText and visibilityChanged are the other places that set the wrap,
 * and wordWrapped mirrors it. resized and paint share the same fixed margins, so the drawn card,
 * header and bar line up with the child bounds.
 */
#include "views/SongJsonOverlay.h"

#include "views/EditorPalette.h"

#include "views/SongJsonImport.h"

#include "kit/platform/DesktopOpener.h"

namespace
{
// Inline SVG icons, parsed when setupIconButton runs in the constructor; one that fails to parse
// leaves its button without an image.
constexpr const char* clipboardIcon = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<g fill="none" stroke="#cfd6ff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">
<path d="M9 4H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V6a2 2 0 0 0-2-2h-2"/>
<rect x="9" y="2" width="6" height="4" rx="1"/>
<path d="M8.5 12h7"/>
<path d="M8.5 16h4"/>
</g></svg>)svg";

// Three crossed loops, after the service's knot.
constexpr const char* chatGptLogo = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<g fill="none" stroke="#e8ebf7" stroke-width="1.7">
<ellipse cx="12" cy="12" rx="4.2" ry="9"/>
<ellipse cx="12" cy="12" rx="4.2" ry="9" transform="rotate(60 12 12)"/>
<ellipse cx="12" cy="12" rx="4.2" ry="9" transform="rotate(120 12 12)"/>
</g></svg>)svg";

// A four-pointed spark, after the service's star.
constexpr const char* geminiLogo = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<path fill="#8fb4ff" d="M12 1.5C12.6 7.4 16.6 11.4 22.5 12C16.6 12.6 12.6 16.6 12 22.5C11.4 16.6 7.4 12.6 1.5 12C7.4 11.4 11.4 7.4 12 1.5Z"/>
</svg>)svg";

// The field starts with the normal outline; setError and pasteFromClipboard later switch it
// between the normal and the error colour.
void applyTextEditorStyle (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, EditorPalette::windowBackground);
    editor.setColour (juce::TextEditor::textColourId, EditorPalette::text);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (SongJsonOverlay::normalOutline));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, EditorPalette::focusOutline);
    editor.setColour (juce::TextEditor::highlightColourId, EditorPalette::teal.withAlpha ((juce::uint8) 0x3d));
    editor.setColour (juce::TextEditor::highlightedTextColourId, EditorPalette::highlightedText);
}

// Both text colours are the same, so a button's text keeps its colour whether it is on or off.
void applyTextButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 backgroundOn, juce::uint32 text)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (backgroundOn));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (text));
}

// What is left of `rest` after a gap of at most `gap`.
int afterGap (int rest, int gap) { return rest - juce::jmin (gap, rest); }

// Negative sizes become zero, so a window too small for the margins gives empty bounds rather than
// inverted ones.
juce::Rectangle<int> box (int x, int y, int width, int height) { return { x, y, juce::jmax (0, width), juce::jmax (0, height) }; }

juce::Rectangle<float> boxF (float x, float y, float width, float height)
{
    return { x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height) };
}

// The width of the content column, which runs 65 pixels in from each side; for example, 800 gives
// 670, and any width up to 130 gives 0.
int contentWidth (int width) { return width > 80 ? juce::jmax (width - 130, 0) : 0; }
} // namespace

// The input filter is installed without handing over ownership, because pasteBound is a member
// that lives exactly as long as the field.
SongJsonOverlay::SongJsonOverlay()
{
    setComponentID ("dravo-json-import");
    // Clicks on the panel and on its children both count, so while it is shown, clicks on the
    // canvas stop at the panel and do not reach what lies beneath.
    setInterceptsMouseClicks (true, true);
    // Taking focus lets keyPressed see Escape when a button, rather than the text field, has
    // focus.
    setWantsKeyboardFocus (true);

    // Multi-line with word wrap on, which matches the initial value of wordWrapped.
    jsonEditor.setMultiLine (true, true);
    jsonEditor.setReturnKeyStartsNewLine (true);
    jsonEditor.setScrollbarsShown (true);
    jsonEditor.setCaretVisible (true);
    // Typing and the field's own paste (Ctrl+V, the context menu) go through the panel's bounds.
    jsonEditor.setInputFilter (&pasteBound, false);
    jsonEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    applyTextEditorStyle (jsonEditor);
    // The field consumes Escape itself, so it hides the panel here as well as in keyPressed.
    jsonEditor.onEscapeKey = [this] { setVisible (false); };
    addAndMakeVisible (jsonEditor);

    applyTextButtonColours (applyButton, EditorPalette::argb::surface, EditorPalette::argb::raisedSurface, EditorPalette::argb::teal);
    applyButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    applyButton.onClick = [this] { applySongJson(); };
    addAndMakeVisible (applyButton);

    applyTextButtonColours (closeButton, EditorPalette::argb::surface, EditorPalette::argb::selectedSurface, EditorPalette::argb::subtext);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    setupIconButton (chatGptButton, chatGptLogo, "Get drum pattern ideas from ChatGPT");
    chatGptButton.onClick = [] { zavrok::platform::openAddress (chatGptAddress); };
    setupIconButton (geminiButton, geminiLogo, "Get drum pattern ideas from Gemini");
    geminiButton.onClick = [] { zavrok::platform::openAddress (geminiAddress); };
    setupIconButton (pasteButton, clipboardIcon, "Paste recognized Dravo JSON from clipboard");
    pasteButton.onClick = [this] { pasteFromClipboard(); };
    // Any change of the button's state, such as hover, press or leave, re-evaluates the hint.
    pasteButton.onStateChange = [this] { updatePasteHint(); };

    pasteHintLabel.setJustificationType (juce::Justification::centred);
    pasteHintLabel.setColour (juce::Label::backgroundColourId, EditorPalette::surface);
    pasteHintLabel.setColour (juce::Label::outlineColourId, EditorPalette::mutedOutline);
    pasteHintLabel.setColour (juce::Label::textColourId, EditorPalette::text);
    pasteHintLabel.setFont (juce::Font (12.0f, juce::Font::plain));
    // Added hidden; only updatePasteHint shows it.
    addChildComponent (pasteHintLabel);

    // The status label always uses the error colour, because every message this file puts in it is
    // a refusal; success clears it.
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (errorOutline));
    statusLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (statusLabel);

    // Created hidden; the window shows the panel after filling it.
    setVisible (false);
}

SongJsonOverlay::~SongJsonOverlay() = default;

void SongJsonOverlay::setupIconButton (juce::DrawableButton& button, const char* svgText, const juce::String& tooltip)
{
    button.setTooltip (tooltip);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setEdgeIndent (2);
    // The button is still added when the SVG does not parse; it simply has no image.
    if (const auto svg = juce::parseXML (juce::String (svgText)))
        if (auto drawable = juce::Drawable::createFromSVG (*svg))
            button.setImages (drawable.get());
    addAndMakeVisible (button);
}

void SongJsonOverlay::updatePasteHint()
{
    const auto state = pasteButton.getState();
    // The hint shows only while a mouse, not touch or a pen, hovers over or presses the button.
    const bool show = (state == juce::Button::buttonOver || state == juce::Button::buttonDown)
        && juce::Desktop::getInstance().getMainMouseSource().isMouse();
    // The early return skips the redundant toFront calls on repeated state changes.
    if (show == pasteHintLabel.isVisible())
        return;
    pasteHintLabel.setVisible (show);
    if (show)
        pasteHintLabel.toFront (false);
}

void SongJsonOverlay::setError (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
    jsonEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (errorOutline));
    // Re-runs the layout and repaints, so the message and the red outline show at once.
    resized();
    repaint();
}

void SongJsonOverlay::applySongJson()
{
    auto reading = readSongJson (jsonEditor.getText());
    // The window's answer may close the window, and this panel with it.
    juce::Component::SafePointer<SongJsonOverlay> self (this);
    switch (reading.kind)
    {
    case SongJsonReading::Kind::refused:
        setError (reading.error);
        // A refusal returns before the hide, so the panel stays open with the reason shown.
        return;
    case SongJsonReading::Kind::project:
        // The callback is copied into a local, so the function object stays alive even if the call
        // destroys the panel and its members; an unset callback is skipped, and the panel still
        // hides.
        if (auto apply = onProjectApplied)
            apply (reading.project);
        break;
    case SongJsonReading::Kind::chain:
        if (auto apply = onChainApplied)
            apply (reading.chain, reading.name);
        break;
    case SongJsonReading::Kind::pattern:
        if (auto apply = onPatternApplied)
            apply (reading.pattern, reading.name);
        break;
    }
    if (self != nullptr)
        setVisible (false);
}

void SongJsonOverlay::pasteFromClipboard()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    const auto recognised = isRecognisedSongJson (text);
    // The byte-order mark is dropped before the field gets the text, so it never appears in the
    // editor.
    const auto forField = recognised ? pastedTextForField (withoutByteOrderMark (text)) : juce::String();
    // JUCE 7's X11 clipboard read gives nothing for a large transfer, so no text is not proof of
    // an empty clipboard.
    const auto refusal = text.trim().isEmpty()
        ? juce::String ("Clipboard is empty or could not be read. A large song loads as a file through Projects.")
        : ! recognised                               ? juce::String ("Clipboard JSON is not recognized by Dravo.")
        : forField.isEmpty()                         ? longLineRefusal()
        : forField.length() > maxPanelTextCharacters ? panelSizeRefusal()
                                                     : juce::String();
    // The checks run in order: unreadable or empty, not recognised, a line still too long after
    // rewriting (empty forField), then over 2,097,152 characters. The first that applies gives the
    // message.
    if (refusal.isEmpty())
    {
        statusLabel.setText ({}, juce::dontSendNotification);
        jsonEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (normalOutline));
        // setJsonText leaves no undo history and fits the word wrap to the new text.
        setJsonText (forField);
    }
    else
    {
        statusLabel.setText (refusal, juce::dontSendNotification);
        jsonEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (errorOutline));
    }
    // Focus goes to the field on success and on refusal alike, so the user can type straight away.
    jsonEditor.grabKeyboardFocus();
    resized();
    repaint();
}

namespace
{
// The longest line of the field's text once `text` has replaced `selection`: the new text joined
// with what stands before and after it on the same lines. Reads only as much of the field as a
// line may hold.
int longestLineAfterEdit (juce::TextEditor& field, juce::Range<int> selection, const juce::String& text)
{
    // Reads at most maxLineCharacters + 1 characters on each side of the selection. That is enough
    // because a longer neighbouring stretch already breaks the bound, and the extra character
    // keeps it detectable.
    const auto before = field.getTextInRange ({ juce::jmax (0, selection.getStart() - maxLineCharacters - 1), selection.getStart() });
    const auto after = field.getTextInRange ({ selection.getEnd(), selection.getEnd() + maxLineCharacters + 1 });
    // With no line break before the selection, both searches return -1 and the line starts at
    // index 0.
    const auto lineStart = juce::jmax (before.lastIndexOfChar ('\n'), before.lastIndexOfChar ('\r')) + 1;
    const auto lineEnd = after.indexOfAnyOf ("\r\n");
    // For example, with the field "ab\ncd", the caret at 4 and "XY" inserted: before is "ab\nc"
    // and lineStart is 3, after is "d" with no break, so the joined line is "cXYd" and the result
    // is 4. Line breaks inside the new text are handled by longestLine.
    return longestLine (before.substring (lineStart) + text + (lineEnd < 0 ? after : after.substring (0, lineEnd)));
}
} // namespace

juce::String SongJsonOverlay::PasteBound::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Single typed characters pass through pastedTextForField unchanged; only long-line pastes get
    // rewritten or emptied.
    const auto text = pastedTextForField (newInput);
    const auto selection = editor.getHighlightedRegion();
    // For example, a field holding 2,097,000 characters with nothing selected and a 200-character
    // paste gives 2,097,200, which exceeds 2,097,152 and is refused.
    const auto lengthAfter = editor.getTotalNumChars() - selection.getLength() + text.length();

    // Empty output from non-empty input means pastedTextForField could not bring every line within
    // bounds. The size check comes before longestLineAfterEdit, which has to read the field.
    const auto refusal = text.isEmpty() && newInput.isNotEmpty()             ? longLineRefusal()
        : lengthAfter > maxPanelTextCharacters                               ? panelSizeRefusal()
        : longestLineAfterEdit (editor, selection, text) > maxLineCharacters ? longLineRefusal()
                                                                             : juce::String();
    if (refusal.isNotEmpty())
    {
        // The field replaces its selection by what this returns: giving the selection back leaves
        // the text as it was.
        panel.setError (refusal);
        return editor.getHighlightedText();
    }

    // Off before the text comes in; on again only when the field is filled anew.
    if (lengthAfter > maxWrappedTextCharacters)
        panel.setWordWrap (false);
    return text;
}

void SongJsonOverlay::setJsonText (const juce::String& text)
{
    // Off first when either text is large, so that neither is laid out wrapped.
    if (juce::jmax (text.length(), jsonEditor.getTotalNumChars()) > maxWrappedTextCharacters)
        setWordWrap (false);
    // No change message is sent, and the undo history is cleared, so no undo can bring back a
    // large text while wrap is on.
    jsonEditor.setText (text, false);
    setWordWrap (text.length() <= maxWrappedTextCharacters);
}

void SongJsonOverlay::setWordWrap (bool wrap)
{
    // setMultiLine re-lays out the whole text, so it is called only when the wrap actually
    // changes.
    if (wordWrapped != wrap)
        jsonEditor.setMultiLine (true, wrap);
    wordWrapped = wrap;
}

void SongJsonOverlay::visibilityChanged()
{
    // For a text put into the field directly before the panel is shown.
    if (isVisible() && jsonEditor.getTotalNumChars() > maxWrappedTextCharacters)
        setWordWrap (false);
}

juce::String SongJsonOverlay::getTitle() const
{
    // Any mode other than 1 or 2 gives "JSON Pattern".
    if (mode == 2)
        return "JSON Project";
    if (mode == 1)
        return "JSON Patterns";
    return "JSON Pattern";
}

bool SongJsonOverlay::keyPressed (const juce::KeyPress& key)
{
    // Escape closes from the buttons too, as in the other dialogs; the text field has its own.
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt held is not taken, and other keys return false so they pass
    // on to the parent.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}

void SongJsonOverlay::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The card sits 40 pixels in from every edge; for example, a height of 600 gives a 520-pixel
    // panel with a 55-pixel header.
    const int panelHeight = juce::jmax (height - 80, 0);
    const int headerHeight = juce::jmin (panelHeight, 55);
    const int cw = contentWidth (width);

    // With a full 55-pixel header, the text buttons are 23 pixels tall at y 56 and the icons 27
    // pixels tall at y 54.
    const int buttonHeight = headerHeight > 28 ? headerHeight - 32 : 0;
    const int iconHeight = juce::jmax (headerHeight - 28, 0);

    // Buttons are placed right to left: Close (64), a 10 gap, Apply (72), a 12 gap, then two
    // 28-pixel icons with an 8 gap. Each takes what remains, and afterGap keeps the remainder at
    // zero or above.
    const int close = juce::jmin (cw, 64);
    closeButton.setBounds (box (65 + cw - close, 56, close, buttonHeight));

    int rest = afterGap (cw - close, 10);
    const int apply = juce::jmin (72, rest);
    applyButton.setBounds (box (65 + rest - apply, 56, apply, buttonHeight));

    rest = afterGap (rest - apply, 12);
    const int gemini = juce::jmin (28, rest);
    geminiButton.setBounds (box (65 + rest - gemini, 54, gemini, iconHeight));

    rest = afterGap (rest - gemini, 8);
    const int chatGpt = juce::jmin (28, rest);
    chatGptButton.setBounds (box (65 + rest - chatGpt, 54, chatGpt, iconHeight));

    // For a height of 600: belowHeader is 433, the bar is 32, editorSpace is 401, so the field is
    // 393 tall at y 111 and barTop is 512. This matches the bar that paint draws at 600 - 56 - 32.
    const int belowHeader = juce::jmax (panelHeight - headerHeight - 32, 0);
    const int barHeight = juce::jmin (belowHeader, 32);
    const int editorSpace = belowHeader - barHeight;
    jsonEditor.setBounds (box (65, headerHeight + 56, cw, editorSpace - juce::jmin (8, editorSpace)));

    const int barTop = headerHeight + 56 + editorSpace;
    const int cell = juce::jmin (28, cw);
    // A 22-pixel square, centred in the bar's right-most cell of up to 28 pixels.
    pasteButton.setBounds (65 + cw - cell + (cell - 22) / 2, barTop + (barHeight - 22) / 2, 22, 22);

    const int statusWidth = afterGap (cw - cell, 8);
    // Starts 8 pixels inside the bar and stops short of the paste cell.
    statusLabel.setBounds (box (73, barTop, statusWidth - 16, barHeight));

    // The hint label, 112 by 22, sits 6 pixels left of the paste button and is centred on it
    // vertically.
    pasteHintLabel.setBounds (pasteButton.getX() - 118, pasteButton.getY() + pasteButton.getHeight() / 2 - 11, 112, 22);
}

void SongJsonOverlay::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto cw = (float) contentWidth (getWidth());

    g.fillAll (EditorPalette::scrim);

    g.setColour (EditorPalette::card);
    g.fillRoundedRectangle (boxF (40.0f, 40.0f, width - 80.0f, height - 80.0f), 6.0f);

    // The header band: rounded at the top only.
    g.setColour (EditorPalette::windowBackground);
    g.fillRoundedRectangle (boxF (40.0f, 40.0f, width - 80.0f, 55.0f), 6.0f);
    // The square strip from y 46 to 95 covers the band's lower rounded corners, so only the top
    // corners stay rounded.
    g.fillRect (boxF (40.0f, 46.0f, width - 80.0f, 49.0f));

    // 167 is the 80 of the two margins plus the 55-pixel header plus the 32 above the bar, so the
    // bar is drawn only when resized also gives it height.
    if (getHeight() > 167)
    {
        const float barHeight = juce::jmin (height - 167.0f, 32.0f);
        const float y = height - 56.0f - barHeight;
        g.setColour (EditorPalette::surface);
        g.fillRoundedRectangle (boxF (65.0f, y, cw, barHeight), 6.0f);
        g.setColour (juce::Colour (normalOutline));
        // Inset by half a pixel, so the one-pixel line falls on pixel centres and stays sharp.
        g.drawRoundedRectangle (boxF (65.5f, y + 0.5f, cw - 1.0f, barHeight - 1.0f), 6.0f, 1.0f);
    }

    g.setColour (EditorPalette::text);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    // The title fills the header's height within the content column and ends with an ellipsis when
    // it is too wide.
    g.drawText (getTitle(), juce::Rectangle<float> (65.0f, 40.0f, width - 130.0f, 55.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (normalOutline));
    // A 2-pixel stroke centred 1 pixel inside the card's edge, so it stays within the card.
    g.drawRoundedRectangle (boxF (41.0f, 41.0f, width - 82.0f, height - 82.0f), 6.0f, 2.0f);
}
