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

    /** Stores the owner and the voice count and fills the table. */
    EffectProcessorChainFactoryType (int numVoices, Processor* ownerProcessor);
    ~EffectProcessorChainFactoryType() override;

    /** Creates the effect of the row with the owner's controller and the id (voice effects
        also with the voice count); null for any other index and for rows whose effect class
        does not exist yet.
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
