// An assistant changes the song over MCP (get_json, then set_json through the instance's own
// bridge files) while the musician has an unwritten edit in the window, or had one when the window
// was closed: the edit stays unwritten (Write and Revert lit, its marks shown, the status line says
// so), Ctrl+Z takes back the musician's step and leaves the assistant's change, Revert returns to
// the written song with the assistant's change in it, and the bridge's undo takes back only the
// assistant's change. Clicks and keys go through the window's peer.

#include "tests/editor/EditStateWindow.h"

#include "tests/support/InstanceWithBridge.h"
#include "views/DrumGridMarks.h"
#include "views/SectionStripComponent.h"

#include <functional>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr const char* editedStatus = "Status: Project edited - Write or Revert";

class AssistantChangeEditTest : public DravoTest::EditStateWindow
{
public:
    void SetUp() override
    {
        DravoTest::parkPointer();
        processor().mcpBridge->timerCallback();
    }

    // Verse (two entries, the first in the grid) and Chorus, nothing edited, "Section" on Verse.
    void loadVerseAndChorus()
    {
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().projectEdited = false;
            processor().dirtyProjectBaseline.reset();
        }
        loadSong (
            { sectionWith ("Verse",
                           { patternWith ("Beat", { { 0, "x.......x......." } }), patternWith ("Fill", { { 1, "....x.......x..." } }) }),
              sectionWith ("Chorus", { patternWith ("Back", { { 1, "x...x...x...x..." } }) }) });
    }

    SectionStripComponent& strip() { return child<SectionStripComponent> ("section-strip"); }

    // What the musician sees of an unwritten edit, once the window's refresh has run: Write and
    // Revert, the edited chain entries, the tab that carries the edited mark and the grid's marked
    // steps.
    std::string editShown()
    {
        DravoTest::pumpTimerRounds (33, 2);
        std::string shown = writeButton().isEnabled() && revertButton().isEnabled() ? "lit"
            : ! writeButton().isEnabled() && ! revertButton().isEnabled()           ? "dark"
                                                                                    : "half lit";
        shown += projectEdited() ? ", edited" : ", clean";
        shown += ", entries {";
        for (const int slot : songRow().editedSlots)
            shown += " " + std::to_string (slot);
        shown += " }, tab " + std::to_string (strip().activeSection) + ", steps " + std::to_string (markedSteps());
        return shown;
    }

    int markedSteps()
    {
        int steps = 0;
        for (int r = 0; r < 6; ++r)
        {
            const auto marks = readDrumGridRowMarks (model(), r);
            for (size_t step = 0; step < marks.changed.size(); ++step)
                steps += (marks.added[step] || marks.removed[step] || marks.changed[step]) ? 1 : 0;
        }
        return steps;
    }

    // The song as a user reads it: each section's name and its entries' kick and snare rows.
    std::vector<std::string> outline()
    {
        std::vector<std::string> lines;
        for (const auto& section : model().getSectionedProject().sections)
        {
            auto line = section.name.toStdString() + ":";
            for (const auto& pattern : section.sequence.patterns)
            {
                line += " " + pattern.name + "[";
                for (const int row : { 0, 1 })
                {
                    const auto found = pattern.instruments.find (row);
                    line += std::to_string (row) + "=" + (found != pattern.instruments.end() ? found->second : std::string (16, '.'));
                }
                line += "]";
            }
            lines.push_back (line);
        }
        return lines;
    }

    // An assistant reads the song and sends it back with its change, as an MCP client does.
    void assistantChanges (const std::function<void (juce::DynamicObject& project)>& change)
    {
        const auto read = bridge.send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        change (*project.getDynamicObject());
        const auto written = bridge.send ("set_json",
                                          { { "project", project },
                                            { "expectedRevision", read["revision"] },
                                            { "changeId", "assistant-" + juce::String (bridge.requests) } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        DravoTest::handlePostedMessages();
    }

    // The bridge's undo of the assistant's last change.
    void assistantUndoes()
    {
        const auto read = bridge.send ("get_json");
        const auto undone = bridge.send (
            "undo", { { "expectedRevision", read["revision"] }, { "changeId", "assistant-undo-" + juce::String (bridge.requests) } });
        ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
        DravoTest::handlePostedMessages();
    }

    // The status line once the notice of the assistant's change has had its time.
    bool statusSettlesOn (const juce::String& text)
    {
        pointer ({ 2.0f, 2.0f }, {}); // off the grid, whose hint would take the line
        return DravoTest::pumpUntil ([&] { return editor->getStatusText() == text; });
    }

    static juce::var sectionsOf (juce::DynamicObject& project) { return project.getProperty ("sections"); }
    static juce::DynamicObject& sectionOf (juce::DynamicObject& project, int index)
    {
        return *sectionsOf (project)[index].getDynamicObject();
    }
    // A section as the assistant writes one: Chorus's members with another name and one entry,
    // Ride, that plays the kick on every other step.
    static juce::var newSection (juce::DynamicObject& project, const juce::String& name)
    {
        auto section = juce::JSON::parse (juce::JSON::toString (sectionsOf (project)[1]));
        section.getDynamicObject()->setProperty ("name", name);
        auto ride = juce::JSON::parse (juce::JSON::toString (section["sequence"][0]));
        ride.getDynamicObject()->setProperty ("name", "Ride");
        auto* instruments = new juce::DynamicObject();
        instruments->setProperty ("BD", "x.x.x.x.x.x.x.x.");
        ride.getDynamicObject()->setProperty ("instruments", juce::var (instruments));
        section.getDynamicObject()->setProperty ("sequence", juce::Array<juce::var> { ride });
        return section;
    }

    DravoTest::BridgeRequests bridge { processor() };
};

const std::vector<std::string> loaded { "Verse: Beat[0=x.......x.......1=................] Fill[0=................1=....x.......x...]",
                                        "Chorus: Back[0=................1=x...x...x...x...]" };
const std::string verseEdited = "Verse: Beat[0=x.......x.......1=...x............] Fill[0=................1=....x.......x...]";
} // namespace

