// Saved projects: save, load, delete, the library's requests, the unsaved-project question, the
// unsaved state, the support snapshot and the window's full refresh after a load.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/exchange/PortableProject.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/song/AssistantChangeCarry.h"
#include "kit/platform/DesktopOpener.h"
#include "kit/platform/Sha256.h"
#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"
#include "views/ProjectFiles.h"

namespace
{
constexpr juce::uint32 transientMs = 2000;
constexpr juce::uint32 unsavedNoticeMs = 2500;
constexpr juce::uint32 dirtyCheckMs = 500;

// Exact: file names on this platform differ by letter case, so "A.json" and "a.json" are two projects.
bool samePath (const juce::File& a, const juce::File& b) { return a != juce::File() && a.getFullPathName() == b.getFullPathName(); }

// A file the project actions may write or delete: a plain child of the projects folder whose name
// neither leaves the folder (".", "..", "~" for a home folder) nor hides it (a leading dot).
bool isInsideProjectsFolder (const juce::File& target)
{
    const auto folder = getProjectsFolder();
    const auto stem = target.getFileNameWithoutExtension();
    return folder != juce::File() && target.getParentDirectory() == folder && stem.isNotEmpty() && ! stem.startsWithChar ('.')
        && ! stem.startsWithChar ('~');
}

juce::String afterStatusPrefix (const juce::String& text)
{
    return text.contains ("Status: ") ? text.fromFirstOccurrenceOf ("Status: ", false, false) : juce::String();
}

juce::String nameOrFileName (const juce::String& name, const juce::File& file)
{
    const auto trimmed = name.trim();
    return trimmed.isNotEmpty() ? trimmed : file.getFileNameWithoutExtension();
}

// Where a save under a name goes, and the name of the project already in that file (empty for a
// new file).
struct SaveTarget
{
    juce::File file;
    juce::String heldName;
};

// The project of that name, wherever its file name came from (older versions cut names at their
// last dot and dropped some characters, so "Mix 2.0 final" may live in "Mix 2.json"): the current
// project's file when it holds the name, else the first listed file that does, letter case
// ignored. Else a new file: the name's own, or, when something already has that file name (an
// older file of another project), the name's own for "name (2)", "name (3)" and so on, so that a
// new name never replaces another project. Reads each file as the list does, without its song.
SaveTarget saveTargetFor (const juce::File& folder, const juce::String& trimmedName, const juce::File& currentFile)
{
    if (currentFile.existsAsFile())
        if (const auto held = readProjectName (currentFile); held.equalsIgnoreCase (trimmedName))
            return { currentFile, held };
    for (const auto& file : listProjectFiles (folder))
        if (const auto held = readProjectName (file); held.equalsIgnoreCase (trimmedName))
            return { file, held };

    const auto own = projectFileForName (folder, trimmedName);
    for (int copy = 2; own.exists() && copy < 1000; ++copy)
        if (const auto other = projectFileForName (folder, trimmedName + " (" + juce::String (copy) + ")"); ! other.exists())
            return { other, {} };
    // Every one of those taken: the name's own file, whose question then names what it holds.
    return { own, own.existsAsFile() ? readProjectName (own) : juce::String() };
}
} // namespace

void DravoAudioProcessorEditor::wireProjectLibrary()
{
    projectLibraryOverlay->onSaveRequested
        = [this] (const juce::String& name, const juce::String& description) { saveProjectFromLibrary (name, description); };
    projectLibraryOverlay->onLoadRequested = [this] (const juce::File& file) { requestProjectLoad (file); };
    projectLibraryOverlay->onDeleteRequested = [this] (const juce::File& file) { deleteProjectFile (file); };
    projectLibraryOverlay->onOpenFolderRequested = [this] { openProjectsFolder(); };
}

void DravoAudioProcessorEditor::showProjectStatus (const juce::String& text, juce::Colour colour, bool isError)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
    transientStatusUntilMs = juce::Time::getMillisecondCounter() + transientMs;
    if (projectLibraryOverlay != nullptr)
        projectLibraryOverlay->setStatus (afterStatusPrefix (text), isError);
}

