/*
 * Connects the pattern browser and the user-pattern dialogs to the processor's live model.
 * openBrowser installs the browser's three callbacks, each capturing the target and title it was
 * opened with. Rename and delete can then reopen the browser on the same target once they succeed.
 * saveSlotPattern copies the slot's pattern before the name dialog opens, and it asks through the
 * confirmation dialog before overwriting a stored pattern. Every result reaches the user only
 * through the showStatus hook, and each hook is checked for null before it is called.
 */
#include "views/PatternBrowserFlows.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/Utf8Text.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/PresetSelectOverlay.h"
#include "views/UserPatternActions.h"

namespace
{
constexpr int canvasWidth = 960;
constexpr int canvasHeight = 518;
// This is the browser's index for the "Init / Empty" entry, the same -2 as
// PatternChoice::initEntry.
constexpr int initEntry = -2;
} // namespace

PatternBrowserFlows::PatternBrowserFlows (DravoAudioProcessor& p, PresetSelectOverlay& b, ChainNameOverlay* names,
                                          ConfirmationOverlay* confirm, Hooks h)
    : processor (p), browser (b), nameDialog (names), confirmation (confirm), hooks (std::move (h))
{}

void PatternBrowserFlows::showStatus (const juce::String& status, juce::Colour colour) const
{
    if (hooks.showStatus != nullptr)
        hooks.showStatus (status, colour);
}

void PatternBrowserFlows::openBrowser (int target, int selection, const juce::String& title)
{
    if (hooks.clearHovers != nullptr)
        hooks.clearHovers();

    // Each call replaces the previous callbacks, so choices, renames and deletes always go to the
    // target of the latest openBrowser.
    browser.onPatternChosen = [this, target] (int libraryIndex) {
        if (auto apply = hooks.applyChoice)
            apply (libraryIndex, target);
    };
    browser.onRenameUserPattern = [this, target, title] (int libraryIndex) { renameUserPattern (libraryIndex, target, title); };
    browser.onDeleteUserPattern = [this, target, title] (int libraryIndex) { deleteUserPattern (libraryIndex, target, title); };
    browser.setBounds (0, 0, canvasWidth, canvasHeight);

    // Any negative selection other than -2 becomes the pattern in use, or -1 when no hook supplies
    // it. -2 is kept so that the Init entry itself can be highlighted.
    if (selection < 0 && selection != initEntry)
        selection = hooks.currentPatternIndex != nullptr ? hooks.currentPatternIndex() : -1;

    auto& model = processor.liveModel;
    // The categories and recents are built after a possible reload, so their indices match the
    // library as it is now.
    if (UserPatternActions::reloadIfChangedElsewhere (model))
        processor.clearRecentPatterns();
    browser.open (buildPresetCategories (model), selection, title, collectRecentPatterns (model, processor.getRecentPatterns()));
}

void PatternBrowserFlows::saveSlotPattern (int slot)
{
    if (nameDialog == nullptr)
        return;
    // Pending grid edits belong to the entry: they are stored first, and the card saves the entry
    // as it is now, whatever the host or an assistant makes of the chain while the card is open.
    if (hooks.commitLiveEdits != nullptr)
        hooks.commitLiveEdits();
    // The chain is read after the commit so that pending grid edits are part of the saved pattern.
    const auto chain = processor.liveModel.getActiveSectionPatterns();
    if (slot < 0 || slot >= (int) chain.patterns.size())
        return;

    // The pattern is copied here and captured by value. A later change to the chain while the
    // dialog is open does not alter what gets saved.
    const auto pattern = chain.patterns[(size_t) slot];
    auto name = zavrok::utf8ToString (pattern.name).trim();
    // A slot whose name is blank after trimming is offered under the default name "User Pattern".
    if (name.isEmpty())
        name = "User Pattern";

    nameDialog->onUserPatternEntered = [this, pattern] (const juce::String& enteredName, const juce::String& enteredCategory) {
        const auto newName = enteredName.trim(), newCategory = enteredCategory.trim();
        if (newName.isEmpty() || newCategory.isEmpty())
        {
            // Blank fields still go to save, with an empty pattern, and only its status and colour
            // are shown. Nothing is overwritten and no confirmation is asked.
            const auto refusal = UserPatternActions::save (processor.liveModel, {}, newName, newCategory);
            showStatus (refusal.status, refusal.colour);
            return;
        }

        auto save = [this, pattern, newName, newCategory] {
            const auto outcome = UserPatternActions::save (processor.liveModel, pattern, newName, newCategory);
            showStatus (outcome.status, outcome.colour);
        };
        // The overwrite question is asked only when a confirmation dialog exists and a pattern is
        // already stored under this name and category. Otherwise save runs at once.
        if (confirmation != nullptr)
            if (const auto stored = UserPatternActions::patternSavedUnder (newName, newCategory))
            {
                confirmation->show ("Save Pattern", UserPatternActions::overwriteQuestion (*stored), "Overwrite", std::move (save));
                return;
            }
        save();
    };
    // The category field starts at "User", and "User" is among the choices offered.
    nameDialog->showSaveUserPattern ("Save Pattern", "Save", name, "User", getUserCategoryChoices (processor.liveModel, "User"));
}

void PatternBrowserFlows::renameUserPattern (int libraryIndex, int target, const juce::String& title)
{
    // The library index is resolved to a name and category when the menu item is picked. The
    // dialog's callback then works from that identity, not from an index that a reload could
    // shift.
    const auto identity = UserPatternActions::identify (processor.liveModel, libraryIndex);
    if (nameDialog == nullptr || ! identity.has_value())
        return;

    nameDialog->onUserPatternEntered = [this, old = *identity, target, title] (const juce::String& name, const juce::String& category) {
        const auto outcome = UserPatternActions::rename (processor.liveModel, old, name, category);
        // On success the recents are cleared, since the rename can move indices. The browser
        // reopens with the renamed pattern selected, in its category after trimming. The status is
        // shown whether or not the rename succeeded.
        if (outcome.succeeded)
        {
            processor.clearRecentPatterns();
            openBrowser (target, outcome.libraryIndex, title);
            browser.selectCategory (category.trim());
        }
        showStatus (outcome.status, outcome.colour);
    };
    nameDialog->showSaveUserPattern ("Rename User Pattern", "Rename", identity->name, identity->category,
                                     getUserCategoryChoices (processor.liveModel, identity->category));
}

void PatternBrowserFlows::deleteUserPattern (int libraryIndex, int target, const juce::String& title)
{
    const auto identity = UserPatternActions::identify (processor.liveModel, libraryIndex);
    if (! identity.has_value())
        return;

    auto deleteConfirmed = [this, pattern = *identity, target, title] {
        const auto outcome = UserPatternActions::remove (processor.liveModel, pattern);
        if (outcome.succeeded)
        {
            processor.clearRecentPatterns();
            // After a delete, the highlight goes back to the pattern in use, because the deleted
            // pattern's index no longer names it.
            openBrowser (target, hooks.currentPatternIndex != nullptr ? hooks.currentPatternIndex() : -1, title);
            browser.selectCategory (pattern.category);
        }
        showStatus (outcome.status, outcome.colour);
    };

    if (confirmation == nullptr)
    {
        // Without a confirmation dialog, the delete happens at once.
        deleteConfirmed();
        return;
    }
    confirmation->show ("Delete User Pattern", UserPatternActions::deleteQuestion (*identity), "Delete", std::move (deleteConfirmed));
}
