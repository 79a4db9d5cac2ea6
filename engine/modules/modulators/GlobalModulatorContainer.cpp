/*
 * Renders silence as a sound generator while computing modulation values that are read elsewhere.
 * refreshList() builds one store per gain chain modulator and swaps the stores in under the main
 * lock; RuntimeSource then hands its targets a table of record pointers and read functions. Note
 * values enter in startVoice(), time-variant and monophonic envelope values in
 * computeChainsBeforeVoices(), and polyphonic envelope values through storeEnvelopeValues(). Slot
 * states tie envelopes to voices: startNote() marks a slot as running, keepsVoiceAlive() counts it
 * down, and finished slots read as empty. Cable lists guarded by a read-write lock pass single
 * values on to global cables.
 */
#include "engine/modules/modulators/GlobalModulatorContainer.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

namespace
{
    // One stored value stands for this many audio samples, so a block of 512 samples gives 64
    // values. Sample positions and lengths must be divided by it before they index a store.
    constexpr int controlRateDivider = 8;

    // The weak references hold plain processors, so the cast to Modulator happens here, once for
    // all callers.
    bool isMonophonicEnvelope (const Processor* p) noexcept
    {
        return ModulatorChain::ModulatorChainHandler::isMonophonicEnvelope (dynamic_cast<const Modulator*> (p));
    }

    using Query = GlobalModulatorContainer::SourceQuery;

    // The three read functions share one signature so that a table entry can hold any of them; the
    // record pointer must be of the store type that the function casts to. A query returned with
    // its default kind tells the reader that there is no value.
    Query readVoiceStart (const void* record, const OrvoEvent& e)
    {
        Query q;

        // Without an event there is no key to look up, so the answer is "no source" rather than a
        // neutral value.
        if (e.isEmpty())
            return q;

        const auto& d = *static_cast<const GlobalModulatorContainer::VoiceStartData*> (record);
        // The values are stored at the note number the container's voice started with;
        // a transposer in the reading synth must not move the key.
        const auto key = e.getNoteNumber();

        q.kind = Query::Constant;
        // The store has 128 places, one per MIDI key. Key 60 reads values[60]; a key of 130 would
        // lie outside the array and reads as full modulation, 1.0.
        q.value = juce::isPositiveAndBelow (key, 128) ? d.values[key] : 1.0f;
        return q;
    }

    // The event is ignored because all voices share the one signal of a time-variant modulator.
    Query readTimeVariant (const void* record, const OrvoEvent&)
    {
        Query q;
        const auto& d = *static_cast<const GlobalModulatorContainer::TimeVariantData*> (record);

        // The weak reference turns null when the modulator is deleted, and the buffer has no
        // samples if the store was built before a block size was known. Both cases leave the query
        // empty.
        if (d.modulator != nullptr && d.buffer.getNumSamples() > 0)
        {
            q.kind = Query::Signal;
            q.data = d.buffer.getReadPointer (0);
            // The buffer is allocated with the full block size, but only its first eighth holds
            // control values: 512 allocated samples give a length of 64.
            q.length = d.buffer.getNumSamples() / controlRateDivider;
        }

        return q;
    }

    Query readEnvelope (const void* record, const OrvoEvent& e)
    {
        Query q;
        const auto& d = *static_cast<const GlobalModulatorContainer::EnvelopeData*> (record);

        if (d.modulator == nullptr || d.slotValues.getNumSamples() == 0)
            return q;

        // A monophonic envelope keeps its values in slot 0 for all events, so it can be read even
        // with an empty event and its slot state is not consulted.
        int slot = 0;

        if (! isMonophonicEnvelope (d.modulator.get()))
        {
            if (e.isEmpty())
                return q;

            slot = GlobalModulatorContainer::getSlotForEvent (e);

            // A slot that is done may still hold the values of an earlier note; reporting no
            // source keeps them from reaching the reader.
            if (d.slotState[(size_t) slot] == GlobalModulatorContainer::SlotDone)
                return q;
        }

        q.kind = Query::Signal;
        q.data = d.slotValues.getReadPointer (slot);
        q.length = d.slotValues.getNumSamples() / controlRateDivider;
        return q;
    }
}

//==============================================================================
void GlobalModulatorContainerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    isActive = true;

    auto* container = static_cast<GlobalModulatorContainer*> (getOwnerSynth());

    if (! container->getGainChain()->hasActiveEnvelopes())
        return;

    // A slot has to be marked as running here before its envelope is computed:
    // storeEnvelopeValues() drops values for a slot that is done, and keepsVoiceAlive() would
    // count such a slot as inactive. The event must be set on the voice by then, as its id selects
    // the slot.
    for (auto* d : container->envelopeData)
    {
        const auto slot = GlobalModulatorContainer::slotForVoice (*d, getCurrentOrvoEvent());

        if (slot >= 0)
            d->slotState[(size_t) slot] = GlobalModulatorContainer::SlotRunning;
    }
}

