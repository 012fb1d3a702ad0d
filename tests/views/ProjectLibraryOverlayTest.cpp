// The project library on a canvas of the window's size: where its parts sit, what the list shows
// and marks, the requests it reports (and the ones it refuses), the inline delete question and the
// keys, and how it looks at the window's scales.
#include "views/ProjectLibraryOverlay.h"

#include "tests/support/TemporaryHome.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using DravoTest::escape;
using DravoTest::returnKey;

namespace
{
using LibraryHost = DravoTest::OverlayTestHost<ProjectLibraryOverlay>;

// Three saved projects in a temporary home, as the window would list them, and a record of every
// request the library reports.
struct LibraryFixture
{
    DravoTest::TemporaryHome home;
    juce::File folder = home.folder().getChildFile ("projects");
    LibraryHost host;
    // The declaration order matters: folder is built from home and overlay is bound to
    // host.overlay, so home must come before folder and host before overlay.
    ProjectLibraryOverlay& overlay = host.overlay;
    juce::StringArray requests;

    // Writes three placeholder files and records each callback as one line in requests, so a test
    // can check the whole order of reports with a single StringArray comparison.
    LibraryFixture()
    {
        folder.createDirectory();
        for (auto name : { "alpha", "Song 2", "song 10" })
            folder.getChildFile (juce::String (name) + ".json").replaceWithText ("{}");

        // The brackets keep spaces and empty values visible in the record. For example, an empty
        // description is recorded as "save [Beat] []".
        overlay.onSaveRequested = [this] (const juce::String& name, const juce::String& description) {
            requests.add ("save [" + name + "] [" + description + "]");
        };
        overlay.onLoadRequested = [this] (const juce::File& file) { requests.add ("load " + file.getFileName()); };
        overlay.onDeleteRequested = [this] (const juce::File& file) { requests.add ("delete " + file.getFileName()); };
        overlay.onOpenFolderRequested = [this] { requests.add ("folder"); };
    }

    // This only builds the path folder/name.json and never checks that it exists, so file ("gone")
    // and file ("missing") name files that were never written.
    juce::File file (const char* name) const { return folder.getChildFile (juce::String (name) + ".json"); }

    // The titles do not always match the file names: the file alpha.json has the title "Alpha".
    // The third description holds a newline.
    std::vector<ProjectListEntry> entries() const
    {
        return { { file ("alpha"), "Alpha", "First idea" },
                 { file ("Song 2"), "Song 2", "" },
                 { file ("song 10"), "song 10", "Verse\nand chorus" } };
    }

    // A default File passes no selection. The projects are set before showing the overlay, so its
    // layout already sees the rows.
    void open (const juce::File& selected = {})
    {
        overlay.setProjects (entries(), selected);
        showOverlayFullSize (overlay);
    }

    // There is no range check, so the index must be 0 to 2 for the three rows from entries().
    void clickRow (int index) { host.clickOn (*overlay.rowButtons[index]); }
};

// Composites a possibly translucent colour onto an opaque background. This gives the expected
// on-screen colour of a face drawn over the card.
juce::Colour over (juce::uint32 background, juce::uint32 colour) { return juce::Colour (background).overlaidWith (juce::Colour (colour)); }

// A button's face at a point inside it, away from its text, in a picture of the host.
juce::Colour faceOf (LibraryHost& host, juce::Component& button, const juce::Image& picture)
{
    // Samples 6 px in from the button's left edge at half its height, converted to host
    // coordinates, so the point lands on the face rather than on the label text.
    return DravoTest::colourAt (picture, host.getLocalPoint (&button, juce::Point<int> (6, button.getHeight() / 2)));
}
} // namespace

