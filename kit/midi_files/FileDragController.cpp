/*
 * Starts at most one native external drag of a file per mouse gesture, and refuses a new one while
 * any controller's drag is running, through one process-wide weak pointer to the current
 * operation. start checks the gesture flag, the running operation and the file, turns the file
 * into a URI and hands it to the performer. The drag-end callback clears the operation and runs
 * onFinished only while the same gesture is current and the source still exists. Tracing to stderr
 * depends on an environment variable.
 */
#include "kit/midi_files/FileDragController.h"

#include "kit/platform/FileUri.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ZAVROK_PLUGIN_REVISION
#define ZAVROK_PLUGIN_REVISION "unknown"
#endif
#ifndef ZAVROK_KIT_REVISION
#define ZAVROK_KIT_REVISION "unknown"
#endif
#ifndef ZAVROK_JUCE_REVISION
#define ZAVROK_JUCE_REVISION "unknown"
#endif

namespace zavrok
{
namespace
{
bool performNativeFileDrag (const juce::StringArray& files, bool canMoveFiles, juce::Component* source, std::function<void()> onDragEnd)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source, std::move (onDragEnd));
}

bool isReadableFile (const juce::File& file)
{
    // Opening a stream checks that the file can be read, not only that it exists.
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;
    juce::FileInputStream stream (file);
    return stream.openedOk();
}
} // namespace

FileDragController::FileDragController (Performer p) : performer (p ? std::move (p) : Performer (performNativeFileDrag)) {}

FileDragController::~FileDragController() = default;

std::weak_ptr<FileDragController::Operation>& FileDragController::currentOperation()
{
    // One function-local static shared by every controller; being weak, it keeps no operation
    // alive, which lasts only as long as start's local copy and the drag-end callback hold it.
    static std::weak_ptr<Operation> operation;
    return operation;
}

bool FileDragController::isNativeDragActive()
{
    const auto operation = currentOperation().lock();
    return operation != nullptr && operation->active;
}

void FileDragController::beginGesture()
{
    state->attemptedInThisGesture = false;
    ++state->gesture;
}

FileDragController::Result FileDragController::start (juce::Component& source, std::function<juce::File()> makeFile,
                                                      const juce::String& label, std::function<void()> onFinished)
{
    if (state->attemptedInThisGesture)
        return ignored;
    // Set before any other check, so an ignored, unreadable or failed attempt still uses up the
    // gesture's one try.
    state->attemptedInThisGesture = true;

    const auto context = label + " gesture=" + juce::String (state->gesture);

    if (isNativeDragActive())
    {
        trace (context, "ignored: another native drag is active");
        return ignored;
    }

    const auto file = makeFile ? makeFile() : juce::File();
    trace (context,
           buildTag() + juce::SystemStats::getJUCEVersion() + " peer=" + (source.getPeer() != nullptr ? "present" : "missing")
               + " file=" + file.getFullPathName() + " bytes=" + juce::String (file.getSize()));

    if (! isReadableFile (file))
    {
        trace (context, "invalid or unreadable file");
        return fileUnavailable;
    }

    const auto argument = platform::fileUriOf (file);
    const juce::StringArray files (argument);
    trace (context, "argument=" + argument);

    auto operation = std::make_shared<Operation>();
    // Replaces the pointer to any earlier operation; the shared_ptr captured below keeps this one
    // alive.
    currentOperation() = operation;

    // State is captured weakly, so after the controller is destroyed the callback skips
    // onFinished; the gesture number taken now is compared at drag end to skip it after a newer
    // mouse-down.
    std::function<void()> onDragEnd = [operation, weakState = std::weak_ptr<State> (state), gesture = state->gesture,
                                       sourceAlive = juce::Component::SafePointer<juce::Component> (&source), context, onFinished] {
        // The active flag lets the callback act at most once, and not at all after a failed start
        // has already cleared it.
        if (! operation->active)
            return;
        operation->active = false;
        trace (context, "native operation ended (import outcome unknown)");

        const auto liveState = weakState.lock();
        if (onFinished && liveState != nullptr && liveState->gesture == gesture && sourceAlive != nullptr)
            onFinished();
    };

    const bool startedNatively = performer (files, false, &source, std::move (onDragEnd));
    trace (context, startedNatively ? "native start=true" : "native start=false");

    if (! startedNatively)
    {
        // A drag that did not start leaves no active operation, so the next gesture may try again.
        operation->active = false;
        return startFailed;
    }
    return started;
}

juce::String FileDragController::describeResult (Result result, const juce::String& label)
{
    switch (result)
    {
    case started:
        return label + " MIDI drag started";
    case fileUnavailable:
        return "Could not create a readable " + label + " MIDI file.";
    case startFailed:
        return "Could not start " + label + " MIDI drag. Try again or use Save to Disk.";
    case ignored:
        break;
    }
    return {};
}

void FileDragController::trace (const juce::String& context, const juce::String& message)
{
    const char* setting = std::getenv ("ZAVROK_MIDI_DRAG_TRACE");
    if (setting == nullptr || std::strcmp (setting, "1") != 0)
        return;

    std::fprintf (stderr, "[Zavrok MIDI drag] %s: %s\n", context.toRawUTF8(), message.toRawUTF8());
    std::fflush (stderr);
}

juce::String FileDragController::buildTag()
{
    return juce::String ("build=plugin:") + ZAVROK_PLUGIN_REVISION + ",kit:" + ZAVROK_KIT_REVISION + ",juce:" + ZAVROK_JUCE_REVISION + " ";
}
} // namespace zavrok
