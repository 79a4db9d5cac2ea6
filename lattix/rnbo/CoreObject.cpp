#include "lattix/rnbo/CoreObject.h"

#include "lattix/rnbo/RnboList.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

void CoreObject::setPatcher (std::unique_ptr<PatcherInterface> newPatcher)
{
    patcher = std::move (newPatcher);
    numPending = 0;

    numHandedOver = patcher != nullptr ? std::max (0, patcher->getNumParameters()) : 0;
    handedOver = numHandedOver > 0 ? std::make_unique<HandedOverParameter[]> ((size_t) numHandedOver) : nullptr;
    anyHandedOver = false;

    if (patcher != nullptr)
    {
        patcher->setEngine (this);
        patcher->setOutport (eventHandler);

        // what a handler sets from the patch's start-up notices waits until it is done
        const auto now = eventAtNow();
        const juce::ScopedValueSetter<const Event*> handing (beingDelivered, &now);
        patcher->initialize();
    }
}

void CoreObject::prepareToProcess (double newSampleRate, int blockSize, bool force)
{
    if (newSampleRate > 0.0 && newSampleRate != sampleRate)
    {
        // the clock keeps its time in milliseconds across a change of rate
        samplesProcessed = (std::int64_t) std::llround ((double) samplesProcessed * newSampleRate / sampleRate);
        sampleRate = newSampleRate;

        for (int i = 0; i < numPending; ++i)
            pending[(size_t) i].sample = sampleOf (pending[(size_t) i].time);
    }

    maxBlockSize = std::max (maxBlockSize, blockSize);

    if (patcher != nullptr)
        patcher->prepareToProcess (newSampleRate, blockSize, force);
}

