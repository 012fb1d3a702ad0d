// Saved projects through the whole window in a temporary home: the "Projects" button, the library's
// fields and buttons, the unsaved-project question, and the files those leave in the projects
// folder (and nowhere else). The window sits on a headless peer that keeps the keyboard focus, so
// typed names reach the fields as a user's keys do.

#include "kit/dialogs/HelpDialog.h"
#include "kit/dialogs/SupportDialog.h"
#include "kit/platform/DesktopOpener.h"
#include "tests/support/HostileJsonTexts.h"
#include "tests/support/PluginWindowFixture.h"
#include "tests/views/OverlayTestHost.h"
#include "views/DrumGridMarks.h"
#include "views/ProjectFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

namespace
{
struct WindowHost : juce::Component
{
    WindowHost()
    {
        setSize (960, 518);
        addToDesktop (0);
        setVisible (true);
    }
    ~WindowHost() override { removeFromDesktop(); }
    juce::ComponentPeer* createNewPeer (int style, void*) override { return new DravoTest::FocusedHeadlessPeer (*this, style); }
};

// Every file below a folder, as relative paths.
std::set<juce::String> filesBelow (const juce::File& folder)
{
    std::set<juce::String> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        files.insert (entry.getFile().getRelativePathFrom (folder));
    return files;
}

juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

class ProjectLibraryWindowTest : public DravoTest::PluginWindowFixture
{
protected:
    void SetUp() override
    {
        processor().telemetryClient.markWelcomeShown();
        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor().createEditor()));
        ASSERT_NE (editor, nullptr);
        host.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        DravoTest::handlePostedMessages();
        ASSERT_TRUE (getProjectsFolder().isAChildOf (harness.home.folder()));
    }

    void TearDown() override
    {
        destroyWindow();
        DravoTest::handlePostedMessages();
    }

    ProjectLibraryOverlay& library() { return child<ProjectLibraryOverlay> ("dravo-project-library"); }
    ProjectDirtyOverlay& unsaved() { return child<ProjectDirtyOverlay> ("dravo-unsaved-project"); }

    // A click at a point of the window. The click goes to the component under the point, which
    // takes the keyboard focus first, as a click through the display gives it.
    void clickAt (juce::Point<float> at)
    {
        for (auto* c = host.getComponentAt (at.roundToInt()); c != nullptr; c = c->getParentComponent())
            if (c->getWantsKeyboardFocus() && c->getMouseClickGrabsKeyboardFocus())
            {
                c->grabKeyboardFocus();
                break;
            }
        DravoTest::click (host, at);
        DravoTest::handlePostedMessages();
    }

    void clickOn (juce::Component& component)
    {
        clickAt (host.getLocalArea (&component, component.getLocalBounds()).getCentre().toFloat());
    }

    bool press (const juce::KeyPress& key)
    {
        const bool taken = DravoTest::pressKey (host, key);
        DravoTest::handlePostedMessages();
        return taken;
    }

    // Replaces a field's text as a user does: click in it, select all, type.
    void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        clickOn (field);
        EXPECT_TRUE (field.hasKeyboardFocus (false));
        field.selectAll();
        if (text.isEmpty())
            press (juce::KeyPress (juce::KeyPress::deleteKey));
        for (auto character : text)
            DravoTest::pressKey (host, juce::KeyPress (character, {}, character));
        DravoTest::handlePostedMessages();
    }

    void openLibrary()
    {
        clickOn (child<juce::TextButton> ("projects-button"));
        ASSERT_TRUE (library().isVisible());
    }

    // The library's Save with the name and description typed in.
    void saveAs (const juce::String& name, const juce::String& description = {})
    {
        if (! library().isVisible())
            openLibrary();
        typeInto (library().nameField, name);
        typeInto (library().descriptionField, description);
        clickOn (library().saveButton);
    }

    void loadFromLibrary (const juce::File& file)
    {
        openLibrary();
        auto& lib = library();
        for (size_t row = 0; row < lib.entries.size(); ++row)
            if (lib.entries[row].file == file)
            {
                lib.list.setViewPosition (0, lib.rowButtons[(int) row]->getY()); // scrolled to, as a user would
                clickOn (*lib.rowButtons[(int) row]);
                clickOn (lib.loadButton);
                return;
            }
        ADD_FAILURE() << file.getFileName() << " is not listed";
    }
    void loadFromLibrary (const juce::String& name) { loadFromLibrary (projectFile (name)); }

    // A click on a kick step of the grid: an edit of the song.
    void editTheSong (int column)
    {
        if (library().isVisible())
            clickOn (library().closeButton);
        auto& grid = child<DrumGridComponent> ("drum-grid");
        const float w = (float) grid.getWidth() / 16.0f, h = (float) grid.getHeight() / 6.0f;
        clickAt (host.getLocalPoint (&grid, juce::Point<float> (((float) column + 0.5f) * w, 0.5f * h)));
    }

    juce::String song() { return juce::JSON::toString (processor().exportPortableProject(), true); }
    juce::File projectFile (const juce::String& name) const { return getProjectsFolder().getChildFile (name + ".json"); }

    // The song a project file holds.
    static juce::String songIn (const juce::File& file)
    {
        return juce::JSON::toString (juce::JSON::parse (file).getProperty ("project", {}), true);
    }

    juce::String libraryStatus() { return library().statusLabel.getText(); }

    // Closes the window and opens a new one, as every host does when the user closes and opens
    // the plug-in's window. Through the host's state: on a new instance that the host gives the
    // old one's state, as when the host closes its project and opens it again.
    void reopenWindow (bool throughHostState)
    {
        TearDown();
        if (throughHostState)
        {
            juce::MemoryBlock state;
            processor().getStateInformation (state);
            harness.processor->releaseResources();
            harness.processor = std::make_unique<DravoAudioProcessor>();
            processor().setStateInformation (state.getData(), (int) state.getSize());
        }
        SetUp();
    }

    // A new instance and window over an empty projects folder: the instance remembers its open
    // project, and a save over that project's deleted file is refused.
    void startAgain()
    {
        TearDown();
        harness.processor->releaseResources();
        harness.processor = std::make_unique<DravoAudioProcessor>();
        for (const auto& file : getProjectsFolder().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
        SetUp();
    }

    // A click on the Write button: the song's edits are written, the song is clean in the window.
    void write()
    {
        auto& button = child<juce::TextButton> ("write-button");
        ASSERT_TRUE (button.isEnabled());
        clickOn (button);
        ASSERT_FALSE (button.isEnabled());
    }

    WindowHost host;
};
} // namespace

