// The row headers beside the grid: each lists the active kit's sounds for its row and the sixteen
// channels, chosen with the keys in a real menu; a choice is heard at the next processed block and
// changes the kit in memory only, never its file.
#include "views/InstrumentRowComponent.h"

#include "engine/kits/DeviceProfile.h"
#include "engine/kits/ProfileStore.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/views/RowViewsWindow.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using DravoTest::RowViewsWindow;

namespace
{
constexpr juce::int64 samplesPerBar = 16 * 6000; // 120 bpm at 48 kHz
constexpr int blockSize = 512;

struct Item
{
    int id = 0;
    juce::String text;
    bool ticked = false;
    bool isSubMenu = false;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            items.push_back ({ item.itemID, item.text, item.isTicked, item.subMenu != nullptr });
    }
    return items;
}

DeviceProfiles::InstrumentMapping mapping (std::vector<std::pair<int, std::string>> sounds, int defaultIndex, int channel)
{
    DeviceProfiles::InstrumentMapping m;
    for (size_t i = 0; i < sounds.size(); ++i)
        m.variants.push_back ({ sounds[i].first, sounds[i].second, (int) i == defaultIndex });
    m.defaultIndex = defaultIndex;
    m.channel = channel;
    return m;
}

struct RowHeaders : public ::testing::Test
{
    RowHeaders()
    {
        for (int row = 0; row < 6; ++row)
        {
            auto* header = headers.add (new InstrumentRowComponent (row, model()));
            header->onChanged = [this, row] {
                changes.push_back (row);
                if (storeOnChange)
                    storeLivePatternAsTheWindowDoes();
            };
            const auto span = DravoTest::gridRowSpan (row);
            window.place (*header, { 16, span.getStart(), 160, span.getLength() });
        }
    }

    SessionModel& model() { return harness.processor->liveModel; }
    InstrumentRowComponent& header (int row) { return *headers[row]; }

