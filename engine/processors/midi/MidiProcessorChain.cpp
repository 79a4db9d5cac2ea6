/*
 * Runs a chain of MIDI processors over the events of each block and holds back events that are due
 * in later blocks. A block first gains the note-offs of attached notes, then goes to the
 * whole-buffer processors, then event by event through the processors in order, and at last trades
 * events with futureEvents, whose timestamps count from the start of the current block. The
 * handler edits the processor list inside the iterator and audio lock scopes and keeps slow work
 * such as preparing and deleting outside them. The factory builds processors from built-in types,
 * a registry of creators and an optional second factory.
 */
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/midi/ChokeGroupProcessor.h"
#include "engine/processors/midi/Transposer.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace orvo
{

namespace MidiProcessorChainIds
{
    static const juce::Identifier type ("MidiProcessorChain");
    static const juce::String name ("Midi Processor Chain");
    static const juce::String description ("chain");
}

//==============================================================================
bool MidiProcessorChain::AttachedNoteTable::attachNote (juce::uint16 sourceId, juce::uint16 attachedId) noexcept
{
    for (int i = 0; i < numUsed; ++i)
    {
        auto& e = entries[(size_t) i];

        if (e.sourceId != sourceId)
            continue;

        // Id 0 marks a free slot, so it cannot stand for an attached note.
        for (auto& slot : e.attachedIds)
        {
            if (slot == 0)
            {
                slot = attachedId;
                return true;
            }
        }

        // A source whose slots are all taken refuses the note. A second entry for it would never
        // be served, as addAttachedNoteOffs() stops at the first match.
        return false;
    }

    // The count stops at capacity - 1, like every fixed list of the engine.
    if (numUsed >= numEntries - 1)
        return false;

    auto& e = entries[(size_t) numUsed++];
    e.sourceId = sourceId;
    // Zeroed before use, because the search for a free slot and the note-off loop both rely on 0
    // in the unused slots.
    e.attachedIds.fill (0);
    e.attachedIds[0] = attachedId;
    return true;
}

// Adds one artificial note-off per attached id, each a copy of the source's note-off under the
// attached id, then drops the entry. If ids 8 and 9 are attached to note 5, the note-off of 5 adds
// two more at the same timestamp, and a second note-off of 5 adds none.
void MidiProcessorChain::AttachedNoteTable::addAttachedNoteOffs (const OrvoEvent& noteOff, OrvoEventBuffer& buffer) noexcept
{
    for (int i = 0; i < numUsed; ++i)
    {
        const auto& e = entries[(size_t) i];

        if (e.sourceId != noteOff.getEventId())
            continue;

        for (auto attachedId : e.attachedIds)
        {
            // Slots fill from the front, so the first 0 ends the list.
            if (attachedId == 0)
                break;

            auto copy = noteOff;
            copy.setEventId (attachedId);
            copy.setArtificial();
            buffer.addEvent (copy);
        }

        removeEntry (i);
        return;
    }
}

// Fills the gap with the last entry, which keeps the used entries packed below numUsed but not in
// order: removing entry 0 of three moves entry 2 to place 0. A caller that walks the table by
// index must not simply go on after this; addAttachedNoteOffs() returns at once.
void MidiProcessorChain::AttachedNoteTable::removeEntry (int index) noexcept
{
    if (numUsed <= 0)
        return;

    const auto last = numUsed - 1;

    if (index != last)
        entries[(size_t) index] = entries[(size_t) last];

    entries[(size_t) last] = {};
    numUsed = juce::jmax (0, numUsed - 1);
}

//==============================================================================
MidiProcessorChain::MidiProcessorChainHandler::MidiProcessorChainHandler (MidiProcessorChain* ownerChain)
    : chain (ownerChain)
{
}

MidiProcessorChain::MidiProcessorChainHandler::~MidiProcessorChainHandler() = default;

// Takes ownership of the new processor in every case: the chain's array owns an accepted one, and
// one of another kind is deleted here.
void MidiProcessorChain::MidiProcessorChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    auto* mp = dynamic_cast<MidiProcessor*> (newProcessor);

    // Only MIDI processors belong into a MIDI chain.
    jassert (mp != nullptr);

    if (mp == nullptr)
    {
        std::unique_ptr<Processor> refused (newProcessor);
        return;
    }

    auto& chainProcessors = chain->processors;

    auto index = chainProcessors.indexOf (dynamic_cast<MidiProcessor*> (siblingToInsertBefore));

    // A sibling that is null or not in this chain means the end of the list.
    if (siblingToInsertBefore == nullptr || index < 0)
        index = chainProcessors.size();

    // Done before the locks are taken, so that the processor enters the list ready to run and the
    // audio thread need not wait for its preparation.
    mp->prepareToPlay (chain->getSampleRate(), chain->getBlockSize());
    mp->linkToParent (chain);

    {
        auto* mc = chain->getMainController();
        const auto isLive = chain->isLive();

        LockHelpers::ScopedTypeLock itLock (mc, LockHelpers::IteratorLock, isLive);
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock, isLive);

        mp->setLive (isLive);
        chainProcessors.insert (index, mp);

        if (mp->handlesWholeBuffer())
        {
            // Whole-buffer processors run first: swap it into the place of every earlier
            // processor that doesn't handle the whole buffer, nearest first.
            for (int i = index; --i >= 0;)
            {
                // With W handling the whole buffer, A, B, W becomes A, W, B and then W, A, B. The
                // other processors keep their order, and whole-buffer processors met on the way
                // are passed over.
                if (! chainProcessors.getUnchecked (i)->handlesWholeBuffer())
                {
                    chainProcessors.swap (i, index);
                    index = i;
                }
            }

            const juce::WeakReference<MidiProcessor> ref (mp);

            if (! chain->wholeBufferProcessors.contains (ref))
                chain->wholeBufferProcessors.add (ref);
        }
    }

    // A script restored before it had a parent, or made by a script's builder, was never
    // compiled. While a module tree is built, the build compiles every script once it ends.
    if (auto* script = dynamic_cast<JavascriptProcessorBase*> (mp))
        if (! chain->getMainController()->isCompilationDeferred())
            script->compileScript (JavascriptProcessorBase::CompileCallback());

    // Sent after the locks are released, when the processor already has its final place in the
    // list.
    notifyListeners (ProcessorAdded, mp);
}