void GlobalModulatorContainerVoice::computeBlock (int startSample, int numSamples)
{
    for (int c = 0; c < juce::jmin (2, voiceBuffer.getNumChannels()); ++c)
        voiceBuffer.clear (c, startSample, numSamples);

    auto* container = static_cast<GlobalModulatorContainer*> (getOwnerSynth());

    // Several voices can sound at once but a cable carries one value, so only the voice started
    // last sends. Otherwise the voices would overwrite each other's value within a block.
    if (container->isLastStartedVoice (this))
        container->sendEnvelopeCables (*this, startSample);
}

void GlobalModulatorContainerVoice::checkRelease()
{
    // A voice being killed ends as soon as its fade reaches silence, whatever its envelopes are
    // doing. Until then it goes through the same envelope check as the others.
    if (isBeingKilled() && FloatSanitizers::isSilence (getKillFadeLevel()))
    {
        resetVoice();
        return;
    }

    if (! static_cast<GlobalModulatorContainer*> (getOwnerSynth())->keepsVoiceAlive (*this))
        resetVoice();
}

//==============================================================================
GlobalModulatorData::ParameterConnection::ParameterConnection (Processor* target, int parameterIndex,
                                                               juce::NormalisableRange<double> range, int index)
    : connectionIndex (index),
      targetProcessor (target)
{
    processor = target;
    attribute = parameterIndex;
    parameterRange = range;
    fullRange = range;
}

juce::ValueTree GlobalModulatorData::ParameterConnection::exportState() const
{
    // Only properties are copied, into a tree with a new type name; children of the base record
    // are not carried over. The controller entry is removed first so that it does not come along.
    auto v = AutomationData::exportState();
    v.removeProperty ("Controller", nullptr);

    juce::ValueTree result ("ParameterConnection");
    result.copyPropertiesFrom (v, nullptr);
    return result;
}

//==============================================================================
GlobalModulatorContainer::RuntimeSource::RuntimeSource (GlobalModulatorContainer& owner)
    : container (owner)
{
    // The callback runs synchronously, inside the edit that caused it, so an invalid connection is
    // already gone when the caller continues. The listener is set on the tree object itself, which
    // is why restoreState() exchanges the children and keeps the tree.
    connectionListener.setCallback (matrixData,
                                    { MatrixIds::SourceIndex, MatrixIds::TargetId, MatrixIds::AuxIndex },
                                    valuetree::AsyncMode::Synchronously,
                                    [this] (juce::ValueTree& t, const juce::Identifier& id) { connectionPropertyChanged (t, id); });
}

GlobalModulatorContainer::RuntimeSource::~RuntimeSource()
{
    // The listener is dropped first so that no tree change calls back into a half-destroyed
    // source. The container declares its stores before this member, so they are destroyed after it
    // and the table pointers stay valid throughout this destructor.
    connectionListener.reset();

    // The nodes bound through connectTarget() are told first; unbinding takes each out of the
    // list, so the walk goes over a copy.
    const auto nodes = connectedTargets;

    for (auto* node : nodes)
        node->connectToRuntimeTarget (false, createConnection());

    connectedTargets.clear();

    // The targets' copies point into the container's stores, which go with it.
    const SourceTable noSources;
    // Both the array and the count are copied because disconnecting a node goes through
    // disconnect(), which reorders and shortens the member list during the walk.
    const auto targets = tableTargets;
    const auto numTargets = numTableTargets;

    for (int i = 0; i < numTargets; ++i)
    {
        targets[(size_t) i]->setSourceTable (noSources);

        // A node must not keep a record of this source: it would ask the dead source for its
        // hash when the next container is offered.
        if (auto* node = dynamic_cast<runtime_target::typed_target<runtimeSourceType>*> (targets[(size_t) i]))
            node->connectToRuntimeTarget (false, createConnection());
    }

    tableTargets.fill (nullptr);
    numTableTargets = 0;
}

runtime_target::connection GlobalModulatorContainer::RuntimeSource::createConnection()
{
    auto c = source_base::createConnection();

    // The record carries only base pointers, so each function casts back to the concrete types. A
    // target that is not a SourceTableTarget becomes null, and connect() and disconnect() then
    // answer false.
    c.connectFunction = [] (runtime_target::source_base* s, runtime_target::target_base* t)
    {
        auto* source = dynamic_cast<RuntimeSource*> (s);
        return source != nullptr && source->connect (dynamic_cast<SourceTableTarget*> (t));
    };

    c.disconnectFunction = [] (runtime_target::source_base* s, runtime_target::target_base* t)
    {
        auto* source = dynamic_cast<RuntimeSource*> (s);

        if (source == nullptr)
            return false;

        // a node that leaves (or goes) must not be told again when the source goes
        source->connectedTargets.removeAllInstancesOf (dynamic_cast<Node*> (t));
        return source->disconnect (dynamic_cast<SourceTableTarget*> (t));
    };

    return c;
}

