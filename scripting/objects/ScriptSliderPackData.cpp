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
    addLinkAndCallbackMethods();
    addFunction0 ("getNumSliders", [] (ApiClass* a) -> V { return pack (a).getNumSliders(); });
    addFunction0 ("getDataAsBuffer", [] (ApiClass* a) -> V { return pack (a).getDataAsBuffer(); });
    addFunction1 ("fromBase64", [] (ApiClass* a, V b64) -> V { pack (a).fromBase64 (b64.toString()); return V::undefined(); });
    addFunction1 ("getValue", [] (ApiClass* a, V i) -> V { return pack (a).getValue ((int) i); });
    addFunction2 ("setValue", [] (ApiClass* a, V i, V v) -> V { pack (a).setValue ((int) i, (float) v, false); return V::undefined(); });
    addFunction2 ("setValueWithUndo", [] (ApiClass* a, V i, V v) -> V { pack (a).setValue ((int) i, (float) v, true); return V::undefined(); });
    addFunction1 ("setAllValues", [] (ApiClass* a, V v) -> V { pack (a).setAllValues (v, false); return V::undefined(); });
    addFunction1 ("setAllValuesWithUndo", [] (ApiClass* a, V v) -> V { pack (a).setAllValues (v, true); return V::undefined(); });
    addFunction1 ("setAssignIsUndoable", [] (ApiClass* a, V f) -> V { pack (a).setAssignIsUndoable ((bool) f); return V::undefined(); });
    addFunction1 ("setNumSliders", [] (ApiClass* a, V n) -> V { pack (a).setNumSliders ((int) n); return V::undefined(); });
    addFunction3 ("setRange", [] (ApiClass* a, V mn, V mx, V step) -> V
    {
        pack (a).setRange ((double) mn, (double) mx, (double) step);
        return V::undefined();
    });
    addFunction1 ("setUsePreallocatedLength", [] (ApiClass* a, V l) -> V { pack (a).setUsePreallocatedLength ((int) l); return V::undefined(); });
    addFunction0 ("toBase64", [] (ApiClass* a) -> V { return pack (a).toBase64(); });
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

//==============================================================================
float ScriptSliderPackData::getValue (int sliderIndex) const
{
    if (auto* d = getSliderPackData())
        return d->getValue (sliderIndex);

    return 0.0f;
}

void ScriptSliderPackData::setValue (int sliderIndex, float value, bool useUndo)
{
    // An undoable action is an allocation: not from a MIDI callback on the audio thread.
    if (useUndo && ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* d = getSliderPackData())
        d->setValue (sliderIndex, value, juce::sendNotificationAsync, useUndo);
}

void ScriptSliderPackData::setAllValues (const juce::var& value, bool useUndo)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    juce::Array<float> values;
    d->writeToFloatArray (values);

    juce::Array<float> given;

    if (auto* buffer = juce::VariantBuffer::getBuffer (value))
    {
        for (int i = 0; i < buffer->size; ++i)
            given.add (buffer->buffer.getSample (0, i));
    }
    else if (auto* list = value.getArray())
    {
        for (const auto& v : *list)
            given.add ((float) v);
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        given.insertMultiple (0, (float) value, values.size());
    }
    else
    {
        return;
    }

    for (int i = 0; i < juce::jmin (values.size(), given.size()); ++i)
        values.set (i, given[i]);

    d->setFromFloatArray (values, juce::sendNotificationAsync, useUndo);
}

void ScriptSliderPackData::setNumSliders (int numSliders)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* d = getSliderPackData())
        d->setNumSliders (numSliders);
}

void ScriptSliderPackData::setRange (double minValue, double maxValue, double stepSize)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* d = getSliderPackData())
        d->setRange (minValue, maxValue, stepSize);
}

void ScriptSliderPackData::setUsePreallocatedLength (int length)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* d = getSliderPackData())
        d->setUsePreallocatedLength (length);
}

juce::String ScriptSliderPackData::toBase64() const
{
    if (auto* d = getSliderPackData())
        return d->toBase64();

    return {};
}

} // namespace ScriptingObjects
} // namespace orvo
