#pragma once
// A VST3 host that talks to the plug-in's interfaces itself, as a DAW's VST3 layer does, with no
// hosting library between: it loads the bundle's module, creates the component and the edit
// controller, connects them, and hands the controller a component handler that records on which
// thread every beginEdit, performEdit, endEdit, restartComponent and setDirty arrives. It plays
// block by block and reads the parameter changes the plug-in reports from process() as a DAW
// does: into its own view of the parameters and on to the edit controller.
//
// One thread drives it all: it is the host's thread, from which the host calls the controller and
// processes, and the thread the handler's calls are expected on. The plug-in runs without a window.

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class DirectVst3Host
{
public:
    DirectVst3Host();
    ~DirectVst3Host();

    DirectVst3Host (const DirectVst3Host&) = delete;
    DirectVst3Host& operator= (const DirectVst3Host&) = delete;

    // Loads the bundle, connects component and controller, and starts processing at 48 kHz in
    // blocks of blockSize. Fails with a readable message.
    juce::Result load (const juce::File& bundle, int blockSize = 512);

    // The parameter's VST3 id by its title ("Section", "Humanize", ...).
    std::optional<juce::uint32> idOf (const juce::String& title) const;

    // What the host holds for a parameter: its own moves, the plug-in's performEdit and what the
    // plug-in reported from process().
    std::optional<double> hostValue (const juce::String& title) const;

    // The host's own move of a parameter, as a DAW's automation or control makes it: the value
    // goes to the controller at once and to the processor with the next block.
    void moveParameter (const juce::String& title, double normalised);

    // The component's state, and a state given to component and controller as a DAW loads one.
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    // One block at the transport's position (120 bpm, 4/4); the transport runs while playing.
    void setPlaying (bool shouldPlay);
    void processBlock();

    // The notes started since the last clear.
    std::set<int> takeNotesPlayed();

    // Every handler call so far, as "name (parameter title)" by the thread it arrived on.
    struct Call
    {
        juce::String what;
        std::thread::id thread;
    };
    std::vector<Call> calls() const;
    std::thread::id hostThread() const { return ownThread; }

    // What the host heard of its parameters since the n-th notice, as "Title: kinds" lines by
    // title: "begin", "change" and "end" for the plug-in's edits, "reported" for a value it
    // reported from process(); "nothing" when none.
    size_t noticeCount() const;
    juce::String noticesSince (size_t from) const;

    // Calls that arrived on another thread than the host's, one per line; empty when none.
    juce::String callsFromOtherThreads() const;
    // The same but for setDirty and the restartComponent without flags that JUCE's wrapper sends
    // beside it, which DAWs take from any thread: the edits and restarts a DAW must get on its own.
    juce::String editsFromOtherThreads() const;
    // How many times the plug-in said the host's project has unsaved changes.
    int dirtyCount() const;

    // Each parameter whose value the plug-in's state holds, in the parameters' normalised terms.
    static std::map<juce::String, double> knobsInState (const juce::MemoryBlock& state);

private:
    struct Plugin;
    std::unique_ptr<Plugin> plugin;
    std::thread::id ownThread;
};