bool GlobalModulatorContainer::RuntimeSource::connect (SourceTableTarget* target)
{
    // A full list refuses the target instead of growing, as the array has a fixed size. The caller
    // has to check the result, because a refused target is not sent a table.
    if (target == nullptr || numTableTargets >= maxTargets)
        return false;

    for (int i = 0; i < numTableTargets; ++i)
        if (tableTargets[(size_t) i] == target)
            return false;

    tableTargets[(size_t) numTableTargets++] = target;
    // The table is sent at once, so a target that joins late does not have to wait for the next
    // change of the chain.
    target->setSourceTable (sourceTable);
    return true;
}

void GlobalModulatorContainer::RuntimeSource::connectTarget (Node* node, bool add)
{
    if (node == nullptr)
        return;

    // The record is made anew for each call, and the node decides whether to take it. That is why
    // the result is judged by the node's current connection and not by the request.
    node->connectToRuntimeTarget (add, createConnection());

    // A node that kept the record of another container of the same hash is not this one's.
    if (add && node->getCurrentConnection().source == this)
        connectedTargets.addIfNotAlreadyThere (node);
    else
        connectedTargets.removeAllInstancesOf (node);
}

bool GlobalModulatorContainer::RuntimeSource::disconnect (SourceTableTarget* target)
{
    for (int i = 0; i < numTableTargets; ++i)
    {
        if (tableTargets[(size_t) i] == target)
        {
            // The last target moves into the gap and the count shrinks, so removal needs no
            // shifting but does not keep the order. With A, B, C, removing A leaves C, B.
            tableTargets[(size_t) i] = tableTargets[(size_t) numTableTargets - 1];
            tableTargets[(size_t) --numTableTargets] = nullptr;
            return true;
        }
    }

    return false;
}

// An entry's index is the modulator's position in the gain chain's handler, whichever store its
// record lives in. Call this again after anything that replaces the stores, since the entries
// point straight into them.
void GlobalModulatorContainer::RuntimeSource::refreshSourceTable()
{
    // The factor 0.125 is the rate counterpart of the divider of 8 and has to change together with
    // it: 48000 Hz gives 6000 control values per second, and a block of 512 gives 64.
    sourceTable.controlSampleRate = container.getSampleRate() * 0.125;
    sourceTable.controlBlockSize = juce::jmax (0, container.getBlockSize()) / controlRateDivider;

    auto* handler = container.getGainChain()->getHandler();
    const auto numModulators = handler->getNumProcessors();

    // The lists hold different store types, so the search is generic and returns an untyped
    // pointer. The branch that calls it pairs the pointer with the matching read function.
    const auto findRecord = [] (const auto& list, const Processor* p) -> const void*
    {
        for (auto* d : list)
            if (d->modulator == p)
                return d;

        return nullptr;
    };

    for (int i = 0; i < numModulators; ++i)
    {
        auto* p = handler->getProcessor (i);

        // The table has a fixed number of places; a source beyond them cannot be read.
        if (i >= maxSources)
        {
            DebugLogger::logMessage (container.getMainController(),
                                     "Global modulator " + p->getId() + " at position " + juce::String (i)
                                       + " is not available to the matrix: only the first "
                                       + juce::String (maxSources) + " modulators are.");
            continue;
        }

        auto& entry = sourceTable.entries[(size_t) i];

        if (dynamic_cast<EnvelopeModulator*> (p) != nullptr)
        {
            const auto* record = findRecord (container.envelopeData, p);
            entry = { record, readEnvelope,
                      record != nullptr ? static_cast<const EnvelopeData*> (record)->slotState.data() : nullptr };
        }
        else if (dynamic_cast<TimeVariantModulator*> (p) != nullptr)
            entry = { findRecord (container.timeVariantData, p), readTimeVariant };
        else if (dynamic_cast<VoiceStartModulator*> (p) != nullptr)
            entry = { findRecord (container.voiceStartData, p), readVoiceStart };
        else
            continue;

        // A modulator that is about to be removed can still be in the handler while its store is
        // already left out. Its entry keeps its place but loses the read function, so the
        // positions of the others do not move.
        if (entry.record == nullptr)
            entry.read = nullptr;
    }

    // Places past the last modulator would otherwise point at records that are gone.
    for (int i = numModulators; i < maxSources; ++i)
        sourceTable.entries[(size_t) i] = {};

    for (int i = 0; i < numTableTargets; ++i)
        tableTargets[(size_t) i]->setSourceTable (sourceTable);
}

