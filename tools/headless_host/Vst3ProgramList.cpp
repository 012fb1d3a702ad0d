#include "Vst3ProgramList.h"

// The interface ids these headers declare are defined once, in JUCE's VST3 hosting code that this
// library compiles (juce_audio_processors.cpp); here the headers alone are wanted.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace
{
using namespace Steinberg;

// Holds the IComponent of a VST3 instance for the duration of one call; JUCE keeps it alive.
struct ComponentFinder : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

    Vst::IComponent* component = nullptr;
};

// Releases the interface obtained through queryInterface when it goes out of scope.
struct UnitInfoReference
{
    explicit UnitInfoReference (Vst::IComponent& component)
    {
        void* found = nullptr;
        if (component.queryInterface (Vst::IUnitInfo::iid, &found) == kResultOk)
            unitInfo = static_cast<Vst::IUnitInfo*> (found);
    }

    ~UnitInfoReference()
    {
        if (unitInfo != nullptr)
            unitInfo->release();
    }

    UnitInfoReference (const UnitInfoReference&) = delete;
    UnitInfoReference& operator= (const UnitInfoReference&) = delete;

    Vst::IUnitInfo* unitInfo = nullptr;
};

// The program list of the root unit, or the first list when the root unit names none.
int32 findProgramListIndex (Vst::IUnitInfo& unitInfo)
{
    Vst::UnitInfo rootUnit {};
    const auto rootListId = unitInfo.getUnitInfo (0, rootUnit) == kResultOk ? rootUnit.programListId : Vst::kNoProgramListId;

    for (int32 i = 0; i < unitInfo.getProgramListCount(); ++i)
    {
        Vst::ProgramListInfo list {};
        if (unitInfo.getProgramListInfo (i, list) == kResultOk && (rootListId == Vst::kNoProgramListId || list.id == rootListId))
            return i;
    }

    return -1;
}

juce::String toJuceString (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

juce::StringArray Vst3ProgramList::readProgramNames (juce::AudioPluginInstance& instance)
{
    ComponentFinder finder;
    instance.getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    UnitInfoReference reference (*finder.component);
    if (reference.unitInfo == nullptr)
        return {};

    const auto listIndex = findProgramListIndex (*reference.unitInfo);
    Vst::ProgramListInfo list {};
    if (listIndex < 0 || reference.unitInfo->getProgramListInfo (listIndex, list) != kResultOk)
        return {};

    juce::StringArray names;
    for (int32 program = 0; program < list.programCount; ++program)
    {
        Vst::String128 name {};
        names.add (reference.unitInfo->getProgramName (list.id, program, name) == kResultOk ? toJuceString (name) : juce::String());
    }

    return names;
}
