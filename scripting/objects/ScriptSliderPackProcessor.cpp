#include "scripting/objects/ScriptSliderPackProcessor.h"

#include "scripting/objects/ScriptSliderPackData.h"

namespace orvo
{
namespace ScriptingObjects
{

ScriptSliderPackProcessor::ScriptSliderPackProcessor (ScriptEngineOwner* owner, kurn::ExternalDataHolder* m)
    : ConstScriptingObject (owner, 0),
      module (dynamic_cast<Processor*> (m))
{
    if (auto* p = module.get())
        setName (p->getIdAsIdentifier());

    addFunction1 ("getSliderPack", [] (ApiClass* a, juce::var index) -> juce::var
    {
        return static_cast<ScriptSliderPackProcessor*> (a)->getSliderPack ((int) index);
    });
}

juce::Identifier ScriptSliderPackProcessor::getClassName()
{
    static const juce::Identifier id ("SliderPackProcessor");
    return id;
}

juce::var ScriptSliderPackProcessor::getSliderPack (int sliderPackIndex) const
{
    auto* p = module.get();

    if (p == nullptr)
        lastReport = getObjectName().toString() + " " + getInstanceName().toString() + " does not exist.";
    else if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (p))
        return juce::var (new ScriptSliderPackData (getScriptProcessor(), sliderPackIndex, holder));

    lastReport = "Not a valid object";
    return juce::var::undefined();
}

} // namespace ScriptingObjects
} // namespace orvo