void GlobalModulatorContainer::RuntimeSource::connectionPropertyChanged (juce::ValueTree& connection, const juce::Identifier& id)
{
    // The listener watches the whole tree below the matrix data, so changes on nodes of another
    // type arrive here too.
    if (! connection.hasType (MatrixIds::Connection))
        return;

    auto* um = container.getMainController()->getControlUndoManager();
    bool shouldRemove = false;

    if (id == MatrixIds::SourceIndex)
    {
        // A source index of -1 means that no source is selected, and a connection without a source
        // is deleted rather than kept as an idle entry. An empty target is treated the same way
        // below.
        shouldRemove = (int) connection[id] == -1;
    }
    else if (id == MatrixIds::TargetId)
    {
        const auto target = connection[id].toString();
        shouldRemove = target.isEmpty() || target == MatrixIds::noConnection;
    }
    else if (id == MatrixIds::AuxIndex && (int) connection[id] == -1)
    {
        // Losing the auxiliary source does not end the connection; only its intensity goes to
        // zero. The intensity is not among the watched properties, so this write does not call the
        // listener again.
        connection.setProperty (MatrixIds::AuxIntensity, 0.0, um);
    }

    if (shouldRemove)
    {
        auto parent = connection.getParent();

        // A connection that has already been taken out of its tree has no parent, and then there
        // is nothing left to remove.
        if (parent.isValid())
            parent.removeChild (connection, um);
    }
}

//==============================================================================
GlobalModulatorContainer::GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      runtimeSource (*this)
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new GlobalModulatorContainerVoice (this));

    addSound (new GlobalModulatorContainerSound());

    // The container makes no sound, so its pitch and effect chains have nothing to work on; only
    // the gain chain is used to host modulators.
    getPitchChain()->setBypassed (true, dispatch::DispatchType::ignore);
    getEffectChain()->setBypassed (true, dispatch::DispatchType::ignore);

    completeChainSetup();

    auto* gainChain = getGainChain();
    gainChain->setMode (Modulation::CopyMode, juce::dontSendNotification);
    gainChain->setId ("Global Modulators");
    gainChain->setColour (juce::Colour (0xff88a3a8));
    gainChain->getModulatorChainHandler().setTableConverterFunction ([] (float) { return juce::String ("Not assigned"); });

    if (auto* f = gainChain->getFactoryType())
        f->setConstrainer (new NoGlobalsConstrainer());

    // Polyphonic envelopes are computed inside the voices, so the stores are filled through this
    // callback. It captures the container, which is why the destructor clears it.
    getChainSlots()[0].perEnvelopeFunction = [this] (int voiceIndex, EnvelopeModulator* e, float* values, int first, int num)
    {
        storeEnvelopeValues (voiceIndex, e, values, first, num);
    };

    gainChain->getHandler()->addListener (this);
    dragBroadcaster.setEnableQueue();
    refreshList();
}

GlobalModulatorContainer::~GlobalModulatorContainer()
{
    // The chain's handler holds this listener by weak reference and skips it once it is gone;
    // removing it here would take the handler's lock under the audio lock that the parent
    // holds while it deletes its children.
    getChainSlots()[0].perEnvelopeFunction = {};
}

//==============================================================================
float GlobalModulatorContainer::getConstantVoiceValue (const Processor* modulator, int noteNumber) const noexcept
{
    // A null modulator is refused explicitly because the weak reference of a deleted modulator
    // also compares equal to null and would match a dead store.
    for (auto* d : voiceStartData)
    {
        if (d->modulator != modulator || modulator == nullptr)
            continue;

        const auto pending = static_cast<const VoiceStartModulator*> (modulator)->getPendingStartValue();

        // A pending value of -1 stands for "none". When there is one it wins over the stored note
        // value, because it belongs to a note-on whose voice has not yet taken it.
        if (pending != -1.0f)
            return pending;

        // Keys above the MIDI range have no stored value; they read as full modulation.
        if (! juce::isPositiveAndBelow (noteNumber, 128))
            return 1.0f;

        return d->values[noteNumber];
    }

    return 1.0f;
}

const float* GlobalModulatorContainer::getModulationValuesForModulator (const Processor* modulator, int startIndex) const noexcept
{
    for (auto* d : timeVariantData)
    {
        if (d->modulator != modulator || modulator == nullptr)
            continue;

        // The start index counts control values, not samples: a reader at sample 64 passes 8. An
        // index outside the buffer, or an empty buffer, gives null, so callers must check the
        // pointer.
        if (! juce::isPositiveAndBelow (startIndex, d->buffer.getNumSamples()))
            return nullptr;

        return d->buffer.getReadPointer (0) + startIndex;
    }

    return nullptr;
}

