#include "scripting/objects/ScriptRingBuffer.h"

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptRingBuffer& ring (ApiClass* a)   { return *static_cast<ScriptRingBuffer*> (a); }

    // Shrinking by this factor or more reads whole windows instead of single values.
    constexpr float windowedStepThreshold = 2.0f;
}

ScriptRingBuffer::ScriptRingBuffer (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::DisplayBuffer, dataHolder)
{
    addFunction2 ("fromBase64", [] (ApiClass* a, V b64, V undo) -> V { ring (a).fromBase64 (b64.toString(), (bool) undo); return V::undefined(); });
    addFunction0 ("getReadBuffer", [] (ApiClass* a) -> V { return ring (a).getReadBuffer(); });
    addFunction2 ("getResizedBuffer", [] (ApiClass* a, V n, V mode) -> V { return ring (a).getResizedBuffer ((int) n, (int) mode); });
}

juce::Identifier ScriptRingBuffer::getObjectName() const
{
    static const juce::Identifier id ("DisplayBuffer");
    return id;
}

SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const noexcept
{
    return SimpleRingBuffer::fromComplexData (getDataObject());
}

//==============================================================================
ScriptRingBuffer::B64Action::B64Action (ComplexDataUIBase::Ptr d, const juce::String& oldText, const juce::String& newText)
    : data (d), oldB64 (oldText), newB64 (newText)
{
}

bool ScriptRingBuffer::B64Action::perform()
{
    if (data == nullptr)
        return false;

    data->fromBase64String (newB64);
    return true;
}

bool ScriptRingBuffer::B64Action::undo()
{
    if (data == nullptr)
        return false;

    data->fromBase64String (oldB64);
    return true;
}

//==============================================================================
void ScriptRingBuffer::fromBase64 (const juce::String& b64, bool useUndoManager)
{
    auto* d = getDataObject();

    if (d == nullptr)
        return;

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    if (useUndoManager && mc != nullptr)
    {
        auto* um = mc->getControlUndoManager();
        um->beginNewTransaction();
        um->perform (new B64Action (d, d->toBase64String(), b64));
        return;
    }

    d->fromBase64String (b64);
}

juce::var ScriptRingBuffer::getReadBuffer() const
{
    if (auto* rb = getRingBuffer())
    {
        auto& b = rb->getReadBuffer();

        if (b.getNumChannels() > 0)
            return V (new juce::VariantBuffer (b.getWritePointer (0), b.getNumSamples()));
    }

    return V (new juce::VariantBuffer (0));
}

juce::var ScriptRingBuffer::getResizedBuffer (int numDestSamples, int resampleMode) const
{
    juce::ignoreUnused (resampleMode);

    if (numDestSamples < 1)
        return V (new juce::VariantBuffer (0));

    auto* rb = getRingBuffer();
    const float* source = nullptr;
    int sourceSize = 0;

    if (rb != nullptr && rb->getReadBuffer().getNumChannels() > 0)
    {
        source = rb->getReadBuffer().getReadPointer (0);
        sourceSize = rb->getReadBuffer().getNumSamples();
    }

    if (sourceSize > 0 && numDestSamples == sourceSize)
        return getReadBuffer();

    auto* result = new juce::VariantBuffer (numDestSamples);
    V resultVar (result);

    // Nothing to read from: the values stay zero rather than reading past an empty buffer.
    if (sourceSize == 0)
        return resultVar;

    auto* dest = result->buffer.getWritePointer (0);
    const auto step = (float) sourceSize / (float) numDestSamples;

    if (step < windowedStepThreshold)
    {
        for (int i = 0; i < numDestSamples; ++i)
            dest[i] = source[juce::jmin (sourceSize - 1, (int) ((float) i * step))];

        return resultVar;
    }

    const auto windowLength = juce::roundToInt (step);

    for (int i = 0; i < numDestSamples; ++i)
    {
        const auto start = juce::jmin (sourceSize - 1, (int) ((float) i * step));
        const auto length = juce::jmax (1, juce::jmin (windowLength, sourceSize - start));
        const auto extremes = juce::FloatVectorOperations::findMinAndMax (source + start, length);
        dest[i] = extremes.getStart() + (extremes.getEnd() - extremes.getStart()) * 0.5f;
    }

    return resultVar;
}

} // namespace ScriptingObjects
} // namespace orvo
