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
    const auto previousId = liveModel.getActiveProfileId();

    liveModel.reloadProfiles (nullptr, true);
    playbackModel.reloadProfiles (nullptr, true);

    if (! liveModel.activateProfile (id, rememberCurrent, restoreRemembered))
        return false;

    if (playbackModel.activateProfile (id, rememberCurrent, restoreRemembered))
    {
        clearPreviewNotes();
        return true;
    }

    liveModel.activateProfile (previousId, false, rememberCurrent);
    return false;
}

void DravoAudioProcessor::reloadDeviceProfilesIfChanged()
{
    bool liveChanged = false, playbackChanged = false;
    const bool liveReloaded = liveModel.reloadProfiles (&liveChanged, true);
    const bool playbackReloaded = playbackModel.reloadProfiles (&playbackChanged, true);

    if (liveReloaded || playbackReloaded)
        notifyDeviceProfilesChanged (liveChanged || playbackChanged);
}

void DravoAudioProcessor::notifyDeviceProfilesChanged (bool hostState)
{
    kitChangeCounter.fetch_add (1);
    changeStampMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    if (hostState)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
