#include "engine/modules/modulators/flex_ahdsr_base.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

flex_ahdsr_base::~flex_ahdsr_base()
{
    setDisplayBuffer (nullptr);
}

void flex_ahdsr_base::handleDrag (int parameterIndex, float newValue)
{
    if (dragHandler != nullptr && dragHandler->onDrag (parameterIndex, newValue))
        return;

    if (juce::isPositiveAndBelow (parameterIndex, numDisplayValues))
        setDisplayParameter (parameterIndex, (double) newValue);
}

void flex_ahdsr_base::setDisplayBuffer (ComplexDataUIBase* data)
{
    // The display finds the properties by class index; they are made here, in this area.
    static const bool registered = []
    {
        SimpleRingBuffer::registerPropertyObjectType (displayPropertyClassIndex, [] (SimpleRingBuffer::WriterBase* w)
        {
            return static_cast<SimpleRingBuffer::PropertyObject*> (new Properties (w));
        });

        return true;
    }();

    juce::ignoreUnused (registered);

    if (displayBuffer != nullptr && displayBuffer->getCurrentWriter() == this)
        displayBuffer->setCurrentWriter (nullptr);

    displayBuffer = SimpleRingBuffer::fromComplexData (data);

    if (displayBuffer != nullptr)
    {
        const SimpleRingBuffer::ScopedPropertyRefresh refresh (displayBuffer.get());
        displayBuffer->propertyObjectClassIndex = displayPropertyClassIndex;
        displayBuffer->setCurrentWriter (this);
    }
}

//==============================================================================
flex_ahdsr_base::Properties::Properties (SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
}

bool flex_ahdsr_base::Properties::validateInt (const juce::Identifier& id, int& value) const
{
    return forceFixedShape (id, value, (int) numDisplayValues, 1, false);
}

void flex_ahdsr_base::Properties::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    auto* envelope = getTypedWriter<flex_ahdsr_base>();

    if (envelope == nullptr || b.getNumChannels() == 0 || b.getNumSamples() < numDisplayValues)
        return;

    envelope->getDisplayValues (b.getWritePointer (0));
}

juce::String flex_ahdsr_base::Properties::toBase64() const
{
    auto* envelope = getTypedWriter<flex_ahdsr_base>();

    if (envelope == nullptr)
        return {};

    float values[numDisplayValues] = {};
    envelope->getDisplayValues (values);

    juce::MemoryOutputStream out (256);

    for (int i = 0; i < numDisplayValues; ++i)
        if (i != modeIndex)
            out.writeFloat (values[i]);

    return out.getMemoryBlock().toBase64Encoding();
}

void flex_ahdsr_base::Properties::fromBase64 (const juce::String& b64)
{
    auto* envelope = getTypedWriter<flex_ahdsr_base>();

    if (envelope == nullptr || b64.isEmpty())
        return;

    juce::MemoryBlock block;
    Base64Helpers::decodeMemoryBlock (b64, block);   // a refused text reads as zeros
    juce::MemoryInputStream in (block, false);

    for (int i = 0; i < numDisplayValues; ++i)
    {
        if (i == modeIndex)
            continue;

        auto v = in.readFloat();
        envelope->setDisplayParameter (i, (double) FloatSanitizers::sanitizeFloatNumber (v));
    }
}

} // namespace orvo
