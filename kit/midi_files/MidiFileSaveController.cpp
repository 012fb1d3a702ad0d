/*
 * Runs a save flow: choose a destination through the backend, confirm a replacement, write the
 * bytes through a staged replacement, and report saved, cancelled or failed once. The work lives
 * in a shared State owned by the controller; every asynchronous callback holds only a weak pointer
 * plus generation numbers, so one that outlives the controller, a cancel or a newer flow does
 * nothing. State listens to the parent component and cancels the flow when it is deleted. A
 * backend lacking a chooser, confirmReplace or dismissDialogs is replaced by defaultBackend.
 */
#include "kit/midi_files/MidiFileSaveController.h"

#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/UserTemporaryFolder.h"

#include <sys/stat.h>

namespace zavrok
{
namespace
{
bool hasEssentials (const MidiFileSaveController::Backend& backend)
{
    // A custom chooser may stand in for the plain one; confirmReplace and dismissDialogs are
    // needed in every case.
    return (backend.chooser || backend.customChooser) && backend.confirmReplace && backend.dismissDialogs;
}

juce::File startFolder (const MidiFileSaveController::Backend& backend)
{
    auto folder
        = backend.initialDirectory ? backend.initialDirectory() : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Falls back to the home folder when the given or documents folder is not an existing
    // directory.
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}

// The suggested name comes from a song's text: it is made a legal file name and must stay one
// entry of the start folder ("..", "." or a leading '~' would name another folder).
juce::File initialFileFor (const juce::File& folder, const juce::String& suggestedName)
{
    auto name = juce::File::createLegalFileName (suggestedName);
    // The emptied name is passed on as it is; when fileDirectlyInside gives no file for a name,
    // Export.mid is tried next.
    if (name.startsWithChar ('~'))
        name = {};

    auto initial = platform::fileDirectlyInside (folder, name);
    if (initial == juce::File())
        initial = platform::fileDirectlyInside (folder, "Export.mid");
    // When even Export.mid cannot be placed in the folder, a bare relative Export.mid is returned.
    if (initial == juce::File())
        return juce::File ("Export.mid").withFileExtension (".mid");
    return initial.withFileExtension (".mid");
}

bool isExistingNonFile (const juce::File& file)
{
    struct stat info
    {};
    // lstat does not follow links, so a link even to a regular file counts as an existing
    // non-file.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode);
}

bool somethingExistsAt (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

//==============================================================================
class MidiFileSaveController::State : public std::enable_shared_from_this<State>, private juce::ComponentListener
{
public:
    explicit State (Backend b) : backend (std::move (b)) {}
    ~State() override { stopListening(); }

    void start (juce::Component& parentComponent, juce::MemoryBlock clipBytes, const juce::String& suggestedName, const juce::String& label,
                const DialogStyle& style, std::function<void (Result)> onComplete)
    {
        // A new save first ends any running one, dismissing its dialogs and dropping its callback
        // without a report.
        cancel();

        parent = &parentComponent;
        parent->addComponentListener (this);
        active = true;
        bytes = std::move (clipBytes);
        completion = std::move (onComplete);

        // The parent is set before this check, so finish sees it and reports the failure through
        // the new completion.
        if (bytes.isEmpty())
        {
            finish ({ failed, {}, "The prepared MIDI file is empty." });
            return;
        }

        const auto initialFile = initialFileFor (startFolder (backend), suggestedName);

        if (backend.customChooser)
            backend.customChooser (*parent, initialFile, style.title.isNotEmpty() ? style.title : label, selectionCallback());
        else
            backend.chooser (*parent, initialFile, "Save " + label + " MIDI", selectionCallback());
    }

    void cancel()
    {
        // Bumping both generations makes every callback handed out so far stale.
        ++selectionGeneration;
        ++flowGeneration;
        active = false;
        completion = nullptr;
        stopListening();
        if (backend.dismissDialogs)
            backend.dismissDialogs();
        bytes.reset();
    }

private:
    void finish (const Result& result)
    {
        // The completion is taken and the parent checked before cancel clears both; when the
        // parent has been deleted, nothing is reported.
        auto onComplete = std::move (completion);
        completion = nullptr;
        const bool parentExists = parent != nullptr;
        cancel();
        if (parentExists && onComplete)
            onComplete (result);
    }

    void fail (const Result& result)
    {
        // With showError, the error dialog receives a selection callback, so the user can pick
        // another file and retry within the same flow instead of ending it.
        if (backend.showError)
            backend.showError (result, selectionCallback());
        else
            finish (result);
    }

    std::function<void (juce::File)> selectionCallback()
    {
        return [weak = weak_from_this(), selection = selectionGeneration, flow = flowGeneration] (juce::File file) {
            const auto self = weak.lock();
            // Callbacks from an older flow, or arriving after a cancel or the parent's deletion,
            // are dropped.
            if (self == nullptr || ! self->active || self->parent == nullptr || self->flowGeneration != flow)
                return;
            // A cancelled dialog is honoured even after a retry has moved the selection on.
            if (file != juce::File() && self->selectionGeneration != selection)
                return;
            self->select (file);
        };
    }

    void select (juce::File file)
    {
        // Advancing the generation makes every other pending selection callback stale, so only one
        // choice proceeds.
        ++selectionGeneration;

        if (file == juce::File())
        {
            finish ({ cancelled, {}, {} });
            return;
        }

        // Checked both as chosen and with .mid applied, so "song" is refused when a folder
        // "song.mid" exists.
        if (file.isDirectory() || file.withFileExtension (".mid").isDirectory())
        {
            fail ({ failed, file, "The destination is a directory." });
            return;
        }

        file = file.withFileExtension (".mid");

        if (! somethingExistsAt (file))
        {
            writeFile (file);
            return;
        }

        backend.confirmReplace (*parent, file, [weak = weak_from_this(), selection = selectionGeneration, file] (bool replace) {
            const auto self = weak.lock();
            // The callback carries the generation as of this question; any later selection or
            // cancel makes it stale.
            if (self == nullptr || ! self->active || self->selectionGeneration != selection || self->parent == nullptr)
                return;
            ++self->selectionGeneration;
            if (replace)
                self->writeFile (file);
            else
                self->fail ({ cancelled, {}, {} });
        });
    }

    void writeFile (const juce::File& file)
    {
        // A link, a device or a pipe at the destination would be replaced as an entry, not
        // written through: refuse it and leave it as it is.
        if (isExistingNonFile (file))
        {
            fail ({ failed, file, "Could not replace the destination file. Check folder permissions." });
            return;
        }

        // Written beside the target and renamed over it, so a failure leaves an existing file
        // exactly as it was. The folder is the user's: new files get the user's usual mode.
        platform::StagedFileReplacement replacement (file, platform::NewFileMode::likeTheUsers);
        if (replacement.getStatus().failed())
        {
            fail ({ failed, file, replacement.getStatus().getErrorMessage() });
            return;
        }
        if (replacement.write (bytes.getData(), bytes.getSize()).failed())
        {
            fail ({ failed, file, "Incomplete file write." });
            return;
        }
        if (replacement.commit().failed())
        {
            fail ({ failed, file, "Could not replace the destination file. Check folder permissions." });
            return;
        }

        // onFileWritten runs before finish, while the flow is still active.
        if (backend.onFileWritten)
            backend.onFileWritten (file);
        finish ({ saved, file, {} });
    }

    // Parent deletion cancels, which clears the completion, so the flow ends without a report.
    void componentBeingDeleted (juce::Component&) override { cancel(); }

    void stopListening()
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
        parent = nullptr;
    }

    Backend backend;
    juce::Component::SafePointer<juce::Component> parent;
    juce::MemoryBlock bytes;
    std::function<void (Result)> completion;
    std::uint64_t selectionGeneration = 0, flowGeneration = 0;
    bool active = false;
};

//==============================================================================
MidiFileSaveController::MidiFileSaveController (Backend backend)
    : state (std::make_shared<State> (hasEssentials (backend) ? std::move (backend) : defaultBackend()))
{}

MidiFileSaveController::~MidiFileSaveController() { state->cancel(); }

void MidiFileSaveController::save (juce::Component& parent, juce::MemoryBlock bytes, const juce::String& suggestedName,
                                   const juce::String& label, const DialogStyle& style, std::function<void (Result)> onComplete)
{
    state->start (parent, std::move (bytes), suggestedName, label, style, std::move (onComplete));
}

void MidiFileSaveController::cancel() { state->cancel(); }

juce::String MidiFileSaveController::describeResult (const Result& result, const juce::String& label)
{
    switch (result.status)
    {
    case saved:
        return label + " MIDI saved to " + result.file.getFullPathName();
    case cancelled:
        return {};
    case failed:
        break;
    }

    auto text = "Could not save " + label + " MIDI";
    // A failure with no file, such as empty bytes, names no destination.
    if (result.file != juce::File())
        text << " to " << result.file.getFullPathName();
    return text + ". " + result.message;
}
} // namespace zavrok
