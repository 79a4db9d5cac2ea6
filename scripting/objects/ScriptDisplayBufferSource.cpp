#include "scripting/objects/ScriptDisplayBufferSource.h"

#include "engine/processors/base/ProcessorWithExternalData.h"
#include "scripting/objects/ScriptRingBuffer.h"

namespace orvo
{
namespace ScriptingObjects
{

ScriptDisplayBufferSource::ScriptDisplayBufferSource (ScriptEngineOwner* owner, ProcessorWithExternalData* m)
    : ConstScriptingObject (owner, 0),
      module (m),
      processor (dynamic_cast<Processor*> (m)),
      isProcessor (processor != nullptr)
{
    if (auto* p = processor.get())
        setName (p->getIdAsIdentifier());

    addFunction1 ("getDisplayBuffer", [] (ApiClass* a, juce::var index) -> juce::var
    {
        return static_cast<ScriptDisplayBufferSource*> (a)->getDisplayBuffer ((int) index);
    });
}

juce::Identifier ScriptDisplayBufferSource::getObjectName() const
{
    static const juce::Identifier id ("DisplayBufferSource");
    return id;
}

ProcessorWithExternalData* ScriptDisplayBufferSource::getModule() const noexcept
{
    if (isProcessor && processor == nullptr)
        return nullptr;

    return dynamic_cast<ProcessorWithExternalData*> (module.get());
}

juce::var ScriptDisplayBufferSource::getDisplayBuffer (int index) const
{
    auto* m = getModule();

    if (m == nullptr)
        return juce::var::undefined();

    // Compared unsigned, so that a negative index counts as past the end.
    if ((unsigned int) index >= (unsigned int) m->getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer))
    {
        lastReport = "Can't find buffer at index " + juce::String (index);
        return juce::var::undefined();
    }

    return juce::var (new ScriptRingBuffer (getScriptProcessor(), index, m));
}

} // namespace ScriptingObjects
} // namespace orvo