TEST (ProjectLibraryOverlay, PartsSitWhereTheWindowPutsThemWhileBrowsingAndWhileAsking)
{
    LibraryFixture f;
    f.open (f.file ("alpha"));
    auto& o = f.overlay;
    ASSERT_EQ (o.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    // The 700×438 panel is centred on the 960×518 canvas: (960 − 700) / 2 = 130 and (518 − 438) /
    // 2 = 40.
    EXPECT_EQ (o.getPanelBounds(), juce::Rectangle<int> (130, 40, 700, 438));

    using R = juce::Rectangle<int>;
    // The header buttons run right to left with 8 px gaps: close ends at 805, which is 25 px
    // inside the panel's right edge of 830, and their top of 56 is 40 + 16. The list starts 22 px
    // inside the left edge, and the right column ends at 808. The list and the status line both
    // end at 460. The question's parts have empty bounds while browsing.
    const std::pair<juce::Component*, R> browsing[] = {
        { &o.closeButton, R (741, 56, 64, 23) },
        { &o.deleteButton, R (665, 56, 68, 23) },
        { &o.loadButton, R (597, 56, 60, 23) },
        { &o.saveButton, R (529, 56, 60, 23) },
        { &o.folderLink, R (246, 113, 126, 24) },
        { &o.list, R (152, 137, 220, 323) },
        { &o.nameLabel, R (392, 117, 416, 18) },
        { &o.nameField, R (392, 139, 416, 32) },
        { &o.descriptionLabel, R (392, 181, 416, 18) },
        { &o.descriptionField, R (392, 203, 416, 227) },
        { &o.statusLabel, R (392, 438, 416, 22) },
        { &o.confirmButton, R() },
        { &o.cancelButton, R() },
        { &o.confirmationLabel, R() },
    };
    // The failure message names the component, so a failing entry in the table can be identified.
    for (const auto& [part, bounds] : browsing)
        EXPECT_EQ (part->getBounds(), bounds) << part->getComponentID() << " " << part->getName();

    // These bounds are relative to listContent. Row 1 at y 34 after row 0 at y 0 gives 28-px rows
    // with a 6-px gap.
    EXPECT_EQ (o.rowButtons[1]->getBounds(), R (0, 34, 202, 28));
    EXPECT_EQ (o.dirtyDots[2]->getBounds(), R (184, 70, 16, 16));
    // Three rows take 2 × 34 + 28 = 96 px, well under the list's 323, so the content is stretched
    // to the list height.
    EXPECT_EQ (o.listContent.getHeight(), 323) << "rows that fit leave the list its full height";

    f.host.clickOn (o.deleteButton);
    ASSERT_TRUE (o.confirming);
    // While asking, the header actions collapse to empty bounds. The description shrinks from 227
    // to 139 px high, ending at 342. The question sits 12 px lower at 354, and the two 203-px
    // buttons split the 416-px column with a 10-px gap (392 + 203 = 595, and 605 + 203 = 808).
    const std::pair<juce::Component*, R> asking[] = {
        { &o.saveButton, R() },
        { &o.loadButton, R() },
        { &o.deleteButton, R() },
        { &o.descriptionField, R (392, 203, 416, 139) },
        { &o.confirmationLabel, R (392, 354, 416, 30) },
        { &o.cancelButton, R (392, 395, 203, 30) },
        { &o.confirmButton, R (605, 395, 203, 30) },
    };
    for (const auto& [part, bounds] : asking)
        EXPECT_EQ (part->getBounds(), bounds) << part->getComponentID();

    // The panel keeps its least size on a small canvas, centred, reaching past the edges.
    f.host.setSize (300, 250);
    // A 320×300 panel centred on 300×250 gives (300 − 320) / 2 = −10 and (250 − 300) / 2 = −25.
    showOverlayFullSize (o);
    EXPECT_EQ (o.getPanelBounds(), R (-10, -25, 320, 300));
    EXPECT_EQ (o.saveButton.getWidth(), 0) << "still asking";
    o.cancelConfirmation();
    // Save's left edge is 301 px in from the panel's right edge, at −10 + 320 − 301 = 9. Its top
    // keeps the same 16-px header inset as at full size.
    EXPECT_EQ (o.saveButton.getBounds(), R (-10 + 320 - 301, -25 + 16, 54, 23)) << "Save narrows to what the header leaves";
}

TEST (ProjectLibraryOverlay, AnEmptyLibraryOffersOnlySavingAndRefusesLoadAndDelete)
{
    LibraryFixture f;
    auto& o = f.overlay;
    // The projects are an explicit empty vector and a default File, so there is nothing to list or
    // select.
    o.setProjects (std::vector<ProjectListEntry>(), {});
    showOverlayFullSize (o);

    EXPECT_TRUE (o.emptyLabel.isVisible());
    EXPECT_EQ (o.emptyLabel.getText(), "No saved projects");
    EXPECT_FALSE (o.list.isVisible());
    EXPECT_FALSE (o.loadButton.isEnabled());
    EXPECT_FALSE (o.deleteButton.isEnabled());

    // Blank names are refused in the library itself; a name goes out trimmed.
    const std::pair<const char*, const char*> saves[]
        = { { "", "Name cannot be empty." }, { "   ", "Name cannot be empty." }, { "  My Song ", "" } };
    // The status is cleared before each attempt, so text left over from the previous name cannot
    // satisfy the check. An empty status must be teal (0xff8bd5ca) and an error must be red
    // (0xffed8796).
    for (const auto& [name, error] : saves)
    {
        o.setStatus ({}, false);
        o.nameField.setText (name, false);
        o.descriptionField.setText ("  Drums\nfor the verse  ", false);
        f.host.clickOn (o.saveButton);
        EXPECT_EQ (o.statusLabel.getText(), error) << "[" << name << "]";
        EXPECT_EQ (o.statusLabel.findColour (juce::Label::textColourId),
                   juce::String (error).isEmpty() ? juce::Colour (0xff8bd5ca) : juce::Colour (0xffed8796));
    }
    // Only the third attempt reaches onSaveRequested. Both fields arrive trimmed at their ends,
    // and the inner newline is kept.
    EXPECT_EQ (f.requests, juce::StringArray ("save [My Song] [Drums\nfor the verse]"));

    // The buttons are disabled, but their actions refuse on their own as well.
    f.requests.clear();
    // Calling onClick directly gets past the disabled state, so this checks the action's own
    // guard.
    o.loadButton.onClick();
    EXPECT_EQ (o.statusLabel.getText(), "Choose a project first.");
    o.setStatus ({}, false);
    o.deleteButton.onClick();
    EXPECT_EQ (o.statusLabel.getText(), "Choose a project first.");
    EXPECT_FALSE (o.confirming);
    EXPECT_TRUE (f.requests.isEmpty());

    // The folder link still reports with no projects listed.
    f.host.clickOn (o.folderLink);
    EXPECT_EQ (f.requests, juce::StringArray ("folder"));
}

TEST (ProjectLibraryOverlay, ARowFillsTheFieldsAndLoadAndSaveReportTheChosenProject)
{
    LibraryFixture f;
    auto& o = f.overlay;
    f.open (f.file ("song 10"));
    // The selection is found by matching the file, and the fields take that entry's title and
    // description.
    EXPECT_EQ (o.selectedIndex, 2) << "the given file is preselected";
    EXPECT_EQ (o.nameField.getText(), "song 10");
    EXPECT_EQ (o.descriptionField.getText(), "Verse\nand chorus");

    // The name field gets the title "Alpha", not the file name "alpha".
    f.clickRow (0);
    EXPECT_EQ (o.selectedIndex, 0);
    EXPECT_EQ (o.nameField.getText(), "Alpha");
    EXPECT_EQ (o.descriptionField.getText(), "First idea");
    EXPECT_TRUE (o.loadButton.isEnabled());

    f.host.clickOn (o.loadButton);
    o.nameField.setText ("Alpha Take 2", false);
    f.host.clickOn (o.saveButton);
    // Save reports the edited name together with the description still filled from row 0. The name
    // does not have to match a listed title.
    EXPECT_EQ (f.requests, juce::StringArray ("load alpha.json", "save [Alpha Take 2] [First idea]"));

    // A file not in the list selects nothing and clears the fields.
    o.setProjects (f.entries(), f.file ("gone"));
    EXPECT_EQ (o.selectedIndex, -1);
    EXPECT_EQ (o.nameField.getText(), "");
    EXPECT_FALSE (o.loadButton.isEnabled());
}

TEST (ProjectLibraryOverlay, DeletingAsksFirstAndOnlyAConfirmationDeletesTheFileChosenThen)
{
    LibraryFixture f;
    auto& o = f.overlay;
    f.open (f.file ("Song 2"));

    f.host.clickOn (o.deleteButton);
    EXPECT_TRUE (o.confirming);
    // The question quotes the entry's title. Its confirm text uses the same red as a status error.
    EXPECT_EQ (o.confirmationLabel.getText(), "Delete \"Song 2\" from the local project library?");
    EXPECT_EQ (o.confirmButton.getButtonText(), "Delete");
    EXPECT_EQ (o.confirmButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffed8796));
    EXPECT_FALSE (o.nameField.isEnabled());
    EXPECT_FALSE (o.saveButton.isVisible());
    EXPECT_TRUE (o.cancelButton.isVisible());

    // Leaving the question in any of its ways deletes nothing.
    f.clickRow (2);
    EXPECT_FALSE (o.confirming) << "a row click closes the question";
    f.host.clickOn (o.deleteButton);
    f.host.clickOn (o.cancelButton);
    EXPECT_FALSE (o.confirming);
    f.host.clickOn (o.deleteButton);
    // The modified key is not consumed, so press returns false and the question stays open.
    EXPECT_FALSE (f.host.press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (o.confirming) << "Shift+Return is not Return";
    EXPECT_TRUE (f.host.press (escape));
    EXPECT_FALSE (o.confirming);
    EXPECT_TRUE (o.isVisible()) << "the first Escape only closes the question";
    EXPECT_TRUE (f.requests.isEmpty());

    // The file is the one selected when Delete was clicked (not the first one listed); Return
    // confirms once.
    f.host.clickOn (o.deleteButton);
    // The second Return finds no open question and is not consumed, so only one delete request is
    // recorded.
    EXPECT_TRUE (f.host.press (returnKey));
    EXPECT_FALSE (f.host.press (returnKey));
    EXPECT_EQ (f.requests, juce::StringArray ("delete song 10.json"));
    EXPECT_FALSE (o.confirming);
    EXPECT_TRUE (o.saveButton.isVisible());

    // An action may ask again from inside its own run.
    o.showConfirmation (
        "First?", "Overwrite",
        [&] {
            o.showConfirmation (
                "Second?", "Again", [&] { f.requests.add ("second"); }, false);
        },
        false);
    EXPECT_EQ (o.confirmButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffcad3f5));
    f.host.clickOn (o.confirmButton);
    EXPECT_TRUE (o.confirming);
    EXPECT_EQ (o.confirmationLabel.getText(), "Second?");
    f.host.clickOn (o.confirmButton);
    EXPECT_EQ (f.requests, juce::StringArray ("delete song 10.json", "second"));
}

