/*
 * Builds and runs the drop-down header of one grid row. refresh() reads the active kit id, the
 * row's sounds and its current note and channel from SessionModel, fills the box with one item per
 * sound (ids from 1) and a channel submenu (ids from firstChannelItemId), and records the kit the
 * items were built for. When the user picks an item, onSelectorChanged() checks that kit is still
 * active, writes the note or channel into the model, rebuilds the items and calls onChanged.
 */
#include "views/InstrumentRowComponent.h"

#include "engine/session/SessionModel.h"
#include "kit/platform/Utf8Text.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

// Channel items use ids firstChannelItemId to firstChannelItemId + 15.
constexpr int channelCount = 16;

// The sound selector's own colours; its text is drawn by the row, so the box's own is clear.
constexpr juce::uint32 selectorBackground = 0xff1c1e2d;
constexpr juce::uint32 selectorOutline = 0xb8303449;
constexpr juce::uint32 selectorArrow = 0xff9aa3c8;

// Sharps, with octave, middle C as octave 3: note 36 gives "C1".
juce::String noteNameOf (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 3); }

// "Kick Drum - MIDI 36 (C1)", or "MIDI 36 (C1)" for a sound without a name.
juce::String noteItemText (const Dravo::NoteChoice& choice)
{
    juce::String text;
    if (! choice.label.empty())
        text << zavrok::utf8ToString (choice.label) << " - ";
    text << "MIDI " << choice.note << " (" << noteNameOf (choice.note) << ")";
    return text;
}
} // namespace

void InstrumentRowComponent::InstrumentSelectorComboBox::setLabelText (const juce::String& text)
{
    labelText = text;
    // The label is painted by this class rather than by the box's own text, so a new label needs
    // an explicit repaint.
    repaint();
}

void InstrumentRowComponent::InstrumentSelectorComboBox::paint (juce::Graphics& g)
{
    juce::ComboBox::paint (g);
    if (labelText.isEmpty())
        return;

    g.setColour (labelColour);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // The label starts 14 px in and leaves 62 px on the right for the arrow; it may shrink to 75%
    // width before being cut to one line.
    g.drawFittedText (labelText, { 14, 0, std::max (getWidth() - 62, 0), std::max (getHeight(), 0) }, juce::Justification::centredLeft, 1,
                      0.75f);
}

void InstrumentRowComponent::InstrumentSelectorComboBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    // The box's text label is never edited: presses on it go to the box itself, so a press
    // anywhere on the header opens the menu, also when it is delivered straight to the deepest
    // component under the pointer.
    for (auto* child : getChildren())
        child->setInterceptsMouseClicks (false, false);
}

InstrumentRowComponent::InstrumentRowComponent (int rowIndex, SessionModel& liveModel) : row (rowIndex), model (liveModel)
{
    selector.setColour (juce::ComboBox::backgroundColourId, juce::Colour (selectorBackground));
    selector.setColour (juce::ComboBox::outlineColourId, juce::Colour (selectorOutline));
    selector.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    selector.setColour (juce::ComboBox::arrowColourId, juce::Colour (selectorArrow));
    selector.setJustificationType (juce::Justification::centredLeft);
    selector.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    selector.setLabelText (getRowLabel());
    selector.onChange = [this] { onSelectorChanged(); };
    addAndMakeVisible (selector);
    refresh();
}

void InstrumentRowComponent::resized() { selector.setBounds (4, 6, std::max (getWidth() - 8, 0), std::max (getHeight() - 12, 0)); }

juce::String InstrumentRowComponent::copyActiveKitId()
{
    // The id is copied out under the lock so findProfile and everything after it run without
    // holding it.
    const Lock scoped (model.lock);
    return model.profileStore.activeProfileId;
}

juce::String InstrumentRowComponent::getRowLabel()
{
    const auto kit = model.findProfile (copyActiveKitId());
    if (kit.has_value())
    {
        const auto mapping = kit->instruments.find (row);
        if (mapping != kit->instruments.end() && ! mapping->second.variants.empty())
        {
            const auto& variants = mapping->second.variants;
            const int count = (int) variants.size();
            // A default index out of range is clamped: defaultIndex 5 with 3 sounds shows sound 2.
            int shown = std::clamp (mapping->second.defaultIndex, 0, count - 1);

            // The first selected sound wins over the kit's default.
            for (int index = 0; index < count; ++index)
            {
                bool selected = false;
                {
                    // The lock is taken for each index; a layer list shorter than the sounds
                    // counts the missing indices as not selected.
                    const Lock scoped (model.lock);
                    const auto layer = model.noteLayers.find (row);
                    selected = layer != model.noteLayers.end() && index < (int) layer->second.size() && layer->second[(size_t) index];
                }
                if (selected)
                {
                    shown = index;
                    break;
                }
            }

            const auto& variant = variants[(size_t) shown];
            return variant.label.empty() ? noteNameOf (variant.note) : zavrok::utf8ToString (variant.label);
        }
    }
    return "Row " + juce::String (row + 1);
}

