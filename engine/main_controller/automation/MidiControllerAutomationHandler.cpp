/*
 * Maps MIDI controllers to processor attributes, custom automation slots or macros through a table
 * of assignment lists, with a row per channel and one for any channel. On the audio thread
 * processMidiBuffer() delivers values kept from earlier blocks, completes a waiting learn, applies
 * each controller message and takes consumed ones out of the buffer. Other threads build a whole
 * new table and swap it in, or edit it under the audio lock and then the table lock, always in
 * that order. Saving takes the table lock but not the audio lock. The atomic flags for learning
 * and for present assignments let a block without work return early.
 */
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <cmath>

namespace orvo
{

namespace
{
    bool containsLetter (const juce::String& text)
    {
        // Tells a stored id from a stored index: "gain" is looked up by name, "12" is read as a
        // number.
        return text.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    }

    /** Clears the controller's host-notification flag for its scope, so that values sent by
        controllers are not echoed back to the host as parameter changes.
    */
    struct ScopedHostNotificationSuspender
    {
        // The old flag is read before the body clears it, so nested scopes each put back what they
        // found.
        explicit ScopedHostNotificationSuspender (MainController& mc) noexcept
            : controller (mc), previous (mc.shouldNotifyHost())
        {
            controller.setShouldNotifyHost (false);
        }

        ~ScopedHostNotificationSuspender()   { controller.setShouldNotifyHost (previous); }

        MainController& controller;
        const bool previous;
    };

