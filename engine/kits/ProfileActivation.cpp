// Keeping both session models on one output profile, and telling the editor and the host when
// the kit or the section list changed. Message thread.
#include "engine/processor/DravoAudioProcessor.h"

void DravoAudioProcessor::clearPreviewNotes()
{
    for (auto* model : { &liveModel, &playbackModel })
        for (auto& preview : model->previewNotes)
            preview.store (0, std::memory_order_relaxed);
}

bool DravoAudioProcessor::activateDeviceProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered)
{
    liveModel.reloadProfiles (nullptr, true);
    playbackModel.reloadProfiles (nullptr, true);

    // The playback model first: the live model's switch also changes the song (the header
    // choices stored under the kit being left), which a refusal after it could not take back.
    const auto previousPlaybackId = playbackModel.getActiveProfileId();
    if (! playbackModel.activateProfile (id, rememberCurrent, restoreRemembered))
        return false;

    if (! liveModel.switchKit (id, rememberCurrent, restoreRemembered))
    {
        playbackModel.activateProfile (previousPlaybackId, false, rememberCurrent);
        return false;
    }

    clearPreviewNotes();
    return true;
}

void DravoAudioProcessor::reloadDeviceProfilesIfChanged()
{
    bool liveChanged = false, playbackChanged = false;
    const auto fingerprint = DeviceProfiles::computeFolderFingerprint();
    const bool liveReloaded = liveModel.reloadProfiles (fingerprint, &liveChanged, true);
    const bool playbackReloaded = playbackModel.reloadProfiles (fingerprint, &playbackChanged, true);

    if (liveReloaded || playbackReloaded)
        notifyDeviceProfilesChanged (liveChanged || playbackChanged);
}

void DravoAudioProcessor::notifyDeviceProfilesChanged (bool hostState, KitChangeFrom from)
{
    kitChangeCounter.fetch_add (1);
    if (from == KitChangeFrom::outside)
        changeStampMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    if (hostState)
        tellHostOfStateChanges();
}
