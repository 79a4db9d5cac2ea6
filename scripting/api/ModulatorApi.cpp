/*
 * Registers two script functions whose lambdas convert the argument and forward it to a member
 * method, and each method looks the modulator up again through the weak reference before it
 * touches it.
 */
#include "scripting/api/ModulatorApi.h"

#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/Modulator.h"

namespace orvo
{
namespace ScriptingApi
{

ModulatorApi::ModulatorApi (ScriptEngineOwner* owner, Modulator* m)
    : ConstScriptingObject (owner, 0),
      modulator (m)
{
    using V = juce::var;

    addFunction1 ("setBypassed", [] (ApiClass* c, V b) -> V
    {
        static_cast<ModulatorApi*> (c)->setBypassed ((bool) b);
        return V::undefined();
    });

    addFunction1 ("setIntensity", [] (ApiClass* c, V i) -> V
    {
        static_cast<ModulatorApi*> (c)->setIntensity ((float) i);
        return V::undefined();
    });
}

ModulatorApi::~ModulatorApi() = default;

juce::Identifier ModulatorApi::getObjectName() const
{
    static const juce::Identifier id ("Modulator");
    return id;
}

void ModulatorApi::setBypassed (bool shouldBeBypassed)
{
    if (auto* p = modulator.get())
        p->setBypassed (shouldBeBypassed, dispatch::DispatchType::ignore);
}

void ModulatorApi::setIntensity (float newIntensity)
{
    // The intensity belongs to Modulation while the weak reference is typed as Processor, hence
    // the cast. It gives null both for a modulator that is gone and for one without that base.
    if (auto* m = dynamic_cast<Modulation*> (modulator.get()))
        m->setIntensity (newIntensity);
}

} // namespace ScriptingApi
} // namespace orvo
