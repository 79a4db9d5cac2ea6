#include "engine/modules/routing/CustomAutomationCableConnection.h"

namespace orvo
{

using CableConnection = MainController::UserPresetHandler::CustomAutomationData::CableConnection;

CableConnection::CableConnection (MainController* mc, const juce::String& cableId)
{
    if (auto manager = Manager::getOrCreate (mc))
        cable = manager->getSlotBase (cableId, Manager::SlotType::Cable);

    if (auto* c = getCable())
        c->addTarget (*this);
}

CableConnection::~CableConnection()
{
    if (auto* c = getCable())
        c->removeTarget (*this);
}

void CableConnection::registerFactory()
{
    CustomAutomationData::setCableConnectionFactory ([] (MainController* mc, const juce::String& cableId)
    {
        return ConnectionBase::Ptr (new CableConnection (mc, cableId));
    });
}

void CableConnection::forwardValue (float value, dispatch::DispatchType mode)
{
    juce::ignoreUnused (mode);

    auto* c = getCable();

    if (c == nullptr || receiving)
        return;

    // Normalised through the slot's range, the way values from the cable come back: a fixed
    // 0...1 range would send every slot value above 1 as 1.
    const auto* slot = owningSlot.load();
    const auto& r = slot != nullptr ? slot->getRange() : ownRange;
    c->sendValue (this, (double) r.convertTo0to1 (juce::jlimit (r.start, r.end, value)));
}

juce::String CableConnection::describe() const
{
    if (auto* c = getCable())
        return "Cable: " + c->id;

    return "Unknown cable";
}

float CableConnection::readCurrentValue() const
{
    auto* c = getCable();

    if (c == nullptr)
        return 0.0f;

    // In the slot's range, as the slot sends and receives cable values: a slot that pulls
    // its value from this connection must not take the cable's 0...1 as its own.
    const auto v = (float) c->getLastValue();

    if (const auto* slot = owningSlot.load())
        return slot->getRange().convertFrom0to1 (v);

    return v;
}

void CableConnection::sendValue (double normalisedValue)
{
    auto* slot = owningSlot.load();

    if (slot == nullptr)
        return;

    const auto v = (float) juce::jlimit (0.0, 1.0, normalisedValue);
    const auto result = slot->getRange().convertFrom0to1 (v);

    const auto wasReceiving = receiving;
    receiving = true;
    slot->setValueAndNotify (result, dispatch::DispatchType::sync);
    receiving = wasReceiving;
}

} // namespace orvo
