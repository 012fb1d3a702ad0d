#pragma once

#include "kit_editor/DeviceProfileBrowser.h"
#include "kit_editor/KitEditorSession.h"

// How the kit editor joins its browser and its session: the session reaches the browser through
// the view's browser members, and the browser's four callbacks go to the session's actions.
// Message thread; the browser, the session and the menu's target belong to the one overlay.

// Fills the view's browser members (kits, selection, scrolling, the startup star).
void attachBrowserToView (KitEditorView& view, DeviceProfileBrowser& browser);

// Selecting selects, activating (double click, Return) loads the kit, a star stores the startup
// favourite and a right click opens the kit entry menu on menuTarget; a menu choice made after the
// target was hidden, or moved on from the library page, does nothing.
void connectBrowserToSession (DeviceProfileBrowser& browser, KitEditorSession& session, juce::Component& menuTarget);
