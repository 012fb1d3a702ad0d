// The window's one name card serves saving a user pattern and renaming a section or a chain
// entry: whatever it was opened for before, a rename renames and stores no user pattern.

#include "tests/editor/SongActionsWindow.h"

#include "views/ChainNameOverlay.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

class NameCardModeTest : public DravoTest::SongActionsWindow
{
protected:
    ChainNameOverlay& card() { return child<ChainNameOverlay> ("dravo-chain-name"); }

    // "name|category" of every user pattern in the model's library.
    juce::StringArray userPatterns()
    {
        juce::StringArray names;
        for (int i = 0; i < (int) model().patternLibrary.size(); ++i)
            if (model().isUserPattern (i))
                names.add (juce::String (model().patternLibrary[(size_t) i].name) + "|"
                           + juce::String (model().patternLibrary[(size_t) i].section));
        return names;
    }

    // Types into the card's name field over its selected text and clicks its submit button.
    void submitName (const juce::String& name)
    {
        auto& dialog = card();
        ASSERT_TRUE (dialog.isVisible());
        dialog.nameField.setText (name);
        clickAt (inWindow (dialog.submitButton));
        EXPECT_FALSE (dialog.isVisible());
    }
};
} // namespace

TEST_F (NameCardModeTest, RenamesAfterASavedUserPatternRenameAndSaveNoUserPattern)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("Beat", { { 0, "x...x...x...x..." } }) }),
                sectionWith ("Chorus", { patternWith ("Back", { { 1, "x...x...x...x..." } }) }) });
    openWindow();
    const auto before = userPatterns();

    chooseInMenu (rowMenus, slotPoint (0), "Save Pattern");
    EXPECT_EQ (card().title, "Save Pattern");
    EXPECT_TRUE (card().categoryBox.isVisible());
    submitName ("Groove");
    auto saved = before;
    saved.add ("Groove|User");
    ASSERT_EQ (userPatterns(), saved) << "the pattern was saved";

    const struct
    {
        const char* what;
        bool section;
        juce::String title, typed;
    } cases[] = {
        { "a section's Rename", true, "Rename Section", "Hook" },
        { "a chain entry's Rename", false, "Rename Pattern", "Fill" },
        { "a section's Rename again", true, "Rename Section", "Bridge" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.section)
            chooseInMenu (stripMenus, tabPoint (1), "Rename");
        else
            chooseInMenu (rowMenus, slotPoint (0), "Rename");
        EXPECT_EQ (card().title, c.title);
        EXPECT_FALSE (card().userPatternMode);
        EXPECT_FALSE (card().categoryBox.isVisible()) << "a rename asks for no category";
        EXPECT_EQ (card().caption, "");
        submitName (c.typed);

        if (c.section)
        {
            EXPECT_EQ (sectionNames(), (std::vector<juce::String> { "Verse", c.typed }));
        }
        else
        {
            EXPECT_EQ (chainNames (0), (std::vector<std::string> { c.typed.toStdString() }));
        }
        EXPECT_EQ (userPatterns(), saved) << "no user pattern is saved or renamed";
    }
}
