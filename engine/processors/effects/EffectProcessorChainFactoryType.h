#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

//==============================================================================
/** The registry of the effect types that an effect chain can hold: 26 type ids with their
    display names in a fixed order.

    Stored presets name every effect by its type id and the chain restore creates it through
    createFromType(). A type whose effect class is not part of the engine yet stays listed
    but creates nothing.
*/
class EffectProcessorChainFactoryType  : public FactoryType
{
public:
    /** The row of every effect type in the table. */
    enum EffectType
    {
        PolyphonicFilter = 0,
        HarmonicFilter,
        HarmonicFilterMono,
        CurveEq,
        StereoFX,
        SimpleReverb,
        SimpleGain,
        Convolution,
        Delay,
        Chorus,
        PhaseFX,
        RouteFX,
        SendFX,
        Saturator,
        ScriptFX,
        PolyScriptFX,
        SlotFX,
        EmptyFX,
        Dynamics,
        Analyser,
        ShapeFX,
        PolyshapeFX,
        HardcodedMasterFX,
        HardcodedPolyphonicFX,
        MidiMetronome,
        NoiseGrainPlayer,
        numEffectTypes
    };

    /** Builds the effect of one row; areas above this one register theirs. Voice effects
        take the voice count, the others ignore it.
    */
    using Creator = std::unique_ptr<Processor> (*) (MainController* mc, const juce::String& id, int numVoices);

    /** Lets rows whose effect class lives in a higher area create it. Call at start-up,
        before any chain creates effects.
    */
    static void registerCreator (EffectType type, Creator creator) noexcept;

    /** Stores the owner and the voice count and fills the table. */
    EffectProcessorChainFactoryType (int numVoices, Processor* ownerProcessor);
    ~EffectProcessorChainFactoryType() override;

    /** Creates the effect of the row with the owner's controller and the id (voice effects
        also with the voice count); null for any other index, when the owner is gone, and for
        rows whose effect class nobody registered.
    */
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

    int getVoiceCount() const noexcept                          { return numVoices; }

private:
    void fillTypeNameList();

    const int numVoices;
    juce::Array<TypeEntry> typeList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectProcessorChainFactoryType)
};

} // namespace orvo