std::vector<Dravo::NoteChoice> InstrumentRowComponent::getNoteChoices()
{
    // A kit that maps the row, even to an empty list, wins over the fallback table.
    if (const auto kit = model.findProfile (copyActiveKitId()); kit.has_value())
        if (const auto mapping = kit->instruments.find (row); mapping != kit->instruments.end())
            return mapping->second.variants;

    if (const auto fallback = Dravo::instrumentNoteChoices.find (row); fallback != Dravo::instrumentNoteChoices.end())
        return fallback->second;
    return {};
}

void InstrumentRowComponent::refresh()
{
    const auto label = getRowLabel();
    selector.setLabelText (label);
    selector.setTitle (label);
    selector.setTooltip (label + " | MIDI note " + juce::String (model.getInstrumentNote (row)) + " | Channel "
                         + juce::String (model.getInstrumentChannel (row)));

    selector.clear (juce::dontSendNotification);
    // Compared with the active kit when a choice arrives, to tell whether these items still match
    // it.
    filledForKitId = copyActiveKitId();

    itemNotes.clear();
    const auto choices = getNoteChoices();
    const int currentNote = model.getInstrumentNote (row);
    const int channel = model.getInstrumentChannel (row);

    auto* items = selector.getRootMenu();
    int selectedIndex = -1;
    for (size_t index = 0; index < choices.size(); ++index)
    {
        // Only the first sound with the current note is ticked and selected, so two sounds sharing
        // a note never both show ticked.
        const bool ticked = selectedIndex < 0 && choices[index].note == currentNote;
        items->addItem ((int) index + 1, noteItemText (choices[index]), true, ticked);
        itemNotes.push_back (choices[index].note);
        if (ticked)
            selectedIndex = (int) index;
    }

    juce::PopupMenu channels;
    for (int c = 1; c <= channelCount; ++c)
        channels.addItem (firstChannelItemId + c - 1, "Channel " + juce::String (c) + (c == channel ? " (current)" : ""));
    selector.addSeparator();
    items->addSubMenu ("MIDI channel (current: " + juce::String (channel) + ")", channels);

    // If no sound has the current note the box is left with nothing selected.
    if (selectedIndex >= 0)
        selector.setSelectedId (selectedIndex + 1, juce::dontSendNotification);
}

void InstrumentRowComponent::onSelectorChanged()
{
    // Read before anything else, because refresh() clears the items and with them the selection.
    const int id = selector.getSelectedId();

    // Items built for another kit name other sounds: the choice is dropped.
    if (copyActiveKitId() != filledForKitId)
    {
        refresh();
        return;
    }

    // The id maps to a one-based channel: 1001 gives channel 1, 1016 channel 16.
    if (id >= firstChannelItemId && id < firstChannelItemId + channelCount)
    {
        bool changed = false;
        {
            const Lock scoped (model.lock);
            changed = model.setInstrumentChannel (row, id - firstChannelItemId + 1);
        }
        // The audio thread plays a song prepared from the model: prepared again, outside the lock.
        if (changed)
            model.notifyPlaybackSourceChanged();
        refresh();
        reportChange();
        return;
    }

    bool noteSet = false;
    // The note is checked against the item list and again against the sounds offered now; a note
    // no longer offered is dropped without a report.
    if (id >= 1 && id <= (int) itemNotes.size())
    {
        const int note = itemNotes[(size_t) id - 1];
        const auto offered = getNoteChoices();
        if (std::any_of (offered.begin(), offered.end(), [note] (const Dravo::NoteChoice& c) { return c.note == note; }))
        {
            model.setInstrumentNote (row, note);
            noteSet = true;
        }
    }
    // Always rebuilt so the box shows what the model holds, whether or not the note changed.
    refresh();
    if (noteSet)
        reportChange();
}

void InstrumentRowComponent::reportChange()
{
    // A copy: the window may rebuild this header, and with it this member, from inside the call.
    const auto callback = onChanged;
    if (callback)
        callback();
}