//==================================================================================================
TEST_F (ProjectLibraryWindowTest, SavingWritesOneLineInTheFileFormatAndAgainAsksBeforeOverwritingAndKeepsTheId)
{
    saveAs ("  My Song ", " Verse drums ");
    const auto file = projectFile ("My Song");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (editor->getStatusText(), "Status: Project saved - My Song");
    EXPECT_EQ (libraryStatus(), "Saved: My Song");
    EXPECT_TRUE (library().isVisible()) << "the library stays open after saving";
    ASSERT_EQ (library().rowButtons.size(), 1);
    EXPECT_EQ (library().selectedIndex, 0);
    EXPECT_EQ (library().currentProjectFile, file.getFullPathName());

    const auto text = readBytes (file);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.startsWith (juce::String::charToString (0xfeff)));
    const auto root = juce::JSON::parse (text);
    ASSERT_NE (root.getDynamicObject(), nullptr);
    juce::StringArray keys;
    for (const auto& property : root.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, juce::StringArray ("format", "version", "projectId", "plugin", "name", "description", "savedAt", "project"));
    EXPECT_EQ (root["format"].toString(), "zavrok-plugin-project");
    EXPECT_TRUE (root["version"].isInt() && (int) root["version"] == 2);
    const auto id = root["projectId"].toString();
    EXPECT_TRUE (isValidProjectId (id));
    EXPECT_EQ (id, id.toLowerCase());
    EXPECT_EQ (root["plugin"].toString(), "Dravo");
    EXPECT_EQ (root["name"].toString(), "My Song");
    EXPECT_EQ (root["description"].toString(), "Verse drums");
    EXPECT_EQ (readProjectEnvelope (root), "");
    EXPECT_EQ (songIn (file), song());

    struct stat info
    {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "owner-only";

    // The same name in other letter case is the same project: asked first, naming the project
    // the file holds, then overwritten in place with its id.
    editTheSong (3);
    const auto before = readBytes (file);
    saveAs ("my song", "Chorus");
    EXPECT_TRUE (library().confirming);
    EXPECT_EQ (library().confirmationLabel.getText(), "Overwrite existing project \"My Song\"?");
    EXPECT_EQ (readBytes (file), before) << "nothing written before the answer";
    EXPECT_TRUE (press (DravoTest::returnKey));
    EXPECT_EQ (editor->getStatusText(), "Status: Project overwritten - my song");
    EXPECT_EQ (libraryStatus(), "Overwritten: my song");
    EXPECT_EQ (juce::JSON::parse (file)["projectId"].toString(), id);
    EXPECT_EQ (songIn (file), song());
    EXPECT_EQ (filesBelow (getProjectsFolder()), std::set<juce::String> { "My Song.json" });

    // Names that differ after a dot are two projects in two files, saved without a question.
    saveAs ("Demo 1.2");
    saveAs ("Demo 1.3");
    EXPECT_FALSE (library().confirming);
    EXPECT_EQ (libraryStatus(), "Saved: Demo 1.3");
    EXPECT_EQ (juce::JSON::parse (projectFile ("Demo 1.2"))["name"].toString(), "Demo 1.2");
    EXPECT_EQ (juce::JSON::parse (projectFile ("Demo 1.3"))["name"].toString(), "Demo 1.3");
}

TEST_F (ProjectLibraryWindowTest, NamesThatWouldLeaveTheProjectsFolderOrHideTheFileAreSavedInsideIt)
{
    struct Case
    {
        const char* name;
        const char* savedAs; // the file made in the projects folder
    };
    const Case cases[] = {
        { "..", "%2E..json" },
        { ".", "%2E.json" },
        { "~x", "%7Ex.json" },
        { "~", "%7E.json" },
        { "???", "%3F%3F%3F.json" },
        { ".hidden", "%2Ehidden.json" },
        { "../escape", "%2E.%2Fescape.json" },
        { "a/b", "a%2Fb.json" },
        { ".808 Groove", "%2E808 Groove.json" },
    };
    const auto homeBefore = filesBelow (harness.home.folder());
    for (const auto& c : cases)
    {
        saveAs (c.name);
        EXPECT_EQ (editor->getStatusText(), "Status: Project saved - " + juce::String (c.name)) << c.name;
        EXPECT_EQ (juce::JSON::parse (getProjectsFolder().getChildFile (c.savedAs))["name"].toString(), c.name) << "kept as typed";
    }

    // Every project file that appeared lies in the projects folder, and the library lists each
    // by the name it was given.
    for (const auto& path : filesBelow (harness.home.folder()))
        if (homeBefore.count (path) == 0 && path.endsWith (".json"))
        {
            EXPECT_TRUE (harness.home.folder().getChildFile (path).isAChildOf (getProjectsFolder())) << path;
        }
    std::set<juce::String> files, listed;
    for (const auto& c : cases)
    {
        files.insert (c.savedAs);
        listed.insert (c.name);
    }
    EXPECT_EQ (filesBelow (getProjectsFolder()), files);
    std::set<juce::String> shown;
    for (auto* row : library().rowButtons)
        shown.insert (row->getButtonText());
    EXPECT_EQ (shown, listed);

    // Saved again, such a name finds its file and overwrites it after a question.
    saveAs (".808 Groove");
    ASSERT_TRUE (library().confirming);
    clickOn (library().confirmButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project overwritten - .808 Groove");
    EXPECT_EQ (filesBelow (getProjectsFolder()), files);

    // The unsaved-project question's copy names follow the same rule.
    saveAs ("Target");
    editTheSong (5);
    const auto edited = song();
    loadFromLibrary ("Target");
    ASSERT_TRUE (unsaved().isVisible());
    clickOn (unsaved().saveAsButton);
    typeInto (unsaved().nameField, "   ");
    clickOn (unsaved().saveCopyButton);
    EXPECT_EQ (unsaved().errorLabel.getText(), "Project name required.");
    clickOn (unsaved().cancelButton);
    EXPECT_EQ (song(), edited);
    files.insert ("Target.json");
    EXPECT_EQ (filesBelow (getProjectsFolder()), files);

    loadFromLibrary ("Target");
    clickOn (unsaved().saveAsButton);
    typeInto (unsaved().nameField, "~Copy");
    clickOn (unsaved().saveCopyButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - Target");
    EXPECT_EQ (juce::JSON::parse (getProjectsFolder().getChildFile ("%7ECopy.json"))["name"].toString(), "~Copy");
}

TEST_F (ProjectLibraryWindowTest, FilesThatFailTheirChecksAreRefusedAndChangeNothing)
{
    saveAs ("Good");
    const auto good = readBytes (projectFile ("Good"));
    const auto envelope = [&] (const std::function<void (juce::DynamicObject&)>& change) {
        auto root = juce::JSON::parse (good);
        change (*root.getDynamicObject());
        return juce::JSON::toString (root, true);
    };

    struct Case
    {
        juce::String what;
        juce::MemoryBlock bytes;
        juce::String status;
    };
    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    std::vector<Case> cases;
    cases.push_back (
        { "version 3", bytesOf (envelope ([] (auto& o) { o.setProperty ("version", 3); })), "Status: Unsupported project version" });
    cases.push_back (
        { "version 2.0", bytesOf (envelope ([] (auto& o) { o.setProperty ("version", 2.0); })), "Status: Unsupported project version" });
    cases.push_back ({ "another plugin", bytesOf (envelope ([] (auto& o) { o.setProperty ("plugin", "dravo"); })),
                       "Status: Project belongs to another plugin" });
    cases.push_back ({ "no description", bytesOf (envelope ([] (auto& o) { o.removeProperty ("description"); })),
                       "Status: Project description is invalid" });
    cases.push_back ({ "a song that fails validation",
                       bytesOf (envelope ([] (auto& o) { o.setProperty ("project", new juce::DynamicObject()); })),
                       "Status: Project data is invalid" });
    cases.push_back ({ "empty", {}, "Status: Could not read project file" });
    // A leading byte-order mark is skipped, as every reader of the folder skips it: behind it, JSON
    // of no project.
    for (const auto& hostile : DravoTest::hostileJsonTexts())
        cases.push_back ({ hostile.what, bytesOf (hostile.text),
                           hostile.text.startsWithChar (0xfeff) ? "Status: Not an ZAVROK project" : "Status: Invalid project file" });
    {
        auto broken = good.replace ("\"Good\"", "\"G\x01ood\"");
        juce::MemoryBlock invalid (broken.toRawUTF8(), broken.getNumBytesAsUTF8());
        static_cast<char*> (invalid.getData())[broken.indexOf ("\x01")] = (char) 0xc3; // a lead byte without its follower
        cases.push_back ({ "invalid UTF-8 in the name", invalid, "Status: Invalid project file" });
    }

    editTheSong (7);
    const auto songBefore = song();
    int index = 0;
    for (const auto& c : cases)
    {
        const auto file = projectFile ("bad " + juce::String (index++));
        ASSERT_TRUE (file.create());
        if (c.bytes.getSize() > 0) // replaceWithData deletes a file given no bytes
            file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        loadFromLibrary (file);
        if (unsaved().isVisible())
            clickOn (unsaved().discardButton);
        EXPECT_EQ (editor->getStatusText(), c.status) << c.what;
        EXPECT_EQ (libraryStatus(), c.status.fromFirstOccurrenceOf ("Status: ", false, false)) << c.what;
        EXPECT_EQ (song(), songBefore) << c.what;
        EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("Good")) << c.what;
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, c.bytes) << c.what << ": the file is left as it was";
        clickOn (library().closeButton);
        file.deleteFile();
    }

    // A file beyond the size cap (sparse) and a link to a good project are not read at all.
    const auto huge = projectFile ("huge");
    huge.replaceWithText (good);
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), maxProjectFileBytes + 1);
    const auto link = projectFile ("link");
    ASSERT_TRUE (projectFile ("Good").createSymbolicLink (link, true));
    for (const auto& file : { huge, link })
    {
        EXPECT_FALSE (editor->loadProjectFile (file));
        EXPECT_EQ (editor->getStatusText(), "Status: Could not read project file");
        EXPECT_EQ (song(), songBefore);
    }
    openLibrary();
    for (auto* row : library().rowButtons)
        EXPECT_NE (row->getButtonText(), "link") << "links are not listed";
}

