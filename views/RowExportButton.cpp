/*
 * Turns the button's gestures into MIDI file exports. A left drag, the menu's Copy and the menu's
 * Save each call makeMidiFile, which makes a fresh temporary folder, asks the processor to write
 * the clip for one row or for all rows into it, and hands back the file only when it lies directly
 * inside that folder. A left press begins the drag controller's gesture, and mouseDrag then starts
 * it. The right button opens an asynchronous menu whose answer reaches handleMenuResult. Alt
 * selects held gates on both paths, and results leave through the status, save and hover
 * callbacks, each called through a copy.
 */
#include "views/RowExportButton.h"

#include "engine/exchange/MidiClipExport.h"
#include "engine/pattern/DrumTables.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "kit/midi_files/FileClipboard.h"
#include "kit/platform/Utf8Text.h"
#include "kit/ui/PopupMenuPlacement.h"

namespace
{
constexpr const char* exportLabel = "Pattern";
constexpr const char* exportFolderName = "Dravo";
constexpr const char* dragTracePrefix = "Dravo " DRAVO_VERSION " row=";
constexpr const char* couldNotCreate = "Status: Could not create MIDI file.";

constexpr const char* arrowSvg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#B7BDF8" d="M12 2C11.45 2 11 2.45 11 3V14.59L7.71 11.29C7.32 10.9 6.69 10.9 6.29 11.29C5.9 11.68 5.9 12.32 6.29 12.71L11.29 17.71C11.68 18.1 12.32 18.1 12.71 17.71L17.71 12.71C18.1 12.32 18.1 11.68 17.71 11.29C17.32 10.9 16.68 10.9 16.29 11.29L13 14.59V3C13 2.45 12.55 2 12 2ZM5 20C4.45 20 4 20.45 4 21C4 21.55 4.45 22 5 22H19C19.55 22 20 21.55 20 21C20 20.45 19.55 20 19 20H5Z"/></svg>)";

// Builds the arrow from the embedded markup, or returns an empty pointer when the markup does not
// parse.
std::unique_ptr<juce::Drawable> makeArrowImage()
{
    if (const auto svg = juce::parseXML (arrowSvg))
        return juce::Drawable::createFromSVG (*svg);
    return {};
}

// Rows 0 up to numInstrumentRows - 1 are single rows; any other value, negative or too large,
// means all rows.
bool isInstrumentRow (int row) { return row >= 0 && row < Dravo::numInstrumentRows; }
} // namespace

// Also sent as the hover hint by mouseEnter, so the tooltip and the hint show the same text.
const char* const RowExportButton::tooltipText = "Drag to export | Right-click: copy or save | Alt-drag: held gates";

