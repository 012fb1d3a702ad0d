#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace zavrok
{
// Starts a native drag of one exported file from a component to a drop target outside the
// plug-in: at most one attempt per mouse gesture, and one native drag at a time in the whole
// process (every plug-in instance in a host shares it). Message thread only.
//
// The performer receives the file as a percent-encoded file:// URI: JUCE's X11 drag puts
// "file://" before a plain path without escaping it, and the exports folder's path has blanks.
class FileDragController
{
public:
    using Performer
        = std::function<bool (const juce::StringArray& files, bool canMoveFiles, juce::Component* source, std::function<void()> onDragEnd)>;

    enum Result
    {
        ignored = 0,
        started = 1,
        fileUnavailable = 2,
        startFailed = 3
    };

    // An empty performer selects juce::DragAndDropContainer::performExternalDragDropOfFiles.
    explicit FileDragController (Performer performer = {});
    ~FileDragController();

    // Call on every mouse-down: allows one start in the gesture it begins.
    void beginGesture();

    // Call from the mouse-drag handler. makeFile is asked only when a drag may start; onFinished
    // runs when the native drag ends, unless a new gesture has begun or the source is gone.
    Result start (juce::Component& source, std::function<juce::File()> makeFile, const juce::String& label,
                  std::function<void()> onFinished);

    static juce::String describeResult (Result result, const juce::String& label);

    // One line "[Zavrok MIDI drag] <context>: <message>" on the standard error stream when the
    // environment variable ZAVROK_MIDI_DRAG_TRACE is exactly "1" (read at every call).
    static void trace (const juce::String& context, const juce::String& message);

    // "build=plugin:<rev>,kit:<rev>,juce:<rev> " as fixed when this was built.
    static juce::String buildTag();

    // True while a native drag started by any controller of this process has not ended.
    static bool isNativeDragActive();

private:
    struct State
    {
        bool attemptedInThisGesture = true; // no drag before the first gesture begins
        std::uint64_t gesture = 0;
    };

    struct Operation
    {
        bool active = true;
    };

    static std::weak_ptr<Operation>& currentOperation();

    Performer performer;
    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (FileDragController)
};
} // namespace zavrok
