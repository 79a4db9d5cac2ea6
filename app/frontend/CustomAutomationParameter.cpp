/*
 * Links one automation slot to the host in both directions. Host changes are mapped from 0..1 to
 * the slot's range and set on the slot, whose dispatch source in turn reports new values back
 * through the base class. Whichever thread needs the slot first takes its own counted pointer
 * under a spin lock, so deactivation can drop the slot while another call is still using it.
 */
#include "app/frontend/CustomAutomationParameter.h"

namespace orvo
{

CustomAutomationParameter::CustomAutomationParameter (Slot::Ptr s, int parameterIndex)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (s->getId()), s->getId()),
      OrvoPluginParameterBase (s->getMainController(), *this, parameterIndex),
      range (s->getRange()),
      converter (s->getConverter()),
      groupName (s->getPluginParameterGroup()),
      slotIndex (s->getIndex()),
      defaultValue (s->getDefaultValue()),
      slot (s)
{
    // Gives getValue() an answer to fall back on, should the slot be let go before it ever sends a
    // value.
    setLastNormalisedValue (toNormalised (s->getLastValue()));

    // The slot publishes every new value on its "value" sender; the dispatch runs on the
    // setting thread, and the base moves the host notification to the message thread.
    auto* slotPointer = s.get();
    // The callback holds a plain pointer, so listening has to stop before this object gives up its
    // reference.
    listenToSource (s->getDispatchSource(), [slotPointer] { return slotPointer->getLastValue(); });
}

CustomAutomationParameter::~CustomAutomationParameter()
{
    deactivate();
}

CustomAutomationParameter::Slot::Ptr CustomAutomationParameter::getSlot() const
{
    const juce::SpinLock::ScopedLockType sl (slotLock);
    return slot;
}

void CustomAutomationParameter::deactivate()
{
    // Keeps the slot alive until listening has stopped. A second call, such as the destructor's
    // after an explicit one, finds null and skips that step.
    Slot::Ptr old;

    {
        const juce::SpinLock::ScopedLockType sl (slotLock);
        old = std::move (slot);
    }

    if (old != nullptr)
        stopListeningToSource (old->getDispatchSource());

    OrvoPluginParameterBase::deactivate();
}

//==============================================================================
float CustomAutomationParameter::toNormalised (float value) const
{
    // A slot without connections starts at 0, which may lie outside its range.
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
}

float CustomAutomationParameter::getValue() const
{
    if (auto s = getSlot())
        return toNormalised (s->getLastValue());

    return getLastNormalisedValue();
}

void CustomAutomationParameter::setValue (float newNormalisedValue)
{
    // A host may answer a notification by setting the value again; that echo must not reach the
    // slot.
    if (isNotifyingHost())
        return;

    if (auto s = getSlot())
    {
        // Has to outlive the call below, because the synchronous dispatch reaches this parameter's
        // own listener before it returns.
        const ScopedHostChange fromHost (*this);
        s->setValueAndNotify (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newNormalisedValue)),
                              dispatch::DispatchType::sync);
    }
}

float CustomAutomationParameter::getDefaultValue() const
{
    return toNormalised (defaultValue);
}

juce::String CustomAutomationParameter::getText (float normalisedValue, int) const
{
    return converter.getTextForValue ((double) range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}

float CustomAutomationParameter::getValueForText (const juce::String& text) const
{
    // The host takes the answer as a normalised value, as getText() takes its argument.
    const auto value = (float) converter.getValueForText (text);
    // With a linear range of -100 to 0, text read as -50 gives 0.5, and text read as 20 is limited
    // to 0 and gives 1.
    return toNormalised (value);
}

bool CustomAutomationParameter::isMetaParameter() const
{
    if (auto s = getSlot())
    {
        // Connections of other kinds are skipped; one target open to host automation is enough.
        for (int i = 0; i < s->getNumConnections(); ++i)
            if (auto* metaConnection = dynamic_cast<Slot::MetaConnection*> (s->getConnection (i)))
                if (auto* target = metaConnection->getTarget())
                    if (target->isHostAutomationAllowed())
                        return true;
    }

    return false;
}

} // namespace orvo
