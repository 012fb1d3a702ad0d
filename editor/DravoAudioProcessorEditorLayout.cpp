// Scaling of the canvas, the one layout of every child and the painting of the window and canvas.
// Every bound of the canvas is set in layoutEditor(): a picture that looks wrong leads here.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/EditorPalette.h"

namespace
{
constexpr int resizeCornerPixels = 18;

// Half away from zero, as the row heights of the grid panel need.
int roundHalfAway (double value) { return (int) std::round (value); }
} // namespace

double DravoAudioProcessorEditor::getScale() const
{
    if (editorScaling != nullptr)
        return editorScaling->getScale();

    return getWidth() > 0 ? juce::jlimit (minimumScale, maximumScale, (double) getWidth() / (double) canvasWidth) : 1.0;
}

void DravoAudioProcessorEditor::resized()
{
    // A size from the host or the corner becomes the scale min (width / 960, 2.0), clamped, which
    // may set the size again; nothing while the scaling applies a scale itself or has not started.
    if (editorScaling != nullptr)
        editorScaling->editorResized();

    contentWrapper.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) canvasWidth));
    contentWrapper.setBounds (0, 0, canvasWidth, canvasHeight);
    layoutEditor();

    if (scaleResetCorner != nullptr)
    {
        scaleResetCorner->setBounds (getWidth() - resizeCornerPixels, getHeight() - resizeCornerPixels, resizeCornerPixels,
                                     resizeCornerPixels);
        scaleResetCorner->toFront (false);
    }

    if (welcomeDialog != nullptr && welcomeDialog->isVisible())
        welcomeDialog->toFront (true);
}

void DravoAudioProcessorEditor::layoutEditor()
{
    // The bottom edge keeps the window's 18-pixel resize corner free at every scale.
    const int B = juce::jmin (508, canvasHeight - (int) std::ceil ((double) resizeCornerPixels / getScale()));

    // Header.
    makerTitleLabel.setBounds (10, 10, 58, 30);
    productTitleLabel.setBounds (72, 10, 108, 30);
    if (helpButton != nullptr)
        helpButton->setBounds (922, 12, 28, 26);
    if (jsonButton != nullptr)
        jsonButton->setBounds (888, 12, 30, 26);
    if (projectsButton != nullptr)
        projectsButton->setBounds (810, 12, 74, 26);

    // Song panel: sections above, the chain below.
    panelAreas[0] = { 10, 46, 940, 80 };
    sectionsLabel.setBounds (16, 55, 48, 22);
    if (sectionStrip != nullptr)
        sectionStrip->setBounds (64, 51, 684, 30);
    autoAdvanceButton.setBounds (752, 51, 110, 30);
    if (writeButton != nullptr)
        writeButton->setBounds (872, 55, 72, 22);
    patternsLabel.setBounds (16, 89, 48, 28);
    songViewport.setBounds (64, 85, 802, 36);
    if (revertButton != nullptr)
        revertButton->setBounds (872, 89, 72, 22);

    if (songRow != nullptr)
    {
        // Whole 128-unit slots plus the add slot, never narrower than the viewport.
        const int entries = (int) dravo.liveModel.getActiveSectionPatterns().patterns.size();
        const int wanted = entries < 16 ? 128 * entries + 26 : 128 * 16;
        const int width = 802 + 128 * (int) std::ceil (juce::jmax (0, wanted - 802) / 128.0);
        songRow->setSize (width, 30);
    }

    panelAreas[1] = { 10, 132, 940, B - 234 };
    panelAreas[2] = { 10, B - 96, 632, 62 };
    panelAreas[3] = { 650, B - 96, 300, 62 };
    panelAreas[4] = { 10, B - 28, 940, 28 };

    // Footer: the status line, and the scale button on its right.
    statusArea = { 22, B - 26, 916, 24 };
    if (editorScaling != nullptr)
    {
        editorScaling->setBounds (860, B - 26, 78, 24);
        statusArea.setWidth (916 - 78 - 8);
    }
    statusLabel.setBounds (0, 0, 0, 0);
    statusLabel.toFront (false);

    // Outputs panel.
    if (voiceExportToggle != nullptr)
        voiceExportToggle->setBounds (913, B - 88, 22, 14);
    if (allRowsExportButton != nullptr)
        allRowsExportButton->setBounds (910, B - 68, 28, 26);
    kitButton.setBounds (660, B - 68, 240, 26);

    // Controls panel: the section's knobs in the table's order; the last column takes the rest.
    {
        const int columns = (int) knobs.size();
        const int columnWidth = (632 - 46) / columns;
        int x = 10;
        for (int i = 0; i < columns; ++i)
        {
            auto& knob = knobs[(size_t) i];
            const int width = i < columns - 1 ? columnWidth : (632 - 46) - (columns - 1) * columnWidth;
            knob.nameLabel.setBounds (x + 14, B - 91, 54, 20);
            knob.valueLabel.setBounds (x + 14, B - 71, 54, 32);
            knob.slider.setBounds (x + 65, B - 94, width - 48, 58);
            x += width + 6;
        }
    }

    // Grid panel: the grid, and per row its header and either its mute or its export button.
    drumGrid.setBounds (181, 138, 733, B - 246);
    const double rowHeight = (B - 246) / (double) Dravo::numInstrumentRows;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const int y0 = roundHalfAway (row * rowHeight);
        const int d = roundHalfAway ((row + 1) * rowHeight) - y0;

        if (auto* header = instrumentRows[row])
            header->setBounds (16, 138 + y0, 160, d);
        if (auto* exportButton = rowExportButtons[row])
        {
            exportButton->setBounds (918, 147 + y0, 22, juce::jmax (d - 18, 0));
            exportButton->setVisible (showVoiceExports);
        }
        if (auto* mute = muteButtons[row])
        {
            mute->setBounds (919, 148 + y0, 20, juce::jmax (d - 20, 0));
            mute->setVisible (! showVoiceExports);
        }
    }

    for (auto* overlay : coveringChildren())
        if (overlay != nullptr && overlay->isVisible())
        {
            overlay->setBounds (0, 0, canvasWidth, canvasHeight);
            // A field inside the card that holds the focus keeps it.
            overlay->toFront (! overlay->hasKeyboardFocus (true));
        }
}

void DravoAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (EditorPalette::windowBackground); }

void DravoAudioProcessorEditor::ContentWrapper::resized()
{
    if (window != nullptr)
        window->layoutEditor();
}

void DravoAudioProcessorEditor::ContentWrapper::paint (juce::Graphics& g)
{
    if (window == nullptr)
        return;

    g.fillAll (EditorPalette::windowBackground);
    for (const auto& area : window->panelAreas)
        drawPanel (g, area);

    const auto grid = window->panelAreas[1];
    if (grid.getWidth() > 0 && grid.getHeight() > 0)
    {
        const double rowHeight = juce::jmax (grid.getHeight() - 12, 0) / (double) Dravo::numInstrumentRows;
        g.setColour (EditorPalette::rowSeparator);
        for (int k = 1; k < Dravo::numInstrumentRows && grid.getWidth() - 2 > 0; ++k)
            g.fillRect (grid.getX() + 1, grid.getY() + 6 + roundHalfAway (k * rowHeight), grid.getWidth() - 2, 1);
    }

    const auto outputs = window->panelAreas[3];
    if (outputs.getWidth() > 0 && outputs.getHeight() > 0)
    {
        g.setColour (EditorPalette::outputsCaption);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("Outputs",
                    juce::Rectangle<int> (outputs.getX() + 10, outputs.getY() + 7, juce::jmax (outputs.getWidth() - 20, 0),
                                          juce::jmin (juce::jmax (outputs.getHeight() - 14, 0), 18)),
                    juce::Justification::centredLeft, false);
    }
}

void DravoAudioProcessorEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto body
        = juce::Rectangle<float> ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f, juce::jmax ((float) area.getWidth() - 1.0f, 0.0f),
                                  juce::jmax ((float) area.getHeight() - 1.0f, 0.0f));
    g.setColour (EditorPalette::panelFill);
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (EditorPalette::panelOutline);
    g.drawRoundedRectangle (body, 6.0f, 1.0f);
}

std::array<juce::Component*, 10> DravoAudioProcessorEditor::coveringChildren() const
{
    return { songJsonOverlay.get(),  projectLibraryOverlay.get(), projectDirtyOverlay.get(), presetSelectOverlay.get(),
             helpDialog.get(),       supportDialog.get(),         welcomeDialog.get(),       kitEditor.get(),
             chainNameOverlay.get(), confirmationOverlay.get() };
}

juce::Component* DravoAudioProcessorEditor::topmostCard() const
{
    juce::Component* front = nullptr;
    int frontIndex = -1;
    for (auto* card : coveringChildren())
        if (card != nullptr && card->isVisible())
            if (const int index = contentWrapper.getIndexOfChildComponent (card); front == nullptr || index >= frontIndex)
            {
                front = card;
                frontIndex = index;
            }
    return front;
}

juce::Component* DravoAudioProcessorEditor::cardFocusTarget() const
{
    auto* card = topmostCard();
    if (card == nullptr)
        return nullptr;
    for (auto* component : juce::KeyboardFocusTraverser().getAllComponents (card))
        if (auto* field = dynamic_cast<juce::TextEditor*> (component); field != nullptr && ! field->isReadOnly())
            return field;
    return card;
}

namespace
{
// The canvas's default focus. When a card that holds the focus hides, JUCE hands the focus to the
// card's parent, the canvas, whose default would be its first focusable control (the Projects
// button, where the next Return opens the library): the card still open under it takes it
// instead, and without one nothing here does, so that the window itself takes it.
class CanvasFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit CanvasFocusTraverser (const DravoAudioProcessorEditor::ContentWrapper& c, std::function<juce::Component*()> card)
        : canvas (c), focusTargetOfOpenCard (std::move (card))
    {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (parent == &canvas)
            return focusTargetOfOpenCard();
        return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
    }

private:
    const DravoAudioProcessorEditor::ContentWrapper& canvas;
    std::function<juce::Component*()> focusTargetOfOpenCard;
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> DravoAudioProcessorEditor::ContentWrapper::createKeyboardFocusTraverser()
{
    return std::make_unique<CanvasFocusTraverser> (*this, [this] { return window != nullptr ? window->cardFocusTarget() : nullptr; });
}