void CoreObject::process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples)
{
    if (patcher == nullptr || numSamples <= 0)
        return;

    takeHandedOverParameters();

    if (maxBlockSize <= 0)
    {
        // not prepared: the patch stays silent and the clock stands still
        patcher->process (inputs, numInputs, outputs, numOutputs, numSamples);
        return;
    }

    const SampleValue* in[2] = {};
    SampleValue* out[2] = {};
    numInputs = std::clamp (numInputs, 0, 2);
    numOutputs = std::clamp (numOutputs, 0, 2);

    for (int pos = 0; pos < numSamples; pos += maxBlockSize)
    {
        const auto n = std::min (maxBlockSize, numSamples - pos);

        // a handler answering each event with another at the same sample, for ever, costs a
        // block at most four queues' worth of events and eight more for each of its samples
        auto budget = 4 * maxPendingEvents + 8 * n;

        // in pieces of at most one queue's worth of events each, so that what the patch keeps
        // of them (its ramp's segments, its clock requests) never outgrows its room
        for (int done = 0; done < n;)
        {
            const auto blockEnd = samplesProcessed + (n - done);
            patcher->beginBlock (n - done);

            // past its budget, the rest of the block takes no more events: they come at the next
            const auto pieceEnd = budget > 0 ? deliverEventsOfPiece (blockEnd, budget) : blockEnd;
            const auto m = (int) (pieceEnd - samplesProcessed);

            for (int c = 0; c < numInputs; ++c)
                in[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + pos + done : nullptr;

            for (int c = 0; c < numOutputs; ++c)
                out[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c] + pos + done : nullptr;

            processing = true;
            patcher->process (in, numInputs, out, numOutputs, m);
            processing = false;
            samplesProcessed += m;
            done += m;
            deliverClockEventsOfBlock();
        }
    }
}

MillisecondTime CoreObject::getCurrentTime() const noexcept
{
    return (double) samplesProcessed * 1000.0 / sampleRate;
}

std::int64_t CoreObject::sampleOf (MillisecondTime time) const noexcept
{
    return (std::int64_t) std::llround (time * sampleRate * 0.001);
}

void CoreObject::reportError (const char* message) noexcept
{
    if (errorReported)
        return;

    errorReported = true;
    Console::get().report (message);
}

void CoreObject::scheduleParameterResend (ParameterIndex index, MillisecondTime time) noexcept
{
    // a re-send always waits for the next block, so that it runs at the prepared rate
    Event e;
    e.kind = Event::Kind::resend;
    e.index = index;
    e.time = time;
    enqueueForNextBlock (e);
}

void CoreObject::scheduleClockEvent (ClockId clockId, MillisecondTime time) noexcept
{
    Event e;
    e.kind = Event::Kind::clock;
    e.tag = clockId;
    e.time = time;

    // never handed back into the call that asked for it
    if (! processing)
    {
        enqueueForNextBlock (e);
        return;
    }

    // a full list keeps the latest request in its last place
    if (numBlockClockEvents == maxClockEventsPerBlock)
        --numBlockClockEvents;

    blockClockEvents[(size_t) numBlockClockEvents++] = e;
}

void CoreObject::deliverClockEventsOfBlock() noexcept
{
    // asked for in the block just run: one whose time has come is heard now, as any event is
    for (int i = 0; i < numBlockClockEvents; ++i)
    {
        auto e = blockClockEvents[(size_t) i];
        e.sample = sampleOf (e.time);

        if (e.sample <= samplesProcessed)
            deliver (e);
        else
            enqueue (e);
    }

    numBlockClockEvents = 0;
}

void CoreObject::enqueueForNextBlock (Event e) noexcept
{
    e.sample = std::max (sampleOf (e.time), samplesProcessed);
    enqueue (e);
}

void CoreObject::enqueue (const Event& e) noexcept
{
    if (numPending == maxPendingEvents)
    {
        // a full queue hands its earliest event over early rather than losing the latest
        const auto first = pending[0];
        std::move (pending.begin() + 1, pending.begin() + numPending, pending.begin());
        --numPending;

        // not into the patch while it takes another, and a handler may fill the queue again
        // meanwhile: then the earliest is lost rather than the queue overrun
        if (beingDelivered == nullptr)
            deliver (first);

        if (numPending == maxPendingEvents)
        {
            std::move (pending.begin() + 1, pending.begin() + numPending, pending.begin());
            --numPending;
        }
    }

    // after every event of the same sample, so that events keep the order they were set in
    auto pos = numPending;

    while (pos > 0 && pending[(size_t) pos - 1].sample > e.sample)
    {
        pending[(size_t) pos] = pending[(size_t) pos - 1];
        --pos;
    }

    pending[(size_t) pos] = e;
    ++numPending;
}

void CoreObject::deliver (const Event& e) noexcept
{
    const juce::ScopedValueSetter<const Event*> handing (beingDelivered, &e);

    switch (e.kind)
    {
        case Event::Kind::resend:        patcher->resendParameter (e.index, e.time); break;
        case Event::Kind::setNormalised: patcher->setParameterValueNormalized (e.index, e.value, e.time); break;
        case Event::Kind::setValue:      patcher->setParameterValue (e.index, e.value, e.time); break;
        case Event::Kind::midi:          patcher->processMidiEvent (e.time, e.bytes, e.length); break;
        case Event::Kind::message:       patcher->processNumMessage (e.tag, e.objectTag, e.time, e.value); break;
        case Event::Kind::tempo:         patcher->processTempoEvent (e.time, e.value); break;
        case Event::Kind::transport:     patcher->processTransportEvent (e.time, e.value != 0.0); break;
        case Event::Kind::beatTime:      patcher->processBeatTimeEvent (e.time, e.value); break;
        case Event::Kind::timeSignature: patcher->processTimeSignatureEvent (e.time, e.index, e.length); break;
        case Event::Kind::clock:         patcher->processClockEvent (e.time, e.tag); break;
        default:                         break;
    }
}

std::int64_t CoreObject::deliverEventsOfPiece (std::int64_t blockEnd, int& budget) noexcept
{
    auto last = samplesProcessed;

    // an event may queue another (a re-send, a handler's answer): take them one at a time
    // from the front
    for (int done = 0; numPending > 0 && pending[0].sample < blockEnd; ++done, --budget)
    {
        const auto next = pending[0].sample;

        // a piece that has taken its queue's worth ends where the next sample's events start:
        // those of a sample it has begun all come in it, so none lands a sample late. Past its
        // budget the block takes no more, and the rest of that sample comes on the next one.
        if (budget == 0 || (done >= maxPendingEvents && next > last))
            return next > last ? next : last + 1;

        const auto e = pending[0];
        std::move (pending.begin() + 1, pending.begin() + numPending, pending.begin());
        --numPending;
        last = std::max (last, e.sample);
        deliver (e);
    }

    return blockEnd;
}

int CoreObject::getNumParameters() const                             { return patcher != nullptr ? patcher->getNumParameters() : 0; }
const char* CoreObject::getParameterName (ParameterIndex index) const { return patcher != nullptr ? patcher->getParameterName (index) : "bogus"; }

void CoreObject::getParameterInfo (ParameterIndex index, ParameterInfo* info) const
{
    if (patcher != nullptr)
        patcher->getParameterInfo (index, info);
}

ParameterValue CoreObject::getParameterValue (ParameterIndex index) const
{
    return patcher != nullptr ? patcher->getParameterValue (index) : 0.0;
}

void CoreObject::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    setParameter (Event::Kind::setValue, index, value, time);
}

ParameterValue CoreObject::getParameterNormalized (ParameterIndex index) const
{
    return patcher != nullptr ? patcher->getParameterNormalized (index) : 0.0;
}

void CoreObject::setParameterValueNormalized (ParameterIndex index, ParameterValue normalised, MillisecondTime time)
{
    setParameter (Event::Kind::setNormalised, index, normalised, time);
}

