/*
 * Moves module parameters from the macro slots of a synth chain. A slot's value is scaled to 0..1,
 * mapped through the target range of each connection and written to a module attribute or a custom
 * automation slot. Connections are used under the slot's read lock and added or removed under its
 * write lock. A value that a custom slot cannot take on the audio thread waits in its connection
 * until sendPendingSlotValues() runs. Restoring finds modules by id, so the module tree has to
 * exist before the macros are restored.
 */
#include "engine/main_controller/automation/MacroControlBroadcaster.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo
{

using Broadcaster = MacroControlBroadcaster;

namespace
{
    /** The processor itself when its id matches, else the first match depth first. No lock:
        callers run on the thread that owns the tree's changes (or while it is not live).
    */
    Processor* findInTree (Processor* root, const juce::String& id)
    {
        if (root == nullptr)
            return nullptr;

        // The parent is tested before its children, so with duplicate ids the one nearest the root
        // on the first matching branch is found.
        if (root->getId() == id)
            return root;

        for (int i = 0; i < root->getNumChildProcessors(); ++i)
            if (auto* found = findInTree (root->getChildProcessor (i), id))
                return found;

        return nullptr;
    }

    /** Sets a range from stored numbers without the range's own checks: stored forms may hold
        an empty or reversed target range, which must load as it was saved.
    */
    juce::NormalisableRange<double> makeRange (double start, double end, double interval, double skew)
    {
        // The fields are assigned one by one because the constructor of the JUCE range asserts
        // that the start lies below the end.
        juce::NormalisableRange<double> r;
        r.start = start;
        r.end = end;
        r.interval = interval;
        r.skew = skew;
        return r;
    }

    juce::String getDefaultMacroName (int macroIndex)
    {
        // Slot indexes count from 0 and names from 1: index 0 gives "Macro 1".
        return "Macro " + juce::String (macroIndex + 1);
    }

    MainController::UserPresetHandler* getPresetHandler (MainController* mc)
    {
        return mc != nullptr ? &mc->getUserPresetHandler() : nullptr;
    }
}

//==============================================================================
Broadcaster::MacroConnectionListener::~MacroConnectionListener()
{
    // The broadcaster reaches listeners through weak references, so a listener deleted without
    // being removed reads null there and is skipped.
    masterReference.clear();
}

//==============================================================================
Broadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc, Processor* p, int index,
                                                                         const juce::String& name, const ValueToTextConverter& c,
                                                                         juce::NormalisableRange<double> range, bool isReadOnly,
                                                                         bool isCustomAutomation)
    : ControlledObject (mc),
      processorId (p != nullptr ? p->getId() : juce::String()),
      parameterIndex (index),
      parameterName (name),
      converter (c),
      processor (p),
      parameterRange (range),
      targetRange (range),
      readOnly (isReadOnly),
      customAutomation (isCustomAutomation)
{
}

// Makes an empty connection for restoreState() to fill in. Until then it has no module, so
// setNormalisedValue() does nothing.
Broadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc)
    : ControlledObject (mc),
      parameterRange (makeRange (0.0, 1.0, 0.0, 1.0)),
      targetRange (makeRange (0.0, 1.0, 0.0, 1.0))
{
}

Broadcaster::MacroControlledParameterData::~MacroControlledParameterData()
{
    masterReference.clear();
}

bool Broadcaster::MacroControlledParameterData::matchesCustomAutomation (const juce::Identifier& slotId) const
{
    // The parameter index of a custom automation connection counts the preset handler's slots, not
    // the module's attributes, so it may be looked up there only when the flag is set.
    if (processor.get() == nullptr || ! customAutomation)
        return false;

    if (auto* handler = getPresetHandler (const_cast<MainController*> (getMainController())))
        if (auto slot = handler->getCustomAutomationData (parameterIndex))
            return slot->getId() == slotId.toString();

    return false;
}