    /** The custom automation slots replace the processor's attributes once the custom preset
        model is on: an assignment's attribute index then names a slot.
    */
    bool usesCustomAutomation (const MainController* mc)
    {
        return mc != nullptr && mc->getUserPresetHandler().isUsingCustomDataModel();
    }
}

//==============================================================================
MidiControllerAutomationHandler::AutomationData::AutomationData() = default;

// Leaves mainController as it is, since exportState() and restoreState() need it to look up slots
// and processors.
void MidiControllerAutomationHandler::AutomationData::reset()
{
    processor = nullptr;
    attribute = -1;
    parameterRange = {};
    fullRange = {};
    macroIndex = -1;
    controller = {};
    inverted = false;
    used = false;
    converter = {};
    slotValuePending = false;
}

bool MidiControllerAutomationHandler::AutomationData::operator== (const AutomationData& other) const noexcept
{
    // Controller, range and macro are not compared: two controllers on one attribute give equal
    // entries.
    return processor == other.processor && attribute == other.attribute;
}

juce::ValueTree MidiControllerAutomationHandler::AutomationData::exportState() const
{
    juce::ValueTree v (MidiAutomationIds::Controller);

    const auto* p = processor.get();
    const bool anyOrNone = controller.channel >= ControllerKey::noController;

    v.setProperty (MidiAutomationIds::Controller, (int) controller.ccNumber, nullptr);
    // Channels are stored counting from 1, so the key's channel 2 is written as 3 and read back as
    // 2. Keys without a real channel are written as -1.
    v.setProperty (MidiAutomationIds::Channel, anyOrNone ? -1 : (int) controller.channel + 1, nullptr);
    v.setProperty (MidiAutomationIds::Processor, p != nullptr ? p->getId() : juce::String(), nullptr);
    v.setProperty (MidiAutomationIds::MacroIndex, macroIndex, nullptr);
    v.setProperty (MidiAutomationIds::Start, parameterRange.start, nullptr);
    v.setProperty (MidiAutomationIds::End, parameterRange.end, nullptr);
    v.setProperty (MidiAutomationIds::FullStart, fullRange.start, nullptr);
    v.setProperty (MidiAutomationIds::FullEnd, fullRange.end, nullptr);
    v.setProperty (MidiAutomationIds::Skew, parameterRange.skew, nullptr);
    v.setProperty (MidiAutomationIds::Interval, parameterRange.interval, nullptr);
    v.setProperty (MidiAutomationIds::Converter, converter.toString(), nullptr);

    // A custom automation slot is stored by its id, a processor attribute by its parameter id,
    // so that both survive a reordering.
    juce::String attributeText;

    // The slot id comes first; the processor's parameter id is asked for when no slot has given a
    // text.
    if (mainController != nullptr)
        if (auto slot = mainController->getUserPresetHandler().getCustomAutomationData (attribute))
            attributeText = slot->getId();

    if (attributeText.isEmpty() && p != nullptr)
        attributeText = p->getParameterId (attribute).toString();

    v.setProperty (MidiAutomationIds::Attribute, attributeText, nullptr);

    v.setProperty (MidiAutomationIds::Inverted, inverted, nullptr);
    return v;
}

void MidiControllerAutomationHandler::AutomationData::restoreState (const juce::ValueTree& v)
{
    controller.ccNumber = (juce::int16) (int) v.getProperty (MidiAutomationIds::Controller, 1);

    const int channelValue = v.getProperty (MidiAutomationIds::Channel, -1);
    // -1 must be tested before the subtraction, which would otherwise turn it into a channel byte
    // of 254.
    controller.channel = channelValue == -1 ? ControllerKey::anyChannel : (juce::uint8) (channelValue - 1);

    const auto processorId = v.getProperty (MidiAutomationIds::Processor).toString();
    auto* root = mainController != nullptr ? Processor::getMainSynthChainAsProcessor (mainController) : nullptr;
    // When no processor is found the entry stays without one: applyAssignment() then passes over
    // it and the handler's export leaves it out.
    processor = root != nullptr ? findProcessorWithId (root, processorId) : nullptr;

    macroIndex = (int) v.getProperty (MidiAutomationIds::MacroIndex);

    double start = v.getProperty (MidiAutomationIds::Start, 0.0);
    double end = v.getProperty (MidiAutomationIds::End, 0.0);
    // A tree without a full range uses the stored start and end for it.
    double fullStart = v.getProperty (MidiAutomationIds::FullStart, start);
    double fullEnd = v.getProperty (MidiAutomationIds::FullEnd, end);
    double skew = v.getProperty (MidiAutomationIds::Skew, parameterRange.skew);
    double interval = v.getProperty (MidiAutomationIds::Interval, parameterRange.interval);

    // A stored range that holds no numbers (or a skew of 0, which maps the top value to 0 / 0)
    // would drive the attribute with NaN on the audio thread: such parts read as the defaults.
    const auto finiteOr = [] (double& x, double fallback) { if (! std::isfinite (x)) x = fallback; };

    // Both ends are replaced together: a start of 20 with an end that is not finite becomes 0 to
    // 1, where replacing the end alone would give the reversed range 20 to 1.
    if (! (std::isfinite (start) && std::isfinite (end)))
    {
        start = 0.0;
        end = 1.0;
    }

    // Runs after the start and end are corrected, so the fallbacks themselves are finite.
    finiteOr (fullStart, start);
    finiteOr (fullEnd, end);

    if (! (std::isfinite (skew) && skew > 0.0))
        skew = 1.0;

    // An interval of 0 means no snapping.
    if (! (std::isfinite (interval) && interval >= 0.0))
        interval = 0.0;

    parameterRange = juce::NormalisableRange<double> (start, end, interval, skew, false);
    fullRange = juce::NormalisableRange<double> (fullStart, fullEnd, interval, skew, false);

    converter = ValueToTextConverter::fromString (v.getProperty (MidiAutomationIds::Converter).toString());

    const auto attributeText = v.getProperty (MidiAutomationIds::Attribute, juce::String (attribute)).toString();

    if (containsLetter (attributeText))
    {
        // An id: resolved by name, so that presets survive reordered attributes or slots.
        if (auto* p = processor.get())
        {
            // The controller pointer needs no check here, because a processor can only have been
            // found through it.
            auto& presets = mainController->getUserPresetHandler();

            // Once custom slots exist the id is looked up among them alone. An id that matches no
            // slot, or no parameter in the branch below, leaves the attribute unchanged.
            if (presets.getNumCustomAutomationData() > 0)
            {
                const auto slotIndex = presets.getCustomAutomationIndex (attributeText);

                if (slotIndex != -1)
                    attribute = slotIndex;
            }
            else
            {
                for (int i = 0; i < p->getNumAttributes(); ++i)
                {
                    if (p->getParameterId (i).toString() == attributeText)
                    {
                        attribute = i;
                        break;
                    }
                }
            }
        }
    }
    else if (attributeText.containsAnyOf ("0123456789"))
    {
        attribute = attributeText.getIntValue();
    }
    // An empty text (what an entry without an attribute, such as a macro assignment, is
    // stored with) keeps the attribute, so that it does not come back as attribute 0.

    inverted = v.getProperty (MidiAutomationIds::Inverted, false);
    used = true;
}

//==============================================================================
MidiControllerAutomationHandler::AssignmentList*
MidiControllerAutomationHandler::AssignmentTable::getList (ControllerKey key) noexcept
{
    // Guards the array access: a key whose number lies outside the table has no list, and callers
    // must expect null.
    if (! juce::isPositiveAndBelow ((int) key.ccNumber, numControllerNumbers))
        return nullptr;

    // Entries for any channel have a row of their own, so this value is sorted out before the
    // channel is used as a row index.
    if (key.channel == ControllerKey::anyChannel)
        return &rows[anyChannelRow][(size_t) key.ccNumber];

    if (key.channel < numChannelRows)
        return &rows[key.channel][(size_t) key.ccNumber];

    return nullptr;
}

//==============================================================================
MidiControllerAutomationHandler::MidiControllerAutomationHandler (MainController* mc)
    : SafeChangeBroadcaster ("MIDI Automation"),
      mainController (mc),
      mpeData (std::make_unique<MPEData> (mc)),
      table (std::make_unique<AssignmentTable>())
{
    // All bits clear means no filter: isControllerNumberInPopup() then accepts every number.
    for (auto& word : popupNumbers)
        word.store (0);

    // The weak reference's shared pointer is created here, not by a worker that defers a change.
    juce::WeakReference<MidiControllerAutomationHandler> initialReference (this);

    learnData.mainController = mc;
    // Reserved once here; processMidiBuffer() compares a block's size with the same constant
    // before it copies anything into the buffer.
    scratchBuffer.ensureSize (scratchBufferBytes);

    // What clearAssignments() would do, without its lock: the controller may still be
    // building its kill-state handler, and no other thread knows this object yet.
    triggerAsyncChangeMessage();
}

// Defaulted here, where MPEData is a complete type, as its unique pointer needs for deleting it.
MidiControllerAutomationHandler::~MidiControllerAutomationHandler() = default;

//==============================================================================
bool MidiControllerAutomationHandler::runWithAudioLock (const std::function<void()>& change)
{
    const LockHelpers::ScopedTypeLock sl (mainController, LockHelpers::AudioLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp);

    if (sl.holdsLock())
    {
        const juce::ScopedLock tl (tableLock);
        change();
        return true;
    }

    // Either this thread holds the lock already (the re-entrant try succeeds), or the lock
    // order refused the request: a try never waits, so it cannot deadlock.
    auto& lock = mainController->getLock();

    if (lock.tryEnter())
    {
        {
            const juce::ScopedLock tl (tableLock);
            change();
        }

        // The inner scope has already given back the table lock, so the two are released in
        // reverse order.
        lock.exit();
        return true;
    }

    return false;
}

void MidiControllerAutomationHandler::retryOnMessageThread (std::function<void (MidiControllerAutomationHandler&)> f)
{
    // The handler may be deleted before the message arrives; the call is then dropped.
    juce::WeakReference<MidiControllerAutomationHandler> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, f]
    {
        if (auto* h = weakThis.get())
            f (*h);
    });
}

