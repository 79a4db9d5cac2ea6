/*
 * Builds an automation slot from JSON and keeps its value in step with its targets. The
 * constructor reads range, text converter and connections, then takes its starting value from the
 * first connection. Later values arrive in two ways: setValueAndNotify() pushes one out to the
 * connections, while updateFromConnection() reads one back without forwarding it. Both update
 * lastValue and the callback arguments before the dispatch source. Build errors end up in the
 * result, so callers must check it after construction.
 */
#include "engine/main_controller/presets/CustomAutomationData.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"

namespace orvo
{

using Slot = MainController::UserPresetHandler::CustomAutomationData;

namespace SlotIds
{
    // The strings are the property names looked up in the slot's JSON, so changing one makes
    // existing descriptions lose that setting.
    static const juce::Identifier ID ("ID");
    static const juce::Identifier allowMidiAutomation ("allowMidiAutomation");
    static const juce::Identifier allowHostAutomation ("allowHostAutomation");
    static const juce::Identifier min ("min");
    static const juce::Identifier max ("max");
    static const juce::Identifier middlePosition ("middlePosition");
    static const juce::Identifier stepSize ("stepSize");
    static const juce::Identifier pluginParameterGroup ("pluginParameterGroup");
    static const juce::Identifier mode ("mode");
    static const juce::Identifier options ("options");
    static const juce::Identifier suffix ("suffix");
    static const juce::Identifier defaultValue ("defaultValue");
    static const juce::Identifier connections ("connections");
    static const juce::Identifier processorId ("processorId");
    static const juce::Identifier parameterId ("parameterId");
    static const juce::Identifier automationId ("automationId");
    static const juce::Identifier cableId ("cableId");
}

namespace
{
    // The sanitizer changes its argument in place; taking a copy lets the result be used inside an
    // expression.
    float sanitized (float v) noexcept
    {
        FloatSanitizers::sanitizeFloatNumber (v);
        return v;
    }

