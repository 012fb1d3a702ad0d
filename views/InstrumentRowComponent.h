#pragma once

#include "engine/pattern/DrumTables.h"
#include "views/EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class SessionModel;

// The header left of one grid row: a drop-down that names the sound the row plays in the active
// kit and offers the kit's other sounds for the row and the sixteen MIDI channels. A choice is
// written into the live model at once (a channel into the active kit held in memory, never into
// its file) and then reported through onChanged, which the window answers like a grid edit.
//
// Message thread only. The header takes SessionModel::lock itself only to copy the active kit id,
// to read one note-layer flag, and around setInstrumentChannel (the one model call that expects
// its caller to hold it); every other model call locks on its own, so none runs under the lock.
class InstrumentRowComponent : public juce::Component
{
public:
    // Paints the row's label over the combo box; the box's own text is transparent, so the
    // label is the only text the header shows and the arrow stays.
    class InstrumentSelectorComboBox : public juce::ComboBox
    {
    public:
        InstrumentSelectorComboBox() = default;

        void setLabelText (const juce::String& text);
        const juce::String& getLabelText() const { return labelText; }
        void paint (juce::Graphics& g) override;
        void lookAndFeelChanged() override;

        juce::String labelText;
        juce::Colour labelColour { EditorPalette::argb::text };
    };

    InstrumentRowComponent (int row, SessionModel& model);

    // Called after the user chose another sound or channel (also when the model refused the
    // channel). The window may rebuild the header from inside it.
    std::function<void()> onChanged;

    void resized() override;

    // Rebuilds label, tooltip and items from the model and the active kit.
    void refresh();
    // The row's sounds in the active kit, else the drum tables' fallback sounds for the row.
    std::vector<Dravo::NoteChoice> getNoteChoices();
    // The selected (or default) sound's name, its note name when unnamed, or "Row <n>" when the
    // active kit has no sounds for the row.
    juce::String getRowLabel();

    InstrumentSelectorComboBox& getSelector() { return selector; }
    const std::vector<int>& getItemNotes() const { return itemNotes; }

    static constexpr int firstChannelItemId = 1001; // "Channel 1"; 1016 is "Channel 16"

private:
    void onSelectorChanged();
    void reportChange();
    juce::String copyActiveKitId();

    const int row;
    SessionModel& model;
    std::vector<int> itemNotes; // item id i + 1 stands for itemNotes[i]
    juce::String filledForKitId;
    InstrumentSelectorComboBox selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentRowComponent)
};