juce::String DravoAudioProcessorEditor::saveProject (const juce::String& name, const juce::String& description, const juce::File& target,
                                                     bool overwriteAllowed)
{
    const auto fail = [this] (const juce::String& status, const juce::String& returned) {
        showProjectStatus (status, EditorPalette::peach, true);
        return returned;
    };

    const auto trimmedName = name.trim();
    const auto trimmedDescription = description.trim();
    // A target outside the projects folder only comes from a name that tried to leave it.
    if (trimmedName.isEmpty() || ! isInsideProjectsFolder (target))
        return fail ("Status: Project name required", "Project name required.");

    if (! target.getParentDirectory().isDirectory() && createProjectsFolder().failed())
        return fail ("Status: Could not create project folder", "Could not create project folder.");

    const bool exists = target.existsAsFile();
    if (const auto current = currentProject(); samePath (current.file, target) && current.hash.isNotEmpty())
    {
        if (! exists)
            return fail ("Status: Project was deleted outside Dravo", "Project was deleted outside Dravo. Reload or save with a new name.");
        if (fileSha256Hex (target) != current.hash)
            return fail ("Status: Project changed outside Dravo", "Project changed outside Dravo. Reload it before saving.");
    }

    if (exists && ! overwriteAllowed)
        return fail ("Status: Project already exists", "Project already exists.");

    // The grid's and the knobs' pending edits go into the song first, so the file holds what the
    // window shows; they count as kept only once the file is written.
    const bool edited = isProjectEdited();
    if (edited)
        commitLiveEdits();

    // The JSON panel takes songs that a project cannot hold; the message says what to change.
    const auto project = dravo.exportProjectAsPlayed();
    if (const auto problem = describeInvalidProject (project); problem.isNotEmpty())
        return fail ("Status: " + problem, problem);

    auto projectId = exists ? readProjectIdFromFile (target) : juce::String();
    if (projectId.isEmpty())
        projectId = makeProjectId();

    juce::String writtenHash;
    if (writeProjectFile (target, writeProjectEnvelope (projectId, trimmedName, trimmedDescription, project), &writtenHash).failed())
        return fail ("Status: Could not save project", "Could not save project.");

    // The bytes this window wrote: a file another instance saved in between must still count as
    // changed outside at the next save.
    rememberCurrentProject (target, writtenHash, trimmedName, trimmedDescription);
    if (edited)
    {
        setProjectEdited (false, true);
        refreshSongRow();
        // As after Write: the saved pattern becomes the grid's baseline, so no cell stays marked
        // as unwritten and a step reverted later returns to what was saved.
        loadSlotPattern (readSelectedChainSlot(), false, false, true, false);
    }
    markProjectSaved();
    showProjectStatus ((exists ? "Status: Project overwritten - " : "Status: Project saved - ") + trimmedName, EditorPalette::teal, false);

    if (projectLibraryOverlay != nullptr)
    {
        projectLibraryOverlay->setStatus ((exists ? "Overwritten: " : "Saved: ") + trimmedName, false);
        projectLibraryOverlay->setProjects (readProjectList (listProjectFiles (getProjectsFolder())), target);
    }
    return {};
}

bool DravoAudioProcessorEditor::loadProjectFile (const juce::File& file)
{
    const auto fail = [this] (const juce::String& status) {
        showProjectStatus (status, EditorPalette::peach, true);
        return false;
    };

    // Nothing below writes a file or touches the song before the project has passed every check.
    juce::MemoryBlock bytes;
    if (! readProjectFileBytes (file, bytes))
        return fail ("Status: Could not read project file");

    const auto root = parseProjectFileForLoading (bytes);
    if (const auto error = readProjectEnvelope (root); error.isNotEmpty())
        return fail ("Status: " + error);

    const auto project = root.getProperty ("project", {});
    if (DravoAudioProcessor::validatePortableProject (project).failed())
        return fail ("Status: Project data is invalid");

    if (dravo.applyPortableProject (project).failed())
        return fail ("Status: Could not apply project");

    // Cut as the library shows them; the file stays as it is until the user saves over it.
    const auto name = projectNameForDisplay (root.getProperty ("name", {}).toString());
    rememberCurrentProject (file, zavrok::platform::sha256Hex (bytes.getData(), bytes.getSize()), name,
                            projectDescriptionForDisplay (root.getProperty ("description", {}).toString()));
    lastStateChangeCount = dravo.stateChangeCounter.load();
    refreshFromProcessor();
    markProjectSaved();
    showProjectStatus ("Status: Project loaded - " + name, EditorPalette::teal, false);
    return true;
}

