/*
 * Sizes the plug-in editor as a logical size times a scale, and serves as the button whose popup
 * menu picks a preset scale. The constructor reads the stored scale and, when resizable, the
 * logical size; nothing takes effect until activate sets `ready`. setScale clamps the scale, sets
 * the constrainer's limits, resizes the editor, marks the settings dirty and starts the timer.
 * editorResized feeds host or corner resizes back through setScale, while `applying` blocks the
 * resize that setScale itself causes. The timer and the destructor write pending values through
 * saveSettings.
 */
#include "kit/ui/EditorScaling.h"

#include "kit/ui/PopupMenuPlacement.h"

#include <cmath>

namespace zavrok
{
namespace
{
constexpr const char* section = "ui";
constexpr int settingsDelayMs = 250;
} // namespace

EditorScaling::EditorScaling (juce::AudioProcessorEditor& e, juce::ComponentBoundsConstrainer& c, const juce::String& settingsFolder,
                              Config cfg)
    : editor (e), constrainer (c), settings (settingsFolder), config (cfg), logicalWidth (cfg.logicalWidth),
      logicalHeight (cfg.logicalHeight)
{
    setName ("UI scaling");
    setTooltip ("Choose UI size. Drag the bottom-right corner to resize; double-click it to reset.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { showScaleMenu(); };

    // One read for all three values: each read may wait for another instance's lock.
    const auto stored = settings.readSection (section, &storedUnread);
    // Taken as stored; setScale checks it when the editor activates.
    scale = SettingsStore::numberIn (stored, "scale", config.defaultScale);

    // A fixed-ratio editor always keeps the config's logical size; only a resizable one reads a
    // stored one.
    if (config.resizable)
    {
        logicalWidth = readStoredSize (stored, "logicalWidth", config.logicalWidth, config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = readStoredSize (stored, "logicalHeight", config.logicalHeight, config.minLogicalHeight, config.maxLogicalHeight);
    }
}

EditorScaling::~EditorScaling()
{
    // The timer stops first so that no tick runs during destruction, and the final saveSettings
    // writes any change the timer had not yet written.
    stopTimer();
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
    saveSettings();
}

void EditorScaling::activate()
{
    ready = true;
    // A ratio of 0 leaves the ratio free. With a fixed ratio, 960 by 518 gives about 1.853.
    constrainer.setFixedAspectRatio (config.resizable ? 0.0 : (double) config.logicalWidth / (double) config.logicalHeight);
    setScale (scale);
    // activate's own setScale marked the settings dirty. Clearing that mark keeps the defaults
    // from overwriting stored values that could not be read.
    if (storedUnread)
    {
        dirty = false;
        stopTimer();
    }
}

void EditorScaling::setScale (double newScale)
{
    if (! ready)
        return;

    // The resize below runs the editor's resized(), which must not feed back into editorResized.
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    // Example with min 0.5, max 2.0 and default 1.0: NaN or 3.0 gives 1.0, and 0.3 reaches jlimit
    // and gives 0.5.
    if (! std::isfinite (newScale) || newScale <= 0.0 || newScale > config.maxScale)
        newScale = config.defaultScale;
    scale = juce::jlimit (config.minScale, config.maxScale, newScale);

    if (config.resizable)
    {
        // The limits are the logical bounds times the scale. For example, minLogicalWidth 600 at
        // 1.5 gives 900 px. jmax keeps each limit at least 1 and each maximum no lower than its
        // minimum.
        const auto minWidth = juce::jmax (1, juce::roundToInt (config.minLogicalWidth * scale));
        const auto minHeight = juce::jmax (1, juce::roundToInt (config.minLogicalHeight * scale));
        constrainer.setSizeLimits (minWidth, minHeight, juce::jmax (minWidth, juce::roundToInt (config.maxLogicalWidth * scale)),
                                   juce::jmax (minHeight, juce::roundToInt (config.maxLogicalHeight * scale)));
    }
    else
    {
        // Example: a fixed 960 by 518 at scales 0.5 to 2.0 is limited from 480 by 259 to 1920 by
        // 1036.
        const auto minWidth = juce::jmax (1, juce::roundToInt (config.minScale * config.logicalWidth));
        const auto minHeight = juce::jmax (1, juce::roundToInt (config.minScale * config.logicalHeight));
        constrainer.setSizeLimits (minWidth, minHeight,
                                   juce::jmax (minWidth, juce::jmax (1, juce::roundToInt (config.maxScale * config.logicalWidth))),
                                   juce::jmax (minHeight, juce::jmax (1, juce::roundToInt (config.maxScale * config.logicalHeight))));
    }

    editor.setSize (juce::jmax (1, juce::roundToInt (logicalWidth * scale)), juce::jmax (1, juce::roundToInt (logicalHeight * scale)));

    // The scale is taken back from the width the editor now has, so the label and the stored value
    // match the rounded pixels.
    if (! config.resizable)
        scale = editor.getWidth() / (double) config.logicalWidth;

    // Example: a scale of 1.15 shows "UI 115%".
    setButtonText ("UI " + juce::String (juce::roundToInt (scale * 100.0)) + "%");
    dirty = true;
    // Each change restarts the wait, so the write happens only 250 ms after the latest change.
    lastChangeMs = juce::Time::getMillisecondCounter();
    // The timer runs only while a write is pending: an idle open window is not woken for nothing.
    if (! isTimerRunning())
        startTimer (settingsDelayMs);
}

void EditorScaling::editorResized()
{
    if (! ready || applying)
        return;

    if (config.resizable)
    {
        const auto fit = [] (int value, int minimum, int maximum) { return value < minimum ? minimum : juce::jmin (value, maximum); };
        // The logical size follows the window at an unchanged scale. For example, 1200 px at scale
        // 1.25 gives 960.
        logicalWidth = fit (juce::roundToInt (editor.getWidth() / scale), config.minLogicalWidth, config.maxLogicalWidth);
        logicalHeight = fit (juce::roundToInt (editor.getHeight() / scale), config.minLogicalHeight, config.maxLogicalHeight);
        setScale (scale);
        return;
    }

    // In fixed mode only the width decides the scale: 1440 px over 960 gives 1.5. setScale clamps
    // the lower end.
    setScale (juce::jmin (editor.getWidth() / (double) config.logicalWidth, config.maxScale));
}

void EditorScaling::setTextOnly (bool shouldDrawTextOnly)
{
    textOnly = shouldDrawTextOnly;
    repaint();
}

juce::PopupMenu EditorScaling::buildScaleMenu() const
{
    juce::PopupMenu menu;
    for (const auto percent : presetPercents)
    {
        const auto value = percent / 100.0;
        // Presets outside the configured range are shown but disabled.
        const bool enabled = config.minScale <= value && value <= config.maxScale;
        // Ticked when the window is within half a logical pixel of the preset.
        const bool ticked = std::abs (scale - value) <= 0.5 / logicalWidth + 1e-9;
        // Item ids are the percent plus 1000, so 115% is 1115. A dismissed menu returns 0, which
        // matches no preset.
        menu.addItem (percent + presetItemIdOffset, juce::String (percent) + "%", enabled, ticked);
    }
    return menu;
}

void EditorScaling::handleScaleMenuResult (int itemId)
{
    for (const auto percent : presetPercents)
    {
        const auto value = percent / 100.0;
        // The range is checked again so that a disabled or unknown id never applies.
        if (itemId == percent + presetItemIdOffset && config.minScale <= value && value <= config.maxScale)
            setScale (value);
    }
}

void EditorScaling::showScaleMenu()
{
    auto menu = buildScaleMenu();

    auto& inherited = getLookAndFeel();
    // The menu copies the button's colours, and any colour the look does not specify becomes
    // black.
    for (const auto id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                           juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::highlightedTextColourId })
        menuLookAndFeel.setColour (id, inherited.isColourSpecified (id) ? inherited.findColour (id) : juce::Colours::black);
    menuLookAndFeel.font = inherited.getPopupMenuFont();

    menu.setLookAndFeel (&menuLookAndFeel);
    menuShowing = true;

    const auto options = PopupMenuPlacement::placePopupMenu (
        juce::PopupMenu::Options().withTargetComponent (this).withMaximumNumColumns (1).withStandardItemHeight (24));

    // The button may be destroyed before the menu returns, and the SafePointer then reads null.
    menu.showMenuAsync (options, [button = juce::Component::SafePointer<EditorScaling> (this)] (int result) {
        if (button == nullptr)
            return;
        button->menuShowing = false;
        button->handleScaleMenuResult (result);
    });
}

int EditorScaling::readStoredSize (const juce::var& storedSection, const juce::String& key, int defaultValue, int minimum, int maximum)
{
    const auto stored = SettingsStore::numberIn (storedSection, key, (double) defaultValue);
    // Example: a stored width of 5000 with a maximum of 1920 falls back to the default.
    if (! std::isfinite (stored) || stored < minimum || stored > maximum)
        return defaultValue;
    return juce::roundToInt (stored);
}

void EditorScaling::saveSettings()
{
    // Before activate nothing has been applied, so nothing is written.
    if (! dirty || ! ready)
        return;

    juce::NamedValueSet values;
    values.set ("scale", scale);
    if (config.resizable)
    {
        values.set ("logicalWidth", logicalWidth);
        values.set ("logicalHeight", logicalHeight);
    }

    // One write for all: a failed write stays pending, and the next timer tick, or the
    // destructor, tries again.
    if (settings.setValues (section, values))
        dirty = false;
}

void EditorScaling::timerCallback()
{
    // The unsigned subtraction still gives the elapsed time when the millisecond counter wraps.
    if (juce::Time::getMillisecondCounter() - lastChangeMs >= (juce::uint32) settingsDelayMs)
        saveSettings();
    // A failed write leaves `dirty` set, so the timer keeps retrying every 250 ms.
    if (! dirty)
        stopTimer();
}

void EditorScaling::mouseDown (const juce::MouseEvent& event)
{
    // A mouse press hides the Tab focus ring.
    focusFromTab = false;
    repaint();
    juce::TextButton::mouseDown (event);
}

void EditorScaling::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        focusFromTab = false;
    else if (cause == focusChangedByTabKey)
        focusFromTab = true;

    juce::TextButton::focusGained (cause);
    repaint();
}

void EditorScaling::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (textOnly)
        getLookAndFeel().drawButtonText (g, *this, highlighted, down);
    else
        juce::TextButton::paintButton (g, highlighted, down);

    // The ring is drawn only when the focus came from Tab. It sits inset 1 px and is 2 px wide,
    // and jmax keeps its size non-negative on a tiny button.
    if (hasKeyboardFocus (false) && focusFromTab)
    {
        g.setColour (findColour (juce::TextButton::textColourOffId));
        g.drawRect (juce::Rectangle<int> (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2)), 2);
    }
}
} // namespace zavrok