float Broadcaster::MacroControlledParameterData::getValueForNormalised (double normalisedPosition) const noexcept
{
    // Clamped here already: a macro value outside 0..127 (from a script) is legal input.
    normalisedPosition = juce::jlimit (0.0, 1.0, normalisedPosition);

    // Inversion flips the position, not the range. With a target range of 20 to 100 and a skew of
    // 1, position 0.25 becomes 0.75 and gives 80 instead of 40.
    if (inverted.load())
        normalisedPosition = 1.0 - normalisedPosition;

    // The conversion applies the skew but does not snap to the range's interval. A reversed range
    // works too: with 100 to 20 and a skew of 1, position 0.25 gives 80.
    return (float) targetRange.convertFrom0to1 (normalisedPosition);
}

// Returns false only when the value had to be left waiting for a custom slot. A connection whose
// module is gone returns true, since there is nothing to send again.
bool Broadcaster::MacroControlledParameterData::setNormalisedValue (double normalisedPosition)
{
    auto* p = processor.get();

    if (p == nullptr)
        return true;

    const auto v = getValueForNormalised (normalisedPosition);

    if (customAutomation)
        return sendToCustomSlot (v);

    p->setAttribute (parameterIndex, v, dispatch::DispatchType::sync);
    return true;
}

// Tries the route that does not wait first. Only when that fails does the calling thread decide
// between parking the value and taking a reference to the slot.
bool Broadcaster::MacroControlledParameterData::sendToCustomSlot (float value)
{
    auto* mc = getMainController();
    auto* handler = getPresetHandler (mc);

    if (handler == nullptr)
        return true;

    if (! handler->trySetCustomAutomationValue (parameterIndex, value, dispatch::DispatchType::sync))
    {
        // The audio thread never waits for the slot list, nor drops the last reference of a
        // slot: the value waits for its next block.
        if (mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread)
        {
            // The value is stored before the flag, so a thread that sees the flag set also finds a
            // value that belongs to it. A newer value simply replaces one that still waits.
            pendingSlotValue.store (value);
            slotValuePending.store (true);
            return false;
        }

        // Other threads may wait and may hold the slot's reference. When no slot has that index,
        // the value is dropped and does not stay pending.
        if (auto slot = handler->getCustomAutomationData (parameterIndex))
            slot->setValueAndNotify (value, dispatch::DispatchType::sync);
    }

    // A value that got through makes an older waiting one obsolete. If the flag stayed set, the
    // next sendPendingSlotValue() would put the parameter back to the old value.
    slotValuePending.store (false);
    return true;
}

// Sends the waiting value again. True means that nothing waits any more; when the slot is still
// busy on the audio thread, sendToCustomSlot() parks the value once more and this returns false.
bool Broadcaster::MacroControlledParameterData::sendPendingSlotValue()
{
    if (! slotValuePending.load())
        return true;

    // With the module gone there is no target left, so the flag is cleared; otherwise each later
    // pass would come back to this connection.
    if (processor.get() == nullptr || ! customAutomation)
    {
        slotValuePending.store (false);
        return true;
    }

    return sendToCustomSlot (pendingSlotValue.load());
}

bool Broadcaster::MacroControlledParameterData::operator== (const MacroControlledParameterData& other) const noexcept
{
    // Compares the stored id rather than the module pointer, so it still works when the module is
    // gone. Name, ranges and inversion do not count.
    return processorId == other.processorId && parameterIndex == other.parameterIndex;
}

juce::ValueTree Broadcaster::MacroControlledParameterData::exportState() const
{
    juce::ValueTree v (MacroIds::controlled_parameter);

    const auto* p = processor.get();

    // A living module is asked for its current id, which may differ from the one held since
    // connecting; the held id serves only when the module is gone.
    v.setProperty (MacroIds::id, p != nullptr ? p->getId() : processorId, nullptr);
    v.setProperty (MacroIds::parameter, parameterIndex, nullptr);
    v.setProperty (MacroIds::parameter_name, parameterName, nullptr);
    v.setProperty (MacroIds::min, parameterRange.start, nullptr);
    v.setProperty (MacroIds::max, parameterRange.end, nullptr);
    v.setProperty (MacroIds::low, targetRange.start, nullptr);
    v.setProperty (MacroIds::high, targetRange.end, nullptr);
    // Skew and step are written for the target range only. On loading, the full range takes the
    // same skew and a step of 0. The custom automation flag has no property either; restoreState()
    // works it out from the parameter name.
    v.setProperty (MacroIds::skew, targetRange.skew, nullptr);
    v.setProperty (MacroIds::step, targetRange.interval, nullptr);
    v.setProperty (MacroIds::inverted, inverted.load(), nullptr);
    v.setProperty (MacroIds::readonly, readOnly, nullptr);
    v.setProperty (MacroIds::converter, converter.toString(), nullptr);

    return v;
}

