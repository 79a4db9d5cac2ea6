/*
 * Holds the fixed table of generator types that a container can create, and turns a row index into
 * a new generator. Container types shown here are built directly in createProcessor(); rows of
 * other areas go through a process-wide array of creator functions, filled by registerCreator()
 * and shared by every factory instance. The table, the SynthType enum and the creator array all
 * use the same index, so a row must keep its position in each of them.
 */
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

#include "engine/processors/base/Processor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/SendContainer.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include <array>
#include <atomic>

namespace orvo
{

namespace
{
// Starts with a null creator in each row; createProcessor() takes null as "nobody registered". The
// entries are atomic, so a lookup never sees a half-written pointer.
std::array<std::atomic<ModulatorSynthChainFactoryType::Creator>, ModulatorSynthChainFactoryType::numSynthTypes> registeredCreators {};
}

void ModulatorSynthChainFactoryType::registerCreator (SynthType type, Creator creator) noexcept
{
    // A type outside the table, numSynthTypes included, is ignored. Registering a row again
    // replaces its creator.
    if (juce::isPositiveAndBelow ((int) type, (int) numSynthTypes))
        registeredCreators[(size_t) type].store (creator);
}

ModulatorSynthChainFactoryType::ModulatorSynthChainFactoryType (int numVoicesToUse, Processor* ownerProcessor)
    : FactoryType (ownerProcessor),
      numVoices (numVoicesToUse)
{
    struct Row { const char* typeId; const char* name; };

    // The order is the generator type index; stored module trees name generators by these ids.
    static const Row rows[numSynthTypes] =
    {
        { "StreamingSampler",           "Sampler" },
        { "SineSynth",                  "Sine Wave Generator" },
        { "SynthChain",                 "Container" },
        { "GlobalModulatorContainer",   "Global Modulator Container" },
        { "WaveSynth",                  "Waveform Generator" },
        { "Noise",                      "Noise Generator" },
        { "WavetableSynth",             "Wavetable Synthesiser" },
        { "AudioLooper",                "Audio Loop Player" },
        { "SynthGroup",                 "Synthesiser Group" },
        { "ScriptSynth",                "Lattix Synthesiser" },
        { "MacroModulationSource",      "Macro Modulation Source" },
        { "SendContainer",              "Send Container" },
        { "SilentSynth",                "Silent Synth" },
        { "HardcodedSynth",             "Hardcoded Synthesiser" }
    };

    for (const auto& row : rows)
        typeList.add ({ juce::Identifier (row.typeId), juce::String (row.name), -1 });
}

ModulatorSynthChainFactoryType::~ModulatorSynthChainFactoryType() = default;

std::unique_ptr<Processor> ModulatorSynthChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    // Also keeps the index into registeredCreators within bounds further down.
    if (! juce::isPositiveAndBelow (typeIndex, (int) numSynthTypes) || getOwnerProcessor() == nullptr)
        return nullptr;

    auto* mc = getOwnerProcessor()->getMainController();

    // The other rows create their generator here once it exists, with the owner's controller,
    // the id and numVoices.
    switch (typeIndex)
    {
        case SynthChain:    return std::make_unique<ModulatorSynthChain> (mc, id, numVoices);
        case SynthGroup:    return std::make_unique<ModulatorSynthGroup> (mc, id, numVoices);

        // The qualifier is needed: inside this class, plain SendContainer names the enum row, not
        // the generator class.
        case SendContainer: return std::make_unique<orvo::SendContainer> (mc, id);

        default:            break;
    }

    // Reached only by rows the switch doesn't return from, so a creator registered for SynthChain
    // or SynthGroup is never called.
    if (auto creator = registeredCreators[(size_t) typeIndex].load())
        return creator (mc, id, numVoices);

    return nullptr;
}

} // namespace orvo