bool DravoAudioProcessorEditor::loadProjectAndCloseLibrary (const juce::File& file)
{
    const bool loaded = loadProjectFile (file);
    if (loaded && projectLibraryOverlay != nullptr)
        projectLibraryOverlay->hide();
    return loaded;
}

void DravoAudioProcessorEditor::refreshFromProcessor()
{
    refreshSongRow();

    if (isProjectEdited())
    {
        commitLiveEdits();
        setProjectEdited (false, true);
        refreshSongRow();
    }
    refreshEditedIndicators();
    refreshControlsFromProcessor();
    resetUndoHistory();
}

void DravoAudioProcessorEditor::followAssistantChange (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after,
                                                       bool keptWhatPlays)
{
    // The assistant's change is no step of the musician's: every step keeps it, so that undo and
    // redo take back and give back only what the musician did (the bridge's undo is the
    // assistant's own). A step's grid pattern follows where it was the entry the change altered.
    const auto carry = [&] (EditorUndoState& step) {
        const auto entryOf = [] (const SongMode::SectionedProject& song, int slot) -> std::optional<Dravo::PatternData> {
            const int section = song.clampedActiveSectionIndex();
            if (section < 0 || slot < 0 || slot >= (int) song.sections[(size_t) section].sequence.patterns.size())
                return std::nullopt;
            return song.sections[(size_t) section].sequence.patterns[(size_t) slot];
        };
        const auto entryBefore = entryOf (step.project, step.chainSlot);
        const auto movedTo = SongMode::carryAssistantChange (before, after, step.project);
        if (step.sectionChoice >= 0)
            step.sectionChoice = step.sectionChoice < (int) movedTo.size() ? movedTo[(size_t) step.sectionChoice] : -1;
        const auto entryAfter = entryOf (step.project, step.chainSlot);
        if (entryBefore.has_value() && entryAfter.has_value() && ! (*entryBefore == *entryAfter)
            && patternsEqual (step.livePattern, *entryBefore, dravo.liveModel))
            step.livePattern = *entryAfter;
    };
    for (auto* stack : { &undoStack, &redoStack })
        for (auto& step : *stack)
            carry (step);
    if (pendingChooseSnapshot.has_value())
        carry (*pendingChooseSnapshot);

    // Only this change since the last refresh: the full refresh, which ends the unwritten edits
    // and the history, is for a song that replaced the instance's (a host's state).
    if (dravo.stateChangeCounter.load() != lastStateChangeCount + 1)
        return;
    ++lastStateChangeCount;

    // The processor carried the change into the song Revert returns to; places of slots may have
    // moved, so the grid's revert baselines come from the written song again.
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        projectBaseline = dravo.dirtyProjectBaseline;
    }
    slotBaselines.clear();
    refreshSongRow();
    // The processor moved the knobs the change altered and no other: under Auto-Advance the
    // active section's stored knobs are not what plays.
    if (! keptWhatPlays)
        loadSlotPattern (readSelectedChainSlot(), false, true, false, false, true);
    updateProjectEditedState();
    refreshSectionStrip();
    refreshControlsFromProcessor();
    undoPresent = captureUndoState();
    hasUndoPresent = true;
}

void DravoAudioProcessorEditor::refreshControlsFromProcessor()
{
    {
        // The knobs and the fill follow the processor here; that is no edit of the user's.
        const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
        updateKnobReadouts();
        updateKitButtonText();
        updateMuteButtonIcons();
        syncFillModeButton();
        for (auto* row : instrumentRows)
        {
            row->refresh();
            row->repaint();
        }
    }
    drumGrid.repaint();
    layoutEditor();
}

DravoAudioProcessorEditor::CurrentProject DravoAudioProcessorEditor::currentProject() const
{
    const auto open = dravo.getOpenProject();
    CurrentProject current;
    // The name may come from a host's state: only a plain file of the projects folder is taken.
    if (const auto file = open.fileName.isNotEmpty() ? getProjectsFolder().getChildFile (open.fileName) : juce::File();
        file != juce::File() && isInsideProjectsFolder (file))
    {
        current.file = file;
        current.hash = open.fileHash;
        current.name = projectNameForDisplay (open.name);
        current.description = projectDescriptionForDisplay (open.description);
    }
    return current;
}