// Reads the stored fields first, then looks up the module by id and checks that the stored index
// still belongs to the stored name.
void Broadcaster::MacroControlledParameterData::restoreState (const juce::ValueTree& v)
{
    processorId = v.getProperty (MacroIds::id).toString();
    parameterIndex = (int) v.getProperty (MacroIds::parameter, -1);
    parameterName = v.getProperty (MacroIds::parameter_name, juce::String()).toString();

    // The range raises a position to the power of 1 / skew, so a skew of -1 would turn position
    // 0.5 into 2, twice the length of the range.
    auto skew = (double) v.getProperty (MacroIds::skew, 1.0);

    // A skew of 0 or below (or no number at all) bends the range into NaN or far past its ends.
    if (! std::isfinite (skew) || skew <= 0.0)
        skew = 1.0;

    // A bound that is no number would reach the module as one, and the next save would keep it.
    const auto readFinite = [&v] (const juce::Identifier& id, double fallback)
    {
        const auto x = (double) v.getProperty (id, fallback);
        return std::isfinite (x) ? x : fallback;
    };

    parameterRange = makeRange (readFinite (MacroIds::min, 0.0), readFinite (MacroIds::max, 1.0), 0.0, skew);
    targetRange = makeRange (readFinite (MacroIds::low, 0.0), readFinite (MacroIds::high, 1.0),
                             readFinite (MacroIds::step, 0.0), skew);

    inverted.store ((bool) v.getProperty (MacroIds::inverted, false));
    readOnly = (bool) v.getProperty (MacroIds::readonly, true);
    converter = ValueToTextConverter::fromString (v.getProperty (MacroIds::converter, juce::String()).toString());

    auto* mc = getMainController();
    auto* root = mc != nullptr ? static_cast<Processor*> (mc->getMainSynthChain()) : nullptr;
    // When no module has the id, the connection stays without one: it ignores values, and the slot
    // leaves it out of its next saved state.
    auto* p = findInTree (root, processorId);
    processor = p;

    if (p == nullptr || p->getParameterId (parameterIndex).toString() == parameterName)
        return;

    // The module's attributes moved since the preset was saved: the name tells the index.
    auto& handler = mc->getUserPresetHandler();

    // With a custom data model the name is first looked up among the automation slots. On a hit
    // the index changes its meaning from attribute to slot, so the flag has to be set along with
    // it.
    if (handler.isUsingCustomDataModel())
    {
        const auto slotIndex = handler.getCustomAutomationIndex (parameterName);

        if (slotIndex != -1)
        {
            parameterIndex = slotIndex;
            customAutomation = true;
            return;
        }
    }

    // The first attribute with the stored name supplies the new index. If a preset stored index 4
    // for a parameter that is now the module's attribute 6, the connection continues with 6.
    for (int i = 0; i < p->getNumAttributes(); ++i)
    {
        if (p->getParameterId (i).toString() == parameterName)
        {
            parameterIndex = i;
            return;
        }
    }
}

//==============================================================================
Broadcaster::MacroControlData::MacroControlData (int index, MacroControlBroadcaster& owner, MainController* mc)
    : ControlledObject (mc),
      broadcaster (owner),
      macroIndex (index),
      macroName (getDefaultMacroName (index))
{
}

Broadcaster::MacroControlData::~MacroControlData()
{
    // Weak references (the controls bound to the slot) read empty before the connections go.
    masterReference.clear();
}

