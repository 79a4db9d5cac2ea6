#include "engine/foundation/complex_data/SliderPackData.h"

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
    : values (16, 1.0f)
{
}

SliderPackData::~SliderPackData() = default;

void SliderPackData::setNumSliders (int numSliders)
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        values.resize ((size_t) juce::jmax (0, numSliders), (float) range.clipValue (1.0));
    }

    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

int SliderPackData::getNumSliders() const noexcept
{
    return (int) values.size();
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

        values[(size_t) sliderIndex] = (float) range.clipValue ((double) value);
    }

    getUpdater().sendContentChangeMessage (n, sliderIndex);
}

float SliderPackData::getValue (int sliderIndex) const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return juce::isPositiveAndBelow (sliderIndex, getNumSliders()) ? values[(size_t) sliderIndex] : 0.0f;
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
        std::memcpy (values.data(), block.getData(), numValues * sizeof (float));
    }

    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
    return true;
}

} // namespace orvo
