#pragma once

#include "engine/kits/DeviceProfile.h"
#include "engine/kits/HostMidiNoteActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Everything the kit editor needs of the engine, as seventeen plain functions that the window
// fills once and hands to the kit editor, which owns the record from then on. The kit editor
// never reaches the processor, the session models or the kit files except through these (and a
// fresh read of the profile folder for the startup favourite). Message thread only.
//
// A slot may be empty; the kit editor checks every slot but listKits and getActiveKitId before
// calling it (the window always fills those two).
struct KitEditorBackend
{
    using MessageBoxResult = std::function<void (int)>;

    // The kits as stored on disk now: included kits, then the user's, in the store's order.
    std::function<std::vector<DeviceProfiles::DeviceProfile>()> listKits;
    std::function<juce::String()> getActiveKitId;
    // On success `kit` becomes the kit as saved (a new kit gets its final id and name).
    std::function<juce::Result (DeviceProfiles::DeviceProfile& kit, bool saveAsNew, const juce::String& expectedRevision,
                                bool& changedElsewhere)>
        saveKit;
    std::function<juce::Result (const juce::String& id, const juce::String& expectedRevision, bool& changedElsewhere)> deleteKit;
    // Asks asynchronously; onResult gets 1 for the first (confirming) button, anything else means no.
    std::function<void (juce::MessageBoxOptions options, MessageBoxResult onResult)> showMessageBox;
    // Note capture: a token (never 0) owns the capture until it ends or another one starts.
    std::function<uint64_t()> beginNoteCapture;
    std::function<void (uint64_t token)> endNoteCapture;
    std::function<std::optional<int> (uint64_t token)> takeCapturedNote;
    std::function<juce::Result (const juce::String& id)> activateKit;
    std::function<bool (int note, int channel)> auditionNote;
    std::function<void()> cancelAuditions;
    std::function<void (int row, int note, int channel)> setPreviewNote;
    std::function<void()> clearPreviewNotes;
    std::function<bool()> isHostPlaying;
    std::function<bool (int note, int channel)> startAuditionNote;
    std::function<void()> stopAuditionNote;
    std::function<Dravo::HostMidiNoteActivity::Snapshot()> getHostMidiActivity;
};

// For owners without an in-window question: fills an empty showMessageBox with the framework's
// asynchronous alert window, whose first button reports 1 and last button 0.
void installDefaultMessageBox (KitEditorBackend& backend);
