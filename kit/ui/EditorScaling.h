#pragma once

#include "kit/settings/SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zavrok
{
// The plug-in window's size control: the editor's content is designed at a fixed logical size and
// the window is that size times a scale between a minimum and a maximum. The object is itself the
// header's small "UI 100%" button that opens a menu of preset sizes; it sets the size limits and
// aspect ratio of the editor's resize corner, follows the window when the host or the user
// resizes it, and keeps the scale in the "ui" section of the settings file, written 250 ms after
// the last change and when the editor closes. Message thread only.
class EditorScaling : public juce::TextButton, public juce::Timer
{
public:
    struct Config
    {
        int logicalWidth = 960;
        int logicalHeight = 518;
        double minScale = 0.5;
        double maxScale = 2.0;
        double defaultScale = 1.0;
        bool resizable = false; // a free logical size instead of a fixed aspect ratio
        int minLogicalWidth = 0;
        int minLogicalHeight = 0;
        int maxLogicalWidth = 0;
        int maxLogicalHeight = 0;
    };

    // Reads the stored scale (and, when resizable, the logical size) from the settings file in
    // settingsFolder below the user's application data ("ZAVROK/Dravo"). Does nothing to the
    // window until activate. When another process keeps the settings locked, the window opens at
    // the defaults and writes nothing until the user changes its size, so that the stored choice
    // is not replaced by defaults it never read.
    EditorScaling (juce::AudioProcessorEditor& editor, juce::ComponentBoundsConstrainer& constrainer, const juce::String& settingsFolder,
                   Config config);
    ~EditorScaling() override;

    // Called once by the editor after its resize corner exists: fixes the aspect ratio and applies
    // the stored scale. start() is the same call. The settings timer runs only while a change
    // waits to be written.
    void activate();
    void start() { activate(); }

    // Clamps the scale (not finite, not positive or above the maximum gives the default; below
    // the minimum gives the minimum), sets the resize limits, resizes the editor, updates the
    // text and marks the setting for saving. Nothing before activate.
    void setScale (double newScale);

    // Call from the editor's resized(): follows a size the host or the resize corner gave.
    void editorResized();

    // Draw the text alone, without the button's background.
    void setTextOnly (bool shouldDrawTextOnly);

    // The preset menu with its ticks and enabled items, and what choosing an item does.
    juce::PopupMenu buildScaleMenu() const;
    void handleScaleMenuResult (int itemId);

    // The stored integer of the "ui" section, or the default when it is missing, not finite or
    // outside [minimum, maximum].
    static int readStoredSize (const juce::var& storedSection, const juce::String& key, int defaultValue, int minimum, int maximum);

    // Writes the pending scale (and logical size); stays pending when a write fails.
    void saveSettings();

    bool isStarted() const { return ready; }
    bool hasPendingSettings() const { return dirty; }
    double getScale() const { return scale; }
    double getDefaultScale() const { return config.defaultScale; }
    int getCurrentLogicalWidth() const { return logicalWidth; }
    int getCurrentLogicalHeight() const { return logicalHeight; }
    const Config& getConfig() const { return config; }

    static constexpr int presetPercents[] = { 75, 90, 100, 115, 125, 150, 175, 200 };
    static constexpr int presetItemIdOffset = 1000;

    void mouseDown (const juce::MouseEvent& event) override;
    void focusGained (FocusChangeType cause) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void timerCallback() override;

private:
    struct MenuLookAndFeel : public juce::LookAndFeel_V4
    {
        juce::Font getPopupMenuFont() override { return font; }
        juce::Font font { 14.0f };
    };

    void showScaleMenu();

    juce::AudioProcessorEditor& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    SettingsStore settings;
    Config config;
    int logicalWidth, logicalHeight;
    double scale = 1.0;
    bool storedUnread = false; // the settings lock was refused when the stored values were read
    bool ready = false, applying = false, dirty = false, menuShowing = false, textOnly = false, focusFromTab = false;
    juce::uint32 lastChangeMs = 0;
    MenuLookAndFeel menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorScaling)
};
} // namespace zavrok