TEST (ProjectLibraryOverlay, KeysCloseTheLibrarySubmitTheNameAndLeaveOtherKeysToTheWindow)
{
    LibraryFixture f;
    auto& o = f.overlay;

    // Plain Escape closes the library from the panel and from either field. Ctrl+Escape and Return
    // on the panel leave it open.
    const DravoTest::KeyAtFocusCase cases[] = {
        { "Escape on the panel", [&] { o.grabKeyboardFocus(); }, escape, true },
        { "Escape in the name", [&] { o.nameField.grabKeyboardFocus(); }, escape, true },
        { "Escape in the description", [&] { o.descriptionField.grabKeyboardFocus(); }, escape, true },
        { "Ctrl+Escape on the panel", [&] { o.grabKeyboardFocus(); },
          juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "Return on the panel", [&] { o.grabKeyboardFocus(); }, returnKey, false },
    };
    for (const auto& c : cases)
    {
        // Each case reopens the library and shows and cancels a question before the key, so the
        // key is pressed while browsing and must not bring the question back.
        f.open();
        o.showConfirmation (
            "Pending?", "Overwrite", [&] { f.requests.add ("ran"); }, false);
        o.cancelConfirmation();
        c.focus();
        f.host.press (c.key);
        EXPECT_EQ (o.isVisible(), ! c.closes) << c.what;
        EXPECT_FALSE (o.confirming) << c.what;
    }

    // A hidden library drops a pending question.
    f.open();
    o.showConfirmation (
        "Pending?", "Overwrite", [&] { f.requests.add ("ran"); }, false);
    // Hiding the library through its close button also clears the stored action.
    f.host.clickOn (o.closeButton);
    EXPECT_FALSE (o.isVisible());
    EXPECT_FALSE (o.pendingConfirmAction);

    // Return in the name saves; in the description it starts a new line.
    f.open();
    o.nameField.grabKeyboardFocus();
    o.nameField.setText ("Beat", false);
    o.nameField.moveCaretToEnd();
    // Open() passed no selection, so the description is empty and the save carries "[]". The
    // Return pressed in the description below adds a newline and does not save a second time.
    f.host.press (returnKey);
    o.descriptionField.grabKeyboardFocus();
    o.descriptionField.moveCaretToEnd();
    f.host.press (returnKey);
    EXPECT_EQ (o.descriptionField.getText(), "\n");
    EXPECT_EQ (f.requests, juce::StringArray ("save [Beat] []"));
}

