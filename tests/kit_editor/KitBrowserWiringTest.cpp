// The kit browser joined to the kit actions over a real processor in a temporary home, driven by
// clicks: stars store the startup favourite, a double click loads a kit, the entry menu's Delete
// removes the file and the entry.
#include "kit_editor/KitBrowserWiring.h"
#include "kit_editor/ProcessorKitBackend.h"

#include "tests/kit_editor/KitTestSupport.h"
#include "tests/views/OverlayTestHost.h"

namespace
{
// Two user kits are written before the backend is built, so the first list contains them. The
// message box hook records each title and keeps the result callback, so a test can answer later
// through pendingAnswer. The view reports that it is on the library page and counts its hide
// calls. The browser is attached to the view, the session is built, and then the browser is
// connected to the session. The last two calls load the active kit and fill the browser's list.
struct WiredBrowser : DravoTest::OverlayTestHost<DeviceProfileBrowser>
{
    WiredBrowser()
    {
        KitTest::writeKitFile (KitTest::userKit ("user_one", "One", 50, 4));
        KitTest::writeKitFile (KitTest::userKit ("user_two", "Two", 70, 5));

        overlay.setBounds (100, 100, 760, 345);
        overlay.setVisible (true);

        backend = makeProcessorKitBackend (*harness.processor,
                                           { [this] (juce::MessageBoxOptions options, KitEditorBackend::MessageBoxResult result) {
                                                asked.add (options.getTitle());
                                                pendingAnswer = std::move (result);
                                            },
                                             nullptr });
        KitEditorView view;
        view.isLibraryPage = [] { return true; };
        view.hide = [this] { ++hidden; };
        attachBrowserToView (view, overlay);
        session = std::make_unique<KitEditorSession> (backend, view);
        connectBrowserToSession (overlay, *session, *this);

        session->editKitById (backend.getActiveKitId());
        session->reloadKitList();
    }

    // Returns nullptr when the kit has no entry, so tests can check that an entry is gone.
    DeviceProfileBrowser::KitButton* entry (const juce::String& id)
    {
        for (auto& e : overlay.kitButtons)
            if (e->kitId == id)
                return e.get();
        return nullptr;
    }

    DravoTest::Harness harness;
    KitEditorBackend backend;
    std::unique_ptr<KitEditorSession> session;
    juce::StringArray asked;
    KitEditorBackend::MessageBoxResult pendingAnswer;
    int hidden = 0;
};
} // namespace

// Each star click writes startup-kit.txt: the kit's id to set the favourite, an empty file to
// clear it. The stars then follow the stored choice.
TEST (KitBrowserWiring, StarsStoreTheStartupFavouriteAndTheBrowserFollowsTheStoredChoice)
{
    WiredBrowser host;
    const auto file = KitTest::profilesFolder().getChildFile ("startup-kit.txt");

    host.clickOn (host.entry ("user_two")->favoriteButton);
    EXPECT_EQ (file.loadFileAsString(), "user_two");
    EXPECT_TRUE (host.entry ("user_two")->favoriteButton.getToggleState());
    EXPECT_FALSE (host.entry ("gm_standard")->favoriteButton.getToggleState());
    EXPECT_EQ (host.session->statusText, "Startup favorite saved for new Dravo instances.");

    host.clickOn (host.entry ("user_two")->favoriteButton);
    EXPECT_EQ (file.loadFileAsString(), "");
    EXPECT_TRUE (host.entry ("gm_standard")->favoriteButton.getToggleState());
    EXPECT_EQ (host.session->statusText, "New instances will use General MIDI.");
}

// A double click makes the kit active, loads it into the draft and hides the view once. A
// selection that a search makes or clears reaches the session too.
TEST (KitBrowserWiring, ClickingSelectsADoubleClickLoadsTheKitAndASearchCanHideTheSelection)
{
    WiredBrowser host;
    host.clickOn (*host.entry ("user_one"));
    ASSERT_TRUE (host.session->getSelectedKit().has_value());
    EXPECT_EQ (host.session->getSelectedKit()->id, "user_one");

    auto* two = host.entry ("user_two");
    DravoTest::click (host, host.getLocalPoint (two, two->getLocalBounds().getCentre()).toFloat(), {}, 2);
    DravoTest::handlePostedMessages();
    EXPECT_EQ (host.backend.getActiveKitId(), "user_two");
    EXPECT_EQ (host.session->draft.loadedKit.id, "user_two");
    EXPECT_EQ (host.hidden, 1);

    host.overlay.searchBox.setText ("general", true);
    DravoTest::handlePostedMessages();
    EXPECT_EQ (host.session->getSelectedKit()->id, "gm_standard") << "the first kit left is selected";
    host.overlay.searchBox.setText ("nothing at all", true);
    DravoTest::handlePostedMessages();
    EXPECT_FALSE (host.session->getSelectedKit().has_value());
}

TEST (KitBrowserWiring, TheMenusDeleteRemovesTheKitFileAndItsEntry)
{
    WiredBrowser host;
    const auto menu = host.session->buildKitMenu ("user_one");
    EXPECT_EQ (menu.getNumItems(), 3);

    // Item 3 of the three-item menu is Delete, which first asks for confirmation; answering 1
    // confirms it.
    host.session->kitMenuChosen ("user_one", 3);
    ASSERT_EQ (host.asked, juce::StringArray { "Delete kit?" });
    host.pendingAnswer (1);

    EXPECT_FALSE (KitTest::kitFile ("user_one").exists());
    EXPECT_EQ (host.entry ("user_one"), nullptr);
    EXPECT_NE (host.entry ("user_two"), nullptr);
    EXPECT_EQ (host.session->statusText, "Kit deleted.");
}

// The list is read again when an entry is clicked, so a kit file written after the host was built
// appears then, and the clicked kit stays selected.
TEST (KitBrowserWiring, AKitWrittenByAnotherProcessAppearsAtTheNextSelection)
{
    WiredBrowser host;
    EXPECT_EQ (host.entry ("user_three"), nullptr);

    KitTest::writeKitFile (KitTest::userKit ("user_three", "Three"));
    host.clickOn (*host.entry ("user_one"));
    EXPECT_NE (host.entry ("user_three"), nullptr);
    EXPECT_EQ (host.overlay.selectedKitId, "user_one");
}
