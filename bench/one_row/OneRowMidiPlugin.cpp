// The bare one-row MIDI plug-in as a VST3 of its own, the yardstick of the hosted benchmark. It
// steps at "1/32" of the host's tempo, as the dense song it is read against.
#include "OneRowMidiProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OneRowMidiProcessor (0.125); }