int GlobalModulatorContainer::getEnvelopeIndex (const Processor* modulator) const noexcept
{
    for (int i = 0; i < envelopeData.size(); ++i)
        if (modulator != nullptr && envelopeData.getUnchecked (i)->modulator == modulator)
            return i;

    return -1;
}

const float* GlobalModulatorContainer::getEnvelopeValuesForModulator (int envelopeIndex, int startIndex, const OrvoEvent& e) const noexcept
{
    // OwnedArray returns null for an index out of range, so the -1 that getEnvelopeIndex() gives
    // for an unknown modulator can be passed on directly.
    auto* d = envelopeData[envelopeIndex];

    if (d == nullptr || ! juce::isPositiveAndBelow (startIndex, d->slotValues.getNumSamples()))
        return nullptr;

    const auto slot = slotForVoice (*d, e);

    if (slot < 0 || d->slotState[(size_t) slot] == SlotDone)
        return nullptr;

    return d->slotValues.getReadPointer (slot) + startIndex;
}

int GlobalModulatorContainer::slotForVoice (const EnvelopeData& d, const OrvoEvent& e) noexcept
{
    if (isMonophonicEnvelope (d.modulator.get()))
        return 0;

    // The slot is the event id's low 8 bits, so ids 5 and 261 both map to slot 5. Distinct slots
    // are only certain for events whose ids are less than 256 apart.
    return e.isEmpty() ? -1 : getSlotForEvent (e);
}

//==============================================================================
void GlobalModulatorContainer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    {
        const juce::ScopedLock sl (getMainController()->getLock());

        // The buffers are reallocated here, which must not happen while a block is being rendered,
        // hence the lock. The table stores record pointers, not sample pointers, so its entries
        // survive the resize.
        for (auto* d : timeVariantData)
        {
            d->buffer.setSize (1, newBlockSize);
            d->buffer.clear();
        }

        for (auto* d : envelopeData)
        {
            d->latestValues.setSize (1, newBlockSize);
            d->slotValues.setSize (numEventSlots, newBlockSize);
            d->spare.setSize (1, newBlockSize);
            d->latestValues.clear();
            d->slotValues.clear();
            d->spare.clear();
            d->controlBlockSize = newBlockSize / controlRateDivider;
        }
    }

    // The table's control rate and block size are taken from the container, so they are read again
    // once the new playback settings are in place.
    runtimeSource.refreshSourceTable();
}

juce::ValueTree GlobalModulatorContainer::exportState() const
{
    auto v = ModulatorSynth::exportState();
    v.appendChild (runtimeSource.matrixData.createCopy(), nullptr);
    return v;
}

void GlobalModulatorContainer::restoreState (const juce::ValueTree& v)
{
    ModulatorSynth::restoreState (v);

    auto& matrixData = runtimeSource.matrixData;
    matrixData.removeAllChildren (nullptr);

    // A saved state without matrix data yields an invalid tree with no children, so the loop does
    // nothing and the matrix ends up empty. The children are copied because a tree node can have
    // only one parent.
    for (const auto& c : v.getChildWithName (matrixData.getType()))
        matrixData.appendChild (c.createCopy(), nullptr);

    refreshList();
}

void GlobalModulatorContainer::processorChanged (Chain::Handler::EventType eventType, Processor* p)
{
    // The handler tells of a removal before the modulator goes (and again after): the stores
    // must let go of it first, so that the audio thread never reads a modulator being deleted.
    refreshList (eventType == Chain::Handler::ProcessorRemoved ? p : nullptr);
}

