// The kit browser on a headless canvas, driven by clicks and keys: collections and their order,
// search, the selection and its reports, arrow keys over two columns, the stars, the layout and
// the pictures.
#include "kit_editor/DeviceProfileBrowser.h"

#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using DeviceProfiles::DeviceProfile;

namespace
{
// Builds a bare profile with only id, name, vendor and the two factory flags set. `included`
// becomes isFactory, which puts the kit in the included collection. `legacy` marks an old factory
// kit, which the listing test expects to appear only when it is the active kit.
DeviceProfile kit (const juce::String& id, const juce::String& name, bool included, const juce::String& vendor = {}, bool legacy = false)
{
    DeviceProfile k;
    k.id = id;
    k.name = name;
    k.vendor = vendor;
    k.isFactory = included;
    k.legacyFactory = legacy;
    return k;
}

// Six kits in mixed order: two user kits, three current factory kits and one legacy factory kit.
// The user kits are given Beta before Alpha, and the listing keeps that order, so the list is not
// sorted by name.
std::vector<DeviceProfile> library()
{
    return { kit ("gm_standard", "General MIDI", true, "GM"),  kit ("user_beta", "Beta Room", false, "Studio One"),
             kit ("multi_channel", "Multi Channel", true),     kit ("old_box", "Old Box", true, "Vintage", true),
             kit ("user_alpha", "Alpha Kit", false, "Roland"), kit ("tr8s", "TR-8S", true, "Roland") };
}

// Each callback is recorded as one line of text in `reports`, so a test can compare the exact
// sequence of callbacks. An empty id shows up as the verb followed by a trailing space, for
// example "selected ".
struct BrowserHost : DravoTest::OverlayTestHost<DeviceProfileBrowser>
{
    BrowserHost()
    {
        // The layout test checks exact child bounds for this 760 by 345 size.
        overlay.setBounds (100, 100, 760, 345);
        overlay.setVisible (true);
        overlay.onKitSelected = [this] (const juce::String& id) { reports.add ("selected " + id); };
        overlay.onKitActivated = [this] (const juce::String& id) { reports.add ("activated " + id); };
        overlay.onStartupFavoriteChanged = [this] (const juce::String& id) { reports.add ("favourite " + id); };
        // The report includes the size of the area passed with the menu request; the right-click
        // test expects 1x1 there.
        overlay.onKitMenuRequested = [this] (const juce::String& id, juce::Rectangle<int> area) {
            reports.add ("menu " + id + " " + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()));
        };
        overlay.setKits (library(), {});
    }

    DeviceProfileBrowser& browser() { return overlay; }

    // Gives the ids of the entry buttons in their order in kitButtons, which is the list as it is
    // currently filtered and ordered.
    juce::StringArray listed()
    {
        juce::StringArray ids;
        for (const auto& entry : browser().kitButtons)
            ids.add (entry->kitId);
        return ids;
    }

    // Throws rather than returning a reference to nothing, so a test that asks for a hidden kit
    // fails at once.
    DeviceProfileBrowser::KitButton& entry (const juce::String& id)
    {
        for (auto& e : browser().kitButtons)
            if (e->kitId == id)
                return *e;
        throw std::runtime_error ("no entry");
    }

    // A key as the window delivers it: to the focused component's key listeners first.
    bool key (const juce::KeyPress& k)
    {
        const bool taken = getPeer()->handleKeyPress (k);
        // Runs anything the key handling posted, so the test sees the state after asynchronous
        // updates.
        DravoTest::handlePostedMessages();
        return taken;
    }

    void search (const juce::String& text)
    {
        // Passing true sends the change notification as typing would, so the browser filters;
        // posted messages are then run.
        browser().searchBox.setText (text, true);
        DravoTest::handlePostedMessages();
    }

    juce::StringArray reports;
};

// Unmodified arrow keys; the search box test shows that a shift-modified arrow is not used for
// list navigation.
const juce::KeyPress left { juce::KeyPress::leftKey }, right { juce::KeyPress::rightKey }, up { juce::KeyPress::upKey },
    down { juce::KeyPress::downKey };
} // namespace

