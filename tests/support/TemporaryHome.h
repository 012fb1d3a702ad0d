#pragma once

#include "tests/support/JucePrinters.h"

#include <juce_core/juce_core.h>

namespace DravoTest
{
// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder for the lifetime of the object and
// restores them afterwards, so that nothing a test does reaches the real home folder.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& folder() const { return root; }
    juce::File configFolder() const { return root.getChildFile (".config"); }

private:
    juce::File root;
    juce::StringPairArray saved;
};
} // namespace DravoTest
