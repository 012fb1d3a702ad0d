// The portable project as an MCP client or a project file hands it to the instance: JSON text,
// parsed as the bridge parses it, then validated and applied by the plug-in. A project that
// applies must export as one that validates again (the client's next read-modify-write), and the
// applied song is played.
#include "fuzz/FuzzSupport.h"

#include "kit/platform/SafeJson.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    DravoFuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto candidate = zavrok::parseJsonSafely (DravoFuzz::textOf (data, size));
    const auto validation = DravoAudioProcessor::validatePortableProject (candidate);

    DravoFuzz::restoreInitialState();
    auto& processor = DravoFuzz::sharedProcessor();
    const auto applied = processor.applyPortableProject (candidate);
    if (applied.wasOk() != validation.wasOk())
        DravoFuzz::fail ("validate and apply disagree about a project", validation.getErrorMessage() + " / " + applied.getErrorMessage());
    if (applied.failed())
        return 0;

    const auto exported = processor.exportPortableProject();
    if (const auto again = DravoAudioProcessor::validatePortableProject (exported); again.failed())
        DravoFuzz::fail ("an applied project exports as one that does not validate",
                         again.getErrorMessage() + "\n" + juce::JSON::toString (exported));

    DravoFuzz::playFromStart (8);
    return 0;
}