// Keeps the value as given and passes value / maximum to each connection, which does its own
// clamping. On a scale of 127, a value of 63.5 puts each of them at position 0.5.
void Broadcaster::MacroControlData::setValue (float newValue)
{
    // The 0..127 clamp lets NaN through to the modules, and the next save would store it.
    if (! std::isfinite (newValue))
        return;

    currentValue.store (newValue);

    // The read lock keeps the connections from being deleted during the loop. The modules are
    // called synchronously while it is held.
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);
    const auto normalised = (double) (newValue / maxMacroValue);

    // The connection holds the waiting value itself; this flag only tells the broadcaster that a
    // pass over the slots is worthwhile.
    for (auto* p : parameters)
        if (! p->setNormalisedValue (normalised))
            broadcaster.slotValuesPending.store (true);
}

void Broadcaster::MacroControlData::sendPendingSlotValues()
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    for (auto* p : parameters)
        if (! p->sendPendingSlotValue())
            broadcaster.slotValuesPending.store (true);
}

void Broadcaster::sendPendingSlotValues()
{
    // The flag is cleared before the slots are visited, because a value that fails again sets it
    // anew during the loop. Clearing it afterwards would wipe out that request and leave the value
    // waiting.
    if (! slotValuesPending.exchange (false))
        return;

    for (auto* macro : macroSlots)
        macro->sendPendingSlotValues();
}

float Broadcaster::MacroControlData::getFirstParameterValue() const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);
    const auto v = currentValue.load();

    // Maps the slot's value into the target range of the first connection: the maximum on a range
    // of 20 to 100 gives 100. A slot without connections returns its raw value below.
    if (auto* first = parameters.getFirst())
        return (float) first->getTargetRange().convertFrom0to1 (juce::jlimit (0.0, 1.0, (double) (v / maxMacroValue)));

    return v;
}

int Broadcaster::MacroControlData::getNumParameters() const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);
    return parameters.size();
}

// Returns null when the index is out of range. The lock ends with the call, so the pointer is
// valid only until the connection is removed or the slot is restored.
Broadcaster::MacroControlledParameterData* Broadcaster::MacroControlData::getParameterData (int index) const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);
    return parameters[index];
}

Broadcaster::MacroControlledParameterData* Broadcaster::MacroControlData::findParameter (Processor* p, int parameterIndex) const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    for (auto* d : parameters)
        if (d->getProcessor() == p && d->getParameterIndex() == parameterIndex)
            return d;

    return nullptr;
}

// The read lock is held for the whole loop, so the connections passed to the function cannot be
// deleted while it looks at them.
void Broadcaster::MacroControlData::forEachParameter (const std::function<void (const MacroControlledParameterData&)>& f) const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    for (auto* d : parameters)
        f (*d);
}

// Takes the write lock although the list itself does not change: setValue() reads the ranges under
// the read lock and must not meet a half-written one. An index without a connection does nothing.
void Broadcaster::MacroControlData::modifyParameter (int index, const std::function<void (MacroControlledParameterData&)>& f)
{
    const SpinReadWriteLock::ScopedWriteLock sl (parameterLock);

    if (auto* d = parameters[index])
        f (*d);
}

Broadcaster::MacroControlledParameterData* Broadcaster::MacroControlData::findParameterWithName (Processor* p, const juce::String& name) const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    for (auto* d : parameters)
        if (d->getProcessor() == p && d->getParameterName() == name)
            return d;

    return nullptr;
}

void Broadcaster::MacroControlData::connectParameter (Processor* p, int parameterIndex, const juce::String& parameterName,
                                                      const ValueToTextConverter& converter, juce::NormalisableRange<double> range,
                                                      bool readOnly, bool customAutomation, juce::NotificationType n)
{
    auto* mc = getMainController();

    // Exclusive mode keeps the slot's first connection and drops the rest before appending.
    if (mc != nullptr && mc->getMacroManager().isExclusive())
    {
        // With connections A, B and C, positions 1 and 2 are dropped; adding D then leaves A and
        // D.
        juce::Array<int> laterOnes;

        for (int i = 1; i < getNumParameters(); ++i)
            laterOnes.add (i);

        disconnectParametersAt (laterOnes, juce::sendNotificationAsync);
    }

    // Built before the write lock is taken, so that setValue() on another thread has to spin only
    // while the pointer is appended.
    auto connection = std::make_unique<MacroControlledParameterData> (mc, p, parameterIndex, parameterName, converter,
                                                                      range, readOnly, customAutomation);

    {
        const SpinReadWriteLock::ScopedWriteLock sl (parameterLock);
        parameters.add (connection.release());
    }

    // Sent after the lock is released, so a listener called synchronously already finds the
    // connection and can query the slot.
    broadcaster.sendMacroConnectionChange (macroIndex, p, parameterIndex, true, n);
}