// Category 0 is All, 1 is the user kits and 2 the included kits. All lists the user kits before
// the factory kits. The legacy kit old_box is left out unless it is the active kit, and then it
// appears among the factory kits.
TEST (DeviceProfileBrowser, EachCollectionListsItsKitsMyKitsFirstInAll)
{
    struct Case
    {
        int category;
        juce::String activeKit;
        juce::StringArray ids;
    };
    const Case cases[] = {
        { 0, {}, { "user_beta", "user_alpha", "gm_standard", "multi_channel", "tr8s" } },
        { 1, {}, { "user_beta", "user_alpha" } },
        { 2, {}, { "gm_standard", "multi_channel", "tr8s" } },
        { 0, "old_box", { "user_beta", "user_alpha", "gm_standard", "multi_channel", "old_box", "tr8s" } },
        { 2, "old_box", { "gm_standard", "multi_channel", "old_box", "tr8s" } },
        { 1, "old_box", { "user_beta", "user_alpha" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + " " + c.activeKit);
        BrowserHost host;
        host.browser().activeKitId = c.activeKit;
        host.browser().category = c.category;
        // Setting category directly skips the tab click, so the toggles must be updated by hand
        // before the list is rebuilt.
        host.browser().updateCategoryToggles();
        host.browser().rebuildKitList (false, false);
        EXPECT_EQ (host.listed(), c.ids);
        EXPECT_EQ (host.browser().allButton.getToggleState(), c.category == 0);
        EXPECT_EQ (host.browser().userButton.getToggleState(), c.category == 1);
        EXPECT_EQ (host.browser().includedButton.getToggleState(), c.category == 2);
    }
}

// Every whitespace-separated word must match, ignoring case, and the words may land in different
// fields and in any order. "KIT roland" matches the name "Alpha Kit" and the vendor "Roland".
// "room studio" matches the name "Beta Room" and the vendor "Studio One". A search of only
// whitespace lists the same kits as no search.
TEST (DeviceProfileBrowser, SearchWordsMustAllOccurInNameOrMakerInAnyCase)
{
    struct Case
    {
        const char* text;
        juce::StringArray ids;
    };
    const Case cases[] = {
        { "roland", { "user_alpha", "tr8s" } }, { "KIT roland", { "user_alpha" } },
        { "roland kit", { "user_alpha" } },     { " \t ", { "user_beta", "user_alpha", "gm_standard", "multi_channel", "tr8s" } },
        { "room studio", { "user_beta" } },     { "nothing", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        BrowserHost host;
        host.search (c.text);
        EXPECT_EQ (host.listed(), c.ids);
    }
}

TEST (DeviceProfileBrowser, ASearchThatHidesTheSelectionSelectsTheFirstEntryOrReportsNone)
{
    BrowserHost host;
    host.clickOn (host.entry ("gm_standard"));
    EXPECT_EQ (host.reports, juce::StringArray { "selected gm_standard" });
    EXPECT_EQ (host.browser().selectedKitId, "gm_standard");

    host.reports.clear();
    // "roland" leaves user_alpha and tr8s; user_alpha is the first entry because user kits come
    // first.
    host.search ("roland");
    EXPECT_EQ (host.reports, juce::StringArray { "selected user_alpha" });
    EXPECT_TRUE (host.entry ("user_alpha").getToggleState());

    host.reports.clear();
    host.search ("zzz");
    // With nothing left, the selection is cleared and reported as an empty id.
    EXPECT_EQ (host.reports, juce::StringArray { "selected " });
    EXPECT_TRUE (host.browser().emptyLabel.isVisible());
    EXPECT_EQ (host.browser().emptyLabel.getText(), "No matching kits.\nTry another name or maker.");
}

// After setKits the library holds one factory kit. Clicking the All tab, which is already shown,
// sends no report. The User tab is empty, so it reports an empty selection and shows the text for
// having no saved kits.
TEST (DeviceProfileBrowser, TabsShowTheirCollectionAndTheShownTabReportsNothing)
{
    BrowserHost host;
    host.browser().setKits ({ kit ("gm_standard", "General MIDI", true) }, "gm_standard");

    host.clickOn (host.browser().allButton);
    EXPECT_TRUE (host.reports.isEmpty());

    host.clickOn (host.browser().userButton);
    EXPECT_EQ (host.reports, juce::StringArray { "selected " });
    EXPECT_EQ (host.browser().emptyLabel.getText(), "No saved kits yet.\nCreate a kit to learn your own MIDI notes.");
    EXPECT_TRUE (host.browser().emptyLabel.isVisible());
    EXPECT_TRUE (host.browser().userButton.getToggleState());
    EXPECT_FALSE (host.browser().allButton.getToggleState());
}

// Right and Left step by one within a line, while Up and Down step by two. Down from 3 lands on 4
// even though 4 is in the other column. No key wraps: 2 Left stays on 2 instead of going to the
// previous line. A start of -1 means the focus is in the search box and nothing is selected, and
// then Up or Left selects the first entry.
TEST (DeviceProfileBrowser, ArrowKeysWalkTwoColumnsAndStopAtTheEdges)
{
    struct Case
    {
        int from;
        juce::KeyPress key;
        int to;
    };
    // Five entries: lines [0 1], [2 3], [4].
    const Case cases[] = {
        { 1, down, 3 },  { 3, down, 4 }, { 4, down, 4 }, { 4, right, 4 }, { 1, up, 1 },  { 2, left, 2 },
        { 0, right, 1 }, { 3, up, 1 },   { 3, left, 2 }, { 0, down, 2 },  { -1, up, 0 }, { -1, left, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + c.key.getTextDescription());
        BrowserHost host;
        const auto ids = host.listed();
        ASSERT_EQ (ids.size(), 5);
        if (c.from >= 0)
            host.entry (ids[c.from]).grabKeyboardFocus();
        else
            host.browser().searchBox.grabKeyboardFocus();
        // Reports are not cleared afterwards, and the cases that stay in place expect none, so
        // setSelectedKitId must not report.
        host.browser().setSelectedKitId (c.from >= 0 ? ids[c.from] : juce::String());

        // The key counts as consumed even at an edge where the selection stays put.
        EXPECT_TRUE (host.key (c.key));
        EXPECT_EQ (host.browser().selectedKitId, ids[c.to]);
        EXPECT_EQ (host.reports, c.to == c.from ? juce::StringArray() : juce::StringArray { "selected " + ids[c.to] });
        if (c.from >= 0)
        {
            EXPECT_TRUE (host.entry (ids[c.to]).hasKeyboardFocus (false)) << "the focus follows the selection";
        }
    }
}

// Down from the search box with nothing selected picks the first entry, user_beta. The next Down
// moves two entries, to index 2, gm_standard, while the focus stays in the box.
TEST (DeviceProfileBrowser, ArrowsInTheSearchBoxMoveTheSelectionButKeepTheFocusThereAndReturnActivates)
{
    BrowserHost host;
    host.browser().searchBox.grabKeyboardFocus();

    EXPECT_TRUE (host.key (down));
    EXPECT_EQ (host.browser().selectedKitId, "user_beta") << "nothing selected: the first entry";
    EXPECT_TRUE (host.key (down));
    EXPECT_EQ (host.browser().selectedKitId, "gm_standard");
    EXPECT_TRUE (host.browser().searchBox.hasKeyboardFocus (false));

    host.reports.clear();
    host.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (host.reports, juce::StringArray { "activated gm_standard" });

    host.key (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (host.browser().selectedKitId, "gm_standard") << "a modified arrow belongs to the search box";
}

TEST (DeviceProfileBrowser, ReturnWithNoSelectionActivatesTheFirstEntry)
{
    BrowserHost host;
    // Only the activation is reported, not the implied selection of the first entry, user_beta.
    host.browser().activateFocusedKit();
    EXPECT_EQ (host.reports, juce::StringArray { "activated user_beta" });
    EXPECT_EQ (host.browser().selectedKitId, "user_beta");
}

// Clicking a star only reports the wished favourite; the star changes once the owner calls
// setStartupFavoriteId. Clicking the lit star reports an empty id to clear it. An empty favourite
// lights the General MIDI star again. Space on a focused star acts as a click.
TEST (DeviceProfileBrowser, StarsReportTheChoiceAndChangeOnlyWhenTheOwnerStoresIt)
{
    BrowserHost host;
    auto& gmStar = host.entry ("gm_standard").favoriteButton;
    EXPECT_TRUE (gmStar.getToggleState()) << "General MIDI until the owner says otherwise";
    EXPECT_EQ (gmStar.getComponentID(), "kit-startup-favorite-gm_standard");
    EXPECT_EQ (gmStar.getTitle(), "Clear startup favorite: General MIDI");

    host.clickOn (gmStar);
    host.clickOn (host.entry ("user_alpha").favoriteButton);
    EXPECT_EQ (host.reports, (juce::StringArray { "favourite ", "favourite user_alpha" }));
    EXPECT_FALSE (host.entry ("user_alpha").favoriteButton.getToggleState());

    host.browser().setStartupFavoriteId ("user_alpha");
    EXPECT_TRUE (host.entry ("user_alpha").favoriteButton.getToggleState());
    EXPECT_FALSE (host.entry ("gm_standard").favoriteButton.getToggleState());
    EXPECT_EQ (host.entry ("user_alpha").favoriteButton.getTooltip(), "Startup kit. Click to return to General MIDI for new instances.");

    host.entry ("user_beta").favoriteButton.grabKeyboardFocus();
    host.reports.clear();
    host.key (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (host.reports, juce::StringArray { "favourite user_beta" });

    host.browser().setStartupFavoriteId ({});
    EXPECT_TRUE (host.entry ("gm_standard").favoriteButton.getToggleState());
}

// A right click asks for the menu and leaves the selection empty. A double click reports one
// selection per click and then the activation.
TEST (DeviceProfileBrowser, ARightClickAsksForTheMenuWithoutSelectingAndADoubleClickActivates)
{
    BrowserHost host;
    auto& alpha = host.entry ("user_alpha");
    DravoTest::click (host, host.getLocalPoint (&alpha, alpha.getLocalBounds().getCentre()).toFloat(),
                      juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (host.reports, juce::StringArray { "menu user_alpha 1x1" });
    EXPECT_TRUE (host.browser().selectedKitId.isEmpty());

    host.reports.clear();
    DravoTest::click (host, host.getLocalPoint (&alpha, alpha.getLocalBounds().getCentre()).toFloat(), {}, 2);
    EXPECT_EQ (host.reports, (juce::StringArray { "selected user_alpha", "selected user_alpha", "activated user_alpha" }));
    EXPECT_EQ (host.browser().selectedKitId, "user_alpha");
}

TEST (DeviceProfileBrowser, TheLayoutAt760By345)
{
    BrowserHost host;
    auto& b = host.browser();
    EXPECT_EQ (b.allButton.getBounds(), juce::Rectangle<int> (0, 0, 90, 32));
    EXPECT_EQ (b.userButton.getBounds(), juce::Rectangle<int> (90, 0, 90, 32));
    EXPECT_EQ (b.includedButton.getBounds(), juce::Rectangle<int> (180, 0, 90, 32));
    EXPECT_EQ (b.searchBox.getBounds(), juce::Rectangle<int> (284, 0, 476, 32));
    EXPECT_EQ (b.listViewport.getBounds(), juce::Rectangle<int> (0, 45, 760, 300));
    EXPECT_EQ (b.emptyLabel.getBounds(), juce::Rectangle<int> (16, 61, 728, 268));
    EXPECT_EQ (b.kitButtons[0]->getBounds(), juce::Rectangle<int> (0, 0, 371, 28));
    EXPECT_EQ (b.kitButtons[1]->getBounds(), juce::Rectangle<int> (379, 0, 371, 28));
    EXPECT_EQ (b.kitButtons[4]->getBounds(), juce::Rectangle<int> (0, 68, 371, 28));
    EXPECT_EQ (b.kitButtons[0]->favoriteButton.getBounds(), juce::Rectangle<int> (342, 0, 28, 28));
}

TEST (DeviceProfileBrowser, PicturesShowTheSelectedEntryTheUsersDotAndTheStar)
{
    // colourAt takes the scale along with component coordinates, so the same points are checked at
    // all three scales.
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        const auto percent = juce::String (juce::roundToInt (scale * 100));
        SCOPED_TRACE (percent);
        BrowserHost host;
        host.browser().setSelectedKitId ("user_alpha");
        auto picture = DravoTest::pictureOf (host.browser(), scale);
        DravoTest::writePicture (picture, "kit-browser-" + percent);

        const auto offset = host.browser().listViewport.getPosition();
        const auto& alpha = host.entry ("user_alpha"); // right column, first line
        const auto& beta = host.entry ("user_beta");
        // Maps a point inside an entry to browser coordinates by adding the viewport's position
        // and the entry's position; this ignores scrolling, and the list starts unscrolled.
        const auto inside = [&] (const juce::Component& e, int x, int y) { return offset + e.getPosition() + juce::Point<int> (x, y); };

        // The selected entry's background is compared with an unselected one; the dot of a user
        // kit is sampled 41 pixels in from the entry's right edge.
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, inside (alpha, 6, 14), scale), juce::Colour (0xff343a50)));
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, inside (beta, 6, 14), scale), juce::Colour (0xff181926)));
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, inside (alpha, alpha.getWidth() - 41, 14), scale),
                                              juce::Colour (0xff8bd5ca)))
            << "the dot of a kit of mine";
        // General MIDI's star is lit because no startup favourite has been set.
        const auto& gm = host.entry ("gm_standard");
        const auto star = gm.favoriteButton.getBounds().getCentre();
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, inside (gm, star.x, star.y), scale), juce::Colour (0xff8bd5ca)))
            << "the startup kit's star";
    }
}