// Must be called with the table locked. Its callers run it inside runWithAudioLock(), after their
// change, so that the flag describes the new content.
bool MidiControllerAutomationHandler::computeAssignedFlag() const noexcept
{
    for (const auto& list : table->rows[anyChannelRow])
        for (const auto& a : list)
            if (a.used)
                return true;

    return false;
}

// Takes over a table that was filled without locks and swaps the pointer, which keeps the time
// under the audio lock short. If the lock is not to be had, the same table travels to the message
// thread and this method runs again there; listeners are told only after the swap has happened.
void MidiControllerAutomationHandler::replaceTable (std::unique_ptr<AssignmentTable> newTable,
                                                    juce::NotificationType n)
{
    std::unique_ptr<AssignmentTable> oldTable;

    const auto swapped = runWithAudioLock ([&]
    {
        channelSpecificMode.store (false);
        oldTable = std::exchange (table, std::move (newTable));
        // A waiting learn ends with the old table: the room that prepareMidiLearn() reserved for
        // its entry was in the old lists, and the new ones have none.
        learnData.reset();
        learningArmed.store (false);
        anyAssigned.store (computeAssignedFlag());
    });

    if (! swapped)
    {
        // The failed attempt has not touched newTable, so it can still be moved on. The callback
        // is stored as a std::function, which must be copyable, so the unique pointer travels
        // inside a shared one.
        auto pending = std::make_shared<std::unique_ptr<AssignmentTable>> (std::move (newTable));

        retryOnMessageThread ([pending, n] (MidiControllerAutomationHandler& h)
        {
            h.replaceTable (std::move (*pending), n);
        });

        return;
    }

    // The old lists are freed here, outside the lock.
    oldTable.reset();

    if (n == juce::sendNotificationSync)
        sendSynchronousChangeMessage();
    else if (n != juce::dontSendNotification)
        triggerAsyncChangeMessage();
}

//==============================================================================
juce::ValueTree MidiControllerAutomationHandler::exportState() const
{
    {
        const SpinReadWriteLock::ScopedReadLock sl (pendingStateLock);

        // A state that waits for applyPendingState() is newer than the table, so a save made in
        // between returns it rather than the old assignments.
        if (pendingState.isValid())
            return pendingState.createCopy();
    }

    juce::ValueTree v (UserPresetIds::MidiAutomation);

    // Not the audio lock: a host saves while it plays, and a block that found that lock taken
    // would render silence. Every change of the table holds this lock too.
    const juce::ScopedLock sl (tableLock);

    for (const auto& list : table->rows[anyChannelRow])
        for (const auto& a : list)
            if (a.used && a.processor.get() != nullptr)
                v.addChild (a.exportState(), -1, nullptr);

    return v;
}

