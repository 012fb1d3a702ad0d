#pragma once

#include "kit_editor/KitEditorWidgets.h"

// One sound of the selected instrument in the sound list: a note chip, the name (or its editor
// while it is renamed) and the default, play, record and remove buttons. The parts are siblings of
// the card in the list's content, placed over it by the overlay's layout; the card owns them and
// is reused for every instrument. Its colour is its textColourId. Message thread.
class KitSoundCard : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    bool highlighted = false;

    KitSoundNameLabel nameLabel;
    KitNoteChip noteChip;
    KitIconButton defaultButton { KitIconButton::defaultStar };
    KitIconButton auditionButton { KitIconButton::play };
    KitIconButton recordButton { KitIconButton::record };
    KitIconButton removeButton { KitIconButton::remove };
    KitDraftNameEditor nameEditor;
};
