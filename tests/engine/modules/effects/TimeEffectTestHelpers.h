#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "tests/support/TestMainController.h"

#include <memory>

namespace orvo::testing
{

/** A controller and a generator that owns an effect factory, for creating effects by type id. */
struct EffectFactoryRig
{
    EffectFactoryRig()
    {
        registerModuleTypes();
    }

    /** The effect of the type id, made by the effect factory; null when the type creates nothing. */
    template <typename Type>
    std::unique_ptr<Type> create (const juce::Identifier& typeId, const juce::String& id = "fx")
    {
        EffectProcessorChainFactoryType factory (1, &owner);
        auto p = factory.createFromType (typeId, id);

        if (dynamic_cast<Type*> (p.get()) == nullptr)
            return {};

        return std::unique_ptr<Type> (static_cast<Type*> (p.release()));
    }

    TestMainController mc;
    SineSynth owner { &mc, "Owner", 1 };
};

/** Feeds the buffer through the effect's DSP in blocks of the given length. */
inline void renderInBlocks (MasterEffectProcessor& fx, juce::AudioSampleBuffer& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        fx.applyEffect (buffer, start, juce::jmin (blockSize, buffer.getNumSamples() - start));
}

/** The effect's stored state as text, for byte comparisons. */
inline juce::String stateText (const Processor& p)
{
    return p.exportState().toXmlString();
}

} // namespace orvo::testing