void MidiControllerAutomationHandler::restoreState (const juce::ValueTree& v)
{
    if (! v.hasType (UserPresetIds::MidiAutomation))
        return;

    // Processors are looked up (under the iterator lock) before the audio lock is taken.
    auto newTable = std::make_unique<AssignmentTable>();

    for (const auto& child : v)
    {
        AutomationData a;
        a.mainController = mainController;
        a.restoreState (child);

        // An entry whose number or channel has no place in the table is dropped.
        if (auto* list = newTable->getList (a.controller))
            list->add (a);
    }

    // A host-state restore tells the listeners at once, so that they show the restored
    // assignments before the host goes on.
    const auto internalLoad = mainController->getUserPresetHandler().isInternalPresetLoad();
    replaceTable (std::move (newTable), internalLoad ? juce::sendNotificationSync : juce::sendNotificationAsync);
}

//==============================================================================
void MidiControllerAutomationHandler::prepareMidiLearn (Processor* p, int attributeIndex,
                                                        juce::NormalisableRange<double> range,
                                                        const ValueToTextConverter& converter, int macroIndex)
{
    // Holding the audio lock keeps a learn that is already armed from completing on half-written
    // data.
    const juce::ScopedLock sl (mainController->getLock());

    learnData.mainController = mainController;
    learnData.processor = p;
    learnData.attribute = attributeIndex;
    learnData.parameterRange = range;
    // The full range keeps the whole parameter range, while setAssignmentRange() later narrows
    // parameterRange alone.
    learnData.fullRange = range;
    learnData.macroIndex = macroIndex;
    learnData.converter = converter;
    learnData.used = true;

    // The learn may complete on the audio thread, from the first controller of a block, which
    // appends the entry to the list of that controller: each list it can land in gets its room
    // here, so that the append never allocates there.
    {
        const juce::ScopedLock tl (tableLock);

        const auto reserveRow = [] (std::array<AssignmentList, numControllerNumbers>& row)
        {
            // One place more than the present size is enough, since a learn appends a single entry
            // and then ends.
            for (auto& list : row)
                list.ensureStorageAllocated (list.size() + 1);
        };

        reserveRow (table->rows[anyChannelRow]);

        // Without the channel mode createKey() yields any-channel keys, so the channel rows need
        // no room.
        if (channelSpecificMode.load())
            for (int channel = 0; channel < numChannelRows; ++channel)
                reserveRow (table->rows[(size_t) channel]);
    }

    // Armed last: processMidiBuffer() tests this flag first, and by then the entry and the
    // reserved room are ready.
    learningArmed.store (true);
}

void MidiControllerAutomationHandler::completeMidiLearn (ControllerKey key, juce::NotificationType notification)
{
    // Off the audio thread the table lock is waited for, so there is never a refusal to report.
    completeMidiLearn (key, notification, false);
}

// Turns the prepared learnData into an assignment of the given key. The answer false means that
// the audio thread found the table lock taken and nothing changed; processMidiBuffer() then keeps
// the key for the next block.
bool MidiControllerAutomationHandler::completeMidiLearn (ControllerKey key, juce::NotificationType notification,
                                                          bool onAudioThread)
{
    // A number outside the popup choice is passed over, and the learn stays armed for the next
    // controller. The answer is true because a retry with the same key would change nothing.
    if (! isControllerNumberInPopup (key.ccNumber))
        return true;

    {
        const juce::ScopedLock sl (mainController->getLock());

        // The audio thread never waits for a save that walks the table: it tries again with
        // the next block.
        if (onAudioThread)
        {
            if (! tableLock.tryEnter())
                return false;
        }
        else
        {
            tableLock.enter();
        }

        // The table lock was entered by hand in one of two ways, so this guard gives it back when
        // the block ends, before the audio lock is released.
        struct LeaveAtTheEnd
        {
            ~LeaveAtTheEnd()    { lock.exit(); }
            juce::CriticalSection& lock;
        };

        const LeaveAtTheEnd leaveTableLock { tableLock };

        learnData.controller = key;

        // In exclusive mode the new entry takes the place of older ones at its number.
        // clearQuick() keeps the list's storage, so the append below still needs no allocation.
        if (isExclusiveMode())
        {
            if (channelSpecificMode.load())
            {
                // Every entry of the any-channel row at this number matches the key.
                if (juce::isPositiveAndBelow ((int) key.ccNumber, numControllerNumbers))
                    table->anyChannel (key.ccNumber).clearQuick();
            }
            else if (auto* list = table->getList (key))
            {
                list->clearQuick();
            }
        }

        if (auto* list = table->getList (key))
            list->add (learnData);

        // Reset after the copy went into the list; a later controller in the same block then finds
        // no learn armed.
        learnData.reset();
        learningArmed.store (false);
        anyAssigned.store (true);
    }

    if (notification != juce::dontSendNotification)
        triggerAsyncChangeMessage();

    return true;
}