void Broadcaster::MacroControlData::disconnectParameter (int index, juce::NotificationType n)
{
    disconnectParametersAt ({ index }, n);
}

// Removes the first match only. A custom automation connection is matched by the slot index that
// the name stands for, and the module is ignored; others are matched by name and, when one is
// given, by module.
void Broadcaster::MacroControlData::disconnectParameter (const juce::String& name, Processor* p, juce::NotificationType n)
{
    int found = -1;

    {
        auto* handler = getPresetHandler (getMainController());
        // Looked up before the lock is taken, which keeps the preset handler's search out of the
        // time the spin lock is held. An index of -1 matches no custom connection.
        const auto slotIndex = handler != nullptr ? handler->getCustomAutomationIndex (name) : -1;

        const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

        for (int i = 0; i < parameters.size() && found == -1; ++i)
        {
            auto* d = parameters.getUnchecked (i);

            if (d->isCustomAutomation())
            {
                if (slotIndex != -1 && d->getParameterIndex() == slotIndex)
                    found = i;
            }
            else if (d->getParameterName() == name && (p == nullptr || d->getProcessor() == p))
            {
                found = i;
            }
        }
    }

    // The search's read lock has to be released by now, because the removal takes the write lock.
    if (found != -1)
        disconnectParameter (found, n);
}

// Works in three steps: announce, take out of the list, delete. The listeners are told first,
// while the module and parameter index can still be read from the connection. The index list is a
// copy because it gets sorted here.
void Broadcaster::MacroControlData::disconnectParametersAt (juce::Array<int> indexes, juce::NotificationType n)
{
    if (indexes.isEmpty())
        return;

    {
        const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

        for (auto i : indexes)
        {
            if (auto* d = parameters[i])
            {
                // A connection whose module is gone is removed without a message, as there is no
                // module left to report.
                if (auto* p = d->getProcessor())
                {
                    p->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
                    broadcaster.sendMacroConnectionChange (macroIndex, p, d->getParameterIndex(), false, n);
                }
            }
        }
    }

    // Declared outside the locked block so that it outlives the lock; destroying the connections
    // inside would make readers spin for that time.
    std::vector<std::unique_ptr<MacroControlledParameterData>> removed;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (parameterLock);

        // Highest position first, so that the positions still to remove stay valid.
        std::sort (indexes.begin(), indexes.end(), [] (int a, int b) { return a > b; });

        int previous = -1;

        for (auto i : indexes)
        {
            // Sorting puts duplicates side by side. For 3, 3, 1 the second 3 is skipped; otherwise
            // it would remove the connection that has just moved down to position 3. Positions
            // outside the list are skipped as well.
            if (i == previous || ! juce::isPositiveAndBelow (i, parameters.size()))
                continue;

            removed.emplace_back (parameters.removeAndReturn (i));
            previous = i;
        }
    }

    // The removed connections are deleted here, after the lock is released.
}

// A position that holds no connection counts as dangling too.
bool Broadcaster::MacroControlData::isDanglingParameter (int index) const
{
    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    if (auto* d = parameters[index])
        return d->getProcessor() == nullptr;

    return true;
}

void Broadcaster::MacroControlData::removeDanglingParameters()
{
    disconnectSelected (Selection::dangling, nullptr);
}

void Broadcaster::MacroControlData::removeParametersOfProcessor (Processor* p)
{
    disconnectSelected (Selection::ofProcessor, p);
}

