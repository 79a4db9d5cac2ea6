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

    if (patcher != nullptr)
    {
        patcher->setEngine (this);
        patcher->setOutport (eventHandler);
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

        for (int c = 0; c < numInputs; ++c)
            in[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + pos : nullptr;

        for (int c = 0; c < numOutputs; ++c)
            out[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c] + pos : nullptr;

        patcher->beginBlock (n);
        deliverEventsBefore (samplesProcessed + n);
        patcher->process (in, numInputs, out, numOutputs, n);
        samplesProcessed += n;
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
    e.sample = std::max (sampleOf (time), samplesProcessed);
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
        deliver (first);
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
    if (e.kind == Event::Kind::resend)
        patcher->resendParameter (e.index, e.time);
    else if (e.kind == Event::Kind::setNormalised)
        patcher->setParameterValueNormalized (e.index, e.value, e.time);
    else
        patcher->setParameterValue (e.index, e.value, e.time);
}

void CoreObject::deliverEventsBefore (std::int64_t endSample) noexcept
{
    int done = 0;

    // an event may queue another (a re-send): take them one at a time from the front
    while (numPending > 0 && pending[0].sample < endSample)
    {
        const auto e = pending[0];
        std::move (pending.begin() + 1, pending.begin() + numPending, pending.begin());
        --numPending;
        deliver (e);

        if (++done > 4 * maxPendingEvents)
            break;
    }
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
    schedule (Event::Kind::setValue, index, value, time);
}

ParameterValue CoreObject::getParameterNormalized (ParameterIndex index) const
{
    return patcher != nullptr ? patcher->getParameterNormalized (index) : 0.0;
}

void CoreObject::setParameterValueNormalized (ParameterIndex index, ParameterValue normalised, MillisecondTime time)
{
    schedule (Event::Kind::setNormalised, index, normalised, time);
}

void CoreObject::schedule (Event::Kind kind, ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept
{
    if (patcher == nullptr)
        return;

    Event e;
    e.kind = kind;
    e.index = index;
    e.value = value;
    e.time = time;
    e.sample = sampleOf (time);

    if (e.sample <= samplesProcessed)
        deliver (e);
    else
        enqueue (e);
}

void CoreObject::scheduleMidiEvent (const std::uint8_t* data, int length)
{
    if (patcher != nullptr)
        patcher->processMidiEvent (data, length);
}

void CoreObject::scheduleMessage (MessageTag tag, MessageTag objectTag, ParameterValue value)
{
    if (patcher != nullptr)
        patcher->processNumMessage (tag, objectTag, value);
}

void CoreObject::scheduleTempoEvent (double bpm)
{
    if (patcher != nullptr)
        patcher->processTempoEvent (bpm);
}

void CoreObject::scheduleTransportEvent (bool isPlaying)
{
    if (patcher != nullptr)
        patcher->processTransportEvent (isPlaying);
}

void CoreObject::scheduleBeatTimeEvent (double beatTime)
{
    if (patcher != nullptr)
        patcher->processBeatTimeEvent (beatTime);
}

void CoreObject::scheduleTimeSignatureEvent (int numerator, int denominator)
{
    if (patcher != nullptr)
        patcher->processTimeSignatureEvent (numerator, denominator);
}

void CoreObject::getPreset (Preset& preset) const
{
    if (patcher != nullptr)
        patcher->getPreset (preset);
}

void CoreObject::setPreset (const Preset& preset)
{
    if (patcher != nullptr)
        patcher->setPreset (preset);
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