void MidiControllerAutomationHandler::cancelMidiLearn()
{
    const juce::ScopedLock sl (mainController->getLock());
    learnData.reset();
    learningArmed.store (false);
}

bool MidiControllerAutomationHandler::isLearning (Processor* p, int attributeIndex) const
{
    const juce::ScopedLock sl (mainController->getLock());
    // True from prepareMidiLearn() until the learn completes, is cancelled or the table is
    // replaced.
    return learnData.used && learnData.processor.get() == p && learnData.attribute == attributeIndex;
}

void MidiControllerAutomationHandler::removeControllerAssignment (Processor* p, int attributeIndex,
                                                                  juce::NotificationType n)
{
    const auto removed = runWithAudioLock ([this, p, attributeIndex]
    {
        for (auto& list : table->rows[anyChannelRow])
            list.removeIf ([p, attributeIndex] (const AutomationData& a)
            {
                return a.processor.get() == p && a.attribute == attributeIndex;
            });

        // Worked out again after the removal: with the last entry gone, later blocks can return
        // early.
        anyAssigned.store (computeAssignedFlag());
    });

    if (! removed)
    {
        // The retry runs later, when the processor may be gone; a weak reference turns that case
        // into no action.
        juce::WeakReference<Processor> weakProcessor (p);

        retryOnMessageThread ([weakProcessor, attributeIndex, n] (MidiControllerAutomationHandler& h)
        {
            if (auto* processor = weakProcessor.get())
                h.removeControllerAssignment (processor, attributeIndex, n);
        });

        return;
    }

    if (n == juce::sendNotification)
        triggerAsyncChangeMessage();
}

MidiControllerAutomationHandler::ControllerKey
MidiControllerAutomationHandler::findControllerForParameter (Processor* p, int attributeIndex) const
{
    const juce::ScopedLock sl (mainController->getLock());

    if (anyAssigned.load())
    {
        // Numbers are searched upwards, so with several controllers on one attribute the lowest
        // number is returned.
        for (int number = 0; number < numControllerNumbers; ++number)
            for (const auto& a : table->anyChannel (number))
                if (a.processor.get() == p && a.attribute == attributeIndex)
                    return { ControllerKey::anyChannel, number };
    }

    return {};
}

void MidiControllerAutomationHandler::refreshAssignedFlag()
{
    const auto done = runWithAudioLock ([this] { anyAssigned.store (computeAssignedFlag()); });

    if (! done)
        retryOnMessageThread ([] (MidiControllerAutomationHandler& h) { h.refreshAssignedFlag(); });
}

void MidiControllerAutomationHandler::clearAssignments (juce::NotificationType n)
{
    // Only sendNotification tells the listeners here; any other type clears quietly.
    replaceTable (std::make_unique<AssignmentTable>(), n == juce::sendNotification ? n : juce::dontSendNotification);
}

//==============================================================================
MidiControllerAutomationHandler::ControllerKey
MidiControllerAutomationHandler::createKey (int midiChannel, int number) const noexcept
{
    // MIDI channels count from 1 and rows from 0: in channel mode, channel 3 gives row 2.
    // Otherwise the incoming channel is ignored.
    const auto channel = channelSpecificMode.load() ? (juce::uint8) (midiChannel - 1) : ControllerKey::anyChannel;
    return { channel, number };
}

// The numbers must be equal, while any channel on either side matches every channel. A stored
// any-channel entry for controller 7 matches controller 7 on channel 3, but not controller 8.
bool MidiControllerAutomationHandler::keyMatches (ControllerKey stored, ControllerKey key) noexcept
{
    return stored.ccNumber == key.ccNumber
        && (stored.channel == key.channel
            || key.channel == ControllerKey::anyChannel
            || stored.channel == ControllerKey::anyChannel);
}