    constexpr int jsonDecimalPlaces = 15;
}

//==============================================================================
Slot::ProcessorConnection::ProcessorConnection (Processor* p, int parameterIndex)
    : processor (p),
      index (parameterIndex)
{
}

bool Slot::ProcessorConnection::isValid() const
{
    // The weak reference turns null when the module is deleted; from then on forwarding does
    // nothing and reading gives 0.
    return processor.get() != nullptr && index != -1;
}

void Slot::ProcessorConnection::forwardValue (float value, dispatch::DispatchType mode)
{
    if (isValid())
        processor->setAttribute (index, value, mode);
}

juce::String Slot::ProcessorConnection::describe() const
{
    if (auto* p = processor.get())
        return p->getId() + "::" + p->getParameterId (index).toString();

    return "Dangling connection";
}

float Slot::ProcessorConnection::readCurrentValue() const
{
    return isValid() ? processor->getAttribute (index) : 0.0f;
}

//==============================================================================
Slot::MetaConnection::MetaConnection (CustomAutomationData* t)
    : target (t)
{
}

void Slot::MetaConnection::forwardValue (float value, dispatch::DispatchType mode)
{
    // Runs the target slot's full path, so its own range applies: 0.7 sent to a slot with range 0
    // to 0.5 arrives as 0.5. The filter of the sending slot is not passed on; the target forwards
    // to all its connections.
    if (target != nullptr)
        target->setValueAndNotify (value, mode);
}

juce::String Slot::MetaConnection::describe() const
{
    return "Automation: " + (target != nullptr ? target->getId() : juce::String());
}

float Slot::MetaConnection::readCurrentValue() const
{
    return target != nullptr ? target->getLastValue() : 0.0f;
}

//==============================================================================
Slot::CustomAutomationData (MainController* mc, int slotIndex, const juce::var& json, const List& slotsBefore)
    : ControlledObject (mc),
      index (slotIndex),
      id (json[SlotIds::ID].toString())
{
    // Must exist before any connection learns of this slot, because setting a value publishes
    // through it.
    source = std::make_unique<ValueSource> (mc->getCustomAutomationSourceManager(), this,
                                            dispatch::HashedCharPtr (id, dispatch::CharPtr::Type::Identifier), index);

    allowMidiAutomation = (bool) json.getProperty (SlotIds::allowMidiAutomation, true);
    allowHostAutomation = (bool) json.getProperty (SlotIds::allowHostAutomation, true);

    range.start = (float) json.getProperty (SlotIds::min, 0.0f);
    range.end = (float) json.getProperty (SlotIds::max, 1.0f);

    if (json.hasProperty (SlotIds::middlePosition))
    {
        const auto mid = (double) json[SlotIds::middlePosition];
        // Solves proportion ^ skew = 0.5 for the middle position. With min 0, max 100 and middle
        // 25 the proportion is 0.25 and the skew 0.5, so 25 sits at the centre of the normalised
        // range. A middle equal to min gives 0 and one equal to max an infinite result; both leave
        // the skew at its default.
        const auto skew = std::log (0.5) / std::log ((mid - range.start) / (double) (range.end - range.start));

        // A middle position outside the range would give no usable skew.
        if (std::isfinite (skew) && skew > 0.0)
            range.skew = (float) skew;

        range.symmetricSkew = false;
    }

    // A step of 0 leaves the range continuous, as snapping is then skipped.
    range.interval = (float) json.getProperty (SlotIds::stepSize, 0.0f);
    pluginParameterGroup = json.getProperty (SlotIds::pluginParameterGroup, "").toString();

    // The first match wins: a mode overrides options, and the suffix is read only when neither is
    // present.
    if (json.hasProperty (SlotIds::mode))
    {
        converter = ValueToTextConverter::createForMode (json[SlotIds::mode].toString());
    }
    else if (json[SlotIds::options].isArray())
    {
        juce::StringArray items;

        for (const auto& o : *json[SlotIds::options].getArray())
            items.add (o.toString());

        converter = ValueToTextConverter (items);
    }
    else
    {
        converter.active = true;
        converter.stepSize = (double) range.interval;
        converter.suffix = json.getProperty (SlotIds::suffix, "").toString();
    }

    defaultValue = range.start;

    // Without the property the default is the range's start. With a range of 0 to 100, a given 200
    // becomes 100.
    if (json.hasProperty (SlotIds::defaultValue))
        defaultValue = juce::jlimit (range.start, range.end, sanitized ((float) json[SlotIds::defaultValue]));

    if (auto* list = json[SlotIds::connections].getArray())
    {
        try
        {
            // The first element that throws ends the loop. Connections added before it stay in the
            // list but are not told their slot. An empty array is no error; it leaves the slot
            // without targets.
            for (const auto& element : *list)
                connections.add (createConnection (element, slotsBefore));

            // Only a slot built completely takes values back from its cables.
            for (auto* c : connections)
                c->setOwningSlot (this);
        }
        catch (const juce::String& error)
        {
            result = juce::Result::fail (error);
        }
    }
    else
    {
        result = juce::Result::fail (noConnectionsError);
    }

    // Replaces what createConnection() left in lastValue: with targets at 0.3 and 0.8 it holds 0.8
    // after the loop and 0.3 after this. Without connections it stays 0.
    if (! connections.isEmpty())
        lastValue.store (sanitized (connections.getFirst()->readCurrentValue()));

    args[0] = index;
    args[1] = lastValue.load();

    // Checked last, so a missing ID replaces an earlier connection error.
    if (id.isEmpty())
        result = juce::Result::fail (noIdError);

    source->setValue (lastValue.load(), dispatch::DispatchType::ignore);
}

Slot::~CustomAutomationData()
{
    // Connections are reference counted and may outlive the slot if held elsewhere, so their
    // pointer back is cleared first. The source goes last, since a value carried back would be
    // published through it.
    for (auto* c : connections)
        c->setOwningSlot (nullptr);

    connections.clear();
    source = nullptr;
}

Slot::ValueSource& Slot::getDispatchSource() noexcept
{
    return *source;
}

Slot::CableConnectionFactory& Slot::getCableConnectionFactory()
{
    // Made on first use, so it can be set during start-up regardless of static initialisation
    // order. It is shared by all slots and stays empty until set.
    static CableConnectionFactory factory;
    return factory;
}

void Slot::setCableConnectionFactory (CableConnectionFactory f)
{
    getCableConnectionFactory() = std::move (f);
}

Slot::ConnectionBase::Ptr Slot::createConnection (const juce::var& element, const List& slotsBefore)
{
    // Tries the target kinds in a fixed order: module attribute, other slot, cable. A module needs
    // both IDs; with one of them empty the element falls through to the next kind. Failures are
    // thrown as juce::String, which the constructor catches, so any other caller must do the same.
    const auto processorId = element[SlotIds::processorId].toString();
    const auto parameterId = element[SlotIds::parameterId].toString();

    if (processorId.isNotEmpty() && parameterId.isNotEmpty())
    {
        auto* p = findProcessorWithId (Processor::getMainSynthChainAsProcessor (getMainController()), processorId);
        // A missing module and an unknown parameter both give -1 and share one error.
        const auto parameterIndex = p != nullptr ? p->getParameterIndex (juce::Identifier (parameterId)) : -1;

        if (parameterIndex == -1)
            throw juce::String ("Can't find processor / parameter with ID " + processorId + "." + parameterId);

        lastValue.store (p->getAttribute (parameterIndex));
        return new ProcessorConnection (p, parameterIndex);
    }

    const auto automationId = element[SlotIds::automationId].toString();

    if (automationId.isNotEmpty())
    {
        // Searching only earlier slots keeps meta connections from forming a loop, which would
        // make setValueAndNotify() recurse without end. The order in the JSON list therefore
        // matters, and with duplicate IDs the first slot is taken.
        for (auto* other : slotsBefore)
            if (other->getId() == automationId)
                return new MetaConnection (other);

        throw juce::String ("Can't find automation ID for meta automation: " + automationId);
    }

    const auto cableId = element[SlotIds::cableId].toString();

    // Global cables live in the routing manager, whose area hands the maker down; without it
    // such a connection fails the slot instead of being silently dropped.
    if (cableId.isNotEmpty())
    {
        if (auto& makeCableConnection = getCableConnectionFactory())
            return makeCableConnection (getMainController(), cableId);

        throw juce::String ("Can't connect to the global cable " + cableId + ": global cables are not available");
    }

    throw juce::String ("unknown target type: "
                        + juce::JSON::toString (element, true, jsonDecimalPlaces));
}

//==============================================================================
void Slot::publish (float newValue, dispatch::DispatchType mode)
{
    // Stored before the source is told, so a listener called from setValue() already reads the new
    // value and arguments.
    lastValue.store (newValue);
    args[0] = index;
    args[1] = newValue;
    source->setValue (newValue, mode);
}

void Slot::setValueAndNotify (float value, dispatch::DispatchType mode, const ConnectionFilter& filter)
{
    // The sanitizer comes first because a NaN would pass through jlimit() unchanged. With range 0
    // to 1 and step 0.25, 1.3 is clamped to 1 and 0.6 snaps to 0.5.
    auto v = juce::jlimit (range.start, range.end, sanitized (value));
    v = range.snapToLegalValue (v);

    // Set before forwarding, so a target that reads this slot while being called gets the new
    // value.
    lastValue.store (v);
    args[0] = index;
    args[1] = v;

    // An empty filter lets every connection through. With mode ignore the value is still stored
    // and handed to the source, but no target is touched.
    if (mode != dispatch::DispatchType::ignore)
        for (auto* c : connections)
            if (! filter || filter (c))
                c->forwardValue (v, mode);

    source->setValue (v, mode);
}

void Slot::updateFromConnection (int connectionIndex)
{
    if (connections.isEmpty())
        return;

    // With three connections, index 7 reads the last one and -1 the first.
    const auto i = juce::jlimit (0, connections.size() - 1, connectionIndex);

    // The value is taken as the target reports it, neither clamped nor snapped to the slot's
    // range. Going through publish() instead of setValueAndNotify() keeps it from being written
    // back to the target it came from.
    if (auto* c = connections[i].get())
        publish (sanitized (c->readCurrentValue()), dispatch::DispatchType::sync);
}

} // namespace orvo
