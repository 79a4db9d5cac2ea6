#include "engine/foundation/complex_data/SliderPackData.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <atomic>
#include <cstring>

namespace orvo
{

class SliderPackData::ValueAction  : public juce::UndoableAction
{
public:
    ValueAction (SliderPackData& d, int i, float oldV, float newV)
        : data (&d), index (i), oldValue (oldV), newValue (newV)
    {
    }

    bool perform() override     { return apply (newValue); }
    bool undo() override        { return apply (oldValue); }

private:
    bool apply (float value)
    {
        auto* d = static_cast<SliderPackData*> (data.get());

        if (d == nullptr)
            return false;

        d->setValueDirect (index, value, juce::sendNotificationAsync);
        return true;
    }

    juce::WeakReference<ComplexDataUIBase> data;
    int index;
    float oldValue, newValue;
};

//==============================================================================
SliderPackData::SliderPackData()
    : values (16, defaultValue)
{
}

SliderPackData::~SliderPackData() = default;

void SliderPackData::setNumSliders (int newNumSliders)
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        values.resize ((size_t) juce::jmax (0, newNumSliders), (float) range.clipValue ((double) defaultValue));
        numSliders.store ((int) values.size());
    }

    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

void SliderPackData::reserveSliders (int maxNumSliders)
{
    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
    values.reserve ((size_t) juce::jmax (0, maxNumSliders));
}

int SliderPackData::getNumSliders() const noexcept
{
    return numSliders.load();
}

void SliderPackData::setRange (double minValue, double maxValue, double newStepSize)
{
    range = { juce::jmin (minValue, maxValue), juce::jmax (minValue, maxValue) };
    stepSize = newStepSize;
}

void SliderPackData::setValue (int sliderIndex, float value, juce::NotificationType n, bool useUndo)
{
    if (! juce::isPositiveAndBelow (sliderIndex, getNumSliders()))
        return;

    if (auto* um = getUndoManager (useUndo))
        um->perform (new ValueAction (*this, sliderIndex, getValue (sliderIndex), value));
    else
        setValueDirect (sliderIndex, value, n);
}

void SliderPackData::setValueDirect (int sliderIndex, float value, juce::NotificationType n)
{
    {
        const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

        if (! juce::isPositiveAndBelow (sliderIndex, getNumSliders()))
            return;

        // The range limit lets NaN through, and modules read the value unchecked.
        FloatSanitizers::sanitizeFloatNumber (value);

        // Other writers and the audio thread hold the same shared lock: the value itself is
        // written and read atomically.
        std::atomic_ref<float> (values[(size_t) sliderIndex]).store ((float) range.clipValue ((double) value), std::memory_order_relaxed);
    }

    getUpdater().sendContentChangeMessage (n, sliderIndex);
}

float SliderPackData::getValue (int sliderIndex) const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    if (! juce::isPositiveAndBelow (sliderIndex, getNumSliders()))
        return defaultValue;

    return std::atomic_ref<float> (const_cast<float&> (values[(size_t) sliderIndex])).load (std::memory_order_relaxed);
}

juce::String SliderPackData::toBase64String() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    juce::MemoryBlock block (values.data(), values.size() * sizeof (float));
    return block.toBase64Encoding();
}

bool SliderPackData::fromBase64String (const juce::String& b64)
{
    juce::MemoryBlock block;

    if (b64.isEmpty() || ! block.fromBase64Encoding (b64))
        return false;

    const auto numValues = block.getSize() / sizeof (float);

    if (numValues == 0)
        return false;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        values.resize (numValues);
        numSliders.store ((int) numValues);
        std::memcpy (values.data(), block.getData(), numValues * sizeof (float));

        // Saved text is taken as it is, except for what no module could play.
        FloatSanitizers::sanitizeArray (values.data(), (int) numValues);
    }

    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
    return true;
}

} // namespace orvo
