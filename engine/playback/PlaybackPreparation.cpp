// Keeping the song that the audio thread plays in step with the live model. Runs on whichever
// thread changed the model (the message thread, the host's state thread), never on the audio
// thread; preparations from two threads run one after the other.
#include "engine/processor/DravoAudioProcessor.h"

void DravoAudioProcessor::preparePlayback()
{
    const juce::ScopedLock scoped (preparationLock);
    preparedSongs.publish (liveModel.prepareSong (preparedSongs.latest()));
}