TEST_F (ProjectLibraryWindowTest, ASaveOverAFileChangedOrDeletedOutsideIsRefused)
{
    saveAs ("My Song");
    const auto file = projectFile ("My Song");
    const auto byHand = readBytes (file).replace ("\"My Song\"", "\"My Song\" ");
    file.replaceWithText (byHand);

    editTheSong (2);
    saveAs ("My Song");
    ASSERT_TRUE (library().confirming);
    clickOn (library().confirmButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project changed outside Dravo");
    EXPECT_EQ (libraryStatus(), "Project changed outside Dravo");
    EXPECT_EQ (readBytes (file), byHand);

    saveAs ("Other Name");
    EXPECT_TRUE (projectFile ("Other Name").existsAsFile()) << "a new name still saves";
    EXPECT_EQ (songIn (projectFile ("Other Name")), song());

    ASSERT_TRUE (projectFile ("Other Name").deleteFile());
    saveAs ("Other Name");
    EXPECT_EQ (editor->getStatusText(), "Status: Project was deleted outside Dravo");
    EXPECT_FALSE (projectFile ("Other Name").existsAsFile());
}

TEST_F (ProjectLibraryWindowTest, LoadingWhileUnsavedAsksFirstAndNoAnswerLosesWork)
{
    enum class Answer
    {
        saveAndLoad,
        saveCopyAndLoad,
        saveCopyOverAnExistingName,
        discardAndLoad,
        cancel,
        saveFailsAndStays
    };
    for (const auto answer : { Answer::saveAndLoad, Answer::saveCopyAndLoad, Answer::saveCopyOverAnExistingName, Answer::discardAndLoad,
                               Answer::cancel, Answer::saveFailsAndStays })
    {
        SCOPED_TRACE ((int) answer);
        startAgain();

        // Each round adds steps of its own: a click on a step that is set would take it away.
        saveAs ("Target");
        const auto target = song();
        editTheSong (1 + (int) answer);
        saveAs ("Current");
        const auto saved = song();
        editTheSong (9 + (int) answer);
        const auto unsavedSong = song();
        ASSERT_NE (unsavedSong, saved);

        // The timer passes the unsaved state to the library, which dots the current row.
        ASSERT_TRUE (DravoTest::pumpUntil ([&] { return library().currentProjectDirty; }));
        openLibrary();
        EXPECT_TRUE (library().dirtyDots[0]->isVisible());

        if (answer == Answer::saveFailsAndStays)
            projectFile ("Current").replaceWithText (readBytes (projectFile ("Current")) + " ");
        const auto currentOnDisk = readBytes (projectFile ("Current"));

        loadFromLibrary ("Target");
        ASSERT_TRUE (unsaved().isVisible());
        EXPECT_EQ (unsaved().messageLabel.getText(), "Save changes to \"Current\" before loading another project?");
        EXPECT_EQ (song(), unsavedSong) << "nothing loaded before the answer";

        switch (answer)
        {
        case Answer::saveAndLoad:
            clickOn (unsaved().saveAndLoadButton);
            EXPECT_EQ (songIn (projectFile ("Current")), unsavedSong);
            EXPECT_EQ (song(), target);
            EXPECT_FALSE (library().isVisible());
            EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("Target"));
            break;
        case Answer::saveCopyAndLoad:
            clickOn (unsaved().saveAsButton);
            EXPECT_EQ (unsaved().nameField.getText(), "Current Copy");
            clickOn (unsaved().saveCopyButton);
            EXPECT_EQ (songIn (projectFile ("Current Copy")), unsavedSong);
            EXPECT_EQ (readBytes (projectFile ("Current")), currentOnDisk);
            EXPECT_EQ (song(), target);
            break;
        case Answer::saveCopyOverAnExistingName:
        {
            const auto targetOnDisk = readBytes (projectFile ("Target"));
            clickOn (unsaved().saveAsButton);
            typeInto (unsaved().nameField, "Target");
            clickOn (unsaved().saveCopyButton);
            EXPECT_TRUE (unsaved().isVisible());
            EXPECT_EQ (unsaved().errorLabel.getText(), "Project already exists.");
            EXPECT_EQ (readBytes (projectFile ("Target")), targetOnDisk);
            EXPECT_EQ (song(), unsavedSong);
            break;
        }
        case Answer::discardAndLoad:
            clickOn (unsaved().discardButton);
            EXPECT_EQ (readBytes (projectFile ("Current")), currentOnDisk);
            EXPECT_EQ (song(), target);
            EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - Target");
            break;
        case Answer::cancel:
            clickOn (unsaved().cancelButton);
            EXPECT_EQ (song(), unsavedSong);
            EXPECT_EQ (readBytes (projectFile ("Current")), currentOnDisk);
            EXPECT_TRUE (library().isVisible());
            break;
        case Answer::saveFailsAndStays:
            clickOn (unsaved().saveAndLoadButton);
            EXPECT_TRUE (unsaved().isVisible());
            EXPECT_EQ (unsaved().errorLabel.getText(), "Project changed outside Dravo. Reload it before saving.");
            EXPECT_EQ (song(), unsavedSong);
            EXPECT_EQ (readBytes (projectFile ("Current")), currentOnDisk);
            break;
        }
        EXPECT_EQ (songIn (projectFile ("Target")), target) << "the loaded file is never written";
    }
}