// A processor that is not in this chain is left alone and not deleted, even if deleteProcessor is
// true.
void MidiProcessorChain::MidiProcessorChainHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* mp = dynamic_cast<MidiProcessor*> (processorToBeRemoved);

    if (mp == nullptr || ! chain->processors.contains (mp))
        return;

    // Sent first, while the processor is still in the chain and alive, so that listeners can still
    // use the pointer.
    notifyListeners (ProcessorRemoved, mp);

    {
        auto* mc = chain->getMainController();
        const auto isLive = chain->isLive();

        LockHelpers::ScopedTypeLock itLock (mc, LockHelpers::IteratorLock, isLive);
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock, isLive);

        mp->setLive (false);

        // Both arrays shrink their storage once they fall below half of it (the weak
        // references to no fewer than 8 places), as JUCE's arrays do on removal.
        if (mp->handlesWholeBuffer())
            chain->wholeBufferProcessors.removeAllInstancesOf (juce::WeakReference<MidiProcessor> (mp));

        // With false the array only lets go of the pointer. The deletion follows once the locks
        // are released, or the caller becomes the owner if deleteProcessor is false.
        chain->processors.removeObject (mp, false);
    }

    // Deleted once a job that runs on it on another thread is over.
    if (deleteProcessor)
    {
        mp->prepareForDeletion();
        delete mp;
    }
}

Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor (int processorIndex)
{
    // The array answers null for an index out of range.
    return chain->processors[processorIndex];
}

const Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor (int processorIndex) const
{
    return chain->processors[processorIndex];
}

int MidiProcessorChain::MidiProcessorChainHandler::getNumProcessors() const
{
    return chain->processors.size();
}

void MidiProcessorChain::MidiProcessorChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    juce::OwnedArray<MidiProcessor> removed;

    {
        auto* mc = chain->getMainController();
        const auto isLive = chain->isLive();

        LockHelpers::ScopedTypeLock itLock (mc, LockHelpers::IteratorLock, isLive);
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock, isLive);

        // The swap trades only the arrays' storage, so the locks are held briefly however many
        // processors there are.
        removed.swapWith (chain->processors);
        // Drops the references but keeps the array's storage, so that block is not freed under the
        // audio lock.
        chain->wholeBufferProcessors.clearQuick();
    }

    // The processors are deleted here, after the audio thread lost sight of them.
}

//==============================================================================
MidiProcessorChain::MidiProcessorChain (MainController* mc, const juce::String& chainId, Processor* ownerProcessor)
    : MidiProcessor (mc, chainId),
      parentProcessor (ownerProcessor)
{
    // Null when the owner is not a ModulatorSynth, in which case the inherited routing calls do
    // nothing.
    setOwnerSynth (dynamic_cast<ModulatorSynth*> (ownerProcessor));
    factoryType = std::make_unique<MidiProcessorFactoryType> (ownerProcessor);
    setEditorState (Processor::Visible, false, juce::dontSendNotification);
}