// Drives the target of one assignment and answers whether the message counts as consumed. Entries
// that are unused or have lost their processor answer false, so their message stays in the buffer.
bool MidiControllerAutomationHandler::applyAssignment (AutomationData& a, const OrvoEvent& e)
{
    if (! a.used)
        return false;

    auto* p = a.processor.get();

    if (p == nullptr)
        return false;

    const ScopedHostNotificationSuspender suspender (*mainController);

    // For a range of 0 to 100 in steps of 1 without skew, controller value 64 gives 64 / 127 =
    // 0.504, then 50.39, which snaps to 50. Inverted, the position is 0.496 and the result is
    // 49.61, which snaps to 50 as well; value 127 then gives 0.
    auto normalised = (double) e.getControllerValue() / 127.0;

    if (a.inverted)
        normalised = 1.0 - normalised;

    const auto value = (float) a.parameterRange.snapToLegalValue (a.parameterRange.convertFrom0to1 (normalised));

    if (a.macroIndex == -1)
    {
        // A range set by a caller may map to no number: nothing is sent then.
        if (! std::isfinite (value))
            return consumeAutomatedControllers.load();

        // Neighbouring controller values can snap to the same step; a repeated value is not sent
        // again, but its message is still consumed as usual.
        if (value != a.lastValue)
        {
            if (usesCustomAutomation (mainController))
            {
                sendToCustomSlot (a, value);
            }
            else if (a.attribute != -1)
            {
                p->setAttribute (a.attribute, value, dispatch::DispatchType::sync);
            }

            // Also stored when a custom slot value had to be kept: sendPendingSlotValues()
            // delivers that one, so a repeat of it need not be sent.
            a.lastValue = value;
        }
    }
    else if (auto* chain = mainController->getMacroManager().getMacroChain())
    {
        // A macro takes the raw controller value: its own connections do the mapping.
        if (auto* macro = chain->getMacroControlData (a.macroIndex))
        {
            macro->setValue ((float) e.getControllerValue());
            // Sent asynchronously, so the listeners of the chain do not run inside the MIDI
            // processing.
            chain->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
        }
    }

    return consumeAutomatedControllers.load();
}

void MidiControllerAutomationHandler::sendToCustomSlot (AutomationData& a, float value)
{
    if (mainController->getUserPresetHandler().trySetCustomAutomationValue (a.attribute, value, dispatch::DispatchType::sync))
    {
        // Drops an older kept value, which would otherwise overwrite this newer one in the next
        // block.
        a.slotValuePending = false;
        return;
    }

    // The list is being read or replaced on another thread: the newest value of this
    // assignment waits for the next block.
    a.pendingSlotValue = value;
    // The entry's mark goes up before the handler's flag, so that whoever sees the flag finds the
    // entry.
    a.slotValuePending = true;
    slotValuesPending.store (true);
}

ORVO_AUDIO_HOT_PATH void MidiControllerAutomationHandler::sendPendingSlotValues()
{
    // Cleared before the walk, not after it: a value that is refused again raises the flag once
    // more in sendToCustomSlot(), and clearing it afterwards would lose that value.
    if (! slotValuesPending.exchange (false))
        return;

    const ScopedHostNotificationSuspender suspender (*mainController);
    const auto customModel = usesCustomAutomation (mainController);

    for (auto& row : table->rows)
    {
        for (auto& list : row)
        {
            for (auto& a : list)
            {
                if (! a.slotValuePending)
                    continue;

                // A kept value is dropped when its processor has gone or the custom model was
                // switched off, because its index then no longer names a slot to drive.
                if (customModel && a.processor.get() != nullptr)
                    sendToCustomSlot (a, a.pendingSlotValue);
                else
                    a.slotValuePending = false;
            }
        }
    }
}

// Applies the event to every matching entry; one consuming assignment is enough for the message to
// be consumed.
bool MidiControllerAutomationHandler::applyEvent (const OrvoEvent& e)
{
    const auto key = createKey (e.getChannel(), e.getControllerNumber());
    bool consumed = false;

    if (auto* list = table->getList (key))
        for (auto& a : *list)
            consumed = applyAssignment (a, e) || consumed;

    // With an any-channel key the list above was already this one, so it is walked here only for
    // keys with a channel; otherwise each assignment would be driven twice.
    if (key.channel != ControllerKey::anyChannel && juce::isPositiveAndBelow ((int) key.ccNumber, numControllerNumbers))
        for (auto& a : table->anyChannel (key.ccNumber))
            consumed = applyAssignment (a, e) || consumed;

    return consumed;
}

