// The help button and card of the whole window as a user reads them: the hint over "?" names a
// waiting update, and the card's quick start names the product properly. The pointer and clicks go
// through the window's peer.

#include "kit/dialogs/HelpDialog.h"
#include "kit/settings/SettingsStore.h"
#include "tests/support/PluginWindowFixture.h"

namespace
{
class HelpTextsTest : public DravoTest::PluginWindowFixture
{
protected:
    void SetUp() override { DravoTest::parkPointer(); }

    void TearDown() override
    {
        destroyWindow();
        DravoTest::handlePostedMessages();
    }

    // A check of the last hours found a newer version: the processor made next reads it from the
    // settings file instead of asking its service.
    void restartWithUpdateFound()
    {
        harness.processor->releaseResources();
        harness.processor.reset();

        auto* found = new juce::DynamicObject();
        found->setProperty ("last_checked_utc", juce::Time::getCurrentTime().toISO8601 (true));
        found->setProperty ("latest_version", "9.0.0");
        found->setProperty ("download_url", "https://zavrok.example/dravo-9.0.0");
        found->setProperty ("release_notes_url", "https://zavrok.example/notes");
        found->setProperty ("update_available", true);
        EXPECT_TRUE (zavrok::SettingsStore ("ZAVROK/Dravo").writeSection ("updates", juce::var (found)));
        // The test build has no service; this one is a loopback address where no one answers, and
        // the fresh check in the settings means that it is never asked.
        harness.processor = std::make_unique<DravoAudioProcessor> ("http://127.0.0.2:9");
        ASSERT_TRUE (processor().updateChecker.isUpdateAvailable());
    }

    juce::Button& helpButton() { return child<juce::Button> ("help-button"); }
};
} // namespace

// The hint over "?" tells of an update waiting, and the button shows "!" then.
TEST_F (HelpTextsTest, TheHintOverTheHelpButtonNamesAWaitingUpdate)
{
    for (const bool update : { false, true })
    {
        SCOPED_TRACE (update ? "an update waits" : "up to date");
        if (update)
            restartWithUpdateFound();
        showWindow();
        DravoTest::pumpTimerRounds (33);

        pointer (inWindow (helpButton()), {});
        DravoTest::pumpTimerRounds (33, 2);
        EXPECT_EQ (helpButton().getButtonText(), update ? "!" : "?");
        EXPECT_EQ (editor->getStatusText(), update ? "Update available - open Help & Privacy" : "Open Help & Privacy dialog");

        pointer ({ 4.0f, 4.0f }, {});
        destroyWindow();
    }
}

// The quick start of the help card a click on "?" opens routes the product's MIDI output by its
// possessive name.
TEST_F (HelpTextsTest, TheHelpCardSaysDravosMidiOutput)
{
    showWindow();
    clickThroughPeer (inWindow (helpButton()));
    DravoTest::handlePostedMessages();
    auto& help = child<HelpComponent> ("dravo-help");
    ASSERT_TRUE (help.isVisible());

    juce::String quickStart;
    for (const auto& block : help.getContent().blocks)
        if (block.text.contains ("MIDI output"))
            quickStart = block.text;
    EXPECT_TRUE (quickStart.startsWith ("1. Route Dravo's MIDI output to your drum instrument.")) << quickStart;
}
