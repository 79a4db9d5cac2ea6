#include "engine/modules/modulators/EventDataSlot.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

juce::uint8 EventDataSlot::fromAttribute (float newValue) noexcept
{
    FloatSanitizers::sanitizeFloatNumber (newValue);

    // The truncated value wraps as a byte, then stays inside the store's slots: a 17th slot
    // would read the next event's first slot.
    const auto truncated = (int) juce::jlimit (-1.0e9f, 1.0e9f, newValue);
    const auto asByte = (juce::uint8) truncated;
    return (juce::uint8) juce::jmin ((int) asByte, maxIndex);
}

float EventDataSlot::read (const EventDataStore& store, std::uint16_t eventId,
                           juce::uint8 slot, float defaultValue) noexcept
{
    double value = 0.0;

    // Scripts may write any number; one that is no number would reach the voice's output.
    if (store.getValue (eventId, slot, value))
    {
        auto v = (float) value;
        return FloatSanitizers::sanitizeFloatNumber (v);
    }

    return defaultValue;
}

} // namespace orvo
