#pragma once

#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo::testing
{

/** The module tree of a project with one sine generator "Sine" and its default gain envelope,
    as a project exports it.
*/
inline juce::ValueTree createSinePreset()
{
    FrontendProcessor builder ({});
    auto* chain = builder.getMainSynthChain();
    auto* factory = chain->getFactoryType();
    const auto& types = factory->listTypes();

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i].type != juce::Identifier ("SineSynth"))
            continue;

        auto generator = factory->createProcessor (i, "Sine");

        if (auto* synth = dynamic_cast<ModulatorSynth*> (generator.release()))
        {
            synth->ensureDefaultEnvelope();
            chain->getHandler()->add (synth, nullptr);
        }
    }

    return chain->exportState();
}

} // namespace orvo::testing