MidiProcessorChain::~MidiProcessorChain()
{
    handler.clearAsync (nullptr);
}

juce::Identifier MidiProcessorChain::getType() const    { return MidiProcessorChainIds::type; }
juce::String MidiProcessorChain::getName() const        { return MidiProcessorChainIds::name; }
juce::String MidiProcessorChain::getDescription() const { return MidiProcessorChainIds::description; }

void MidiProcessorChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    Processor::prepareToPlay (newSampleRate, newBlockSize);

    // Processors added later take these values from the chain in the handler's add().
    for (auto* p : processors)
        p->prepareToPlay (newSampleRate, newBlockSize);
}

void MidiProcessorChain::setFactoryType (std::unique_ptr<FactoryType> newFactoryType)
{
    factoryType = std::move (newFactoryType);
}

//==============================================================================
void MidiProcessorChain::processEvent (OrvoEvent& e)
{
    // A bypassed chain lets events through unchanged, except for timer events: the processor that
    // each one is meant for does not run.
    if (isBypassed())
    {
        if (e.isTimerEvent())
            e.ignoreEvent (true);

        return;
    }

    for (auto* p : processors)
    {
        if (p->isBypassed())
        {
            // A bypassed script processor's timer reaches nobody.
            if (e.isTimerEvent() && e.getChannel() == p->getTimerSlotIndex())
                e.ignoreEvent (true);
        }
        else if (! e.isIgnored())
        {
            // Once a processor ignores an event, the later ones no longer get it.
            p->processEvent (e);
        }
    }
}

// Moves each timestamp to the nearest multiple of the raster, with a tie going down. If the raster
// were 8, 12 would become 8 and 13 would become 16.
void MidiProcessorChain::snapToRaster (OrvoEventBuffer& buffer, int numSamples) noexcept
{
    constexpr int raster = OrvoEventBuffer::rasterSize;

    OrvoEventBuffer::Iterator it (buffer);

    while (auto* e = it.getNextEventPointer (false, false))
    {
        const auto timestamp = e->getTimeStamp();
        const auto remainder = timestamp % raster;

        auto snapped = remainder <= raster / 2 ? timestamp - remainder
                                               : timestamp - remainder + raster;

        // Rounding up can reach the end of the block. In a block of 16 samples with a raster of 8,
        // 13 becomes 16 and steps back to 8; left at 16, the event would slip into the next block.
        if (snapped >= numSamples)
            snapped -= raster;

        e->setTimeStamp (snapped);
    }
}

ORVO_AUDIO_HOT_PATH void MidiProcessorChain::renderNextEventBuffer (OrvoEventBuffer& buffer, int numSamples)
{
    // Comes first, so that the added note-offs pass through the processors below like the events
    // that came in.
    if (attachedNotes != nullptr && attachedNotes->getNumEntries() > 0)
    {
        OrvoEventBuffer::Iterator it (buffer);

        while (auto* e = it.getNextEventPointer (true, false))
        {
            if (e->isNoteOff())
            {
                // A copy, since e points into the buffer that the call adds events to.
                const auto noteOff = *e;
                attachedNotes->addAttachedNoteOffs (noteOff, buffer);
            }
        }
    }

    for (const auto& ref : wholeBufferProcessors)
    {
        // The reference reads as null once its processor has been deleted.
        if (auto* p = ref.get())
        {
            p->prepareEventBuffer (buffer, numSamples);
            // Repeated after each processor, so that the next one already gets events on the
            // raster.
            snapToRaster (buffer, numSamples);
        }
    }

    // Tested only now, because a whole-buffer processor may have put events into an empty buffer.
    // Pending future events keep the block going even without input, as their timestamps must
    // still be moved on.
    if (buffer.isEmpty() && futureEvents.isEmpty())
        return;

    // A note-off can overtake its own delayed note-on. With the note-on pending at 700 and the
    // note-off at 300, both are ignored; otherwise the note would start after its note-off and
    // have nothing left to end it.
    if (fixNoteOnAfterNoteOff && ! futureEvents.isEmpty())
    {
        OrvoEventBuffer::Iterator it (buffer);

        while (auto* noteOff = it.getNextEventPointer (true, false))
        {
            if (! noteOff->isNoteOff())
                continue;

            OrvoEventBuffer::Iterator futureIt (futureEvents);

            while (auto* f = futureIt.getNextEventPointer (true, false))
            {
                if (f->isNoteOn() && f->getEventId() == noteOff->getEventId()
                     && f->getTimeStamp() > noteOff->getTimeStamp())
                {
                    f->ignoreEvent (true);
                    noteOff->ignoreEvent (true);
                    break;
                }
            }
        }
    }

    {
        OrvoEventBuffer::Iterator it (buffer);

        while (auto* e = it.getNextEventPointer (true, false))
            processEvent (*e);
    }

    // Sorted after the per-event pass, in which processors may move events in time or add to
    // futureEvents.
    buffer.sortTimeStamps();
    futureEvents.sortTimeStamps();

    // In a block of 512 samples, a future event at 100 joins this block, one in the buffer at 700
    // is held back and one already waiting at 600 stays. The subtraction comes last so that it
    // covers both kinds: they wait at 188 and 88 for the next block. Events that join here are not
    // passed through this chain's processors, as that pass is over.
    futureEvents.moveEventsBelow (buffer, numSamples);
    buffer.moveEventsAbove (futureEvents, numSamples);
    futureEvents.subtractFromTimeStamps (numSamples);
}

