// Window scaling through a real editor on the virtual display: the stored scale and logical size
// come back for the next window, clamps, presets, the host's resizes, and the delayed save that
// stays pending while it fails.
#include "kit/ui/EditorScaling.h"
#include "kit/ui/PopupMenuPlacement.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/settings/SettingsStore.h"

#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using zavrok::EditorScaling;

namespace
{
// The editor's scaling and the test's store() both use this folder under the temporary home, so
// the test reads exactly what the editor writes.
const juce::String settingsFolder ("ZAVROK/Dravo");

// What the product's editor does with the scaling: a resize corner, a canvas of the logical
// size scaled to the window, the scale button in its header and the popup host over it.
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    // The order matters. setResizable creates the constrainer that EditorScaling limits, setSize
    // gives the logical size, and only activate applies the stored scale and starts handling
    // resizes (see NothingHappensBeforeActivation). For example, a stored 1.15 turns 960x518 into
    // 1104x596.
    explicit ScaledEditor (juce::AudioProcessor& owner, EditorScaling::Config config = {}) : juce::AudioProcessorEditor (owner)
    {
        setResizable (true, true);
        scaling = std::make_unique<EditorScaling> (*this, *getConstrainer(), settingsFolder, config);
        addAndMakeVisible (canvas);
        canvas.addAndMakeVisible (*scaling);
        canvas.addAndMakeVisible (popupHost);
        // The bounds are in canvas coordinates, which are logical pixels before the canvas
        // transform is applied.
        scaling->setBounds (850, 8, 90, 24);
        setSize (config.logicalWidth, config.logicalHeight);
        scaling->activate();
    }

    // Destroying the scaling here, while the editor is still whole, writes any pending scale (see
    // the test at 822). It also leaves the pointer null, so a resized() during teardown returns
    // early.
    ~ScaledEditor() override { scaling.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181926)); }

    // The canvas keeps the logical size and is drawn scaled by window width over logical width, so
    // children keep their logical bounds. For example, 1440 / 960 gives a factor of 1.5.
    void resized() override
    {
        // resized() can run before the constructor has made the scaling.
        if (scaling == nullptr)
            return;
        const auto factor = (float) getWidth() / (float) scaling->getCurrentLogicalWidth();
        canvas.setBounds (0, 0, scaling->getCurrentLogicalWidth(), scaling->getCurrentLogicalHeight());
        canvas.setTransform (juce::AffineTransform::scale (factor));
        // Tells the scaling about the new window size; the button text and the stored size follow
        // from it.
        scaling->editorResized();
    }

    juce::Component canvas;
    // The scale menu opens inside this host; the click test finds the menu among its children.
    zavrok::PopupMenuPlacement::Host popupHost;
    std::unique_ptr<EditorScaling> scaling;
};

class Scaling : public ::testing::Test
{
protected:
    // Each call makes a new store on the same file, so every read sees what is on disk at that
    // moment.
    zavrok::SettingsStore store() const { return zavrok::SettingsStore (settingsFolder); }
    // nullopt when the "ui" section has no "scale"; otherwise the stored value converted to
    // double.
    std::optional<double> storedScale() const
    {
        const auto ui = store().readSection ("ui");
        if (! ui.hasProperty ("scale"))
            return std::nullopt;
        return (double) ui["scale"];
    }

    // The editor is put on the desktop so it has a peer for mouse and key events and for pictures.
    std::unique_ptr<ScaledEditor> openEditor (EditorScaling::Config config = {})
    {
        auto editor = std::make_unique<ScaledEditor> (processor, config);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
};

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Lists top-level items only, since the iterator is made without a recursive search.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

std::vector<int> tickedIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& item : itemsOf (menu))
        if (item.ticked)
            ids.push_back (item.id);
    return ids;
}
} // namespace

