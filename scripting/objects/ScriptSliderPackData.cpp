#include "scripting/objects/ScriptSliderPackData.h"

#include "engine/foundation/complex_data/SliderPackData.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptSliderPackData& pack (ApiClass* a)   { return *static_cast<ScriptSliderPackData*> (a); }
}

ScriptSliderPackData::ScriptSliderPackData (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::SliderPack, dataHolder)
{
    addCurrentlyDisplayedIndexMethod();
    addFunction0 ("getNumSliders", [] (ApiClass* a) -> V { return pack (a).getNumSliders(); });
    addFunction0 ("getDataAsBuffer", [] (ApiClass* a) -> V { return pack (a).getDataAsBuffer(); });
    addFunction1 ("fromBase64", [] (ApiClass* a, V b64) -> V { pack (a).fromBase64 (b64.toString()); return V::undefined(); });
}

juce::Identifier ScriptSliderPackData::getObjectName() const
{
    static const juce::Identifier id ("SliderPackData");
    return id;
}

SliderPackData* ScriptSliderPackData::getSliderPackData() const noexcept
{
    return dynamic_cast<SliderPackData*> (getDataObject());
}

int ScriptSliderPackData::getNumSliders() const
{
    if (auto* d = getSliderPackData())
        return d->getNumSliders();

    return 0;
}

juce::var ScriptSliderPackData::getDataAsBuffer() const
{
    if (auto* d = getSliderPackData())
        return d->getDataArray();

    return juce::var::undefined();
}

void ScriptSliderPackData::fromBase64 (const juce::String& b64)
{
    // Editing the data allocates (and may wait for its lock): a MIDI callback on the audio
    // thread is refused and the data stays as it is.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* d = getSliderPackData())
        d->fromBase64 (b64);
}

} // namespace ScriptingObjects
} // namespace orvo