void MidiProcessorChain::addArtificialEvent (const OrvoEvent& e)
{
    // A note-off earlier than its pending note-on cancels it: the note-on is ignored and the
    // note-off is not stored. At equal timestamps both stay, and the note plays with no length.
    if (fixNoteOnAfterNoteOff && e.isNoteOff() && ! futureEvents.isEmpty())
    {
        OrvoEventBuffer::Iterator it (futureEvents);

        while (auto* f = it.getNextEventPointer (true, false))
        {
            if (f->isNoteOn() && f->getEventId() == e.getEventId() && f->getTimeStamp() > e.getTimeStamp())
            {
                f->ignoreEvent (true);
                return;
            }
        }
    }

    futureEvents.addEvent (e);
}

// The timestamp counts from the start of the current block. The list may be out of order after
// this, until renderNextEventBuffer() sorts it before splitting it by time.
bool MidiProcessorChain::setArtificialTimestamp (juce::uint16 eventId, int timestamp)
{
    OrvoEventBuffer::Iterator it (futureEvents);

    while (auto* e = it.getNextEventPointer (false, false))
    {
        if (e->getEventId() == eventId)
        {
            e->setTimeStamp (timestamp);
            return true;
        }
    }

    return false;
}

void MidiProcessorChain::setFixNoteOnAfterNoteOff (bool shouldBeFixed)
{
    fixNoteOnAfterNoteOff = shouldBeFixed;

    // The table exists only while the option is on. Switching it on again starts with an empty
    // table, so earlier attachments are forgotten.
    if (shouldBeFixed)
        attachedNotes = std::make_unique<AttachedNoteTable>();
    else
        attachedNotes.reset();
}

//==============================================================================
namespace
{
/** One registered type; the identifier itself is kept, as the string pool frees a name's text
    once no identifier holds it.
*/
struct RegisteredMidiCreator
{
    juce::Identifier type;
    std::atomic<MidiProcessorFactoryType::Creator> creator { nullptr };
};

constexpr size_t maxRegisteredMidiTypes = 32;
// A fixed array, so that entries never move while a lookup reads them.
std::array<RegisteredMidiCreator, maxRegisteredMidiTypes> registeredMidiCreators;

// Entries below the count are complete and never change their type, so lookups read them
// without the lock; registrations take it among themselves.
std::atomic<size_t> numRegisteredMidiCreators { 0 };
juce::SpinLock midiRegistrationLock;
std::atomic<MidiProcessorFactoryType::HardcodedFactoryCreator> hardcodedFactoryCreator { nullptr };
}

// The creator is read when a MidiProcessorFactoryType is constructed, so factories made before
// this call do not list the additional types.
void MidiProcessorFactoryType::registerHardcodedFactory (HardcodedFactoryCreator creator) noexcept
{
    hardcodedFactoryCreator.store (creator);
}

void MidiProcessorFactoryType::registerCreator (const juce::Identifier& type, Creator creator) noexcept
{
    const juce::SpinLock::ScopedLockType sl (midiRegistrationLock);
    const auto n = numRegisteredMidiCreators.load();

    for (size_t i = 0; i < n; ++i)
    {
        if (registeredMidiCreators[i].type == type)
        {
            // Registering a type again replaces its creator and uses no further entry. The creator
            // is atomic because a lookup may read it at the same moment.
            registeredMidiCreators[i].creator.store (creator);
            return;
        }
    }

    // A full table leaves the type unregistered, and findCreator() then answers null for it.
    if (n == maxRegisteredMidiTypes)
    {
        jassertfalse;
        return;
    }

    registeredMidiCreators[n].type = type;
    registeredMidiCreators[n].creator.store (creator);
    // Raised last, since this publishes the entry: a lookup that reads the new count also sees the
    // type and creator stored before it. Raised earlier, it would expose a half-written entry.
    numRegisteredMidiCreators.store (n + 1);
}

