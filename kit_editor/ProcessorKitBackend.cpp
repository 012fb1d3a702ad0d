/*
 * Fills the kit editor's backend record with closures over a pointer to the processor. Most slots
 * forward to the ProcessorKitServices functions, which check their input before they touch the
 * processor. Deleting checks the revision string, the id and the factory flag before asking the
 * store, then reloads the playback model's profiles and notifies. Activating notifies and resets
 * the audio thread's playhead slot. Auditions go through the processor's audition queue, where a
 * refused hold or release ends the whole session.
 */
#include "kit_editor/ProcessorKitBackend.h"

#include "engine/kits/NoteCapture.h"
#include "engine/kits/ProfileValidator.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/NamedLock.h"

namespace
{
// MIDI note numbers, 0 to 127.
bool isNote (int note) { return note >= 0 && note <= 127; }
// Channels are counted from 1 here, so the range is 1 to 16.
bool isChannel (int channel) { return channel >= 1 && channel <= 16; }
} // namespace

namespace ProcessorKitServices
{
juce::Result deleteKit (DravoAudioProcessor& processor, const juce::String& id, const juce::String& expectedRevision,
                        bool& changedElsewhere)
{
    // Cleared first, so every refusal before the store call reports no conflict.
    changedElsewhere = false;
    if (! DeviceProfiles::isRevisionString (expectedRevision))
        return juce::Result::fail ("Reload the profile before deleting it.");

    // The id names the file to remove: anything but a plain stem ("..", a slash, an empty id)
    // is refused before a path is built from it.
    if (! DeviceProfiles::isValidProfileId (id))
        return juce::Result::fail ("Could not delete the profile.");

    // An included kit has no file: the store's revision check would call it changed elsewhere.
    if (const auto listed = processor.liveModel.findProfile (id); listed.has_value() && listed->isFactory)
        return juce::Result::fail ("Could not delete the profile.");

    // Read before the delete, so the notification can say whether the active kit was the one
    // removed.
    const bool wasActive = processor.liveModel.getActiveProfileId() == id;

    // The store reports success only when the file held this kit and is gone afterwards.
    bool busy = false;
    // Clears this thread's last lock problem, so one left by an earlier call is not reported for
    // this delete.
    zavrok::platform::NamedLock::forgetLastProblemOnThisThread();
    if (! processor.liveModel.deleteProfileFromStore (id, expectedRevision, &changedElsewhere, &busy))
    {
        const auto lockProblem = zavrok::platform::NamedLock::lastProblemOnThisThread();
        // The causes are checked in this order: a revision conflict, then a busy store, then a
        // lock problem with its text, then a generic failure.
        return juce::Result::fail (changedElsewhere               ? "The profile changed elsewhere. Reload it before deleting."
                                       : busy                     ? DeviceProfiles::profileStoreBusyMessage
                                       : lockProblem.isNotEmpty() ? "Could not delete the profile: " + lockProblem + "."
                                                                  : juce::String ("Could not delete the profile."));
    }

    // Reloads the playback model's profiles so that it no longer lists the deleted kit.
    processor.playbackModel.reloadProfiles (nullptr, true);
    processor.notifyDeviceProfilesChanged (wasActive, DravoAudioProcessor::KitChangeFrom::window);
    return juce::Result::ok();
}

juce::Result activateKit (DravoAudioProcessor& processor, const juce::String& id)
{
    if (! processor.activateDeviceProfile (id, false, false))
        return juce::Result::fail ("Could not activate the profile.");

    processor.notifyDeviceProfilesChanged (true, DravoAudioProcessor::KitChangeFrom::window);
    // The audio thread plays its own copy of the slot's pattern; -1 makes it load the slot again
    // with the new kit's notes and channels at its next block.
    processor.playheadSlot.store (-1);
    return juce::Result::ok();
}

bool auditionNote (DravoAudioProcessor& processor, int note, int channel)
{
    // A note or channel out of range is refused without touching the queue, and a refused push
    // also returns false.
    return isNote (note) && isChannel (channel) && processor.auditionQueue.push (Dravo::AuditionQueue::Kind::oneShot, note, channel);
}

bool startAuditionNote (DravoAudioProcessor& processor, int note, int channel)
{
    if (! isNote (note) || ! isChannel (channel))
        return false;

    if (processor.auditionQueue.push (Dravo::AuditionQueue::Kind::hold, note, channel))
        return true;

    // A refused hold may follow a refused release: ending the session stops whatever is held.
    processor.auditionQueue.endSession();
    return false;
}

void stopAuditionNote (DravoAudioProcessor& processor)
{
    // A release that cannot be queued ends the session instead, so a held note does not go on
    // sounding.
    if (! processor.auditionQueue.push (Dravo::AuditionQueue::Kind::release, 0, 1))
        processor.auditionQueue.endSession();
}

void setPreviewNote (DravoAudioProcessor& processor, int row, int note, int channel)
{
    // A bad row, note or channel leaves both tables unchanged.
    if (row < 0 || row >= Dravo::numInstrumentRows || ! isNote (note) || ! isChannel (channel))
        return;

    // Note plus one fills the low byte (1 to 128, so a stored value is never 0), and the channel
    // fills the bits from 8 up. For example, note 36 on channel 10 packs to 37 | 2560 = 2597.
    const int packed = (note + 1) | (channel << 8);
    // Both models get the same value. Relaxed stores order nothing beyond each slot itself.
    processor.liveModel.previewNotes[row].store (packed, std::memory_order_relaxed);
    processor.playbackModel.previewNotes[row].store (packed, std::memory_order_relaxed);
}

Dravo::HostMidiNoteActivity::Snapshot hostMidiActivity (DravoAudioProcessor& processor) { return processor.hostMidiActivity.getSnapshot(); }
} // namespace ProcessorKitServices