void Broadcaster::MacroControlData::disconnectSelected (Selection selection, Processor* p)
{
    juce::Array<int> positions;

    {
        const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* connected = parameters.getUnchecked (i)->getProcessor();

            // Connections without a module are collected in both cases, so removing those of one
            // processor also clears out the dangling ones.
            if (connected == nullptr || (selection == Selection::ofProcessor && connected == p))
                positions.add (i);
        }
    }

    // The positions are gathered under the read lock and removed after it ends, since removal
    // needs the write lock.
    disconnectParametersAt (positions, juce::sendNotificationAsync);
}

juce::ValueTree Broadcaster::MacroControlData::exportState() const
{
    juce::ValueTree v (MacroIds::macro);

    v.setProperty (MacroIds::name, macroName, nullptr);
    v.setProperty (MacroIds::value, (double) currentValue.load(), nullptr);
    v.setProperty (MacroIds::midi_cc, controllerNumber.load(), nullptr);

    const SpinReadWriteLock::ScopedReadLock sl (parameterLock);

    // Connections without a module are not saved, so the tree may hold fewer children than the
    // slot has connections.
    for (auto* d : parameters)
        if (d->getProcessor() != nullptr)
            v.appendChild (d->exportState(), nullptr);

    return v;
}

void Broadcaster::MacroControlData::restoreState (const juce::ValueTree& v)
{
    // setValue() ignores a number that is not finite. Starting from 0 makes such a stored value
    // load as 0 instead of keeping the one from before.
    currentValue.store (0.0f);

    auto* mc = getMainController();

    // While the macro manager has macros enabled, the slot keeps its present name and the stored
    // one is ignored.
    if (mc == nullptr || ! mc->getMacroManager().areMacrosEnabled())
        macroName = v.getProperty (MacroIds::name, getDefaultMacroName (macroIndex)).toString();

    // This still reaches the connections held before the restore, as the new ones are swapped in
    // further down. restoreMacros() therefore sends the value again afterwards.
    setValue ((float) v.getProperty (MacroIds::value, 0.0f));
    controllerNumber.store ((int) v.getProperty (MacroIds::midi_cc, -1));

    // The new connections are built in a separate list, because each one searches the module tree;
    // the write lock then covers nothing but the swap.
    juce::OwnedArray<MacroControlledParameterData> restored;

    for (const auto& child : v)
    {
        auto* d = restored.add (new MacroControlledParameterData (mc));
        d->restoreState (child);
    }

    {
        const SpinReadWriteLock::ScopedWriteLock sl (parameterLock);
        parameters.swapWith (restored);
    }

    // The previous connections go with 'restored', outside the lock.
}

//==============================================================================
Broadcaster::MacroControlBroadcaster (ModulatorSynthChain* chain)
    : ownerChain (chain)
{
    // The chain must exist: its main controller is read right below, and later macro messages are
    // sent through it.
    jassert (chain != nullptr);
    auto* mc = chain->getMainController();

    for (int i = 0; i < numMacroControls; ++i)
        macroSlots.add (new MacroControlData (i, *this, mc));
}

Broadcaster::~MacroControlBroadcaster()
{
    // Weak references read empty before the macro slots go.
    masterReference.clear();
}

Broadcaster::MacroControlData* Broadcaster::getMacroControlData (int index) const
{
    return macroSlots[index];
}

void Broadcaster::sendMacroChangeOfChain()
{
    ownerChain->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
}

void Broadcaster::resetMacroControl (int slotIndex)
{
    auto* slot = getMacroControlData (slotIndex);

    if (slot == nullptr)
        return;

    // Disconnected first, so that the controls of the parameters hear that the slot lets
    // them go; restoring the state alone would drop them silently.
    juce::Array<int> allPositions;

    for (int i = 0; i < slot->getNumParameters(); ++i)
        allPositions.add (i);

    slot->disconnectParametersAt (allPositions, juce::sendNotificationAsync);

    // The defaults come from a newly made slot and pass through the same tree as a preset, so
    // there is no second list of them to maintain. restoreState() still decides whether the name
    // is replaced.
    const MacroControlData fresh (slotIndex, *this, ownerChain->getMainController());
    slot->restoreState (fresh.exportState());
    sendMacroChangeOfChain();
}

