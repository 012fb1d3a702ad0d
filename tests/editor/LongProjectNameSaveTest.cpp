// A project name as long as the file system takes: 80 CJK characters are 240 bytes, and with
// ".json" the file's name is 245 of the 255 bytes a name may have. The save goes through the
// library's save button handler and leaves the project and nothing else.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"
#include "views/ProjectFiles.h"

#include <gtest/gtest.h>

TEST (LongProjectNameSave, AProjectOfEightyCjkCharactersIsSavedUnderItsWholeName)
{
    DravoTest::TemporaryHome home;
    DravoTest::Harness harness;
    harness.processor->telemetryClient.markWelcomeShown();
    std::unique_ptr<DravoAudioProcessorEditor> editor (dynamic_cast<DravoAudioProcessorEditor*> (harness.processor->createEditor()));
    ASSERT_NE (editor, nullptr);

    const auto name = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\xad\x8c"), 80); // 80 x 3 bytes
    ASSERT_EQ (name.getNumBytesAsUTF8(), 240u);
    editor->saveProjectFromLibrary (name, "Long");

    EXPECT_EQ (editor->getStatusText(), "Status: Project saved - " + name);
    const auto file = getProjectsFolder().getChildFile (name + ".json");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (readProjectName (file), name);
    EXPECT_EQ (getProjectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";

    harness.processor->editorBeingDeleted (editor.get());
    editor.reset();
    DravoTest::handlePostedMessages();
}