void DravoAudioProcessorEditor::rememberCurrentProject (const juce::File& file, const juce::String& hash, const juce::String& name,
                                                        const juce::String& description)
{
    auto open = dravo.getOpenProject();
    // Saves and the library's loads only reach files of the projects folder; any other file is
    // no project the instance can name again.
    const bool inFolder = isInsideProjectsFolder (file);
    open.fileName = inFolder ? file.getFileName() : juce::String();
    open.fileHash = inFolder ? hash : juce::String();
    open.name = inFolder ? name : juce::String();
    open.description = inFolder ? description : juce::String();
    dravo.setOpenProject (std::move (open));
}

void DravoAudioProcessorEditor::markProjectSaved()
{
    // The count first: a change between it and the export only makes the next check compare again.
    comparedSongChangeCount = dravo.liveModel.songChangeCount.load();
    auto open = dravo.getOpenProject();
    open.savedSongHash = dravo.songFingerprint();
    comparedSavedSongHash = open.savedSongHash;
    songDiffersFromSaved = false;
    dravo.setOpenProject (std::move (open));
    dravo.keepSavedSong();
    projectDirtyCached = false;
    lastDirtyCheckMs = juce::Time::getMillisecondCounter();
    updateProjectDirtyState (false);
}

bool DravoAudioProcessorEditor::isProjectDirty() const
{
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        if (dravo.projectEdited)
            return true;
    }

    // The fingerprint is a function of the song alone, so it is taken again only after the song
    // changed, or after the saved one did (a host's state, another window on the instance).
    const auto saved = dravo.getOpenProject().savedSongHash;
    if (const auto count = dravo.liveModel.songChangeCount.load(); count != comparedSongChangeCount || saved != comparedSavedSongHash)
    {
        comparedSongChangeCount = count;
        comparedSavedSongHash = saved;
        // Without a saved song nothing is known to hold this one.
        songDiffersFromSaved = saved.isEmpty() || ! dravo.songIsSaved();
    }
    return songDiffersFromSaved;
}

void DravoAudioProcessorEditor::updateProjectDirtyState (bool force)
{
    const auto now = juce::Time::getMillisecondCounter();
    if (force || lastDirtyCheckMs == 0 || now - lastDirtyCheckMs >= dirtyCheckMs)
    {
        projectDirtyCached = isProjectDirty();
        lastDirtyCheckMs = now;
    }
    if (projectLibraryOverlay != nullptr)
        projectLibraryOverlay->setCurrentProject (currentProject().file, projectDirtyCached);
}

juce::String DravoAudioProcessorEditor::makeCopyName() const
{
    const auto current = currentProject();
    if (! current.file.existsAsFile())
        return "Untitled Project";
    return nameOrFileName (current.name, current.file) + " Copy";
}

juce::String DravoAudioProcessorEditor::describeInvalidProject (const juce::var& project)
{
    const auto check = DravoAudioProcessor::validatePortableProject (project);
    if (check.wasOk())
        return {};
    return "Current project is invalid: " + SongMode::describePortableProjectProblem (project, check.getErrorMessage());
}

juce::String DravoAudioProcessorEditor::makeSupportSnapshot() const
{
    const auto current = currentProject();
    auto name = current.name.trim();
    if (name.isEmpty() && current.file.existsAsFile())
        name = current.file.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = "Dravo Support Snapshot";

    const auto project = dravo.exportPortableProject();
    if (DravoAudioProcessor::validatePortableProject (project).failed())
        return {};
    return projectFileText (writeProjectEnvelope (makeProjectId(), name, current.description.trim(), project));
}

void DravoAudioProcessorEditor::openProjectLibrary()
{
    if (projectLibraryOverlay == nullptr)
        return;

    auto entries = readProjectList (listProjectFiles (getProjectsFolder()));
    const auto currentFile = currentProject().file;
    projectDirtyCached = isProjectDirty();
    lastDirtyCheckMs = juce::Time::getMillisecondCounter();
    projectLibraryOverlay->setCurrentProject (currentFile, projectDirtyCached);

    auto& library = *projectLibraryOverlay;
    library.nameField.clear();
    library.descriptionField.clear();
    library.setStatus ({}, false);
    library.cancelConfirmation();
    library.setProjects (entries, currentFile.existsAsFile() ? currentFile : juce::File());

    showOverlayFullSize (library);
    library.nameField.grabKeyboardFocus();
}

