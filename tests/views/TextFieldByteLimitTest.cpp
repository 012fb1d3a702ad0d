// The byte-limited text fields (a section's or pattern's name, a project's name and description)
// driven with keys through their window as the display delivers them: text typed or pasted over a
// selection may use the selection's bytes, and nothing goes past the field's limit.
#include "views/ChainNameOverlay.h"
#include "views/ProjectDirtyOverlay.h"
#include "views/ProjectLibraryOverlay.h"

#include "tests/support/DisplayClipboardLock.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

namespace
{
const juce::String twoByteCharacter (juce::CharPointer_UTF8 ("\xc3\xa9")); // é

// Text of exactly `bytes` UTF-8 bytes: two-byte characters, then one ASCII letter if odd.
juce::String textOfBytes (size_t bytes, const juce::String& letter = "a")
{
    return juce::String::repeatedString (twoByteCharacter, (int) bytes / 2) + (bytes % 2 == 1 ? letter : juce::String());
}

// One window holding one overlay, keys through its peer to the focused field.
template <typename Overlay>
struct FieldWindow : DravoTest::OverlayTestHost<Overlay>
{
    bool key (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
    {
        const bool taken = this->getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, character));
        DravoTest::handlePostedMessages();
        return taken;
    }
    void type (const juce::String& text)
    {
        for (auto character : text)
            key ((int) character, {}, character);
    }
};

const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier), shift (juce::ModifierKeys::shiftModifier);

// Runs the typing and pasting cases on one field, which has the keyboard focus in its window.
template <typename Overlay>
void checkOverwriting (FieldWindow<Overlay>& window, juce::TextEditor& field, size_t limit)
{
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    const auto selectAll = [&] { window.key ('a', ctrl); };
    const auto paste = [&] (const juce::String& text) {
        juce::SystemClipboard::copyTextToClipboard (text);
        window.key ('v', ctrl);
    };

    {
        SCOPED_TRACE ("a whole new name pasted over a selected one six bytes short of the limit");
        field.setText (textOfBytes (limit - 6), false);
        selectAll();
        ASSERT_EQ ((size_t) field.getHighlightedText().getNumBytesAsUTF8(), limit - 6);
        const auto replacement = "New " + textOfBytes (limit - 60, "z");
        paste (replacement);
        EXPECT_EQ (field.getText(), replacement);
    }
    {
        SCOPED_TRACE ("a letter typed over a selected name at the limit");
        field.setText (textOfBytes (limit), false);
        selectAll();
        window.type ("x");
        EXPECT_EQ (field.getText(), juce::String ("x"));
    }
    {
        SCOPED_TRACE ("a part selected at the end of a name at the limit frees just its own bytes");
        const auto kept = textOfBytes (limit - 10);
        field.setText (kept + "0123456789", false);
        window.key (juce::KeyPress::endKey, ctrl);
        for (int i = 0; i < 10; ++i)
            window.key (juce::KeyPress::leftKey, shift);
        ASSERT_EQ (field.getHighlightedText(), "0123456789");
        paste (textOfBytes (24)); // twelve two-byte characters for ten free bytes
        EXPECT_EQ (field.getText(), kept + textOfBytes (10));
        EXPECT_EQ ((size_t) field.getText().getNumBytesAsUTF8(), limit);
    }
    {
        SCOPED_TRACE ("nothing selected at the limit: nothing more goes in");
        field.setText (textOfBytes (limit), false);
        window.key (juce::KeyPress::endKey, ctrl);
        window.type ("x");
        paste ("more");
        EXPECT_EQ (field.getText(), textOfBytes (limit));
    }
}
} // namespace

TEST (TextFieldByteLimit, TextTypedOrPastedOverASelectionUsesTheSelectedBytes)
{
    // The clipboard belongs to the display that parallel window tests share.
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };

    {
        SCOPED_TRACE ("a section's or pattern's name");
        FieldWindow<ChainNameOverlay> window;
        window.overlay.showRename ("Rename Section", "Rename", "SECTION NAME", "Verse");
        checkOverwriting (window, window.overlay.nameField, 256);
    }
    {
        SCOPED_TRACE ("a user pattern's name");
        FieldWindow<ChainNameOverlay> window;
        window.overlay.showSaveUserPattern ("Save Pattern", "Save", "Beat", "User", { "User" });
        checkOverwriting (window, window.overlay.nameField, 256);
    }
    for (const bool description : { false, true })
    {
        SCOPED_TRACE (description ? "the project library's description" : "the project library's name");
        FieldWindow<ProjectLibraryOverlay> window;
        window.overlay.setProjects (std::vector<ProjectListEntry> {}, {});
        showOverlayFullSize (window.overlay);
        auto& field = description ? window.overlay.descriptionField : window.overlay.nameField;
        field.grabKeyboardFocus();
        checkOverwriting (window, field, description ? maxProjectDescriptionBytes : maxProjectNameBytes);
    }
    for (const bool description : { false, true })
    {
        SCOPED_TRACE (description ? "a project copy's description" : "a project copy's name");
        FieldWindow<ProjectDirtyOverlay> window;
        window.overlay.show (
            "My Song", true, "My Song Copy", "", [] { return juce::String(); }, [] (auto&, auto&) { return juce::String(); }, [] {});
        window.overlay.showSaveAsForm();
        auto& field = description ? window.overlay.descriptionField : window.overlay.nameField;
        field.grabKeyboardFocus();
        checkOverwriting (window, field, description ? maxProjectDescriptionBytes : maxProjectNameBytes);
    }
}
