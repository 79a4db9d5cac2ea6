/*
 * Maps effect type indices to creator functions and lists the effect types by id and display name.
 * One table of function pointers is shared by all factory objects, while the name list, the owner
 * and the voice count belong to each object. The constructor copies the rows into the list;
 * createProcessor() later uses the same index to pick the function. Creators must be registered
 * before the first creation, but not before a factory is constructed.
 */
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"

#include "engine/processors/base/Processor.h"

#include <array>
#include <atomic>

namespace orvo
{

namespace
{
// Starts out as null pointers, which is how createProcessor() recognises a row that nobody
// registered.
std::array<std::atomic<EffectProcessorChainFactoryType::Creator>, EffectProcessorChainFactoryType::numEffectTypes> registeredCreators {};
}

void EffectProcessorChainFactoryType::registerCreator (EffectType type, Creator creator) noexcept
{
    // Also drops numEffectTypes itself, a valid enum value that lies one past the last slot. A
    // second call for the same type replaces the first creator.
    if (juce::isPositiveAndBelow ((int) type, (int) numEffectTypes))
        registeredCreators[(size_t) type].store (creator);
}

EffectProcessorChainFactoryType::EffectProcessorChainFactoryType (int numVoicesToUse, Processor* ownerProcessor)
    : FactoryType (ownerProcessor),
      numVoices (numVoicesToUse)
{
    fillTypeNameList();
}

EffectProcessorChainFactoryType::~EffectProcessorChainFactoryType() = default;

void EffectProcessorChainFactoryType::fillTypeNameList()
{
    struct Row { const char* typeId; const char* name; };

    // The order is the effect type index; stored presets name effects by these type ids.
    // Row 22 really has the spaces in its type id and none in its display name.
    static const Row rows[numEffectTypes] =
    {
        { "PolyphonicFilter",       "Filter" },
        { "HarmonicFilter",         "Harmonic Filter" },
        { "HarmonicFilterMono",     "Harmonic Filter Monophonic" },
        { "CurveEq",                "Parametric EQ" },
        { "StereoFX",               "Stereo FX" },
        { "SimpleReverb",           "Simple Reverb" },
        { "SimpleGain",             "Simple Gain" },
        { "Convolution",            "Convolution Reverb" },
        { "Delay",                  "Delay" },
        { "Chorus",                 "Chorus" },
        { "PhaseFX",                "Phase FX" },
        { "RouteFX",                "Routing Matrix" },
        { "SendFX",                 "Send Effect" },
        { "Saturator",              "Saturator" },
        { "ScriptFX",               "Script FX" },
        { "PolyScriptFX",           "Polyphonic Script FX" },
        { "SlotFX",                 "Effect Slot" },
        { "EmptyFX",                "Empty" },
        { "Dynamics",               "Dynamics" },
        { "Analyser",               "Analyser" },
        { "ShapeFX",                "Shape FX" },
        { "PolyshapeFX",            "Polyshape FX" },
        { "Hardcoded Master FX",    "HardcodedMasterFX" },
        { "HardcodedPolyphonicFX",  "Hardcoded Polyphonic FX" },
        { "MidiMetronome",          "MidiMetronome" },
        { "NoiseGrainPlayer",       "Noise Grain Player" }
    };

    // Appending in row order keeps list index and creator slot equal: "Delay" is 8 in both.
    // Running this twice on one object would duplicate the rows.
    for (const auto& row : rows)
        typeList.add ({ juce::Identifier (row.typeId), juce::String (row.name), -1 });
}

std::unique_ptr<Processor> EffectProcessorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    if (! juce::isPositiveAndBelow (typeIndex, (int) numEffectTypes) || getOwnerProcessor() == nullptr)
        return nullptr;

    // Loaded once, so the pointer tested is the pointer called.
    if (auto creator = registeredCreators[(size_t) typeIndex].load())
        return creator (getOwnerProcessor()->getMainController(), id, numVoices);

    return nullptr;
}

} // namespace orvo