ORVO_AUDIO_HOT_PATH void MidiControllerAutomationHandler::processMidiBuffer (juce::MidiBuffer& buffer)
{
    // Kept values go out before the new messages and before the early return below, so they are
    // delivered even in a block without MIDI.
    sendPendingSlotValues();

    if (auto* macroChain = mainController->getMacroManager().getMacroChain())
        macroChain->sendPendingSlotValues();

    // A learn that a save kept from the table in the last block.
    if (const auto deferred = deferredLearnKey.exchange (noDeferredLearn); deferred != noDeferredLearn && learningArmed.load())
    {
        if (! completeMidiLearn (ControllerKey::fromInt (deferred), juce::sendNotification, true))
            deferredLearnKey.store (deferred);
    }

    // With no assignment and no learn the buffer is left untouched.
    if (buffer.isEmpty() || (! anyAssigned.load() && ! learningArmed.load()))
        return;

    // The kept messages are copied into the scratch buffer, whose room is reserved: a block
    // larger than that (a long system-exclusive dump) keeps its messages, the controllers
    // that drove an assignment among them, rather than have the audio thread allocate.
    const bool canRebuild = buffer.data.size() <= scratchBufferBytes;

    // The buffer is rebuilt only from the first message taken out of it, so that blocks whose
    // messages all stay (however many there are) copy nothing.
    bool rebuilding = false;

    for (auto it = buffer.begin(); it != buffer.end(); ++it)
    {
        const auto metadata = *it;
        const auto* data = metadata.data;
        bool consumed = false;

        // 0xb0 in the upper four bits marks a controller message, and the lower four hold the
        // channel: 0xb2 is channel 3. The size test comes first, so that the two data bytes exist.
        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0xb0)
        {
            const int midiChannel = (data[0] & 0x0f) + 1;
            const int number = data[1];

            if (learningArmed.load())
            {
                const auto key = createKey (midiChannel, number);

                // If the table is busy the key waits for the next block. A further controller in
                // this block tries again and, if it is refused too, replaces the waiting key.
                if (! completeMidiLearn (key, juce::sendNotification, true))
                    deferredLearnKey.store (key.toInt());
            }

            const OrvoEvent e (OrvoEvent::Type::Controller, number, data[2], midiChannel);

            // Tested after the learn, so the controller that has just been learned drives its new
            // parameter with this same message.
            if (anyAssigned.load())
                consumed = applyEvent (e);
        }

        // With messages A, B and C where B is the first consumed one, A is copied here, B is left
        // out and C is added by the branch below, so the buffer ends as A and C with their sample
        // positions.
        if (consumed && ! rebuilding && canRebuild)
        {
            rebuilding = true;
            scratchBuffer.clear();

            for (auto kept = buffer.begin(); kept != it; ++kept)
            {
                const auto k = *kept;
                scratchBuffer.addEvent (k.data, k.numBytes, k.samplePosition);
            }
        }
        else if (! consumed && rebuilding)
        {
            scratchBuffer.addEvent (data, metadata.numBytes, metadata.samplePosition);
        }
    }

    if (rebuilding)
    {
        buffer.clear();
        // A length of -1 takes over all events, and the offset of 0 keeps their positions.
        buffer.addEvents (scratchBuffer, 0, -1, 0);
    }
}

// The way in for a single event: it applies assignments but neither completes a learn nor delivers
// kept values.
bool MidiControllerAutomationHandler::processControllerEvent (const OrvoEvent& e)
{
    if (! anyAssigned.load())
        return false;

    return applyEvent (e);
}

//==============================================================================
const MidiControllerAutomationHandler::AutomationData* MidiControllerAutomationHandler::getAssignment (int index) const
{
    return const_cast<MidiControllerAutomationHandler*> (this)->getAssignment (index);
}

// Counts through the any-channel lists as if they were one. With two entries at controller 1 and
// one at controller 7, indexes 0 and 1 are the former and 2 is the latter. The pointer goes stale
// when the table or its list changes, so a caller must hold a lock for as long as it uses it.
MidiControllerAutomationHandler::AutomationData* MidiControllerAutomationHandler::getAssignment (int index)
{
    if (! anyAssigned.load() || index < 0)
        return nullptr;

    for (auto& list : table->rows[anyChannelRow])
    {
        if (index < list.size())
            return &list.getReference (index);

        // The remaining index is now relative to the start of the next list.
        index -= list.size();
    }

    return nullptr;
}

int MidiControllerAutomationHandler::getNumAssignments() const
{
    const juce::ScopedLock sl (mainController->getLock());

    if (! anyAssigned.load())
        return 0;

    int numAssignments = 0;

    for (const auto& list : table->rows[anyChannelRow])
        numAssignments += list.size();

    return numAssignments;
}

MidiControllerAutomationHandler::AutomationData MidiControllerAutomationHandler::getAssignmentCopy (int index) const
{
    // The entry is copied while the lock is held, so the result stays valid after the table
    // changes. An index without an entry gives a default one.
    const juce::ScopedLock sl (mainController->getLock());

    if (auto* a = getAssignment (index))
        return *a;

    return {};
}

// Returns the index of the first entry at the key's controller number, in the count that
// getAssignment() uses. With two entries at controller 1 and one at controller 7, the key for 7
// gives 2.
int MidiControllerAutomationHandler::indexOfController (ControllerKey key) const
{
    const juce::ScopedLock sl (mainController->getLock());

    int index = 0;

    for (int number = 0; number < numControllerNumbers; ++number)
    {
        const auto& list = table->anyChannel (number);

        // Empty lists are passed over, since the index would otherwise point at an entry of a
        // later controller.
        if (! list.isEmpty() && keyMatches ({ ControllerKey::anyChannel, number }, key))
            return index;

        index += list.size();
    }

    return -1;
}