void GlobalModulatorContainer::refreshList (const Processor* leavingModulator)
{
    auto* chain = getGainChain();
    // A block size below zero is raised to zero, giving empty buffers. The readers take an empty
    // buffer as "no values" until prepareToPlay() sets the real size.
    const auto blockSize = juce::jmax (0, getBlockSize());

    juce::OwnedArray<VoiceStartData> newVoiceStartData;
    juce::OwnedArray<TimeVariantData> newTimeVariantData;
    juce::OwnedArray<EnvelopeData> newEnvelopeData;

    for (auto* m : chain->getVoiceStartModulators())
    {
        if (m == leavingModulator)
            continue;

        auto* d = newVoiceStartData.add (new VoiceStartData());
        d->modulator = m;
    }

    for (auto* m : chain->getTimeVariantModulators())
    {
        if (m == leavingModulator)
            continue;

        auto* d = newTimeVariantData.add (new TimeVariantData());
        d->modulator = m;
        d->buffer.setSize (1, blockSize);
        d->buffer.clear();
    }

    const auto addEnvelopes = [&] (bool monophonic)
    {
        for (auto* m : chain->getEnvelopeModulators())
        {
            if (m == leavingModulator || isMonophonicEnvelope (m) != monophonic)
                continue;

            auto* d = newEnvelopeData.add (new EnvelopeData());
            d->modulator = m;
            d->latestValues.setSize (1, blockSize);
            d->slotValues.setSize (numEventSlots, blockSize);
            d->spare.setSize (1, blockSize);
            d->latestValues.clear();
            d->slotValues.clear();
            d->spare.clear();
            // The array's default of zero would mean SlotRunning, so each slot is set to done
            // explicitly. Without this, slots that never had a note would be read as live
            // envelopes.
            d->slotState.fill (SlotDone);
        }
    };

    // Polyphonic envelopes come first and monophonic ones after them, so an index from
    // getEnvelopeIndex() is a position in this store and not in the chain.
    addEnvelopes (false);
    addEnvelopes (true);

    {
        // The audio thread reads the stores while it renders; the old ones are freed after
        // the lock is left.
        const juce::ScopedLock sl (getMainController()->getLock());

        // Each voice takes the pending value of a note-on; the readers then see the stored one.
        for (auto* d : newVoiceStartData)
            static_cast<VoiceStartModulator*> (d->modulator.get())->setClearPendingAfterStart (true);

        // The swap leaves the old stores in the local arrays, which were declared outside the
        // locked scope. They are therefore destroyed at the end of the function, and the lock is
        // not held during the deallocation.
        voiceStartData.swapWith (newVoiceStartData);
        timeVariantData.swapWith (newTimeVariantData);
        envelopeData.swapWith (newEnvelopeData);

        // The readers swap the pointers the audio thread follows into the stores freed below.
        runtimeSource.refreshSourceTable();
    }
}

//==============================================================================
void GlobalModulatorContainer::startVoice (ModulatorSynthVoice* v, juce::SynthesiserSound* sound, const OrvoEvent& e)
{
    // The base class starts the voice first, because the loop below reads the start value that the
    // modulators keep for this voice's index.
    ModulatorSynth::startVoice (v, sound, e);

    const auto note = e.getNoteNumber();

    if (! juce::isPositiveAndBelow (note, 128))
        return;

    // The value moves from the voice's index to the note number, as readers know the key but not
    // this container's voices. A second voice on the same key replaces the value: two starts on
    // note 60 leave the later one in values[60].
    for (auto* d : voiceStartData)
        if (auto* m = dynamic_cast<VoiceStartModulator*> (d->modulator.get()))
            d->values[note] = m->getStoredStartValue (v->getVoiceIndex());
}

void GlobalModulatorContainer::computeChainsBeforeVoices (int startSample, int numSamples)
{
    // The gain chain's own monophonic pass is left out: it would run every time-variant
    // modulator and monophonic envelope a second time in the block (an LFO at twice its
    // rate). The stores below are the only place where they run.
    const auto s = startSample / controlRateDivider;
    // A block can be rendered in pieces, and each piece writes its own range: a start of 64 with
    // 128 samples gives s = 8 and n = 16, so values 8 to 23 are written.
    const auto n = numSamples / controlRateDivider;
    const auto maxControlBlockSize = getMainController()->getMaximumBlockSize() / controlRateDivider;

    for (auto* d : envelopeData)
    {
        auto* env = dynamic_cast<EnvelopeModulator*> (d->modulator.get());

        if (env == nullptr)
            continue;

        if (! isMonophonicEnvelope (env))
        {
            // Polyphonic envelopes only get their size noted here; their values follow voice by
            // voice through storeEnvelopeValues().
            d->controlBlockSize = maxControlBlockSize;
            continue;
        }

        if (env->isBypassed() || s + n > d->slotValues.getNumSamples())
            continue;

        auto* slot0 = d->slotValues.getWritePointer (0);

        d->monoWritten = true;
        juce::FloatVectorOperations::fill (slot0 + s, 1.0f, n);
        // A monophonic envelope belongs to no single voice, so its slot is set to running with
        // each rendered piece instead of waiting for startNote().
        d->slotState[0] = SlotRunning;
        d->slotEnd[0] = d->controlBlockSize = maxControlBlockSize;

        // Voice 0 computes the shared values here; it must not copy them from itself.
        const auto wasFirst = isFirstVoiceInBlock (0);
        setVoiceIsFirstInBlock (0, true);
        env->render (0, slot0, d->spare.getWritePointer (0), s, n);
        // The flag is put back to its former value so that the voices rendered afterwards see
        // their own order in the block.
        setVoiceIsFirstInBlock (0, wasFirst);
    }

    for (auto* d : timeVariantData)
    {
        auto* tv = dynamic_cast<TimeVariantModulator*> (d->modulator.get());

        if (tv == nullptr || d->buffer.getNumSamples() == 0)
            continue;

        if (tv->isBypassed())
        {
            if (! d->bypassFilled)
            {
                juce::FloatVectorOperations::fill (d->buffer.getWritePointer (0), 1.0f, d->buffer.getNumSamples());
                d->bypassFilled = true;
                d->validEnd = 0;
            }

            continue;
        }

        // A range that does not fit into the buffer is skipped as a whole, because both the fill
        // and the modulator's render would write past its end.
        if (s + n > d->buffer.getNumSamples())
            continue;

        d->bypassFilled = false;

        auto* values = d->buffer.getWritePointer (0);
        juce::FloatVectorOperations::fill (values + s, 1.0f, n);
        d->validEnd = s + n;

        tv->render (values, getChainSlots()[0].getScratchBuffer(), s, n);
    }

    const SpinReadWriteLock::ScopedReadLock sl (cableLock);

    for (int i = 0; i < timeVariantCables.size; ++i)
    {
        const auto& c = timeVariantCables.entries[(size_t) i];
        auto* tv = dynamic_cast<TimeVariantModulator*> (c.modulator.get());
        // If the modulator has been deleted while its cable is still listed, the cable gets the
        // neutral value 1.0.
        send (c.cable, tv != nullptr ? tv->getLastValue() : 1.0);
    }
}