// At scale 1.0 the window is 960x518. The table's expectations: 0.3 opens at 50% (480x259), while
// 3.0, zero, negative values, a string, a boolean and a "ui" that is not an object all open at
// 100%. 1.15 gives 518 × 1.15 = 595.7, shown as 596.
TEST_F (Scaling, TheStoredScaleOpensTheWindowClampedToItsRange)
{
    struct Case
    {
        const char* uiSection; // the "ui" member as JSON, or nullptr for no file
        int width, height;
        const char* text;
    };
    const Case cases[] = {
        { nullptr, 960, 518, "UI 100%" },
        { "{\"scale\":1.15}", 1104, 596, "UI 115%" },
        { "{\"scale\":3.0}", 960, 518, "UI 100%" },
        { "{\"scale\":2.0}", 1920, 1036, "UI 200%" },
        { "{\"scale\":0.3}", 480, 259, "UI 50%" },
        { "{\"scale\":0}", 960, 518, "UI 100%" },
        { "{\"scale\":-1.5}", 960, 518, "UI 100%" },
        { "{\"scale\":\"1.5\"}", 960, 518, "UI 100%" },
        { "{\"scale\":true}", 960, 518, "UI 100%" },
        { "{\"scale\":1.25}", 1200, 648, "UI 125%" },
        { "1.5", 960, 518, "UI 100%" },
    };

    // Deleting the settings folder at the start of each case also removes whatever the previous
    // case's editor wrote when it closed.
    for (const auto& c : cases)
    {
        const auto file = store().getSettingsFile();
        file.getParentDirectory().deleteRecursively();
        if (c.uiSection != nullptr)
        {
            file.getParentDirectory().createDirectory();
            // Wraps the case's text as the "ui" member of the settings object.
            file.replaceWithText (juce::String ("{\"ui\":") + c.uiSection + "}");
        }

        auto editor = openEditor();
        const auto what = juce::String (c.uiSection != nullptr ? c.uiSection : "no file");
        EXPECT_EQ (editor->getWidth(), c.width) << what;
        EXPECT_EQ (editor->getHeight(), c.height) << what;
        EXPECT_EQ (editor->scaling->getButtonText(), c.text) << what;
        EXPECT_TRUE (editor->scaling->isStarted());
    }
}

// The limits are 0.5 and 2.0 times 960x518, and the aspect ratio is fixed to 960:518.
TEST_F (Scaling, ResizeLimitsAndAspectFollowTheConfiguration)
{
    auto editor = openEditor();
    auto* constrainer = editor->getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMinimumHeight(), 259);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1036);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 960.0 / 518.0);

    // The resize corner, dragged far beyond the largest size, is held at 1920 pixels of width.
    const juce::Point<float> corner ((float) editor->getWidth() - 3.0f, (float) editor->getHeight() - 3.0f);
    DravoTest::MouseGesture drag (*editor, corner);
    drag.dragTo (corner + juce::Point<float> (2000.0f, 1200.0f));
    drag.release();
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1036);
    EXPECT_EQ (editor->scaling->getButtonText(), "UI 200%");
}

// A host resize is held within range, and the button shows the rounded percentage: 1000 / 960 =
// 1.0417 gives "UI 104%", and 200 wide is raised to the minimum 480x259.
TEST_F (Scaling, TheHostsResizesAreFollowedAndHeldWithinTheRange)
{
    auto editor = openEditor();

    struct Case
    {
        int hostWidth, hostHeight;
        int width, height;
        const char* text;
    };
    const Case cases[] = {
        { 2500, 1350, 1920, 1036, "UI 200%" },
        { 1000, 540, 1000, 540, "UI 104%" },
        { 1440, 777, 1440, 777, "UI 150%" },
        { 200, 108, 480, 259, "UI 50%" },
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.hostWidth, c.hostHeight);
        EXPECT_EQ (editor->getWidth(), c.width) << c.hostWidth;
        EXPECT_EQ (editor->getHeight(), c.height) << c.hostWidth;
        EXPECT_EQ (editor->scaling->getButtonText(), c.text) << c.hostWidth;
    }

    editor->setSize (1000, 540);
    // 104% is not one of the presets, so no menu item is ticked.
    EXPECT_TRUE (tickedIds (editor->scaling->buildScaleMenu()).empty()) << "1000 pixels is no preset";
}