void CoreObject::setParameter (Event::Kind kind, ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept
{
    if (patcher == nullptr)
        return;

    const auto owner = processingThread.load();

    if (owner == nullptr || owner == juce::Thread::getCurrentThreadId())
    {
        // the processing thread, or any while no thread has processed yet, delivers at once,
        // unless another thread claims the patch meanwhile: that one waits for the callers that
        // got in first (an offline render's thread may still set values when the audio thread
        // takes over)
        ++numDirectCallers;
        const auto stillOwned = processingThread.load() == owner;

        if (stillOwned)
            schedule (kind, index, value, time);

        --numDirectCallers;

        if (stillOwned)
            return;
    }

    // the conversion only reads the patch's fixed ranges, so it may run on this thread
    if (kind == Event::Kind::setNormalised)
        value = patcher->convertFromNormalizedParameterValue (index, value);

    handOver (index, value, time);
}

void CoreObject::handOver (ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept
{
    // an index the patch doesn't have changes nothing, as with a direct call
    if (! juce::isPositiveAndBelow (index, numHandedOver))
        return;

    auto& h = handedOver[(size_t) index];
    h.value.store (value);
    h.time.store (time);
    h.pending.store (true);
    anyHandedOver.store (true);
}

void CoreObject::takeHandedOverParameters() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();

    if (processingThread.load (std::memory_order_relaxed) != self)
    {
        processingThread.store (self);

        // only once per change of processing thread, and only for a delivery already begun
        while (numDirectCallers.load() != 0)
            juce::Thread::yield();
    }

    if (! anyHandedOver.exchange (false))
        return;

    for (int i = 0; i < numHandedOver; ++i)
    {
        auto& h = handedOver[(size_t) i];

        if (h.pending.exchange (false))
            schedule (Event::Kind::setValue, i, h.value.load(), h.time.load());
    }
}

void CoreObject::schedule (Event::Kind kind, ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept
{
    Event e;
    e.kind = kind;
    e.index = index;
    e.value = value;
    e.time = time;
    schedule (e);
}

void CoreObject::schedule (Event e) noexcept
{
    if (patcher == nullptr)
        return;

    if (beingDelivered != nullptr)
    {
        // set by a handler while the patch takes another event: it waits until that one is
        // done, at that one's time at the earliest, so the patch's chain keeps its own time
        e.time = std::max (e.time, beingDelivered->time);
        e.sample = std::max (sampleOf (e.time), beingDelivered->sample);
        enqueue (e);
        return;
    }

    e.sample = sampleOf (e.time);

    if (e.sample <= samplesProcessed)
        deliver (e);
    else
        enqueue (e);
}

void CoreObject::scheduleMidiEvent (const std::uint8_t* data, int length, MillisecondTime time)
{
    if (data == nullptr || length <= 0)
        return;

    // a MIDI event of the runtime carries at most three bytes
    Event e;
    e.kind = Event::Kind::midi;
    e.length = std::min (length, 3);
    std::copy (data, data + e.length, e.bytes);
    e.time = time;
    schedule (e);
}

void CoreObject::scheduleMessage (MessageTag tag, MessageTag objectTag, ParameterValue value, MillisecondTime time)
{
    Event e;
    e.kind = Event::Kind::message;
    e.tag = tag;
    e.objectTag = objectTag;
    e.value = value;
    e.time = time;
    schedule (e);
}

void CoreObject::scheduleTempoEvent (double bpm, MillisecondTime time)
{
    schedule (Event::Kind::tempo, 0, bpm, time);
}

void CoreObject::scheduleTransportEvent (bool isPlaying, MillisecondTime time)
{
    schedule (Event::Kind::transport, 0, isPlaying ? 1.0 : 0.0, time);
}

void CoreObject::scheduleBeatTimeEvent (double beatTime, MillisecondTime time)
{
    schedule (Event::Kind::beatTime, 0, beatTime, time);
}

void CoreObject::scheduleTimeSignatureEvent (int numerator, int denominator, MillisecondTime time)
{
    Event e;
    e.kind = Event::Kind::timeSignature;
    e.index = numerator;
    e.length = denominator;
    e.time = time;
    schedule (e);
}

void CoreObject::getPreset (Preset& preset) const
{
    if (patcher != nullptr)
        patcher->getPreset (preset);
}

void CoreObject::setPreset (const Preset& preset)
{
    if (patcher == nullptr)
        return;

    // a handler answering the preset's notices must not reach the patch in its midst
    const auto now = eventAtNow();
    const juce::ScopedValueSetter<const Event*> handing (beingDelivered, &now);
    patcher->setPreset (preset);
}

CoreObject::Event CoreObject::eventAtNow() const noexcept
{
    Event e;
    e.time = getCurrentTime();
    e.sample = samplesProcessed;
    return e;
}

void CoreObject::setEventHandler (EventHandler* handler)
{
    eventHandler = handler;

    if (patcher != nullptr)
        patcher->setOutport (handler);
}

int CoreObject::getNumMidiInputPorts() const
{
    return patcher != nullptr ? patcher->getNumMidiInputPorts() : 0;
}

} // namespace RNBO