//==============================================================================
void GlobalModulatorContainer::send (const juce::var& cable, double value)
{
    // A cable object that is not a receiver is ignored. The clamp happens here, so receivers can
    // count on 0 to 1: a value of 1.2 arrives as 1.0.
    if (auto* receiver = dynamic_cast<GlobalCableReceiver*> (cable.getObject()))
        receiver->sendValue (juce::jlimit (0.0, 1.0, value));
}

void GlobalModulatorContainer::connectToGlobalCable (Processor* modulator, const juce::var& cable, bool add)
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (cableLock);

        if (! add)
        {
            for (auto* list : { &voiceStartCables, &timeVariantCables, &envelopeCables })
            {
                // The walk goes backwards because removing an entry shifts the later ones down;
                // going forwards would skip the entry that moves into the gap. Clearing the last
                // place releases the cable reference it held.
                for (int i = list->size; --i >= 0;)
                {
                    if (list->entries[(size_t) i].modulator == modulator)
                    {
                        for (int j = i; j < list->size - 1; ++j)
                            list->entries[(size_t) j] = list->entries[(size_t) j + 1];

                        list->entries[(size_t) --list->size] = {};
                    }
                }
            }
        }
        else
        {
            CableList* list = nullptr;

            // The first matching type decides the list. A modulator of another kind, or a list
            // that already holds 64 pairs, leaves everything unchanged and is not reported to the
            // caller.
            if (dynamic_cast<EnvelopeModulator*> (modulator) != nullptr)
                list = &envelopeCables;
            else if (dynamic_cast<TimeVariantModulator*> (modulator) != nullptr)
                list = &timeVariantCables;
            else if (dynamic_cast<VoiceStartModulator*> (modulator) != nullptr)
                list = &voiceStartCables;

            if (list != nullptr && list->size < maxCables)
            {
                bool exists = false;

                for (int i = 0; i < list->size; ++i)
                    exists = exists || (list->entries[(size_t) i].modulator == modulator && list->entries[(size_t) i].cable == cable);

                if (! exists)
                    list->entries[(size_t) list->size++] = { modulator, cable };
            }
        }
    }

    // The handler runs for every event of the gain chain: it is only installed while needed.
    ModulatorChain::PostEventFunction handler;

    if (voiceStartCables.size > 0)
        handler = [this] (Modulator* m, const OrvoEvent& e) { sendVoiceStartCable (m, e); };

    // The cable lock is already released here. The render code takes it for reading, so waiting
    // for the main lock while still holding it could block both threads.
    const juce::ScopedLock sl (getMainController()->getLock());
    getGainChain()->setPostEventFunction (handler);
}

int GlobalModulatorContainer::getNumCables (int kind) const noexcept
{
    switch (kind)
    {
        // Kinds 0 and 1 are voice-start and time-variant; any other number gives the envelope
        // count.
        case 0:  return voiceStartCables.size;
        case 1:  return timeVariantCables.size;
        default: return envelopeCables.size;
    }
}

void GlobalModulatorContainer::sendVoiceStartCable (Modulator* m, const OrvoEvent& e)
{
    auto* vs = dynamic_cast<VoiceStartModulator*> (m);

    // The chain calls this for all of its events and modulators, so the cheap checks come before
    // the lock is taken.
    if (vs == nullptr || ! e.isNoteOn())
        return;

    const SpinReadWriteLock::ScopedReadLock sl (cableLock);

    for (int i = 0; i < voiceStartCables.size; ++i)
    {
        const auto& c = voiceStartCables.entries[(size_t) i];

        if (c.modulator == m)
        {
            send (c.cable, vs->getPendingStartValue());
            return;
        }
    }
}