TEST (ProjectLibraryOverlay, TheCurrentProjectStaysTintedAndShowsItsDotOnlyWhileUnsaved)
{
    LibraryFixture f;
    auto& o = f.overlay;
    f.open (f.file ("alpha"));

    // current and dirty are the inputs to setCurrentProject; keptPath and keptDirty are what the
    // overlay should store.
    struct Case
    {
        juce::File current;
        bool dirty;
        juce::String keptPath;
        bool keptDirty;
    };
    // Only a listed file is kept. A missing file, the folder itself and an empty File all store an
    // empty path and clear the dirty flag, even when passed true.
    const Case cases[] = {
        { f.file ("Song 2"), true, f.file ("Song 2").getFullPathName(), true },
        { f.file ("Song 2"), false, f.file ("Song 2").getFullPathName(), false },
        { f.file ("missing"), true, {}, false },
        { f.folder, true, {}, false },
        { {}, true, {}, false },
    };
    for (const auto& c : cases)
    {
        o.setCurrentProject (c.current, c.dirty);
        EXPECT_EQ (o.currentProjectFile, c.keptPath) << c.current.getFullPathName();
        EXPECT_EQ (o.currentProjectDirty, c.keptDirty) << c.current.getFullPathName();
        // The dot shows only on row 1, which is "Song 2", and only while it is kept dirty.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ (o.dirtyDots[row]->isVisible(), row == 1 && c.keptDirty) << row;
    }

    // What the user sees: the current row teal while another is selected, the selected row
    // raised, the dot peach.
    o.setCurrentProject (f.file ("Song 2"), true);
    // Row 0 is still selected from open(), and row 1 is current and dirty.
    const auto picture = DravoTest::pictureOf (f.host);
    constexpr juce::uint32 card = 0xff11111b;
    // The expected faces are: the selected row an opaque 0xff343a50, the current row a translucent
    // teal (alpha 0x33) over the card, and the plain row 0xff24273a.
    EXPECT_TRUE (
        DravoTest::coloursClose (faceOf (f.host, *o.rowButtons[0], picture), over (card, DravoTest::buttonFace (0xff343a50).getARGB())));
    EXPECT_TRUE (
        DravoTest::coloursClose (faceOf (f.host, *o.rowButtons[1], picture), over (card, DravoTest::buttonFace (0x338bd5ca).getARGB())));
    EXPECT_TRUE (
        DravoTest::coloursClose (faceOf (f.host, *o.rowButtons[2], picture), over (card, DravoTest::buttonFace (0xff24273a).getARGB())));
    const auto dot = o.dirtyDots[1];
    EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, f.host.getLocalPoint (dot, dot->getLocalBounds().getCentre())),
                                          juce::Colour (0xfff5a97f)));

    // Once row 1 is both selected and current, its teal alpha rises to 0x4c and its text turns
    // 0xfff4f7ff.
    f.clickRow (1);
    const auto both = DravoTest::pictureOf (f.host);
    EXPECT_TRUE (
        DravoTest::coloursClose (faceOf (f.host, *o.rowButtons[1], both), over (card, DravoTest::buttonFace (0x4c8bd5ca).getARGB())));
    EXPECT_EQ (o.rowButtons[1]->findColour (juce::TextButton::textColourOffId), juce::Colour (0xfff4f7ff));
}