// This editor never calls activate. The stored 1.5 is read by getScale but not applied, setScale
// (2.0) changes nothing, the window keeps the size the test set, and the button text stays empty.
TEST_F (Scaling, NothingHappensBeforeActivation)
{
    struct Unactivated : public juce::AudioProcessorEditor
    {
        explicit Unactivated (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
        {
            setResizable (true, true);
            scaling = std::make_unique<EditorScaling> (*this, *getConstrainer(), settingsFolder, EditorScaling::Config {});
            setSize (700, 400);
        }
        void resized() override
        {
            if (scaling != nullptr)
                scaling->editorResized();
        }
        std::unique_ptr<EditorScaling> scaling;
    };

    store().setValue ("ui", "scale", 1.5);
    Unactivated editor (processor);
    editor.setSize (1000, 540);
    editor.scaling->setScale (2.0);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 540);
    EXPECT_FALSE (editor.scaling->isStarted());
    EXPECT_DOUBLE_EQ (editor.scaling->getScale(), 1.5);
    EXPECT_EQ (editor.scaling->getButtonText(), "");
}

TEST_F (Scaling, ThePresetMenuListsTicksAndChoosesSizes)
{
    auto editor = openEditor();

    // Item ids are the percentage plus 1000, and at the starting scale only 100% is ticked.
    const auto items = itemsOf (editor->scaling->buildScaleMenu());
    const int percents[] = { 75, 90, 100, 115, 125, 150, 175, 200 };
    ASSERT_EQ (items.size(), std::size (percents));
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, percents[i] + 1000);
        EXPECT_EQ (items[i].text, juce::String (percents[i]) + "%");
        EXPECT_TRUE (items[i].enabled);
        EXPECT_EQ (items[i].ticked, percents[i] == 100);
    }

    // 1150 means 150%, giving 960 × 1.5 = 1440 by 518 × 1.5 = 777.
    editor->scaling->handleScaleMenuResult (1150);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 777);
    EXPECT_EQ (editor->scaling->getButtonText(), "UI 150%");
    EXPECT_EQ (tickedIds (editor->scaling->buildScaleMenu()), std::vector<int> { 1150 });

    // 0, a bare 150, 1300 (130%, not a preset), 1076 and -1 do not match any preset id, so the
    // size stays 1440.
    for (const int ignored : { 0, 1150 - 1000, 1300, 1076, -1 })
        editor->scaling->handleScaleMenuResult (ignored);
    EXPECT_EQ (editor->getWidth(), 1440);

    // A narrower range disables the presets outside it, and they cannot be chosen.
    EditorScaling::Config narrow;
    // With the range 0.9 to 1.5, only ids 1090 to 1150 are enabled. 1200 and 1075 then fall
    // outside the range and are ignored.
    narrow.minScale = 0.9;
    narrow.maxScale = 1.5;
    auto limited = openEditor (narrow);
    for (const auto& item : itemsOf (limited->scaling->buildScaleMenu()))
        EXPECT_EQ (item.enabled, item.id >= 1090 && item.id <= 1150) << item.text;
    limited->scaling->handleScaleMenuResult (1200);
    limited->scaling->handleScaleMenuResult (1075);
    EXPECT_EQ (limited->scaling->getButtonText(), "UI 100%");
    limited->scaling->handleScaleMenuResult (1150);
    EXPECT_EQ (limited->scaling->getButtonText(), "UI 150%");
}