KitEditorBackend makeProcessorKitBackend (DravoAudioProcessor& processor, KitBackendWindowHooks hooks)
{
    auto* p = &processor;
    KitEditorBackend backend;

    // Lists a freshly loaded store, not the processor's models.
    backend.listKits = [] { return DeviceProfiles::loadProfileStore().profiles; };
    backend.getActiveKitId = [p] { return p->liveModel.getActiveProfileId(); };
    backend.saveKit
        = [p] (DeviceProfiles::DeviceProfile& kit, bool saveAsNew, const juce::String& expectedRevision, bool& changedElsewhere) {
              // An overwrite names its file after the kit's id: only a plain stem gets that far.
              if (! saveAsNew && ! DeviceProfiles::isValidProfileId (kit.id))
              {
                  // Set here because the caller reads it even on this early refusal.
                  changedElsewhere = false;
                  return juce::Result::fail ("Could not write the profile. Your edits have been kept.");
              }
              return p->saveDeviceProfile (kit, saveAsNew, expectedRevision, changedElsewhere);
          };
    backend.deleteKit = [p] (const juce::String& id, const juce::String& expectedRevision, bool& changedElsewhere) {
        return ProcessorKitServices::deleteKit (*p, id, expectedRevision, changedElsewhere);
    };
    backend.showMessageBox = std::move (hooks.showMessageBox);
    // endNoteCapture and takeCapturedNote pass back the token that beginNoteCapture returned from
    // arm.
    backend.beginNoteCapture = [p] { return Dravo::NoteCapture::arm (p->noteCapture); };
    backend.endNoteCapture = [p] (uint64_t token) { Dravo::NoteCapture::cancel (p->noteCapture, token); };
    backend.takeCapturedNote = [p] (uint64_t token) { return Dravo::NoteCapture::take (p->noteCapture, token); };
    // The window's hook runs only when activation succeeded, and so only after the playhead slot
    // has been reset.
    backend.activateKit = [p, afterActivation = std::move (hooks.afterKitActivated)] (const juce::String& id) {
        auto result = ProcessorKitServices::activateKit (*p, id);
        if (result.wasOk() && afterActivation)
            afterActivation();
        return result;
    };
    backend.auditionNote = [p] (int note, int channel) { return ProcessorKitServices::auditionNote (*p, note, channel); };
    backend.cancelAuditions = [p] { p->auditionQueue.cancelAll(); };
    backend.setPreviewNote = [p] (int row, int note, int channel) { ProcessorKitServices::setPreviewNote (*p, row, note, channel); };
    backend.clearPreviewNotes = [p] { p->clearPreviewNotes(); };
    backend.isHostPlaying = [p] { return p->hostPlaying.load(); };
    backend.startAuditionNote = [p] (int note, int channel) { return ProcessorKitServices::startAuditionNote (*p, note, channel); };
    backend.stopAuditionNote = [p] { ProcessorKitServices::stopAuditionNote (*p); };
    backend.getHostMidiActivity = [p] { return ProcessorKitServices::hostMidiActivity (*p); };
    return backend;
}
