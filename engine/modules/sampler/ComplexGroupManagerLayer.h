#pragma once

#include "engine/modules/sampler/ComplexGroupManager.h"

namespace orvo
{

/** The property names of a layer tree. */
namespace GroupLayerIds
{
    inline const juce::Identifier type { "type" }, colour { "colour" }, id { "id" }, folded { "folded" },
                                  tokens { "tokens" }, ignorable { "ignorable" }, cached { "cached" },
                                  purgable { "purgable" }, fader { "fader" }, slotIndex { "slotIndex" },
                                  sourceType { "sourceType" }, matrixString { "matrixString" },
                                  isChromatic { "isChromatic" }, matchGain { "matchGain" }, accuracy { "accuracy" },
                                  fadeTime { "fadeTime" }, LoKey { "LoKey" }, gainMod { "gainMod" },
                                  groupStart { "groupStart" };
}

//==============================================================================
/** One dimension of the group manager's sound selection: it owns a bit field of every
    sound's group bitmask, and the manager drives it through eight virtual operations.

    The bit field, ignore bit and layer index are assigned by the manager after every change
    of the layer list: subclasses read them when they use them and never cache them.
*/
class ComplexGroupManager::Layer  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Layer>;

    Layer (ComplexGroupManager& owner, const juce::ValueTree& layerData, const juce::StringArray& layerTokens,
           LayerType layerType, int layerFlags);
    ~Layer() override;

    //==============================================================================
    /** Multiplies the voice's control-rate gains from startIndex; false when it wrote none. Audio thread. */
    virtual bool applyGain (const OrvoEvent& e, int voiceIndex, float* gains, int startIndex, int numValues,
                            std::uint64_t bitmask, bool reset);

    /** Sees every event before voices start (flag 0x10). Audio thread. */
    virtual void handleEvent (ComplexGroupManager& m, OrvoEvent& e);

    /** Sees the sounds collected for a note-on (flag 0x20). Audio thread. */
    virtual void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds);

    /** Brings the layer's own state back to its start. */
    virtual void resetState (ComplexGroupManager& m);

    /** Samples to subtract from the voice's start position; 0 for every kind. */
    virtual int getVoiceStartOffset (ComplexGroupManager& m, const OrvoEvent& e, std::uint8_t value, int sampleRate);

    /** The specs at control rate (rate and block size divided by 8, one channel). */
    virtual void prepare (const juce::dsp::ProcessSpec& controlRateSpec);

    /** Refreshes data derived from the sampler's sounds, after the manager rebuilt its cache. */
    virtual void rebuild (ComplexGroupManager& m);

    /** A watched property of the layer tree changed (once for each at creation). */
    virtual void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue);

    //==============================================================================
    /** 255 for a sound with its ignore bit set in an ignorable layer, else its field. */
    std::uint8_t getValue (std::uint64_t bitmask) const noexcept
    {
        if (ignoreMask != 0 && (bitmask & ignoreMask) != 0)
            return ignoreValue;

        return (std::uint8_t) ((bitmask & valueMask) >> bitOffset);
    }

    /** The value shifted into the field; the ignore bit for 255. */
    std::uint64_t getValueBits (std::uint8_t v) const noexcept
    {
        if (v == ignoreValue)
            return ignoreMask;

        return (((std::uint64_t) v) << bitOffset) & valueMask;
    }

    void applyValueToFilter (GroupFilter& f, std::uint8_t v) const noexcept;
    std::uint64_t applyValueToBitmask (std::uint64_t bitmask, std::uint8_t v, bool clearIgnore) const noexcept;
    std::uint64_t clearBitmask (std::uint64_t bitmask) const noexcept   { return bitmask & ~(valueMask | ignoreMask); }

    bool hasFlag (int flag) const noexcept                 { return (flags & flag) != 0; }
    bool isIgnorable() const noexcept                      { return hasFlag (FlagIgnorable); }
    bool isSoundIgnored (std::uint64_t bitmask) const noexcept  { return ignoreMask != 0 && (bitmask & ignoreMask) != 0; }
    LayerType getType() const noexcept                     { return (LayerType) type; }

    /** The value (1-based) of the token, or 0 when the layer has no such token. */
    std::uint8_t getValueForToken (const juce::String& token) const;

    //==============================================================================
    juce::StringArray tokens;
    juce::Identifier id;
    int type = 0;
    std::uint8_t numTokens = 0;
    std::uint8_t bitOffset = 0;
    // Custom layers switch their hooks on the thread that edits the tree while the audio thread reads them.
    std::atomic<int> flags { 0 };
    std::uint64_t ignoreMask = 0;
    std::uint64_t valueMask = 0;
    std::uint8_t layerIndex = 0;
    bool bypassed = false;
    LambdaBroadcaster<std::uint8_t> currentValue;
    juce::ValueTree data;
    valuetree::PropertyListener propertyListener;
    valuetree::PropertyListener idListener;

protected:
    /** Watches the kind's own properties; the callback fires once now with their values. */
    void listenToProperties (const juce::Array<juce::Identifier>& ids);

    ComplexGroupManager& manager;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (Layer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Layer)
};

//==============================================================================
/** A plain layer whose values index the sampler's crossfade tables. */
class ComplexGroupManager::TableFadeLayer  : public ComplexGroupManager::Layer
{
public:
    using Layer::Layer;
};

} // namespace orvo