TEST_F (Scaling, ClickingTheButtonOpensTheMenuInsideTheWindowWithTheEditorsColours)
{
    // Distinct colours let the test tell whether the menu took the editor's look and feel. The
    // header colour is left unset and must equal the look's own value.
    juce::LookAndFeel_V4 look;
    look.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff181926));
    look.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffcad3f5));
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff215b63));
    look.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfff4f7ff));

    for (const double scale : { 0.5, 1.0, 2.0 })
    {
        store().setValue ("ui", "scale", scale);
        auto editor = openEditor();
        editor->setLookAndFeel (&look);

        // The button's centre in canvas coordinates is mapped through the canvas transform to the
        // screen, then made relative to the editor, which receives the click.
        const auto buttonCentre
            = editor->canvas.localPointToGlobal (editor->scaling->getBounds().getCentre()) - editor->getScreenPosition();
        DravoTest::click (*editor, buttonCentre.toFloat());

        // The menu window is made inside the click; looked at before the message loop runs.
        juce::Component* menu = nullptr;
        // Keeps the last visible child, which is the menu that has just opened.
        for (auto* child : editor->popupHost.getChildren())
            menu = child->isVisible() ? child : menu;
        ASSERT_NE (menu, nullptr) << scale;
        // At each of the three scales the whole menu must lie within the editor's screen bounds.
        EXPECT_TRUE (editor->getScreenBounds().contains (menu->getScreenBounds())) << scale;
        EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff181926)) << scale;
        EXPECT_EQ (menu->findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff215b63)) << scale;
        EXPECT_EQ (menu->findColour (juce::PopupMenu::headerTextColourId), look.findColour (juce::PopupMenu::headerTextColourId)) << scale;

        DravoTest::writePicture (DravoTest::pictureOf (*editor), "editor-scaling-menu-" + juce::String (juce::roundToInt (scale * 100)));

        // Down to the first item, Return: the 75 % preset.
        DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::downKey));
        DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        DravoTest::pumpUntil ([&] { return editor->scaling->getButtonText() == "UI 75%"; });
        EXPECT_EQ (editor->scaling->getButtonText(), "UI 75%") << scale;
        EXPECT_EQ (editor->getWidth(), 720) << scale;

        editor->setLookAndFeel (nullptr);
    }
}

// setScale only marks the change as pending; destroying the editor writes it. The second window
// then opens at 960 × 1.25 = 1200.
TEST_F (Scaling, TheScaleIsSavedForTheNextWindowEvenWhenClosedAtOnce)
{
    {
        auto editor = openEditor();
        editor->scaling->setScale (1.25);
        EXPECT_TRUE (editor->scaling->hasPendingSettings());
        EXPECT_NE (storedScale(), std::optional<double> (1.25)) << "written later, not at the change";
    }
    EXPECT_EQ (storedScale(), std::optional<double> (1.25));

    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 1200);
        EXPECT_EQ (editor->scaling->getButtonText(), "UI 125%");

        editor->scaling->setScale (0.75);
        // While the window stays open, the settings timer writes the change once it is old enough.
        DravoTest::pumpUntil ([&] { return ! editor->scaling->hasPendingSettings(); }); // the settings timer's turn
        EXPECT_FALSE (editor->scaling->hasPendingSettings());
        EXPECT_EQ (storedScale(), std::optional<double> (0.75));
    }

    // Other sections of the file survive.
    store().setValue ("updates", "latest_version", "9.9.9");
    // The temporary editor is destroyed at the end of this statement, which writes 2.0 before the
    // next line reads it.
    openEditor()->scaling->setScale (2.0);
    EXPECT_EQ (storedScale(), std::optional<double> (2.0));
    EXPECT_EQ (store().readSection ("updates")["latest_version"].toString(), "9.9.9");
}

// The scaling saves its settings from a 250 ms timer, once a change is that old: two turns of
// the timer after a change include one that tries to write.
constexpr int settingsDelayMs = 250;

// A folder in place of the settings file makes every write fail, so two timer rounds leave the
// change pending. Removing the folder lets a later tick write it, and a change still failing when
// the window closes gets one more try then.
TEST_F (Scaling, AFailedSaveStaysPendingAndIsRetried)
{
    auto editor = openEditor();
    editor->scaling->setScale (1.5);

    // A folder where the file belongs: every write fails.
    const auto file = store().getSettingsFile();
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_TRUE (DravoTest::pumpTimerRounds (settingsDelayMs, 2));
    EXPECT_TRUE (editor->scaling->hasPendingSettings());

    // Once writes work again, the next tick writes the pending scale.
    ASSERT_TRUE (file.deleteRecursively());
    DravoTest::pumpUntil ([&] { return ! editor->scaling->hasPendingSettings(); });
    EXPECT_FALSE (editor->scaling->hasPendingSettings());
    EXPECT_EQ (storedScale(), std::optional<double> (1.5));

    // And a change still failing when the window closes gets one more try then.
    editor->scaling->setScale (0.5);
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_TRUE (DravoTest::pumpTimerRounds (settingsDelayMs, 2));
    EXPECT_TRUE (editor->scaling->hasPendingSettings());
    ASSERT_TRUE (file.deleteRecursively());
    editor.reset();
    EXPECT_EQ (storedScale(), std::optional<double> (0.5));
}