bool MidiControllerAutomationHandler::setAssignmentRange (int index, const juce::NormalisableRange<double>& range)
{
    // Both locks are needed: the audio lock keeps the range from changing while a block applies
    // it, and the table lock keeps it from changing while exportState() reads it.
    const juce::ScopedLock sl (mainController->getLock());
    const juce::ScopedLock tl (tableLock);

    if (auto* a = getAssignment (index))
    {
        a->parameterRange = range;
        return true;
    }

    return false;
}

bool MidiControllerAutomationHandler::setAssignmentInverted (int index, bool shouldBeInverted)
{
    const juce::ScopedLock sl (mainController->getLock());
    const juce::ScopedLock tl (tableLock);

    if (auto* a = getAssignment (index))
    {
        // Takes effect with the next controller message; the parameter is not moved here.
        a->inverted = shouldBeInverted;
        return true;
    }

    return false;
}

//==============================================================================
void MidiControllerAutomationHandler::setControllerNumbersInPopup (const juce::BigInteger& numbers)
{
    // Packs the numbers into 64-bit words: number 70 becomes bit 6 of word 1. Each word is stored
    // whole, so the audio thread can read it without a lock.
    for (size_t word = 0; word < popupNumbers.size(); ++word)
    {
        juce::uint64 bits = 0;

        for (int bit = 0; bit < 64; ++bit)
            if (numbers[(int) word * 64 + bit])
                bits |= (juce::uint64) 1 << bit;

        popupNumbers[word].store (bits);
    }
}

bool MidiControllerAutomationHandler::hasControllerNumbersInPopup() const noexcept
{
    return popupNumbers[0].load() != 0 || popupNumbers[1].load() != 0;
}

bool MidiControllerAutomationHandler::isControllerNumberInPopup (int number) const noexcept
{
    // An empty choice is no filter, so this test comes even before the range check.
    if (! hasControllerNumbersInPopup())
        return true;

    if (! juce::isPositiveAndBelow (number, numControllerNumbers))
        return false;

    return (popupNumbers[(size_t) (number / 64)].load() >> (number % 64)) & 1;
}

bool MidiControllerAutomationHandler::canAssignController (int number) const
{
    if (! juce::isPositiveAndBelow (number, numControllerNumbers))
        return false;

    // Outside exclusive mode a controller may drive several parameters, so existing assignments do
    // not matter.
    if (! isExclusiveMode())
        return isControllerNumberInPopup (number);

    if (! isControllerNumberInPopup (number))
        return false;

    const juce::ScopedLock sl (mainController->getLock());

    // In exclusive mode a number is free only when its list is empty in every row.
    for (const auto& row : table->rows)
        if (! row[(size_t) number].isEmpty())
            return false;

    return true;
}

void MidiControllerAutomationHandler::setControllerNames (const juce::StringArray& names)
{
    const juce::ScopedLock sl (nameLock);
    controllerNames = names;
}

juce::String MidiControllerAutomationHandler::getControllerName (int number) const
{
    const juce::ScopedLock sl (nameLock);

    // The names are indexed by controller number; past the end of the list, number 74 reads
    // "CC#74".
    if (juce::isPositiveAndBelow (number, controllerNames.size()))
        return controllerNames[number];

    return "CC#" + juce::String (number);
}

void MidiControllerAutomationHandler::setControllerNamePrefix (const juce::String& prefix)
{
    const juce::ScopedLock sl (nameLock);
    controllerNamePrefix = prefix;
}

juce::String MidiControllerAutomationHandler::getControllerNamePrefix() const
{
    const juce::ScopedLock sl (nameLock);
    return controllerNamePrefix;
}

//==============================================================================
void MidiControllerAutomationHandler::setPendingState (const juce::ValueTree& v)
{
    // The state is only kept here; the table changes when applyPendingState() runs, and
    // exportState() answers with the kept state until then.
    const SpinReadWriteLock::ScopedWriteLock sl (pendingStateLock);
    pendingState = v;
}

void MidiControllerAutomationHandler::applyPendingState()
{
    {
        // The state stays in place while it is restored, so a save at that moment still finds it.
        const SpinReadWriteLock::ScopedReadLock sl (pendingStateLock);

        if (pendingState.isValid())
            restoreState (pendingState);
    }

    // The read lock was given back at the end of the scope above, because a writer has to wait
    // until no reader is left, this thread included.
    const SpinReadWriteLock::ScopedWriteLock sl (pendingStateLock);
    pendingState = {};
}

} // namespace orvo