    // Puts a user kit file into the profiles folder and makes it the active kit.
    juce::File activateUserKit (const DeviceProfiles::DeviceProfile& kit)
    {
        const auto folder = DeviceProfiles::getProfilesFolder();
        EXPECT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).wasOk());
        const auto file = folder.getChildFile (kit.id + ".json");
        EXPECT_TRUE (file.replaceWithText (DeviceProfiles::profileJsonText (kit), false, false, nullptr));
        EXPECT_TRUE (harness.processor->activateDeviceProfile (kit.id, false, false));
        refreshAll();
        return file;
    }

    void refreshAll()
    {
        for (auto* h : headers)
            h->refresh();
    }

    // Every row hits on step 0; the pattern is the song's only one, as the window keeps it.
    void loadHitsOnEveryRow()
    {
        model().loadPattern (DravoTest::patternWith ("Heads", { { 0, "x" }, { 1, "x" }, { 2, "x" }, { 3, "x" }, { 4, "x" }, { 5, "x" } }));
        storeLivePatternAsTheWindowDoes();
    }

    void storeLivePatternAsTheWindowDoes()
    {
        SongMode::SongChain chain;
        chain.patterns.push_back (model().getLivePattern());
        model().setActiveSectionPatterns (chain);
        harness.processor->playheadSlot.store (-1);
    }

    // The (channel, note) pairs struck in the next bar.
    std::set<std::pair<int, int>> heardInNextBar()
    {
        harness.moveTo (0.0);
        std::set<std::pair<int, int>> heard;
        for (const auto& m : harness.play (samplesPerBar, blockSize))
            if (std::get<1> (m))
                heard.insert ({ std::get<2> (m), std::get<3> (m) });
        return heard;
    }

    // A press on the header; the combo box opens its list from the message queue, and `act` runs
    // on it as soon as it shows. False when no list opened.
    bool openMenu (int row, std::function<void (juce::Component& menu)> act)
    {
        DravoTest::click (window.canvas, header (row).getBounds().getCentre().toFloat());
        return window.withMenu (std::move (act));
    }

    // Walks from the highlighted item (the ticked one, else none) to item `index` and takes it.
    void chooseItem (int row, int index)
    {
        const int current = header (row).getSelector().getSelectedItemIndex();
        ASSERT_TRUE (openMenu (row, [&] (juce::Component& menu) {
            if (current < 0)
                window.press (menu, juce::KeyPress::downKey, index + 1);
            else if (index >= current)
                window.press (menu, juce::KeyPress::downKey, index - current);
            else
                window.press (menu, juce::KeyPress::upKey, current - index);
            window.press (menu, juce::KeyPress::returnKey);
        }));
        waitForTheMenusAnswer();
    }

    // The menu closes, then its answer and the combo box's reaction to it run from the queue.
    void waitForTheMenusAnswer()
    {
        EXPECT_TRUE (DravoTest::pumpUntil ([this] { return window.topMenu() == nullptr; }));
        DravoTest::handlePostedMessages (3);
    }

    void chooseChannel (int row, int channel)
    {
        const int sounds = (int) header (row).getItemNotes().size();
        const int current = header (row).getSelector().getSelectedItemIndex();
        ASSERT_TRUE (openMenu (row, [&] (juce::Component& menu) {
            window.press (menu, juce::KeyPress::downKey, current < 0 ? sounds + 1 : sounds - current);
            window.press (menu, juce::KeyPress::rightKey); // opens the channels on "Channel 1"
            auto* channels = window.topMenu();
            ASSERT_NE (channels, &menu) << "the channel sub-menu opened";
            window.press (*channels, juce::KeyPress::downKey, channel - 1);
            window.press (*channels, juce::KeyPress::returnKey);
        }));
        waitForTheMenusAnswer();
    }

    DravoTest::Harness harness;
    RowViewsWindow window;
    juce::OwnedArray<InstrumentRowComponent> headers;
    std::vector<int> changes;
    bool storeOnChange = true;
};
} // namespace

TEST_F (RowHeaders, EachHeaderListsTheActiveKitsSoundsAndTheChannels)
{
    // General MIDI, the factory default: the kick row.
    const auto kick = itemsOf (*header (0).getSelector().getRootMenu());
    ASSERT_EQ (kick.size(), 3u);
    EXPECT_EQ (kick[0].text, "Bass Drum 1 - MIDI 36 (C1)");
    EXPECT_EQ (kick[0].id, 1);
    EXPECT_TRUE (kick[0].ticked);
    EXPECT_EQ (kick[1].text, "Acoustic Bass Drum - MIDI 35 (B0)");
    EXPECT_FALSE (kick[1].ticked);
    EXPECT_EQ (kick[2].text, "MIDI channel (current: 10)");
    ASSERT_TRUE (kick[2].isSubMenu);
    EXPECT_EQ (header (0).getSelector().getSelectedId(), 1);
    EXPECT_EQ (header (0).getSelector().getLabelText(), "Bass Drum 1");
    EXPECT_EQ (header (0).getSelector().getTooltip(), "Bass Drum 1 | MIDI note 36 | Channel 10");
    EXPECT_EQ (header (0).getSelector().getTitle(), "Bass Drum 1");

    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        const auto kit = model().findProfile ("gm_standard");
        ASSERT_TRUE (kit.has_value());
        const auto& sounds = kit->instruments.at (row).variants;
        const auto items = itemsOf (*header (row).getSelector().getRootMenu());
        ASSERT_EQ (items.size(), sounds.size() + 1);
        EXPECT_EQ (header (row).getItemNotes().size(), sounds.size());
        for (size_t i = 0; i < sounds.size(); ++i)
        {
            EXPECT_EQ (items[i].id, (int) i + 1);
            EXPECT_EQ (header (row).getItemNotes()[i], sounds[i].note);
            EXPECT_TRUE (items[i].text.endsWith ("MIDI " + juce::String (sounds[i].note) + " ("
                                                 + juce::MidiMessage::getMidiNoteName (sounds[i].note, true, true, 3) + ")"));
        }

        juce::PopupMenu::MenuItemIterator it (*header (row).getSelector().getRootMenu());
        const juce::PopupMenu* channelMenu = nullptr;
        while (it.next())
            if (it.getItem().subMenu != nullptr)
                channelMenu = it.getItem().subMenu.get();
        ASSERT_NE (channelMenu, nullptr);
        const auto channels = itemsOf (*channelMenu);
        ASSERT_EQ (channels.size(), 16u);
        for (int c = 1; c <= 16; ++c)
        {
            EXPECT_EQ (channels[(size_t) c - 1].id, 1000 + c);
            EXPECT_EQ (channels[(size_t) c - 1].text, "Channel " + juce::String (c) + (c == 10 ? " (current)" : ""));
            EXPECT_FALSE (channels[(size_t) c - 1].ticked);
        }
    }

    // A real press opens the list inside the window; Escape closes it and changes nothing.
    ASSERT_TRUE (openMenu (1, [this] (juce::Component& menu) {
        EXPECT_TRUE (window.canvas.getScreenBounds().contains (menu.getScreenBounds()));
        DravoTest::writePicture (DravoTest::pictureOf (window.canvas), "row-headers-menu");
        window.press (menu, juce::KeyPress::escapeKey);
    }));
    waitForTheMenusAnswer();
    EXPECT_EQ (window.topMenu(), nullptr);
    EXPECT_TRUE (changes.empty());
}