TEST_F (ProjectLibraryWindowTest, ACleanSongLoadsAtOnceAndTheLibraryReopensOnIt)
{
    saveAs ("First");
    const auto first = song();
    editTheSong (4);
    saveAs ("Second");
    loadFromLibrary ("First");
    EXPECT_FALSE (unsaved().isVisible()) << "a saved song is not asked about";
    EXPECT_FALSE (library().isVisible());
    EXPECT_EQ (song(), first);
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - First");

    openLibrary();
    EXPECT_EQ (library().currentProjectFile, projectFile ("First").getFullPathName());
    EXPECT_FALSE (library().currentProjectDirty);
    EXPECT_EQ (library().nameField.getText(), "First") << "the current project is preselected";
    EXPECT_TRUE (library().nameField.hasKeyboardFocus (false));
    for (const double scale : { 0.5, 1.0, 2.0 })
    {
        editor->setSize (juce::roundToInt (960 * scale), juce::roundToInt (518 * scale));
        DravoTest::writePicture (DravoTest::pictureOf (*editor), "project-library-window-" + juce::String (juce::roundToInt (scale * 100)));
    }
    editor->setSize (960, 518);
    EXPECT_TRUE (press (DravoTest::escape));
    EXPECT_FALSE (library().isVisible());
}

// The open project and whether the song has left it belong to the instance, not to the window:
// after edits (written with Write or not), a window opened again, or a new instance given the
// host's state, marks the same project in the library and asks before another project replaces
// the edits; its "Save" writes them into the open project's file.
TEST_F (ProjectLibraryWindowTest, UnsavedWorkIsAskedAboutInANewWindowAndAfterTheHostReopensItsProject)
{
    struct Case
    {
        const char* name;
        bool written, throughHostState;
    };
    for (const auto& c : { Case { "edited", false, false }, Case { "written", true, false }, Case { "edited, host state", false, true },
                           Case { "written, host state", true, true } })
    {
        SCOPED_TRACE (c.name);
        startAgain();

        saveAs ("Mix 2.1 final");
        const auto other = song();
        editTheSong (2);
        saveAs ("Mix 2.0 final", "Verse drums");
        editTheSong (5);
        editTheSong (7);
        if (c.written)
            write();
        const auto unsavedSong = song();

        reopenWindow (c.throughHostState);
        ASSERT_EQ (song(), unsavedSong);
        EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("Mix 2.0 final"));
        openLibrary();
        EXPECT_EQ (library().currentProjectFile, projectFile ("Mix 2.0 final").getFullPathName()) << "the library marks the open project";
        EXPECT_TRUE (library().currentProjectDirty);
        EXPECT_EQ (library().nameField.getText(), "Mix 2.0 final") << "and preselects it";
        EXPECT_EQ (library().descriptionField.getText(), "Verse drums");
        ASSERT_EQ (library().dirtyDots.size(), 2);
        EXPECT_TRUE (library().dirtyDots[0]->isVisible());
        EXPECT_FALSE (library().dirtyDots[1]->isVisible());
        if (c.written && c.throughHostState)
            DravoTest::writePicture (DravoTest::pictureOf (*editor), "project-library-after-reopen-unsaved");

        loadFromLibrary ("Mix 2.1 final");
        ASSERT_TRUE (unsaved().isVisible()) << "the edits are asked about";
        EXPECT_EQ (unsaved().messageLabel.getText(), "Save changes to \"Mix 2.0 final\" before loading another project?");
        EXPECT_EQ (song(), unsavedSong) << "nothing loaded before the answer";

        clickOn (unsaved().saveAndLoadButton);
        EXPECT_FALSE (unsaved().isVisible()) << unsaved().errorLabel.getText();
        EXPECT_EQ (songIn (projectFile ("Mix 2.0 final")), unsavedSong) << "the open project's file was remembered with its bytes";
        EXPECT_EQ (song(), other);
        EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("Mix 2.1 final"));
    }
}

// A window opened again on a clean project asks nothing, and marks it clean; a song that no
// project file holds is asked about once it differs from the song the instance started with.
TEST_F (ProjectLibraryWindowTest, ANewWindowOnACleanProjectAsksNothingAndASongNoFileHoldsIsAskedAbout)
{
    for (const bool throughHostState : { false, true })
    {
        SCOPED_TRACE (throughHostState ? "host state" : "window");
        startAgain();

        saveAs ("First");
        const auto first = song();
        editTheSong (4);
        saveAs ("Second");
        reopenWindow (throughHostState);

        openLibrary();
        EXPECT_EQ (library().currentProjectFile, projectFile ("Second").getFullPathName());
        EXPECT_FALSE (library().currentProjectDirty);
        EXPECT_EQ (library().nameField.getText(), "Second");
        if (! throughHostState)
            DravoTest::writePicture (DravoTest::pictureOf (*editor), "project-library-after-reopen-clean");
        loadFromLibrary ("First");
        EXPECT_FALSE (unsaved().isVisible()) << "a clean project is not asked about";
        EXPECT_EQ (song(), first);
        EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - First");
    }

    // A new instance: its song is held by no file. Unchanged, a project loads at once; written
    // edits are asked about in a window opened later, as in the host's reopened project.
    for (const bool throughHostState : { false, true })
    {
        SCOPED_TRACE (throughHostState ? "new instance, host state" : "new instance, window");
        startAgain();
        ASSERT_TRUE (projectFile ("Other").replaceWithText (
            projectFileText (writeProjectEnvelope (makeProjectId(), "Other", {}, processor().exportPortableProject()))));

        reopenWindow (throughHostState);
        openLibrary();
        EXPECT_FALSE (library().currentProjectDirty);
        EXPECT_EQ (library().currentProjectFile, juce::String());
        clickOn (library().closeButton);
        editTheSong (3);
        write();
        const auto unsavedSong = song();

        reopenWindow (throughHostState);
        loadFromLibrary ("Other");
        ASSERT_TRUE (unsaved().isVisible()) << "a song no file holds is unsaved once it left the start";
        EXPECT_EQ (unsaved().messageLabel.getText(), "Save this unsaved project before loading another project?");
        EXPECT_EQ (song(), unsavedSong);
        clickOn (unsaved().cancelButton);
        EXPECT_EQ (song(), unsavedSong);
    }
}

// A text applied in the JSON panel is an unsaved change of the loaded project: the library marks
// it at once, and loading another project asks first instead of dropping the applied song.
TEST_F (ProjectLibraryWindowTest, AnAppliedJsonTextIsAskedAboutBeforeAnotherProjectLoads)
{
    saveAs ("Two");
    const auto two = song();
    editTheSong (3);
    saveAs ("One");
    loadFromLibrary ("One");
    ASSERT_FALSE (unsaved().isVisible());
    ASSERT_EQ (editor->getCurrentProjectFile(), projectFile ("One"));

    auto& panel = child<SongJsonOverlay> ("dravo-json-import");
    clickOn (child<juce::TextButton> ("json-button"));
    ASSERT_TRUE (panel.isVisible());
    panel.jsonEditor.setText (R"({"name": "Pasted", "section": "Groove", "instruments": {"SN": "..x...x...x...x."}})", false);
    clickOn (panel.applyButton);
    ASSERT_FALSE (panel.isVisible()) << panel.statusLabel.getText();
    const auto pasted = song();
    EXPECT_TRUE (library().currentProjectDirty) << "the library marks the applied song at once";
    EXPECT_TRUE (child<juce::TextButton> ("write-button").isEnabled());

    loadFromLibrary ("Two");
    ASSERT_TRUE (unsaved().isVisible()) << "the applied song is asked about";
    EXPECT_EQ (unsaved().messageLabel.getText(), "Save changes to \"One\" before loading another project?");
    EXPECT_EQ (song(), pasted) << "nothing loaded before the answer";

    clickOn (unsaved().cancelButton);
    EXPECT_EQ (song(), pasted);
    loadFromLibrary ("Two");
    clickOn (unsaved().discardButton);
    EXPECT_EQ (song(), two);
}