// An open window with nothing to save is not woken for the scale: the timer runs only while a
// change waits to be written, and on while its write fails.
TEST_F (Scaling, TheSaveTimerRunsOnlyWhileAChangeWaitsToBeWritten)
{
    // Opening writes the stored scale through the timer, which stops once nothing is pending. A
    // failed write keeps the timer running until a later tick succeeds.
    auto editor = openEditor();
    auto& scaling = *editor->scaling;
    EXPECT_TRUE (scaling.isTimerRunning()) << "opening applies the stored scale";
    DravoTest::pumpUntil ([&] { return ! scaling.hasPendingSettings(); });
    EXPECT_FALSE (scaling.isTimerRunning());

    scaling.setScale (1.5);
    EXPECT_TRUE (scaling.isTimerRunning());
    DravoTest::pumpUntil ([&] { return ! scaling.hasPendingSettings(); });
    EXPECT_FALSE (scaling.isTimerRunning());
    EXPECT_EQ (storedScale(), std::optional<double> (1.5));

    const auto file = store().getSettingsFile();
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    scaling.setScale (0.75);
    EXPECT_TRUE (DravoTest::pumpTimerRounds (settingsDelayMs, 2));
    EXPECT_TRUE (scaling.hasPendingSettings());
    EXPECT_TRUE (scaling.isTimerRunning()) << "a failed write is tried again";
    ASSERT_TRUE (file.deleteRecursively());
    DravoTest::pumpUntil ([&] { return ! scaling.hasPendingSettings(); });
    EXPECT_FALSE (scaling.isTimerRunning());
    EXPECT_EQ (storedScale(), std::optional<double> (0.75));
}

// Another process keeps the settings locked while the window opens: it opens at the default size
// after the bounded wait, and writes nothing built on the values it could not read, so the stored
// scale comes back for the next window; a size the user then chooses is written as usual.
TEST_F (Scaling, AWindowOpenedWhileTheSettingsAreLockedElsewhereKeepsTheStoredScale)
{
    // ShortLockWait bounds the wait for the lock at 100 ms, and the holder keeps the settings lock
    // taken. The window opens at the default 960 with nothing pending, so closing it leaves the
    // stored 1.25 in place. A scale chosen while the lock is held is written once it is released,
    // and the next window opens at 960 × 1.5 = 1440.
    ASSERT_TRUE (store().setValue ("ui", "scale", 1.25));
    {
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        DravoTest::LockHeldElsewhere holder (zavrok::settingsLockName (store().getSettingsFile()));
        ASSERT_TRUE (holder.isHolding());
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_FALSE (editor->scaling->hasPendingSettings());
        EXPECT_FALSE (editor->scaling->isTimerRunning());
        holder.release();
    }
    EXPECT_EQ (storedScale(), std::optional<double> (1.25));

    {
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        DravoTest::LockHeldElsewhere holder (zavrok::settingsLockName (store().getSettingsFile()));
        ASSERT_TRUE (holder.isHolding());
        auto editor = openEditor();
        editor->scaling->setScale (1.5);
        holder.release();
        DravoTest::pumpUntil ([&] { return ! editor->scaling->hasPendingSettings(); });
        EXPECT_EQ (storedScale(), std::optional<double> (1.5));
    }
    EXPECT_EQ (openEditor()->getWidth(), 1440);
}