struct HeardChoice
{
    const char* what;
    int row;
    int soundIndex; // -1: a channel choice instead
    int channel;
    std::pair<int, int> before, after; // (channel, note) the row plays
};

TEST_F (RowHeaders, AChoiceIsPlayedFromTheNextBlock)
{
    const HeardChoice cases[] = {
        { "the second snare", 1, 1, 0, { 10, 38 }, { 10, 40 } },
        { "the fourth snare", 1, 3, 0, { 10, 38 }, { 10, 37 } },
        { "the kick on channel 5", 0, -1, 5, { 10, 36 }, { 5, 36 } },
        { "the open hat on channel 16", 5, -1, 16, { 10, 46 }, { 16, 46 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (harness.processor->activateDeviceProfile ("gm_standard", false, false)); // fresh notes and channels
        refreshAll();
        loadHitsOnEveryRow();
        ASSERT_EQ (heardInNextBar().count (c.before), 1u);
        changes.clear();

        // A channel lives in the kit, not in the pattern: the window storing the pattern is not
        // what makes it heard.
        storeOnChange = c.soundIndex >= 0;
        if (c.soundIndex >= 0)
            chooseItem (c.row, c.soundIndex);
        else
            chooseChannel (c.row, c.channel);

        EXPECT_EQ (changes, std::vector<int> ({ c.row }));
        const auto heard = heardInNextBar();
        EXPECT_EQ (heard.count (c.after), 1u);
        EXPECT_EQ (heard.count (c.before), 0u);
        EXPECT_EQ (model().getInstrumentNote (c.row), c.after.second);
        EXPECT_EQ (model().getInstrumentChannel (c.row), c.after.first);
        EXPECT_TRUE (header (c.row).getSelector().getTooltip().endsWith ("MIDI note " + juce::String (c.after.second) + " | Channel "
                                                                         + juce::String (c.after.first)));
    }
}

TEST_F (RowHeaders, AChannelChangesTheKitInMemoryButNeverItsFile)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = "user_rows";
    kit.name = "Rows";
    kit.isFactory = false;
    for (int row = 0; row < 6; ++row)
        kit.instruments[row] = mapping ({ { 40 + row, "Pad " + std::to_string (row + 1) } }, 0, 2);
    const auto file = activateUserKit (kit);
    const auto bytesBefore = file.loadFileAsString();

    chooseChannel (2, 10);

    EXPECT_EQ (changes, std::vector<int> ({ 2 }));
    EXPECT_EQ (model().getInstrumentChannel (2), 10);
    EXPECT_EQ (model().findProfile ("user_rows")->instruments.at (2).channel, 10);
    EXPECT_EQ (model().getInstrumentChannel (3), 2);
    EXPECT_EQ (file.loadFileAsString(), bytesBefore);
    EXPECT_EQ (header (2).getSelector().getTooltip(), "Pad 3 | MIDI note 42 | Channel 10");
    const auto items = itemsOf (*header (2).getSelector().getRootMenu());
    EXPECT_EQ (items.back().text, "MIDI channel (current: 10)");
}

TEST_F (RowHeaders, LabelsFollowTheSelectedSoundAndFallBackForUnmappedRowsAndUnnamedSounds)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = "user_sparse";
    kit.name = "Sparse";
    kit.isFactory = false;
    kit.instruments[0] = mapping ({ { 36, "" }, { 36, "Second" } }, 0, 3);
    kit.instruments[1] = mapping ({ { 38, "" }, { 40, "Rim" } }, 0, 3);
    kit.instruments[4] = mapping ({ { 42, "Tight" }, { 44, "Pedal" } }, 1, 4);
    activateUserKit (kit);

    struct Case
    {
        int row;
        juce::String label;
        juce::StringArray items;
        int selectedId;
        int channel;
    };
    const auto fallbackItems = [] (int row) {
        juce::StringArray texts;
        for (const auto& choice : Dravo::instrumentNoteChoices.at (row))
            texts.add ((choice.label.empty() ? juce::String() : juce::String (choice.label) + " - ") + "MIDI " + juce::String (choice.note)
                       + " (" + juce::MidiMessage::getMidiNoteName (choice.note, true, true, 3) + ")");
        return texts;
    };
    const Case cases[] = {
        { 0, "C1", { "MIDI 36 (C1)", "Second - MIDI 36 (C1)" }, 1, 3 }, // two sounds on one note: the first is ticked
        { 1, "D1", { "MIDI 38 (D1)", "Rim - MIDI 40 (E1)" }, 1, 3 },
        { 2, "Row 3", fallbackItems (2), -1, 1 }, // not in the kit: the drum tables' sounds, channel 1
        { 4, "Pedal", { "Tight - MIDI 42 (F#1)", "Pedal - MIDI 44 (G#1)" }, 2, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        auto& selector = header (c.row).getSelector();
        EXPECT_EQ (selector.getLabelText(), c.label);
        const auto items = itemsOf (*selector.getRootMenu());
        ASSERT_EQ (items.size(), (size_t) c.items.size() + 1);
        int ticked = 0;
        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (items[(size_t) i].text, c.items[i]);
            ticked += items[(size_t) i].ticked ? 1 : 0;
        }
        EXPECT_LE (ticked, 1);
        if (c.selectedId > 0)
        {
            EXPECT_EQ (selector.getSelectedId(), c.selectedId);
        }
        EXPECT_EQ (items.back().text, "MIDI channel (current: " + juce::String (c.channel) + ")");
    }

    // The chosen sound names the row.
    chooseItem (1, 1);
    EXPECT_EQ (header (1).getSelector().getLabelText(), "Rim");
    EXPECT_EQ (header (1).getSelector().getTooltip(), "Rim | MIDI note 40 | Channel 3");

    // A channel for a row the kit does not map is refused, yet reported; the header shows the
    // model's channel.
    changes.clear();
    chooseChannel (2, 10);
    EXPECT_EQ (changes, std::vector<int> ({ 2 }));
    EXPECT_EQ (model().getInstrumentChannel (2), 1);
    EXPECT_TRUE (header (2).getSelector().getTooltip().endsWith ("| Channel 1"));
}