void DravoAudioProcessorEditor::saveProjectFromLibrary (const juce::String& name, const juce::String& description)
{
    const auto trimmedName = name.trim();
    const auto folder = getProjectsFolder();
    if (projectFileForName (folder, trimmedName) == juce::File())
    {
        showProjectStatus ("Status: Project name required", EditorPalette::peach, true);
        return;
    }

    if (! folder.isDirectory() && createProjectsFolder().failed())
    {
        showProjectStatus ("Status: Could not create project folder", EditorPalette::peach, true);
        return;
    }

    const auto found = saveTargetFor (folder, trimmedName, currentProject().file);
    const auto target = found.file;
    const auto trimmedDescription = description.trim();
    const bool exists = target.existsAsFile();
    if (exists && projectLibraryOverlay != nullptr)
    {
        // The question names the project whose file the answer replaces, as that file names it.
        projectLibraryOverlay->showConfirmation (
            "Overwrite existing project \"" + (found.heldName.isNotEmpty() ? found.heldName : trimmedName) + "\"?", "Overwrite",
            [this, trimmedName, trimmedDescription, target] { saveProject (trimmedName, trimmedDescription, target, true); }, false);
        return;
    }
    saveProject (trimmedName, trimmedDescription, target, exists);
}

void DravoAudioProcessorEditor::requestProjectLoad (const juce::File& file)
{
    if (! isProjectDirty())
    {
        loadProjectAndCloseLibrary (file);
        return;
    }

    if (projectDirtyOverlay == nullptr)
    {
        statusLabel.setText ("Status: Save or discard the project first", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, EditorPalette::peach);
        transientStatusUntilMs = juce::Time::getMillisecondCounter() + unsavedNoticeMs;
        return;
    }

    const auto current = currentProject();
    const bool hasFile = current.file.existsAsFile();
    projectDirtyOverlay->show (
        hasFile ? nameOrFileName (current.name, current.file) : juce::String(), hasFile, makeCopyName(), current.description,
        [this, file]() -> juce::String {
            const auto open = currentProject();
            if (open.file == juce::File())
                return "No current project to save.";
            const auto result = saveProject (nameOrFileName (open.name, open.file), open.description, open.file, true);
            if (result.isEmpty())
                loadProjectAndCloseLibrary (file);
            return result;
        },
        [this, file] (const juce::String& name, const juce::String& description) -> juce::String {
            const auto folder = getProjectsFolder();
            if (projectFileForName (folder, name) == juce::File())
                return "Project name required.";
            // A project of that name already saved is refused as existing, never replaced.
            const auto target = saveTargetFor (folder, name.trim(), currentProject().file).file;
            const auto result = saveProject (name.trim(), description, target, false);
            if (result.isEmpty())
                loadProjectAndCloseLibrary (file);
            return result;
        },
        [this, file] { loadProjectAndCloseLibrary (file); }, hasFile&& samePath (current.file, file));
}

void DravoAudioProcessorEditor::deleteProjectFile (const juce::File& file)
{
    const auto name = readProjectName (file);
    // Only a file of the projects folder, and never through a folder of that name.
    const bool deleted = isInsideProjectsFolder (file) && ! file.isDirectory() && file.deleteFile();

    if (deleted)
    {
        if (samePath (currentProject().file, file))
        {
            rememberCurrentProject ({}, {}, {}, {});
            markProjectSaved();
        }
        statusLabel.setText ("Status: Project deleted - " + name, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, EditorPalette::teal);
        if (projectLibraryOverlay != nullptr)
        {
            auto& library = *projectLibraryOverlay;
            library.setStatus ("Deleted: " + name, false);
            const auto keep = library.hasValidSelection() ? library.entries[(size_t) library.selectedIndex].file : juce::File();
            library.setProjects (readProjectList (listProjectFiles (getProjectsFolder())), keep);
        }
    }
    else
    {
        statusLabel.setText ("Status: Could not delete project", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, EditorPalette::peach);
        if (projectLibraryOverlay != nullptr)
            projectLibraryOverlay->setStatus ("Could not delete project", true);
    }
    transientStatusUntilMs = juce::Time::getMillisecondCounter() + transientMs;
}

void DravoAudioProcessorEditor::openProjectsFolder()
{
    const auto folder = getProjectsFolder();
    if (folder != juce::File() && ! folder.isDirectory())
        createProjectsFolder();

    // Started with an argument list, never through a shell.
    if (folder == juce::File() || ! folder.isDirectory() || ! zavrok::platform::openFolder (folder))
        if (projectLibraryOverlay != nullptr)
            projectLibraryOverlay->setStatus ("Could not open project folder.", true);
}