MidiProcessorFactoryType::Creator MidiProcessorFactoryType::findCreator (const juce::Identifier& type) noexcept
{
    const auto n = numRegisteredMidiCreators.load();

    for (size_t i = 0; i < n; ++i)
        if (registeredMidiCreators[i].type == type)
            return registeredMidiCreators[i].creator.load();

    return nullptr;
}

MidiProcessorFactoryType::MidiProcessorFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    // The order has to match the index constants that createProcessor() switches on, because a
    // type's place in this list is its index.
    typeNames.add ({ juce::Identifier ("ScriptProcessor"), "Script Processor" });
    typeNames.add ({ juce::Identifier ("Transposer"), "Transposer" });
    typeNames.add ({ juce::Identifier ("MidiPlayer"), "MIDI Player" });
    typeNames.add ({ juce::Identifier ("ChokeGroupProcessor"), "Choke Group Processor" });

    if (auto creator = hardcodedFactoryCreator.load())
    {
        hardcodedFactory = creator (ownerProcessor);

        // Appended after the built-in types, whose indices therefore stay the same with or without
        // this factory.
        if (hardcodedFactory != nullptr)
            typeNames.addArray (hardcodedFactory->getPermittedTypes());
    }
}

MidiProcessorFactoryType::~MidiProcessorFactoryType() = default;

// Item ids are startId plus the type's index, and the result is the first id still free. With
// startId 1, four built-in types and three hardcoded ones, the ids are 1 to 4 and 5 to 7, and 8 is
// returned.
int MidiProcessorFactoryType::addTypesToMenu (juce::PopupMenu& menu, int startId) const
{
    const auto permitted = getPermittedTypes();

    // Adds an item for every built-in index even if the permitted list is shorter, so that the
    // hardcoded ids begin at the same place.
    for (int i = 0; i < numBuiltInTypes; ++i)
        menu.addItem (startId + i, i < permitted.size() ? permitted.getReference (i).name : juce::String(), true, false);

    if (hardcodedFactory == nullptr || permitted.size() <= numBuiltInTypes)
        return startId + numBuiltInTypes;

    juce::PopupMenu hardcoded;

    for (int i = numBuiltInTypes; i < permitted.size(); ++i)
        hardcoded.addItem (startId + i, permitted.getReference (i).name, true, false);

    menu.addSubMenu ("Hardcoded Scripts", hardcoded);
    return startId + permitted.size();
}

// Answers null without an owner processor, for an index out of range and for a type that has no
// registered creator.
std::unique_ptr<Processor> MidiProcessorFactoryType::createProcessor (int typeIndex, const juce::String& processorId)
{
    auto* ownerProcessor = getOwnerProcessor();

    if (ownerProcessor == nullptr || ! juce::isPositiveAndBelow (typeIndex, typeNames.size()))
        return {};

    auto* mc = ownerProcessor->getMainController();
    std::unique_ptr<Processor> created;

    switch (typeIndex)
    {
        case transposerIndex:           created = std::make_unique<Transposer> (mc, processorId); break;
        case midiPlayerIndex:           created = std::make_unique<MidiPlayer> (mc, processorId); break;
        case chokeGroupProcessorIndex:  created = std::make_unique<ChokeGroupProcessor> (mc, processorId); break;

        // The script processor's class lives in the scripting area, which registers it; the
        // compiled script processors are made, owner included, by their own factory.
        default:
            // The index is passed on as it is, with the built-in types counted in.
            if (hardcodedFactory != nullptr && typeIndex >= numBuiltInTypes)
                return hardcodedFactory->createProcessor (typeIndex, processorId);

            if (auto creator = findCreator (typeNames.getReference (typeIndex).type))
                created = creator (mc, processorId);

            break;
    }

    // The cast gives null when nothing was created, so this step is then skipped. The owner has to
    // be set for the processor's artificial events to reach a chain.
    if (auto* midi = dynamic_cast<MidiProcessor*> (created.get()))
        midi->setOwnerSynth (dynamic_cast<ModulatorSynth*> (ownerProcessor));

    return created;
}

} // namespace orvo