TEST_F (RowHeaders, AChoiceFromAListBuiltForAnotherKitChangesNothing)
{
    loadHitsOnEveryRow();
    int noteBefore = -1, channelBefore = -1;
    ASSERT_TRUE (openMenu (1, [&] (juce::Component& menu) {
        // The kit changes while the list is open (the kit editor, or a host state load).
        ASSERT_TRUE (harness.processor->activateDeviceProfile ("multi_channel", false, false));
        noteBefore = model().getInstrumentNote (1);
        channelBefore = model().getInstrumentChannel (1);

        window.press (menu, juce::KeyPress::downKey);
        window.press (menu, juce::KeyPress::returnKey);
    }));
    waitForTheMenusAnswer();

    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (model().getInstrumentNote (1), noteBefore);
    EXPECT_EQ (model().getInstrumentChannel (1), channelBefore);
    // The header was rebuilt for the new kit.
    const auto kit = model().findProfile ("multi_channel");
    ASSERT_TRUE (kit.has_value());
    EXPECT_EQ (header (1).getItemNotes().size(), kit->instruments.at (1).variants.size());
    EXPECT_TRUE (header (1).getSelector().getTooltip().endsWith ("| Channel " + juce::String (channelBefore)));
}

TEST_F (RowHeaders, PicturesShowTheLabelsOnDarkBoxesAtEveryScale)
{
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        const auto picture = DravoTest::pictureOf (window.canvas, scale);
        DravoTest::writePicture (picture, "row-headers-" + juce::String (juce::roundToInt (scale * 100)));

        for (int row = 0; row < 6; ++row)
        {
            SCOPED_TRACE (juce::String (scale) + " row " + juce::String (row));
            const auto box = header (row).getBoundsInParent().reduced (4, 6);
            // The box's fill just inside its left edge, below the text.
            EXPECT_EQ (DravoTest::colourAt (picture, { box.getX() + 3, box.getBottom() - 4 }, scale), juce::Colour (0xff1c1e2d));

            // The label: the brightest pixel of the text area is the label colour.
            juce::Colour brightest;
            for (int x = box.getX() + 14; x < box.getRight() - 62; ++x)
                for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
                {
                    const auto c = DravoTest::colourAt (picture, { x, y }, scale);
                    if (c.getPerceivedBrightness() > brightest.getPerceivedBrightness())
                        brightest = c;
                }
            EXPECT_NEAR (brightest.getRed(), 0xca, 12);
            EXPECT_NEAR (brightest.getGreen(), 0xd3, 12);
            EXPECT_NEAR (brightest.getBlue(), 0xf5, 12);

            // The arrow, in its own colour (drawn at 90 % over the fill), in the box's right part;
            // at half size its thin strokes are only partly covered, so only a clearly lighter,
            // bluish stroke is required there.
            const auto arrowColour = juce::Colour (0xff1c1e2d).interpolatedWith (juce::Colour (0xff9aa3c8), 0.9f);
            const int tolerance = scale < 1.0f ? 40 : 8;
            bool arrow = false;
            for (int x = box.getRight() - 30; x < box.getRight() && ! arrow; ++x)
                for (int y = box.getY(); y < box.getBottom() && ! arrow; ++y)
                {
                    const auto c = DravoTest::colourAt (picture, { x, y }, scale);
                    const bool lighter = c.getBlue() > 0x2d + 40 && c.getBlue() > c.getRed();
                    const bool near = std::abs (c.getRed() - arrowColour.getRed()) < tolerance
                        && std::abs (c.getGreen() - arrowColour.getGreen()) < tolerance
                        && std::abs (c.getBlue() - arrowColour.getBlue()) < tolerance;
                    arrow = scale < 1.0f ? lighter : near;
                }
            EXPECT_TRUE (arrow);
        }
    }
}
