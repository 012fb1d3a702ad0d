/*
 * Builds each window icon on the first get for it, by wrapping a path and fill colour into a 24x24
 * SVG document and parsing it into a drawable. The drawable is then cached in icons for later
 * calls. setOn hands the cached drawable to a button and repaints it.
 */
#include "editor/EditorIcons.h"

namespace
{
struct IconSource
{
    const char* pathData;
    const char* fill;
};

// Indexed by the Icon value cast to size_t, so the entries must stay in the enum's order.
const IconSource sources[] = {
    { "M3 9v6h4l5 5V4L7 9H3zm13.5 3c0-1.77-1.02-3.29-2.5-4.03v8.05c1.48-.73 2.5-2.25 2.5-4.02z", "#AAB1EA" },
    { "M16.5 12c0-1.77-1.02-3.29-2.5-4.03v2.21l2.45 2.45c.03-.2.05-.41.05-.63zm2.5 0c0 .94-.2 1.82-.54 2.64l1.51 1.51"
      "C20.63 14.91 21 13.5 21 12c0-4.28-2.99-7.86-7-8.77v2.06c2.89.86 5 3.54 5 6.71zM4.27 3L3 4.27 7.73 9H3v6h4l5 5v-6.73l4.25 "
      "4.25c-.67.52-1.42.93-2.25 1.18v2.06c1.38-.31 2.63-.95 3.69-1.81L19.73 21 21 19.73l-9-9L4.27 3zM12 4L9.91 6.09 12 8.18V4z",
      "#D5798A" },
    { "M7.41 14.59 12 10l4.59 4.59L18 13.17l-6-6-6 6z", "#B7BDF8" },
    { "M5 11h14v2H5z", "#B7BDF8" },
};

std::unique_ptr<juce::Drawable> buildIcon (const IconSource& source)
{
    const auto svgText = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"") + source.fill
        + "\" d=\"" + source.pathData + "\"/></svg>";
    if (const auto svg = juce::parseXML (svgText))
        if (auto drawable = juce::Drawable::createFromSVG (*svg))
            return drawable;

    return std::make_unique<juce::DrawablePath>(); // never reached with the texts above
}
} // namespace

const juce::Drawable& EditorIcons::get (Icon icon)
{
    // A null slot means the icon is not built yet. Since nothing resets a slot, every later call
    // returns the same drawable for as long as this object lives.
    auto& slot = icons[(size_t) icon];
    if (slot == nullptr)
        slot = buildIcon (sources[(size_t) icon]);
    return *slot;
}

void EditorIcons::setOn (juce::DrawableButton& button, Icon icon)
{
    button.setImages (&get (icon));
    button.repaint();
}
