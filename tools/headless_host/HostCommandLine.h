#pragma once

#include "HostedMidiEvent.h"

#include <optional>
#include <vector>

// What one run of dravo-host does, as the command line asks for it.
struct HostRunOptions
{
    struct ParameterSetting
    {
        juce::String id;
        juce::String value; // a number in the parameter's units, a switch word (on/off) or a choice's text
        std::optional<double> number; // the value read as a number, when it is one
        juce::String numberProblem; // otherwise why it is none (to follow the quoted value)
    };

    juce::String pluginPath;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    double bars = 4.0;
    double startPpq = 0.0;
    bool playing = true;
    juce::String song; // a sections JSON file loaded through a state
    bool realtime = false; // paced by the clock, with the message loop running between blocks
    std::vector<ParameterSetting> parameters;
    std::vector<HostedMidiEvent> midiIn;
    juce::String stateIn;
    juce::String stateOut;
    juce::String midiOut;
    juce::String windowPicture; // a PNG of the plug-in's window, written after the run
    double windowScale = 1.0; // the window's size for the picture, times the 960 x 518 canvas
    bool showHelp = false;

    // Samples in the run: bars of four beats at the tempo.
    juce::int64 getTotalSamples() const;
    double getRunLength() const; // the same, unrounded
};

// Parses dravo-host's arguments.
class HostCommandLine
{
public:
    static juce::String getUsage();

    // Reads the arguments after the program name into options (which holds the defaults on entry).
    // Fails with a message that names the offending argument, also when the options together
    // ask for a run that cannot be played.
    static juce::Result parse (const juce::StringArray& arguments, HostRunOptions& options);

private:
    static juce::Result parseOption (const juce::String& option, const juce::String& value, HostRunOptions& options);
    static juce::Result parseParameter (const juce::String& text, HostRunOptions& options);
    static juce::Result parseMidiIn (const juce::String& text, HostRunOptions& options);
    static juce::Result checkRunLength (const HostRunOptions& options);
    static bool takesValue (const juce::String& option);
};