void Broadcaster::resetAllMacroControls()
{
    for (int i = 0; i < numMacroControls; ++i)
        resetMacroControl (i);
}

bool Broadcaster::hasConnectedParameters (int slotIndex) const
{
    jassert (juce::isPositiveAndBelow (slotIndex, numMacroControls));

    auto* slot = getMacroControlData (slotIndex);
    return slot != nullptr && slot->getNumParameters() > 0;
}

void Broadcaster::setMacroControl (int index, float value, juce::NotificationType n)
{
    auto* slot = getMacroControlData (index);

    if (slot == nullptr)
        return;

    // The value moves the connected parameters whatever the notification type is; that argument
    // decides only whether the chain reports a macro change.
    slot->setValue (value);

    if (n == juce::sendNotification || n == juce::sendNotificationAsync)
        sendMacroChangeOfChain();
}

void Broadcaster::connectParameterToMacro (int macroIndex, const juce::String& processorId, int parameterIndex,
                                           const juce::String& parameterName, const ValueToTextConverter& converter,
                                           juce::NormalisableRange<double> range, bool readOnly)
{
    auto* p = findInTree (ownerChain, processorId);

    // An unknown id ends the call before anything is disconnected, so the existing connections
    // stay as they are.
    if (p == nullptr)
        return;

    // A parameter belongs to one macro: every other holder lets it go first.
    for (auto* slot : macroSlots)
        if (slot->isConnectedTo (p, parameterIndex))
            slot->disconnectParameter (parameterName, nullptr, juce::sendNotificationAsync);

    // An index without a slot, such as -1, connects nothing, but the change messages below are
    // still sent.
    if (auto* slot = getMacroControlData (macroIndex))
        slot->connectParameter (p, parameterIndex, parameterName, converter, range, readOnly, false, juce::sendNotificationSync);

    p->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
    sendMacroChangeOfChain();
}

// Returns the lowest slot index with a match, or -1. Custom automation connections are passed over
// because their index counts slots: slot 3 would otherwise be taken for attribute 3 of the same
// module.
int Broadcaster::findMacroForParameter (Processor* p, int parameterIndex) const
{
    for (auto* slot : macroSlots)
    {
        const auto numParameters = slot->getNumParameters();

        for (int i = 0; i < numParameters; ++i)
            if (auto* d = slot->getParameterData (i))
                if (! d->isCustomAutomation() && d->getProcessor() == p && d->getParameterIndex() == parameterIndex)
                    return slot->getMacroIndex();
    }

    return -1;
}

// The counterpart of findMacroForParameter() for custom automation: it compares slot ids instead
// of a module and index, and returns -1 when no macro holds the slot.
int Broadcaster::findMacroForCustomAutomation (const juce::Identifier& slotId) const
{
    for (auto* slot : macroSlots)
    {
        const auto numParameters = slot->getNumParameters();

        for (int i = 0; i < numParameters; ++i)
            if (auto* d = slot->getParameterData (i))
                if (d->matchesCustomAutomation (slotId))
                    return slot->getMacroIndex();
    }

    return -1;
}

void Broadcaster::addMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    connectionListeners.addIfNotAlreadyThere (l);
}

void Broadcaster::removeMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    connectionListeners.removeAllInstancesOf (l);
}

void Broadcaster::deliverToListeners (int macroIndex, Processor* p, int parameterIndex, bool wasAdded)
{
    // The lock is held during the callbacks. A juce::CriticalSection can be entered again by the
    // same thread, which is what lets a listener remove itself from inside its callback.
    const juce::ScopedLock sl (listenerLock);

    // A listener may remove itself while it is told: the size is read again every time.
    for (int i = 0; i < connectionListeners.size(); ++i)
        if (auto* l = connectionListeners.getReference (i).get())
            l->onMacroAssignmentChanged (macroIndex, p, parameterIndex, wasAdded);
}