// Loading the open project's own file again, with unsaved changes, asks about going back to its
// saved version, not about another project; discarding does go back.
TEST_F (ProjectLibraryWindowTest, ReloadingTheOpenProjectAsksAboutItsSavedVersion)
{
    saveAs ("One");
    const auto saved = song();
    editTheSong (3);
    ASSERT_NE (song(), saved);

    loadFromLibrary ("One");
    ASSERT_TRUE (unsaved().isVisible());
    EXPECT_EQ (unsaved().messageLabel.getText(), "Save changes to \"One\" before loading its saved version again?");
    for (const float scale : { 0.5f, 1.0f, 2.0f })
        DravoTest::writePicture (DravoTest::pictureOf (*editor, scale), "reload-question-" + juce::String (juce::roundToInt (scale * 100)));
    clickOn (unsaved().discardButton);
    EXPECT_EQ (song(), saved);
}

// A save writes the grid's edits, and the saved pattern becomes the grid's baseline as after
// Write: no cell stays marked as unwritten, and a step changed again reverts to what was saved.
TEST_F (ProjectLibraryWindowTest, ASavedProjectShowsNoUnwrittenMarks)
{
    const auto marked = [this] (int step) {
        const auto marks = readDrumGridRowMarks (processor().liveModel, 0);
        return marks.added[(size_t) step] || marks.removed[(size_t) step] || marks.changed[(size_t) step];
    };
    const auto velocity = [this] (int step) { return processor().liveModel.getInstrumentRow (0).velocity[step]; };
    // A click sets an empty kick step; each case edits steps of its own.
    const struct
    {
        const char* what;
        std::function<void()> save;
        int savedStep, laterStep;
    } cases[] = {
        { "a new project", [this] { saveAs ("Marks"); }, 5, 7 },
        { "the current project overwritten",
          [this] {
              saveAs ("Marks");
              EXPECT_TRUE (library().confirming);
              clickOn (library().confirmButton);
          },
          9, 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (velocity (c.savedStep), 0);
        ASSERT_EQ (velocity (c.laterStep), 0);
        editTheSong (c.savedStep);
        ASSERT_GT (velocity (c.savedStep), 0);
        ASSERT_TRUE (marked (c.savedStep));
        ASSERT_TRUE (child<juce::TextButton> ("write-button").isEnabled());

        c.save();
        EXPECT_TRUE (editor->getStatusText().endsWith (" - Marks")) << editor->getStatusText();
        EXPECT_EQ (songIn (projectFile ("Marks")), song());
        EXPECT_FALSE (child<juce::TextButton> ("write-button").isEnabled());
        EXPECT_FALSE (child<juce::TextButton> ("revert-button").isEnabled());
        for (int step = 0; step < 16; ++step)
            EXPECT_FALSE (marked (step)) << "step " << step << " is saved";

        // A later edit is marked against what was saved, and Revert returns to the saved steps.
        const auto saved = velocity (c.savedStep);
        editTheSong (c.laterStep);
        EXPECT_TRUE (marked (c.laterStep));
        EXPECT_FALSE (marked (c.savedStep));
        clickOn (child<juce::TextButton> ("revert-button"));
        EXPECT_EQ (velocity (c.laterStep), 0);
        EXPECT_EQ (velocity (c.savedStep), saved);
        for (int step = 0; step < 16; ++step)
            EXPECT_FALSE (marked (step)) << "step " << step << " after Revert";
    }
}

TEST_F (ProjectLibraryWindowTest, DeletingAProjectAsksThenRemovesItsFileAndTheCurrentOneBecomesClean)
{
    saveAs ("Keep");
    saveAs ("Gone");
    ASSERT_EQ (library().selectedIndex, 0);
    clickOn (library().deleteButton);
    EXPECT_EQ (library().confirmationLabel.getText(), "Delete \"Gone\" from the local project library?");
    EXPECT_TRUE (projectFile ("Gone").existsAsFile());
    EXPECT_TRUE (press (DravoTest::returnKey));
    EXPECT_FALSE (projectFile ("Gone").existsAsFile());
    EXPECT_TRUE (projectFile ("Keep").existsAsFile());
    EXPECT_EQ (editor->getStatusText(), "Status: Project deleted - Gone");
    EXPECT_EQ (libraryStatus(), "Deleted: Gone");
    ASSERT_EQ (library().rowButtons.size(), 1);
    EXPECT_EQ (editor->getCurrentProjectFile(), juce::File()) << "the current project's file is gone";
    EXPECT_FALSE (editor->isProjectDirty());
    EXPECT_EQ (editor->makeCopyName(), "Untitled Project");

    // A file another program removed already still counts as deleted.
    clickOn (*library().rowButtons[0]);
    ASSERT_TRUE (projectFile ("Keep").deleteFile());
    clickOn (library().deleteButton);
    clickOn (library().confirmButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project deleted - Keep");
    EXPECT_EQ (library().rowButtons.size(), 0);
    EXPECT_TRUE (library().emptyLabel.isVisible());
}

TEST_F (ProjectLibraryWindowTest, TheFolderLinkOpensTheProjectsFolderWithoutAShell)
{
    juce::Array<juce::StringArray> launches;
    zavrok::platform::ScopedDesktopLauncher recorder ([&] (const juce::StringArray& arguments) {
        launches.add (arguments);
        return true;
    });

    openLibrary();
    EXPECT_FALSE (getProjectsFolder().exists());
    clickOn (library().folderLink);
    EXPECT_TRUE (getProjectsFolder().isDirectory()) << "made on demand";
    ASSERT_EQ (launches.size(), 1);
    EXPECT_EQ (launches[0], juce::StringArray ("xdg-open", getProjectsFolder().getFullPathName()));
}

TEST_F (ProjectLibraryWindowTest, ASupportSnapshotIsAFreshProjectFileTextOfTheSong)
{
    const auto first = juce::JSON::parse (editor->makeSupportSnapshot());
    const auto second = juce::JSON::parse (editor->makeSupportSnapshot());
    EXPECT_EQ (readProjectEnvelope (first), "");
    EXPECT_EQ (first["name"].toString(), "Dravo Support Snapshot");
    EXPECT_NE (first["projectId"].toString(), second["projectId"].toString());
    EXPECT_EQ (juce::JSON::toString (first["project"], true), song());
    EXPECT_TRUE (filesBelow (getProjectsFolder()).empty()) << "nothing written";

    saveAs ("Named", "For support");
    const auto named = juce::JSON::parse (editor->makeSupportSnapshot());
    EXPECT_EQ (named["name"].toString(), "Named");
    EXPECT_EQ (named["description"].toString(), "For support");
    EXPECT_NE (named["projectId"].toString(), juce::JSON::parse (projectFile ("Named"))["projectId"].toString());
}

TEST_F (ProjectLibraryWindowTest, AHugeNameAndAHugeWordOfADescriptionAreCutWhereReadAndTheFileStaysAsItIs)
{
    saveAs ("Good");
    auto envelope = juce::JSON::parse (projectFile ("Good"));
    envelope.getDynamicObject()->setProperty ("name", "  " + juce::String::repeatedString ("N", 1000000));
    envelope.getDynamicObject()->setProperty ("description", juce::String::repeatedString ("w", 100000));
    const auto hostile = projectFile ("hostile");
    ASSERT_TRUE (hostile.replaceWithText (juce::JSON::toString (envelope, true)));
    const auto bytes = readBytes (hostile);
    const auto shownName = juce::String::repeatedString ("N", (int) maxProjectNameBytes);
    const auto shownDescription = juce::String::repeatedString ("w", (int) maxProjectDescriptionBytes);
    clickOn (library().closeButton);

    // Listed, chosen, loaded, and listed again with the library opening on it.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "chosen in the list" : "preselected as the current project");
        openLibrary();
        auto& lib = library();
        ASSERT_EQ (lib.entries.size(), 2u);
        const int row = lib.entries[0].file == hostile ? 0 : 1;
        ASSERT_EQ (lib.entries[(size_t) row].file, hostile);
        EXPECT_EQ (lib.rowButtons[row]->getButtonText(), shownName);
        if (round == 0)
            clickOn (*lib.rowButtons[row]);
        EXPECT_EQ (lib.selectedIndex, row);
        EXPECT_EQ (lib.nameField.getText(), shownName);
        EXPECT_EQ (lib.descriptionField.getText(), shownDescription);
        DravoTest::writePicture (DravoTest::pictureOf (*editor), "project-library-long-name-100");
        if (round == 0)
        {
            clickOn (lib.loadButton);
            EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - " + shownName);
            EXPECT_EQ (editor->getCurrentProjectFile(), hostile);
        }
    }
    EXPECT_EQ (readBytes (hostile), bytes);

    // What is typed stops at the same limits, in bytes of whole characters.
    const juce::String twoByteLetter (juce::CharPointer_UTF8 ("\xc3\xa9"));
    typeInto (library().nameField, juce::String::repeatedString (twoByteLetter, (int) maxProjectNameBytes));
    EXPECT_EQ (library().nameField.getText(), juce::String::repeatedString (twoByteLetter, (int) maxProjectNameBytes / 2));
}

TEST_F (ProjectLibraryWindowTest, FilesNoProjectCanBeAreListedAsUnreadableWithoutBeingRead)
{
    saveAs ("Good");
    // Above the size cap: a sparse 60 MB file and a real object whose name would show if it were read.
    const auto stray = projectFile ("stray");
    ASSERT_TRUE (stray.create().wasOk());
    std::filesystem::resize_file (stray.getFullPathName().toStdString(), 60 * 1024 * 1024);
    const auto large = projectFile ("large");
    ASSERT_TRUE (large.replaceWithText ("{\"name\": \"Read after all\"}" + juce::String::repeatedString (" ", (int) maxProjectFileBytes)));
    const auto broken = projectFile ("broken");
    ASSERT_TRUE (broken.replaceWithText ("{\"name\": "));

    clickOn (library().closeButton);
    openLibrary();
    auto& lib = library();
    std::map<juce::String, size_t> rows;
    for (size_t i = 0; i < lib.entries.size(); ++i)
        rows[lib.rowButtons[(int) i]->getButtonText()] = i;
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows.count ("Read after all"), 0u) << "a file above the cap is not read";
    for (const auto* name : { "stray", "large", "broken" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (rows.count (name), 1u);
        EXPECT_FALSE (lib.entries[rows[name]].readable);
        clickOn (*lib.rowButtons[(int) rows[name]]);
        EXPECT_EQ (libraryStatus(), "Unreadable: not a JSON project, or larger than 4 MB.");
    }
    clickOn (*lib.rowButtons[(int) rows["Good"]]);
    EXPECT_TRUE (lib.entries[rows["Good"]].readable);
    EXPECT_EQ (libraryStatus(), "");

    // Saving lists the folder again, and looks for a project of the typed name in every file.
    saveAs ("Second");
    EXPECT_EQ (libraryStatus(), "Saved: Second");
    EXPECT_TRUE (projectFile ("Second").existsAsFile());
    ASSERT_EQ (lib.rowButtons.size(), 5);
    for (auto* row : lib.rowButtons)
        if (row->getButtonText() == "Good")
            clickOn (*row);
    clickOn (lib.loadButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - Good");
}

// The list, a save's search by name and a load read a file alike: a project behind a byte-order
// mark is listed by its name, found by it and loaded; one with invalid UTF-8 is unreadable to all
// three, so a save of the name it holds makes a new file and leaves it as it is.
TEST_F (ProjectLibraryWindowTest, TheListASaveAndALoadReadOddTextFilesAlike)
{
    saveAs ("Good");
    const auto good = readBytes (projectFile ("Good"));
    ASSERT_TRUE (projectFile ("Good").deleteFile());

    const auto marked = projectFile ("marked");
    juce::MemoryBlock markedBytes ("\xef\xbb\xbf", 3);
    const auto markedText = good.replace ("\"Good\"", "\"Marked Song\"");
    markedBytes.append (markedText.toRawUTF8(), markedText.getNumBytesAsUTF8());
    ASSERT_TRUE (marked.replaceWithData (markedBytes.getData(), markedBytes.getSize()));

    const auto broken = projectFile ("broken");
    auto brokenText = good.replace ("\"Good\"", "\"Broken Song\"").replace ("\"description\": \"\"", "\"description\": \"\x01\"");
    ASSERT_TRUE (brokenText.contains ("\x01"));
    juce::MemoryBlock brokenBytes (brokenText.toRawUTF8(), brokenText.getNumBytesAsUTF8());
    static_cast<char*> (brokenBytes.getData())[brokenText.indexOf ("\x01")] = (char) 0xc3; // a lead byte without its follower
    ASSERT_TRUE (broken.replaceWithData (brokenBytes.getData(), brokenBytes.getSize()));

    clickOn (library().closeButton);
    openLibrary();
    std::map<juce::String, size_t> rows;
    for (size_t i = 0; i < library().entries.size(); ++i)
        rows[library().rowButtons[(int) i]->getButtonText()] = i;
    ASSERT_EQ (rows.size(), 2u);
    ASSERT_EQ (rows.count ("Marked Song"), 1u);
    EXPECT_TRUE (library().entries[rows["Marked Song"]].readable);
    ASSERT_EQ (rows.count ("broken"), 1u) << "named by its file, not by a repaired text";
    EXPECT_FALSE (library().entries[rows["broken"]].readable);
    clickOn (*library().rowButtons[(int) rows["broken"]]);
    EXPECT_EQ (libraryStatus(), "Unreadable: not a JSON project, or larger than 4 MB.");

    editTheSong (5);
    const auto edited = song();
    loadFromLibrary (marked);
    if (unsaved().isVisible())
        clickOn (unsaved().discardButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - Marked Song");
    EXPECT_EQ (editor->getCurrentProjectFile(), marked);
    EXPECT_NE (song(), edited);

    // Saved again under its name: the file found by that name, asked about, then written without
    // the mark.
    editTheSong (6);
    saveAs ("Marked Song");
    ASSERT_TRUE (library().confirming);
    EXPECT_EQ (library().confirmationLabel.getText(), "Overwrite existing project \"Marked Song\"?");
    clickOn (library().confirmButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project overwritten - Marked Song");
    EXPECT_EQ (songIn (marked), song());
    EXPECT_FALSE (readBytes (marked).startsWith (juce::String::charToString (0xfeff)));

    // The name inside the unreadable file is no project's: a new file, the old one untouched.
    saveAs ("Broken Song");
    EXPECT_FALSE (library().confirming);
    EXPECT_EQ (editor->getStatusText(), "Status: Project saved - Broken Song");
    EXPECT_TRUE (projectFile ("Broken Song").existsAsFile());
    juce::MemoryBlock after;
    broken.loadFileAsData (after);
    EXPECT_EQ (after, brokenBytes);
    clickOn (library().closeButton);
    loadFromLibrary (broken);
    EXPECT_EQ (editor->getStatusText(), "Status: Invalid project file");
}

TEST_F (ProjectLibraryWindowTest, NamesThatDifferOnlyInLetterCaseAreTwoProjects)
{
    saveAs ("A.1"); // moved to "A.json", where older versions saved it
    ASSERT_TRUE (projectFile ("A.1").moveFileTo (projectFile ("A")));
    const auto first = readBytes (projectFile ("A"));
    saveAs ("a");
    EXPECT_EQ (editor->getStatusText(), "Status: Project saved - a");
    ASSERT_TRUE (projectFile ("a").existsAsFile());
    EXPECT_EQ (juce::JSON::parse (projectFile ("a"))["name"].toString(), "a");
    EXPECT_EQ (readBytes (projectFile ("A")), first);
    EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("a"));

    // The current project "a" deleted outside: the next save of "a" says so, and "A.1" still saves.
    ASSERT_TRUE (projectFile ("a").deleteFile());
    saveAs ("a");
    EXPECT_EQ (editor->getStatusText(), "Status: Project was deleted outside Dravo");
    saveAs ("A.1");
    ASSERT_TRUE (library().confirming);
    clickOn (library().confirmButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project overwritten - A.1");
}

TEST_F (ProjectLibraryWindowTest, ProjectsInFilesOfOlderNamesAreFoundByTheirNamesAndNoNewNameReplacesThem)
{
    // Older versions cut a name at its last dot and dropped "/": "Mix 2.0 final" lived in
    // "Mix 2.json", "a/b" in "ab.json".
    const auto saveInOlderFile = [&] (const juce::String& name, const juce::String& olderStem) {
        saveAs (name, "older");
        ASSERT_TRUE (projectFileForName (getProjectsFolder(), name).moveFileTo (projectFile (olderStem)));
    };
    saveInOlderFile ("Mix 2.0 final", "Mix 2");
    saveInOlderFile ("a/b", "ab");
    const auto mix = readBytes (projectFile ("Mix 2")), ab = readBytes (projectFile ("ab"));
    clickOn (library().closeButton);
    openLibrary();
    juce::StringArray listed;
    for (auto* row : library().rowButtons)
        listed.add (row->getButtonText());
    EXPECT_EQ (listed, juce::StringArray ("a/b", "Mix 2.0 final"));

    // Names that older versions gave the same files save beside them, without a question.
    for (const auto* name : { "Mix 2.1 final", "Mix 2", "ab" })
    {
        SCOPED_TRACE (name);
        saveAs (name);
        EXPECT_FALSE (library().confirming);
        EXPECT_EQ (libraryStatus(), "Saved: " + juce::String (name));
        EXPECT_EQ (juce::JSON::parse (editor->getCurrentProjectFile())["name"].toString(), name);
    }
    EXPECT_EQ (readBytes (projectFile ("Mix 2")), mix);
    EXPECT_EQ (readBytes (projectFile ("ab")), ab);
    EXPECT_EQ (filesBelow (getProjectsFolder()),
               (std::set<juce::String> { "Mix 2.json", "ab.json", "Mix 2.1 final.json", "Mix 2 (2).json", "ab (2).json" }));

    // Its own name overwrites the older file in place, after a question naming it.
    editTheSong (2);
    saveAs ("mix 2.0 FINAL", "newer");
    ASSERT_TRUE (library().confirming);
    EXPECT_EQ (library().confirmationLabel.getText(), "Overwrite existing project \"Mix 2.0 final\"?");
    clickOn (library().confirmButton);
    EXPECT_EQ (libraryStatus(), "Overwritten: mix 2.0 FINAL");
    EXPECT_EQ (editor->getCurrentProjectFile(), projectFile ("Mix 2"));
    EXPECT_EQ (songIn (projectFile ("Mix 2")), song());
    EXPECT_FALSE (projectFileForName (getProjectsFolder(), "mix 2.0 FINAL").exists());

    // Loaded and deleted as any other.
    loadFromLibrary (projectFile ("ab"));
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - a/b");
    openLibrary();
    ASSERT_EQ (library().entries[(size_t) library().selectedIndex].file, projectFile ("ab"));
    clickOn (library().deleteButton);
    EXPECT_EQ (library().confirmationLabel.getText(), "Delete \"a/b\" from the local project library?");
    clickOn (library().confirmButton);
    EXPECT_FALSE (projectFile ("ab").exists());
    EXPECT_TRUE (projectFile ("ab (2)").existsAsFile());
}

TEST_F (ProjectLibraryWindowTest, OpeningTheLibraryAndSavingReadEachLargeProjectOncePerLook)
{
    // Projects of about a megabyte each: a song of many numbers behind the envelope's members.
    const auto song = DravoTest::songOfManyNumbers (200000);
    ASSERT_TRUE (createProjectsFolder().wasOk());
    constexpr int count = 6;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (writeProjectFile (projectFile ("Large " + juce::String (i)),
                                       writeProjectEnvelope (makeProjectId(), "Large " + juce::String (i), "", song))
                         .wasOk());
    ASSERT_GT (projectFile ("Large 0").getSize(), 1000000);
    // Every file once, and the small project saved here.
    const size_t all = count * (size_t) projectFile ("Large 0").getSize() + 64 * 1024;

    auto before = projectFileBytesRead();
    openLibrary();
    EXPECT_EQ (library().rowButtons.size(), count);
    EXPECT_LE (projectFileBytesRead() - before, all);

    // The save looks for a project of the name and lists the folder again: each file twice.
    before = projectFileBytesRead();
    saveAs ("New");
    EXPECT_EQ (libraryStatus(), "Saved: New");
    EXPECT_EQ (library().rowButtons.size(), count + 1);
    EXPECT_LE (projectFileBytesRead() - before, 2 * all);

    // Overwriting one of them keeps its id.
    const auto id = juce::JSON::parse (projectFile ("Large 3"))["projectId"].toString();
    before = projectFileBytesRead();
    saveAs ("Large 3");
    ASSERT_TRUE (library().confirming);
    clickOn (library().confirmButton);
    EXPECT_EQ (libraryStatus(), "Overwritten: Large 3");
    EXPECT_EQ (juce::JSON::parse (projectFile ("Large 3"))["projectId"].toString(), id);
    EXPECT_LE (projectFileBytesRead() - before, 3 * all);
}

// A project file as another tool writes it: members sorted by name, so the song comes before the
// id, the name and the description, in a file larger than any head a reader might take first.
// The library lists it by its name, fills the fields with its name and description, loads it
// under that name, and its Save overwrites that file keeping name, description and id.
TEST_F (ProjectLibraryWindowTest, ALargeProjectWithItsSongFirstIsListedLoadedAndSavedUnderItsOwnName)
{
    saveAs ("Source", "unused");
    auto envelope = juce::JSON::parse (projectFile ("Source"));
    ASSERT_TRUE (projectFile ("Source").deleteFile());
    const juce::String id ("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    envelope.getDynamicObject()->setProperty ("projectId", id);
    envelope.getDynamicObject()->setProperty ("name", "Sorted Song");
    envelope.getDynamicObject()->setProperty ("description", "Kept words");
    juce::StringArray keys;
    for (const auto& member : envelope.getDynamicObject()->getProperties())
        keys.add (member.name.toString());
    keys.sort (false);
    juce::StringArray members;
    for (const auto& key : keys)
        members.add ("\"" + key + "\": " + juce::JSON::toString (envelope[juce::Identifier (key)], true)
                     + (key == "project" ? juce::String::repeatedString (" ", 70000) : juce::String()));
    const auto file = projectFile ("sorted by a tool");
    ASSERT_TRUE (file.replaceWithText ("{" + members.joinIntoString (", ") + "}"));
    ASSERT_GT (file.getSize(), 65536);

    clickOn (library().closeButton);
    openLibrary();
    auto& lib = library();
    ASSERT_EQ (lib.rowButtons.size(), 1);
    EXPECT_EQ (lib.rowButtons[0]->getButtonText(), "Sorted Song");
    clickOn (*lib.rowButtons[0]);
    EXPECT_EQ (lib.nameField.getText(), "Sorted Song");
    EXPECT_EQ (lib.descriptionField.getText(), "Kept words");
    clickOn (lib.loadButton);
    EXPECT_EQ (editor->getStatusText(), "Status: Project loaded - Sorted Song");

    openLibrary();
    clickOn (*library().rowButtons[0]);
    clickOn (library().saveButton);
    ASSERT_TRUE (library().confirming);
    EXPECT_EQ (library().confirmationLabel.getText(), "Overwrite existing project \"Sorted Song\"?");
    clickOn (library().confirmButton);
    EXPECT_EQ (libraryStatus(), "Overwritten: Sorted Song");
    const auto saved = juce::JSON::parse (file);
    EXPECT_EQ (saved["name"].toString(), "Sorted Song");
    EXPECT_EQ (saved["description"].toString(), "Kept words");
    EXPECT_EQ (saved["projectId"].toString(), id);
    EXPECT_EQ (filesBelow (getProjectsFolder()), std::set<juce::String> { "sorted by a tool.json" });
}

TEST_F (ProjectLibraryWindowTest, ASongNoProjectCanHoldIsRefusedSayingWhatAndWhere)
{
    const auto song = [] (const juce::String& sectionName, const juce::String& patternName, const juce::String& kick) {
        return "{\"sections\": [{\"name\": " + juce::JSON::toString (sectionName)
            + ", \"sequence\": [{\"name\": " + juce::JSON::toString (patternName) + ", \"instruments\": {\"BD\": \"" + kick + "\"}}]}]}";
    };
    const juce::String kick ("x...x...x...x...");
    const auto longName = juce::String::repeatedString ("n", 257);
    const struct
    {
        const char* what;
        juce::String text, where;
    } cases[] = {
        { "a row of 17 steps", song ("Verse", "Beat", kick + "x"), "sections[0].sequence[0].instruments.BD is \"x...x...x...x...x\"" },
        { "a pattern name of 257 bytes", song ("Verse", longName, kick), "sections[0].sequence[0].name is \"nnnn" },
    };
    auto& panel = child<SongJsonOverlay> ("dravo-json-import");
    auto& support = child<zavrok::SupportDialog> ("dravo-support");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (library().isVisible())
            clickOn (library().closeButton);
        clickOn (child<juce::TextButton> ("json-button"));
        ASSERT_TRUE (panel.isVisible());
        panel.jsonEditor.setText (c.text, false);
        clickOn (panel.applyButton);
        ASSERT_FALSE (panel.isVisible()) << "the panel takes it: " << panel.statusLabel.getText();

        saveAs ("Invalid");
        EXPECT_TRUE (editor->getStatusText().startsWith ("Status: Current project is invalid: ")) << editor->getStatusText();
        EXPECT_TRUE (editor->getStatusText().contains (c.where)) << editor->getStatusText();
        EXPECT_TRUE (libraryStatus().startsWith ("Current project is invalid: ")) << libraryStatus();
        EXPECT_FALSE (projectFile ("Invalid").existsAsFile());
        clickOn (library().closeButton);

        // The support form's attachment says the same.
        clickOn (child<juce::TextButton> ("help-button"));
        clickOn (child<HelpComponent> ("dravo-help").getEmailButton());
        ASSERT_TRUE (support.isVisible());
        support.getEmailEditor().setText ("me@example.com", false);
        support.getDescriptionEditor().setText ("The project cannot be saved.", false);
        clickOn (support.getAttachmentToggle());
        clickOn (support.getSendButton());
        EXPECT_TRUE (support.getStatusText().startsWith ("The current project could not be captured. Current project is invalid: "))
            << support.getStatusText();
        EXPECT_TRUE (support.getStatusText().contains (c.where)) << support.getStatusText();
        clickOn (support.getCancelButton());
        clickOn (child<HelpComponent> ("dravo-help").getCloseButton());
    }
}

// The header's Humanize, Drift and Chaos readouts each show their own parameter, whatever the other
// two hold: when the window opens on the host's values and after a project load sets them.
TEST_F (ProjectLibraryWindowTest, EachHeaderReadoutShowsItsOwnParameterWhenTheWindowOpensAndAfterALoad)
{
    const struct
    {
        float humanize, drift, chaos;
        const char* shown; // humanize word, drift, chaos
    } cases[] = {
        { 0.0f, 0.3f, 0.0f, "Robot 30% 0%" },
        { 0.5f, 0.0f, 0.3f, "Human 0% 30%" },
        { 0.9f, 0.62f, 0.17f, "Drunk 62% 17%" },
    };
    const auto hostSets = [this] (float humanize, float drift, float chaos) {
        for (const auto& [id, value] : { std::pair { "humanize", humanize }, std::pair { "drift", drift }, std::pair { "chaos", chaos } })
        {
            auto* parameter = processor().parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        DravoTest::handlePostedMessages();
    };
    const auto readouts = [this] {
        return child<juce::Label> ("humanize-value").getText() + " " + child<juce::Label> ("drift-value").getText() + " "
            + child<juce::Label> ("chaos-value").getText();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("opened on ") + c.shown);
        TearDown();
        hostSets (c.humanize, c.drift, c.chaos);
        SetUp();
        EXPECT_EQ (readouts(), c.shown);
    }

    // Each case saved as a project of its own, then loaded after the one before.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        hostSets (cases[i].humanize, cases[i].drift, cases[i].chaos);
        saveAs ("Knobs " + juce::String ((int) i));
        ASSERT_TRUE (projectFile ("Knobs " + juce::String ((int) i)).existsAsFile());
    }
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (juce::String ("loaded ") + cases[i].shown);
        loadFromLibrary ("Knobs " + juce::String ((int) i));
        ASSERT_FALSE (library().isVisible()) << "a clean song loads at once";
        EXPECT_EQ (readouts(), cases[i].shown);
    }
}