void GlobalModulatorContainer::sendEnvelopeCables (GlobalModulatorContainerVoice& v, int startSample)
{
    const SpinReadWriteLock::ScopedReadLock sl (cableLock);

    for (int i = 0; i < envelopeCables.size; ++i)
    {
        const auto& c = envelopeCables.entries[(size_t) i];

        // A cable without a receiver is skipped early, which saves the envelope search and the
        // slot lookup.
        if (dynamic_cast<GlobalCableReceiver*> (c.cable.getObject()) == nullptr)
            continue;

        auto* env = dynamic_cast<EnvelopeModulator*> (c.modulator.get());

        if (env == nullptr || env->isBypassed())
        {
            // A bypassed or deleted envelope sends the neutral value, so the cable does not stay
            // at the last level of the envelope.
            send (c.cable, 1.0);
            continue;
        }

        // The slot holds control-rate values: the voice's block starts at its start / 8.
        if (auto* values = getEnvelopeValuesForModulator (getEnvelopeIndex (env), startSample / controlRateDivider, v.getCurrentOrvoEvent()))
            send (c.cable, values[0]);
    }
}

void GlobalModulatorContainer::storeEnvelopeValues (int voiceIndex, EnvelopeModulator* envelope, const float* values,
                                                    int firstControlIndex, int numControlValues) noexcept
{
    for (auto* d : envelopeData)
    {
        if (d->modulator != envelope)
            continue;

        int slot = 0;

        if (! isMonophonicEnvelope (envelope))
        {
            auto* v = getVoiceOnAudioThread (voiceIndex);

            // Without a voice or an event there is no slot to write to, so the values are dropped
            // instead of landing in another note's slot.
            if (v == nullptr || v->getCurrentOrvoEvent().isEmpty())
                continue;

            slot = getSlotForEvent (v->getCurrentOrvoEvent());
        }

        if (d->slotState[(size_t) slot] == SlotDone)
            continue;

        const auto end = firstControlIndex + numControlValues;

        if (end > d->slotValues.getNumSamples())
            continue;

        d->slotEnd[(size_t) slot] = end;
        // Source and destination use the same offset, because the incoming pointer refers to the
        // start of the block and not to the piece just computed. With a first index of 8 and 16
        // values, places 8 to 23 are copied.
        juce::FloatVectorOperations::copy (d->slotValues.getWritePointer (slot, firstControlIndex), values + firstControlIndex, numControlValues);
        juce::FloatVectorOperations::copy (d->latestValues.getWritePointer (0, firstControlIndex), values + firstControlIndex, numControlValues);
        d->monoWritten = false;
    }
}

void GlobalModulatorContainer::markVoiceForKilling (ModulatorSynthVoice* v)
{
    // The check may reset the voice at once, and it also moves its slot states one step on, just
    // like the regular check does.
    v->checkRelease();
}

bool GlobalModulatorContainer::keepsVoiceAlive (GlobalModulatorContainerVoice& v)
{
    auto* gainChain = getGainChain();

    if (! gainChain->hasActiveEnvelopes())
        return false;

    bool anyActive = false;

    for (auto* d : envelopeData)
    {
        auto* env = dynamic_cast<EnvelopeModulator*> (d->modulator.get());
        const auto slot = slotForVoice (*d, v.getCurrentOrvoEvent());

        if (slot < 0)
        {
            anyActive = true;
            continue;
        }

        auto& state = d->slotState[(size_t) slot];

        // The countdown goes by checks. The first check after the envelope stops turns running
        // into finished, the second into finished one block ago, and the third into done. The
        // first two still report the voice as active, so readers can get the final values before
        // the slot closes.
        if (state == SlotFinishedOneBlockAgo)
        {
            state = SlotDone;
            d->slotEnd[(size_t) slot] = 0;
            continue;
        }

        if (state == SlotDone)
            continue;

        if (state == SlotFinished)
            state = SlotFinishedOneBlockAgo;

        anyActive = true;

        // This comes after the other state steps so that a slot that has just finished does not
        // also advance in the same check.
        if (state == SlotRunning && (env == nullptr || ! env->isPlaying (v.getVoiceIndex())))
            state = SlotFinished;
    }

    return anyActive;
}

void GlobalModulatorContainer::clearCurrentDrag()
{
    // The record's end state is DragEnd: listeners told "state 0" would read a drag start.
    if (dragBroadcaster.getNumListeners() > 0)
        dragBroadcaster.sendMessage (juce::sendNotificationAsync, -1, juce::String(), DragAction::DragEnd);
}

} // namespace orvo