// A resizable config has no fixed aspect ratio, and the window size at scale 1.0 becomes the
// logical size. 5000x100 is held to the maximum width of 1600 and the minimum height of 400, and
// that size is stored when the window closes. With a stored 1.5 it comes back as 2400x600.
TEST_F (Scaling, AFreeLogicalSizeIsStoredAndComesBack)
{
    EditorScaling::Config free;
    free.resizable = true;
    free.logicalWidth = 800;
    free.logicalHeight = 500;
    free.minLogicalWidth = 600;
    free.minLogicalHeight = 400;
    free.maxLogicalWidth = 1600;
    free.maxLogicalHeight = 1000;

    {
        auto editor = openEditor (free);
        EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 0.0);
        editor->setSize (1300, 650);
        EXPECT_EQ (editor->scaling->getCurrentLogicalWidth(), 1300);
        EXPECT_EQ (editor->scaling->getCurrentLogicalHeight(), 650);
        editor->setSize (5000, 100); // held within the logical bounds
        EXPECT_EQ (editor->getWidth(), 1600);
        EXPECT_EQ (editor->getHeight(), 400);
    }
    EXPECT_EQ ((int) store().readSection ("ui")["logicalWidth"], 1600);
    EXPECT_EQ ((int) store().readSection ("ui")["logicalHeight"], 400);

    store().setValue ("ui", "scale", 1.5);
    {
        auto editor = openEditor (free);
        EXPECT_EQ (editor->getWidth(), 2400);
        EXPECT_EQ (editor->getHeight(), 600);
    }

    struct Stored
    {
        juce::var value;
        int expected;
    };
    // readStoredSize with default 800 and range 600 to 1600 rounds in-range numbers (700.4 to 700,
    // 700.6 to 701). Out-of-range values such as 599 or 1601, a string and a boolean give the
    // default 800, not the nearest limit.
    const Stored widths[]
        = { { juce::var(), 800 }, { 700.4, 700 }, { 700.6, 701 }, { 599, 800 }, { 1601, 800 }, { "900", 800 }, { true, 800 } };
    for (const auto& w : widths)
    {
        if (w.value.isVoid())
            store().writeSection ("ui", new juce::DynamicObject());
        else
            store().setValue ("ui", "logicalWidth", w.value);
        auto editor = openEditor (free);
        EXPECT_EQ (EditorScaling::readStoredSize (store().readSection ("ui"), "logicalWidth", 800, 600, 1600), w.expected)
            << w.value.toString();
    }
}

// The test expects the ring in the button's text colour. With a text-only button in magenta, the
// pixel at x 1, mid-height reads magenta only while the ring is drawn.
TEST_F (Scaling, AFocusRingOnlyWhenTheFocusCameByTab)
{
    auto editor = openEditor();
    auto& button = *editor->scaling;
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff00ff));
    button.setTextOnly (true);
    juce::TextButton before ("before");
    editor->canvas.addAndMakeVisible (before);
    before.setBounds (700, 8, 90, 24);
    before.setWantsKeyboardFocus (true);
    // With focus orders 1 and 2, moving on from before lands on the scaling button, as Tab would.
    before.setExplicitFocusOrder (1);
    button.setExplicitFocusOrder (2);

    const auto ringPixel = [&] { return DravoTest::colourAt (DravoTest::pictureOf (button), { 1, button.getHeight() / 2 }); };

    before.grabKeyboardFocus();
    before.moveKeyboardFocusToSibling (true); // what the Tab key does
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_EQ (ringPixel(), juce::Colour (0xffff00ff));
    DravoTest::writePicture (DravoTest::pictureOf (button, 2.0f), "editor-scaling-focus-ring");

    // Pressing the button opens its menu, so after release the posted messages run, the menu is
    // dismissed and two more rounds of messages are handled before the next check.
    DravoTest::MouseGesture press (button, { 10.0f, 10.0f });
    EXPECT_NE (ringPixel(), juce::Colour (0xffff00ff)) << "a click clears the ring";
    press.release();
    DravoTest::handlePostedMessages();
    juce::PopupMenu::dismissAllActiveMenus();
    DravoTest::handlePostedMessages (2);

    button.grabKeyboardFocus(); // a direct focus change leaves the flag as it was
    EXPECT_NE (ringPixel(), juce::Colour (0xffff00ff));
}
