#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

class MainController;

//==============================================================================
/** The registry of the sound-generator types that a container (synth chain or synth group)
    can hold: fourteen type ids with display names in a fixed order.

    Each container owns one and creates its child generators through it; stored module trees
    name every generator by its type id and the container restore creates it through
    createFromType(). A type whose generator class is not part of the engine yet stays listed
    but creates nothing.
*/
class ModulatorSynthChainFactoryType  : public FactoryType
{
public:
    /** The row of every generator type in the table. */
    enum SynthType
    {
        StreamingSampler = 0,
        SineSynth,
        SynthChain,
        GlobalModulatorContainer,
        WaveSynth,
        Noise,
        WavetableSynth,
        AudioLooper,
        SynthGroup,
        ScriptSynth,
        MacroModulationSource,
        SendContainer,
        SilentSynth,
        HardcodedSynth,
        numSynthTypes
    };

    /** Builds the generator of one row; areas above this one register theirs. */
    using Creator = std::unique_ptr<Processor> (*) (MainController* mc, const juce::String& id, int numVoices);

    /** Lets rows whose generator class lives in a higher area create it. Call at start-up,
        before any container creates generators. The send container's row takes no creator.
    */
    static void registerCreator (SynthType type, Creator creator) noexcept;

    /** Stores the voice count and the owner and fills the table. */
    ModulatorSynthChainFactoryType (int numVoices, Processor* ownerProcessor);
    ~ModulatorSynthChainFactoryType() override;

    /** Changes the voice count that later creations use. */
    void setNumVoices (int newNumVoices) noexcept       { numVoices = newNumVoices; }

    int getNumVoices() const noexcept                   { return numVoices; }

    /** Creates the generator of the row with the owner's controller, the id and the voice
        count; null for any other index, when the owner is gone, and for rows whose generator
        class nobody registered. The send container always gets one voice.
    */
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

private:
    int numVoices;
    juce::Array<TypeEntry> typeList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthChainFactoryType)
};

} // namespace orvo