// Types other than none and async deliver at once on the calling thread. The async form posts a
// message that comes back here with the sync type.
void Broadcaster::sendMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded, juce::NotificationType n)
{
    if (n == juce::dontSendNotification)
        return;

    if (n == juce::sendNotificationAsync)
    {
        // Either object may be deleted before the message runs. Weak references then read null and
        // the message is dropped.
        juce::WeakReference<MacroControlBroadcaster> safeThis (this);
        juce::WeakReference<Processor> safeProcessor (p);

        juce::MessageManager::callAsync ([safeThis, safeProcessor, macroIndex, parameterIndex, wasAdded]()
        {
            if (auto* b = safeThis.get())
                if (auto* processor = safeProcessor.get())
                    b->sendMacroConnectionChange (macroIndex, processor, parameterIndex, wasAdded, juce::sendNotificationSync);
        });

        return;
    }

    deliverToListeners (macroIndex, p, parameterIndex, wasAdded);
}

// Copies the connections now and reports them later in one message. restoreMacros() replaces them
// right after its first call, so reading them when the message runs would report the new ones as
// removed.
void Broadcaster::sendAllMacroConnections (bool wasAdded)
{
    struct Connection
    {
        int macroIndex;
        juce::WeakReference<Processor> processor;
        int parameterIndex;
    };

    std::vector<Connection> connections;

    for (auto* slot : macroSlots)
    {
        const auto numParameters = slot->getNumParameters();

        // A connection without a module is copied with an empty reference and skipped on delivery,
        // just like one whose module is deleted in the meantime.
        for (int i = 0; i < numParameters; ++i)
            if (auto* d = slot->getParameterData (i))
                connections.push_back ({ slot->getMacroIndex(), d->getProcessor(), d->getParameterIndex() });
    }

    if (connections.empty())
        return;

    juce::WeakReference<MacroControlBroadcaster> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, connections = std::move (connections), wasAdded]()
    {
        if (auto* b = safeThis.get())
            for (const auto& c : connections)
                if (auto* p = c.processor.get())
                    b->deliverToListeners (c.macroIndex, p, c.parameterIndex, wasAdded);
    });
}

void Broadcaster::storeMacros (juce::ValueTree& parent) const
{
    juce::ValueTree m (MacroIds::macro_controls);

    // Slots without connections are written too, because restoring matches children to slots by
    // position alone.
    for (auto* slot : macroSlots)
        m.appendChild (slot->exportState(), nullptr);

    parent.appendChild (m, nullptr);
}

void Broadcaster::restoreMacros (const juce::ValueTree& parent, bool restoreValues)
{
    const auto m = parent.getChildWithName (MacroIds::macro_controls);

    if (m.isValid())
    {
        // Has to run before the slots are restored, while the old connections can still be read.
        // Its message is posted before the one for the new connections, so listeners hear of the
        // removals first.
        sendAllMacroConnections (false);

        // With fewer stored macros than slots, the remaining slots keep their state; surplus
        // children are ignored.
        const auto numToRestore = juce::jmin (m.getNumChildren(), macroSlots.size());

        for (int i = 0; i < numToRestore; ++i)
            macroSlots.getUnchecked (i)->restoreState (m.getChild (i));

        sendAllMacroConnections (true);

        for (auto* slot : macroSlots)
        {
            // Sends each value again, now to the restored connections, so that the modules follow
            // the loaded macro positions.
            slot->setValue (slot->getValue());
            sendMacroChangeOfChain();
        }
    }

    if (restoreValues)
        restoreMacroValues (parent);
}

// Sets the values only and leaves names, controller numbers and connections alone. A child without
// a value sets its slot to 0.
void Broadcaster::restoreMacroValues (const juce::ValueTree& parent)
{
    const auto m = parent.getChildWithName (MacroIds::macro_controls);

    if (! m.isValid())
        return;

    const auto numToRestore = juce::jmin (m.getNumChildren(), macroSlots.size());

    for (int i = 0; i < numToRestore; ++i)
    {
        macroSlots.getUnchecked (i)->setValue ((float) m.getChild (i).getProperty (MacroIds::value, 0.0f));
        sendMacroChangeOfChain();
    }
}

} // namespace orvo
