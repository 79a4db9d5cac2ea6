#include "scripting/api/Sampler.h"

#include "engine/modules/sampler/ModulatorSampler.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    Sampler& samplerApi (ApiClass* a)      { return *static_cast<Sampler*> (a); }
}

Sampler::Sampler (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth)
    : ConstScriptingObject (owner, 0),
      ownerSampler (dynamic_cast<ModulatorSampler*> (ownerSynth))
{
    addFunction0 ("clearSampleMap", [] (ApiClass* a) -> V { return samplerApi (a).clearSampleMap(); });

    addFunction1 ("enableRoundRobin", [] (ApiClass* a, V shouldUseRoundRobin) -> V
    {
        if (auto* s = samplerApi (a).getSampler())
            s->enableRoundRobin ((bool) shouldUseRoundRobin);

        return V::undefined();
    });

    addFunction0 ("getActiveRRGroup", [] (ApiClass* a) -> V
    {
        auto* s = samplerApi (a).getSampler();
        return s != nullptr ? s->getActiveRRGroup() : 0;
    });

    addFunction1 ("getActiveRRGroupForEventId", [] (ApiClass* a, V eventId) -> V
    {
        auto* s = samplerApi (a).getSampler();
        return s != nullptr ? s->getActiveRRGroupForEventId ((int) eventId) : 0;
    });

    // There is no sample editor whose selection a script could read.
    addFunction0 ("createListFromGUISelection", [] (ApiClass*) -> V { return V(); });
}

Sampler::~Sampler() = default;

juce::Identifier Sampler::getObjectName() const
{
    static const juce::Identifier id ("Sampler");
    return id;
}

bool Sampler::objectExists() const
{
    return getSampler() != nullptr;
}

ModulatorSampler* Sampler::getSampler() const
{
    return dynamic_cast<ModulatorSampler*> (ownerSampler.get());
}

bool Sampler::clearSampleMap()
{
    auto* s = getSampler();

    if (s == nullptr)
        return false;

    s->killAllVoicesAndCall ([] (Processor* p)
    {
        if (auto* target = dynamic_cast<ModulatorSampler*> (p))
            target->clearSampleMap (dispatch::DispatchType::async);

        return SafeFunctionCall::OK;
    });

    return true;
}

} // namespace ScriptingApi
} // namespace orvo
