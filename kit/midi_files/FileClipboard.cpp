#include "kit/midi_files/FileClipboard.h"

#include "kit/platform/FileUri.h"
#include "kit/platform/UserTemporaryFolder.h"

namespace zavrok
{
namespace
{
juce::String newFolderId()
{
    return juce::Uuid().toString(); // 32 lower-case hexadecimal digits, no dashes
}

bool isUsableFolderName (const juce::String& name)
{
    // A leading '~' would name a home folder wherever a path is resolved with getChildFile.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.startsWithChar ('~');
}
} // namespace

juce::File FileClipboard::createTemporaryExportFolder (const juce::String& name)
{
    // The legal form can still be empty, "." or "..", or start with '~'; any of these is refused
    // with an empty File.
    const auto productFolderName = juce::File::createLegalFileName (name);
    if (! isUsableFolderName (productFolderName))
        return {};

    juce::File base, exports, product, exportFolder;
    // Levels are made in turn and the chain stops at the first failure, so no level is ever made
    // inside one that was refused.
    if (platform::openUserTemporaryFolder (base).failed()
        || platform::createPrivateSubfolder (base, "Zavrok MIDI Exports", exports).failed()
        || platform::createPrivateSubfolder (exports, productFolderName, product).failed()
        || platform::createPrivateSubfolder (product, newFolderId(), exportFolder).failed())
        return {};
    return exportFolder;
}

void FileClipboard::copyFile (const juce::File& file, juce::Component* component, std::function<void (Result)> onComplete)
{
    // A file that is absent and one that holds zero bytes both fail here with the same message.
    if (! file.existsAsFile() || file.getSize() <= 0)
    {
        complete ({ false, validationStep, "The MIDI file is missing or empty." }, std::move (onComplete));
        return;
    }

    complete (publishFile (file, component), std::move (onComplete));
}

FileClipboard::Result FileClipboard::publishFile (const juce::File& file, juce::Component*)
{
    // Without an X display JUCE's clipboard calls would reach Xlib with no connection.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return { false, publishStep, "Opening clipboard failed (no display)." };

    const auto uri = platform::fileUriOf (file);
    if (uri.isEmpty())
        return { false, publishStep, "Publishing file failed (the path is not absolute)." };

    juce::SystemClipboard::copyTextToClipboard (uri);
    // Reading back confirms that the clipboard now holds exactly this URI; any other text,
    // including none, is reported as a failure.
    if (juce::SystemClipboard::getTextFromClipboard() != uri)
        return { false, publishStep, "Publishing file failed (the clipboard did not take the text)." };

    return { true, publishStep, {} };
}

void FileClipboard::complete (Result result, std::function<void (Result)> onComplete)
{
    juce::Logger::writeToLog ("MIDI file clipboard [" + result.step
                              + "]: " + (result.ok ? juce::String ("file published") : result.message));

    // The result is copied into the lambda, so it outlives this call; an empty callback is
    // skipped.
    juce::MessageManager::callAsync ([result, onComplete = std::move (onComplete)] {
        if (onComplete)
            onComplete (result);
    });
}

juce::String FileClipboard::describeResult (const Result& result, const juce::String& label)
{
    if (result.ok)
        return label + " MIDI file copied to clipboard.";
    return "Could not copy " + label + " MIDI file. " + result.message + " Use Save to Disk.";
}
} // namespace zavrok