TEST (ProjectLibraryOverlay, PicturesAtTheWindowsScales)
{
    LibraryFixture f;
    auto& o = f.overlay;
    f.open (f.file ("alpha"));
    o.setCurrentProject (f.file ("Song 2"), true);
    o.setStatus ("Saved: Alpha", false);

    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        const auto picture = DravoTest::pictureOf (f.host, scale);
        // The picture's name carries the scale in percent, so 0.5 is written as 50.
        DravoTest::writePicture (picture, "project-library-" + juce::String (juce::roundToInt (scale * 100)));
        // Scrim outside the panel, card inside, the header band, the outline at the panel's edge.
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, { 20, 20 }, scale), LibraryHost::over (0xd8070911)));
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, { 600, 470 }, scale),
                                              LibraryHost::over (0xd8070911).overlaidWith (juce::Colour (0xff11111b))));
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, { 160, 90 }, scale), juce::Colour (0xff181926)));
        if (scale >= 1.0f) // the 2-px outline is one pixel wide at half size, where no point lies on it whole
        {
            // x 131 is one pixel inside the panel's left edge at 130.
            EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, { 131, 300 }, scale), juce::Colour (0xff5b6078)));
        }
    }

    // The question's layout is captured at scale 1.0 under its own picture name.
    f.host.clickOn (o.deleteButton);
    DravoTest::writePicture (DravoTest::pictureOf (f.host), "project-library-asking-100");
}
