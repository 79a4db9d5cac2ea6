#pragma once

#include "scripting/engine/ScriptingObject.h"

namespace orvo
{

class ModulatorSampler;
class Processor;
class ModulatorSynth;

namespace ScriptingApi
{

/** The script's "Sampler" object: the sampler that owns the script processor. It holds a weak
    reference to it, empty when the owner is no sampler; the calls then do nothing.
*/
class Sampler  : public ConstScriptingObject
{
public:
    Sampler (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth);
    ~Sampler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override;

    ModulatorSampler* getSampler() const;

    /** Fades the voices out and clears the map on the sample-loading thread; answers at once
        whether there is a sampler to clear.
    */
    bool clearSampleMap();

private:
    juce::WeakReference<Processor> ownerSampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sampler)
};

} // namespace ScriptingApi
} // namespace orvo
