#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The hosted plug-in's own window, opened the way a host opens it: the plug-in's view embedded in
// a top-level window of the host on the X display, so that the plug-in draws it itself. Used to
// look at the window (a picture of what the display shows) and to open and close it.
//
// Message thread only. Needs an X display (DISPLAY; tools/with-virtual-display.sh starts one);
// without one nothing opens and isOpen() is false. The plug-in's own timers and painting run
// only while the host's message loop runs: pump() runs it.
class HostedPluginWindow
{
public:
    static bool isDisplayAvailable();

    explicit HostedPluginWindow (juce::AudioPluginInstance& plugin);
    ~HostedPluginWindow();

    HostedPluginWindow (const HostedPluginWindow&) = delete;
    HostedPluginWindow& operator= (const HostedPluginWindow&) = delete;

    bool isOpen() const { return editor != nullptr; }

    // Asks for a size in pixels; the plug-in may answer with another (its own limits and aspect).
    void setSize (int width, int height);
    juce::Rectangle<int> getBounds() const;

    // Runs the host's message loop, and with it the plug-in's timers, for about this long.
    static void pump (int milliseconds);

    // What the display shows of the window now, including the plug-in's view; an invalid image
    // when the window is not open or the display refuses.
    juce::Image capture() const;

    // Runs the message loop and looks again until the picture satisfies `ready`, for at most
    // about maxMilliseconds (the plug-in paints and polls on its own timers, later on a busy
    // machine); gives the last picture either way. Between two looks every timer of the host and
    // the plug-in has had its turn, however late a loaded machine runs them.
    juce::Image captureWhen (const std::function<bool (const juce::Image&)>& ready, int maxMilliseconds = 60000) const;

    // A picture of the window once it has drawn and stopped changing: two looks in a row agree.
    juce::Image captureSettled() const;

    // True once the picture is not one flat colour: the plug-in has drawn its view.
    static bool showsADrawing (const juce::Image&);
    static bool samePicture (const juce::Image&, const juce::Image&);

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