//==================================================================================================
// The musician clicks a snare step of Verse's first entry; an assistant then changes the song in
// one of several ways. The step stays an unwritten edit wherever Verse now stands; one Ctrl+Z
// takes it back and leaves the assistant's change, Ctrl+Shift+Z gives it back, and Revert returns
// to the written song with the assistant's change in it.
TEST_F (AssistantChangeEditTest, TheMusiciansUnwrittenStepOutlivesAnAssistantsChange)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::DynamicObject&)> change;
        std::vector<std::string> written; // the written song with the assistant's change
        int verse; // where Verse stands afterwards
    };
    const Case cases[] = {
        { "renames the other section",
          [] (juce::DynamicObject& p) { sectionOf (p, 1).setProperty ("name", "Refrain"); },
          { loaded[0], "Refrain: Back[0=................1=x...x...x...x...]" },
          0 },
        { "renames the edited section",
          [] (juce::DynamicObject& p) { sectionOf (p, 0).setProperty ("name", "Intro"); },
          { "Intro" + loaded[0].substr (5), loaded[1] },
          0 },
        { "adds a section at the end",
          [] (juce::DynamicObject& p) { sectionsOf (p).getArray()->add (newSection (p, "Coda")); },
          { loaded[0], loaded[1], "Coda: Ride[0=x.x.x.x.x.x.x.x.1=................]" },
          0 },
        { "adds a section at the front and keeps Verse active",
          [] (juce::DynamicObject& p) {
              sectionsOf (p).getArray()->insert (0, newSection (p, "Intro"));
              p.setProperty ("activeSectionIndex", 1);
          },
          { "Intro: Ride[0=x.x.x.x.x.x.x.x.1=................]", loaded[0], loaded[1] },
          1 },
        { "deletes the other section", [] (juce::DynamicObject& p) { sectionsOf (p).getArray()->remove (1); }, { loaded[0] }, 0 },
        { "changes the other section's pattern",
          [] (juce::DynamicObject& p) {
              auto chorusBack = sectionOf (p, 1).getProperty ("sequence")[0];
              chorusBack["instruments"].getDynamicObject()->setProperty ("BD", "x...............");
          },
          { loaded[0], "Chorus: Back[0=x...............1=x...x...x...x...]" },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadVerseAndChorus();
        openWindow();
        ASSERT_EQ (outline(), loaded);

        clickAt (gridCell (1, 3));
        ASSERT_EQ (editShown(), "lit, edited, entries { 0 }, tab 0, steps 1");
        ASSERT_EQ (outline()[0], verseEdited);

        assistantChanges (c.change);
        auto edited = c.written;
        edited[(size_t) c.verse] = c.written[(size_t) c.verse].substr (0, c.written[(size_t) c.verse].find (':')) + verseEdited.substr (5);
        EXPECT_EQ (outline(), edited) << "the assistant's change is in the song beside the step";
        const auto marks = "lit, edited, entries { 0 }, tab " + std::to_string (c.verse) + ", steps 1";
        EXPECT_EQ (editShown(), marks);
        EXPECT_TRUE (statusSettlesOn (editedStatus)) << "after the assistant's notice: " << editor->getStatusText();

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (outline(), c.written) << "Ctrl+Z took back the step, not the assistant's change";
        EXPECT_EQ (editShown(), "dark, clean, entries { }, tab -1, steps 0");

        EXPECT_TRUE (ctrlKey ('z', true));
        EXPECT_EQ (outline(), edited);
        EXPECT_EQ (editShown(), marks);

        clickAt (inWindow (revertButton()));
        EXPECT_EQ (outline(), c.written) << "Revert keeps the assistant's change";
        EXPECT_EQ (editShown(), "dark, clean, entries { }, tab -1, steps 0");
        closeWindow();
    }
}