RowExportButton::RowExportButton (DravoAudioProcessor& owner, int rowIndex, std::function<void (const juce::String&)> hoverText,
                                  zavrok::FileDragController::Performer dragPerformer)
    : juce::DrawableButton (isInstrumentRow (rowIndex) ? "ExportRow" : "ExportAll", juce::DrawableButton::ImageFitted), processor (owner),
      row (rowIndex), onHoverText (std::move (hoverText)), dragController (std::move (dragPerformer))
{
    // setImages keeps its own copies of the drawable, so the local image may be destroyed when the
    // constructor returns.
    const auto image = makeArrowImage();
    setImages (image.get());
    setTooltip (tooltipText);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

bool RowExportButton::exportsAllRows() const { return ! isInstrumentRow (row); }

juce::File RowExportButton::makeMidiFile (bool held)
{
    const auto folder = zavrok::FileClipboard::createTemporaryExportFolder (exportFolderName);
    // A default File means the folder could not be made, and no export is attempted.
    if (folder == juce::File())
        return {};

    // The clip export knows one value for all rows; every other row number means all rows here.
    const auto file = processor.exportMidiFile (folder, exportsAllRows() ? Dravo::allClipRows : row, held);
    // The name comes from the section's name: whatever it holds, only a file inside the new
    // folder is handed on.
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}

juce::String RowExportButton::getSaveLabel (bool held) const
{
    juce::String label;
    // A row missing from the display-name table leaves the label empty; with held gates it is then
    // just " / Held gates".
    if (exportsAllRows())
        label = "All rows";
    else if (const auto name = Dravo::instrumentDisplayNames.find (row); name != Dravo::instrumentDisplayNames.end())
        label = zavrok::utf8ToString (name->second) + " row";
    if (held)
        label << " / Held gates";
    return label;
}

void RowExportButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // Alt is read when the menu opens, not when an item is picked, and is carried into the
        // callback.
        const bool held = e.mods.isAltDown();
        juce::PopupMenu menu;
        menu.addItem (copyItemId, "Copy");
        menu.addItem (saveItemId, "Save to Disk");

        // The menu answers later; the safe pointer becomes null if the button is deleted
        // meanwhile, and the answer is then dropped.
        juce::Component::SafePointer<RowExportButton> button (this);
        menu.showMenuAsync (zavrok::PopupMenuPlacement::placePopupMenu (juce::PopupMenu::Options().withTargetComponent (this)),
                            [button, held] (int itemId) {
                                if (button != nullptr)
                                    button->handleMenuResult (itemId, held);
                            });
        // The base class never sees a right press.
        return;
    }

    // Every left press starts a gesture in the drag controller, before mouseDrag asks it to start
    // the drag.
    if (e.mods.isLeftButtonDown())
        dragController.beginGesture();
    juce::Button::mouseDown (e);
}

void RowExportButton::handleMenuResult (int itemId, bool held)
{
    if (itemId != copyItemId && itemId != saveItemId)
        return; // dismissed: nothing is written

    // Both items write a new file first; existsAsFile is also false for the empty File that
    // makeMidiFile returns on failure.
    const auto file = makeMidiFile (held);
    if (! file.existsAsFile())
    {
        reportStatus (couldNotCreate);
        return;
    }

    if (itemId == copyItemId)
    {
        juce::Component::SafePointer<RowExportButton> button (this);
        // The clipboard reports later, so its callback is guarded by a safe pointer in the same
        // way as the menu.
        zavrok::FileClipboard::copyFile (file, this, [button] (zavrok::FileClipboard::Result result) {
            if (button != nullptr)
                button->reportStatus ("Status: " + zavrok::FileClipboard::describeResult (result, exportLabel));
        });
        return;
    }

    // A copy: the window may rebuild its buttons from inside the call.
    const auto save = onSaveRequested;
    if (save)
        save (file, getSaveLabel (held));
}

void RowExportButton::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag with the left button alone exports; if the right button is also held, the drag
    // is ignored.
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    const bool held = e.mods.isAltDown();
    // The trace names the row, or -2 for all rows, and the held flag: row 3 with Alt gives "row=3
    // held=1".
    const auto trace = dragTracePrefix + juce::String (exportsAllRows() ? -2 : row) + " held=" + (held ? "1" : "0");
    juce::Component::SafePointer<RowExportButton> button (this);
    // The controller gets the file through the lambda rather than up front; if the button is gone
    // by then, it gets an empty File.
    const auto result = dragController.start (
        *this, [button, held] { return button != nullptr ? button->makeMidiFile (held) : juce::File(); }, trace, {});

    // An empty description means there is nothing to report, so the status is left as it is.
    if (const auto outcome = zavrok::FileDragController::describeResult (result, exportLabel); outcome.isNotEmpty())
        reportStatus ("Status: " + outcome);
}

void RowExportButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    // Copied before the call, like every callback here, so the callee may replace onHoverText
    // while it runs.
    const auto hint = onHoverText;
    if (hint)
        hint (tooltipText);
}

void RowExportButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    const auto hint = onHoverText;
    // An empty text clears the hint.
    if (hint)
        hint ({});
}

void RowExportButton::reportStatus (const juce::String& message)
{
    // Called through a copy for the same reason as the hover callback.
    const auto status = onStatus;
    if (status)
        status (message);
}