// The bridge's undo is the assistant's: it takes back the rename and leaves the musician's step
// unwritten, and the step is still the musician's to take back.
TEST_F (AssistantChangeEditTest, TheBridgesUndoTakesBackOnlyTheAssistantsChange)
{
    loadVerseAndChorus();
    openWindow();
    clickAt (gridCell (1, 3));
    assistantChanges ([] (juce::DynamicObject& p) { sectionOf (p, 1).setProperty ("name", "Refrain"); });
    ASSERT_EQ (model().getSectionName (1), "Refrain");

    assistantUndoes();
    EXPECT_EQ (outline(), (std::vector<std::string> { verseEdited, loaded[1] }));
    EXPECT_EQ (editShown(), "lit, edited, entries { 0 }, tab 0, steps 1");

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (outline(), loaded);
    EXPECT_EQ (editShown(), "dark, clean, entries { }, tab -1, steps 0");
}

// The unwritten edit is the instance's, not the window's: an assistant's change while the window
// is closed leaves it unwritten for the window that opens next, whose Revert keeps the change.
TEST_F (AssistantChangeEditTest, AnEditLeftInAClosedWindowStaysUnwrittenThroughAnAssistantsChange)
{
    loadVerseAndChorus();
    openWindow();
    clickAt (gridCell (1, 3));
    closeWindow();

    assistantChanges ([] (juce::DynamicObject& p) { sectionOf (p, 1).setProperty ("name", "Refrain"); });
    EXPECT_TRUE (projectEdited()) << "the host's state keeps the edit unwritten";
    EXPECT_TRUE (processorHasBaseline());

    openWindow();
    EXPECT_EQ (outline(), (std::vector<std::string> { verseEdited, "Refrain: Back[0=................1=x...x...x...x...]" }));
    EXPECT_EQ (editShown(), "lit, edited, entries { 0 }, tab 0, steps 1");

    clickAt (inWindow (revertButton()));
    EXPECT_EQ (outline(), (std::vector<std::string> { loaded[0], "Refrain: Back[0=................1=x...x...x...x...]" }));
    EXPECT_EQ (editShown(), "dark, clean, entries { }, tab -1, steps 0");
}

// The musician drags Gamma's tab to the front and leaves the move unwritten; an assistant reads
// the song, renames its first section, Gamma, to GammaX and gives it Humanize 10 %. The change is
// Gamma's wherever Gamma stands: no tab carries the edited mark (each section is itself, only
// their order changed), and Revert gives the written order with GammaX, its pattern and its 10 %
// in Gamma's place, Alpha and Beta untouched.
TEST_F (AssistantChangeEditTest, AnAssistantsChangeAfterATabDragStaysOnTheSectionItNamed)
{
    processor().sectionParameter->setValueNotifyingHost (0.0f);
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        processor().projectEdited = false;
        processor().dirtyProjectBaseline.reset();
    }
    loadSong ({ sectionWith ("Alpha", { patternWith ("A", { { 0, "x...x...x...x..." } }) }),
                sectionWith ("Beta", { patternWith ("B", { { 1, "....x.......x..." } }) }),
                sectionWith ("Gamma", { patternWith ("G", { { 0, "x.x.x.x.x.x.x.x." } }) }) });
    openWindow();

    // Each section as "name h<humanize %>: <its patterns' names and kicks>".
    const auto song = [this] {
        std::vector<std::string> lines;
        for (const auto& section : model().getSectionedProject().sections)
        {
            auto line
                = section.name.toStdString() + " h" + std::to_string (SongMode::toPercent (section.knobs[SongMode::humanizeKnob])) + ":";
            for (const auto& pattern : section.sequence.patterns)
            {
                const auto kick = pattern.instruments.find (0);
                line += " " + pattern.name + "[" + (kick != pattern.instruments.end() ? kick->second : std::string (16, '.')) + "]";
            }
            lines.push_back (line);
        }
        return lines;
    };
    const std::string alpha = "Alpha h0: A[x...x...x...x...]", beta = "Beta h0: B[................]";

    const auto from = inWindow (strip(), strip().getTabArea (2));
    const auto to = editor->getLocalPoint (&strip(), juce::Point<float> ((float) strip().getTabArea (0).getX() + 2.0f, 15.0f));
    pointer (from, {});
    for (int step = 0; step <= 8; ++step)
        pointer (from + (to - from) * ((float) step / 8.0f), juce::ModifierKeys::leftButtonModifier);
    pointer (to, {});
    DravoTest::handlePostedMessages();
    ASSERT_EQ (song(), (std::vector<std::string> { "Gamma h0: G[x.x.x.x.x.x.x.x.]", alpha, beta }));
    ASSERT_TRUE (projectEdited());

    assistantChanges ([] (juce::DynamicObject& p) {
        sectionOf (p, 0).setProperty ("name", "GammaX");
        sectionOf (p, 0).setProperty ("humanize", 10);
    });
    EXPECT_EQ (song(), (std::vector<std::string> { "GammaX h10: G[x.x.x.x.x.x.x.x.]", alpha, beta }));
    DravoTest::pumpTimerRounds (33, 2);
    EXPECT_EQ (strip().activeSection, -1) << "no section differs from its written self";

    clickAt (inWindow (revertButton()));
    EXPECT_EQ (song(), (std::vector<std::string> { alpha, beta, "GammaX h10: G[x.x.x.x.x.x.x.x.]" }))
        << "the written order, with the assistant's change on the section it named";
    EXPECT_FALSE (projectEdited());
}
