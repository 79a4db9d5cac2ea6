/*
 * Turns parameter, MIDI and message events into number box values that set the two saturators and
 * the mix ramp, and renders blocks from them. A parameter is constrained, stored, reported and
 * then run through its chain of boxes; a "valin" message enters the same chain at its box and
 * leaves the stored parameter alone. Each event first has its time turned into a sample offset,
 * which the mix ramp and the transport signals use. Nothing is rendered until prepareToProcess has
 * sized the buffers, and initialize sends the initial values through the chains, by way of the
 * engine if there is one.
 */
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace RNBO
{

namespace
{
struct Range { const char* name; const char* displayName; const char* unit; double min, max, initial; };

// The rows stand in the order of the Parameter enum, which indexes them. Each max must stay above
// its min, because normalising divides by the difference.
constexpr Range ranges[] = {
    { "KnbDryWet", "Mix", "%", 0.0, 100.0, 50.0 },
    { "KnbInput", "", "", -48.0, 48.0, 0.0 },
    { "KnbDrive", "", "", 0.1, 100.0, 50.0 },
    { "KnbBlend", "", "", 0.0, 100.0, 50.0 },
    { "KnbOutput", "", "", -24.0, 12.0, 0.0 },
};

bool isIndex (ParameterIndex i) noexcept { return i >= 0 && i < RnboTubeTapeSaturation::numParameters; }
} // namespace

const char* RnboTubeTapeSaturation::getParameterName (ParameterIndex index) const
{
    return isIndex (index) ? ranges[index].name : "bogus";
}

void RnboTubeTapeSaturation::getParameterInfo (ParameterIndex index, ParameterInfo* info) const
{
    // A bad index leaves the caller's struct untouched, so it has to be filled beforehand if it is
    // read regardless.
    if (! isIndex (index) || info == nullptr)
        return;

    const auto& r = ranges[index];
    info->type = 0;
    info->ioType = 2;
    info->min = r.min;
    info->max = r.max;
    info->initialValue = r.initial;
    info->exponent = 1.0;
    info->steps = 0;
    info->enumValues = nullptr;
    info->debug = false;
    info->saveable = info->transmittable = info->initialized = true;
    info->visible = true;
    info->displayName = r.displayName;
    info->unit = r.unit;
    info->signalIndex = -1;
}

ParameterValue RnboTubeTapeSaturation::getParameterValue (ParameterIndex index) const
{
    return isIndex (index) ? (ParameterValue) values[(size_t) index] : 0.0;
}

ParameterValue RnboTubeTapeSaturation::constrainParameterValue (ParameterIndex index, ParameterValue v) const
{
    if (! isIndex (index))
        return v;

    // The order of the arguments matters: a NaN fails both comparisons and comes out as 0.1, where
    // std::clamp would hand it back.
    if (index == KnbDrive)
        return v > 100.0 ? 100.0 : std::max (0.1, v);

    return std::clamp (v, ranges[index].min, ranges[index].max);
}

ParameterValue RnboTubeTapeSaturation::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue v) const
{
    if (! isIndex (index))
        return v;

    const auto& r = ranges[index];
    // Clamping first keeps the result within 0 .. 1: for KnbInput, 12 gives (12 + 48) / 96 =
    // 0.625, and 60 gives 1.
    return (std::clamp (v, r.min, r.max) - r.min) / (r.max - r.min);
}

ParameterValue RnboTubeTapeSaturation::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue n) const
{
    // This comes before the index check, so even an unknown index returns a value within 0 .. 1.
    n = std::clamp (n, 0.0, 1.0);

    if (! isIndex (index))
        return n;

    const auto& r = ranges[index];
    // The lower bound shifts the middle: for KnbDrive, 0.5 gives 0.1 + 0.5 * 99.9 = 50.05, not 50.
    return r.min + n * (r.max - r.min);
}

// Leaves sampleOffset within the current block for whatever the event sets off. At 48000 Hz, an
// event at 10.5 ms with the engine at 10 ms gives 504 - 480 = 24; in a block of 16 samples it is
// held at 15.
void RnboTubeTapeSaturation::setCurrentTime (MillisecondTime time) noexcept
{
    currentTime = time;
    const auto now = engine != nullptr ? engine->getCurrentTime() : 0.0;

    // both times as whole samples before the difference, as the engine places the event in
    // its block: the same rounding, but no landing a sample early at a time between two samples
    const auto offset = (double) std::llround (time * sampleRate * 0.001) - (double) std::llround (now * sampleRate * 0.001);
    const auto last = std::max (0, currentBlockSize - 1);
    // The bounds are compared as doubles before the cast, so a time far ahead cannot overflow the
    // int.
    sampleOffset = ! (offset > 0.0) ? 0 : (offset >= (double) last ? last : (int) offset);
}

void RnboTubeTapeSaturation::setCurrentTimeToNow() noexcept
{
    // Both times in the difference are then the same, so the offset is 0, the block's first
    // sample.
    setCurrentTime (engine != nullptr ? engine->getCurrentTime() : 0.0);
}

const char* RnboTubeTapeSaturation::resolveTag (MessageTag t) const noexcept
{
    // the subpatcher's two boxes answer for themselves; other tags have no text
    for (auto* text : { "setup", "valin", "valout", "format", "number_obj-7", "number_obj-8", "number_obj-9",
                        "number_obj-12", "number_obj-15", "Mix~/number_obj-5", "Mix~/number_obj-8" })
        if (tag (text) == t)
            return text;

    return "";
}

void RnboTubeTapeSaturation::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    // The time moves even when the value is then refused.
    setCurrentTime (time);

    // indices past the patch's own belong to its subpatcher, which has none; a value that is
    // no number would stay in the ramp's and the filters' state for good
    if (! isIndex (index) || std::isnan (value))
        return;

    // The value is stored before it is reported, so a handler that reads the parameter back sees
    // the new one. The chain runs last, so the parameter event goes out ahead of the boxes'
    // "valout" messages.
    values[(size_t) index] = (float) constrainParameterValue (index, value);
    reportParameterChange (index);
    runChain (index);
}

void RnboTubeTapeSaturation::resendParameter (ParameterIndex index, MillisecondTime time)
{
    // The stored value equals the one last reported, so listeners and the chain get it again
    // without the preset counting as touched.
    setParameterValue (index, getParameterValue (index), time);
}

void RnboTubeTapeSaturation::reportParameterChange (ParameterIndex index)
{
    const auto v = values[(size_t) index];

    // the last touched value is the patch's own: it moves whether or not a handler listens
    const auto touched = v != std::exchange (lastTouched[(size_t) index], v);

    if (outport == nullptr)
        return;

    // Goes out on each set, even when the value has not changed; only the touched notice depends
    // on a change.
    outport->handleParameterEvent (index, (ParameterValue) v);

    // the handler may have taken itself away meanwhile
    if (touched && outport != nullptr)
        outport->handlePresetTouched();
}

void RnboTubeTapeSaturation::runChain (ParameterIndex index)
{
    const auto v = values[(size_t) index];

    // Knob units become box units here. KnbDrive is divided by 10, so 50 reaches its box as 5;
    // KnbBlend is mapped from 0 .. 100 to -10 .. 10, so 75 becomes 0.75 * 20 - 10 = 5.
    switch (index)
    {
        case KnbDryWet:  fromDryWetNumber ((ParameterValue) v); break;
        case KnbInput:   fromInputNumber ((ParameterValue) v); break;
        case KnbDrive:   fromDriveNumber ((ParameterValue) (v / 10.0f)); break;
        case KnbBlend:   fromBlendNumber (((ParameterValue) v - 0.0) / (100.0 - 0.0) * (10.0 - -10.0) + -10.0); break;
        case KnbOutput:  fromOutputNumber ((ParameterValue) v); break;
        default:         break;
    }
}

void RnboTubeTapeSaturation::fromDryWetNumber (ParameterValue v)
{
    // A "valin" message arrives here without the parameter's limits, so the clamp is repeated.
    // What goes on is the box's result, already truncated if its format is not floating point.
    fromMixInNumber (dryWetNumber.pass (std::clamp (v, 0.0, 100.0), outport));
}

void RnboTubeTapeSaturation::fromMixInNumber (ParameterValue v)
{
    // The division follows the box, so an integer format truncates the percentage and not the
    // fraction: 37.6 passes as 37 and goes on as 0.37.
    fromMixOutNumber (mixInNumber.pass (v, outport) / 100.0);
}

void RnboTubeTapeSaturation::fromMixOutNumber (ParameterValue v)
{
    // The start is given as a running sample count, not as an offset in the block, so it still
    // holds when one host block is rendered in several pieces.
    mixRamp.setTarget ((float) mixOutNumber.pass (v, outport), sampleCounter + sampleOffset, sampleCounter, sampleRate, engine);
}

void RnboTubeTapeSaturation::sendMixList (number_list& targets) noexcept
{
    // the patch reads the list: its faults are the patch's own
    targets.engine = engine;
    // The list bypasses both mix boxes: they keep their values and send no "valout". Targets
    // outside 0 .. 1 are limited only when the crossfade reads the ramp.
    mixRamp.setTargets (targets, sampleCounter + sampleOffset, sampleCounter, sampleRate);
}

void RnboTubeTapeSaturation::fromInputNumber (ParameterValue v)
{
    const auto x = (float) inputNumber.pass (v, outport);

    // Both channels always get the same setting. No sample offset goes with it, unlike the mix,
    // and the same holds for drive, blend and output.
    for (auto& s : saturators)
        s.inputDb = x;
}

void RnboTubeTapeSaturation::fromDriveNumber (ParameterValue v)
{
    // the ramp stage after the divider has no ramp time: the value passes at once
    const auto x = (float) driveNumber.pass (v, outport);

    for (auto& s : saturators)
        s.drive = x;
}

void RnboTubeTapeSaturation::fromBlendNumber (ParameterValue v)
{
    const auto x = (float) blendNumber.pass (v, outport);

    for (auto& s : saturators)
        s.blendOffset = x;
}

void RnboTubeTapeSaturation::fromOutputNumber (ParameterValue v)
{
    const auto x = (float) outputNumber.pass (v, outport);

    for (auto& s : saturators)
        s.outputDb = x;
}

NumberObject* RnboTubeTapeSaturation::findNumberObject (MessageTag objectTag) noexcept
{
    // Every box must be in this list, or messages to it are ignored.
    for (auto* n : { &dryWetNumber, &inputNumber, &driveNumber, &blendNumber, &outputNumber, &mixInNumber, &mixOutNumber })
        if (n->objectTag == objectTag)
            return n;

    return nullptr;
}

const NumberObject* RnboTubeTapeSaturation::findNumberObject (MessageTag objectTag) const noexcept
{
    // The cast selects the non-const overload, which only compares tags; without it this method
    // would call itself without end.
    return const_cast<RnboTubeTapeSaturation*> (this)->findNumberObject (objectTag);
}

void RnboTubeTapeSaturation::processNumMessage (MessageTag messageTag, MessageTag objectTag, MillisecondTime time, ParameterValue value)
{
    setCurrentTime (time);

    // the host's reset: the saturators forget their filters' history, so that whatever a bad
    // block left there is gone; the parameters and the mix stay where they are
    if (messageTag == tag ("reset"))
    {
        // Handled ahead of the box lookup, so a reset works whatever object tag comes with it.
        for (auto& s : saturators)
            s.clearState();

        return;
    }

    // "blocksize" and other tags change nothing in this patch
    auto* n = findNumberObject (objectTag);

    if (n == nullptr)
        return;

    if (messageTag == tag ("format"))
    {
        // Only values that pass later are affected; the box keeps the value it holds, and nothing
        // is sent on.
        n->setFormat (value);
        return;
    }

    if (messageTag != tag ("valin"))
        return;

    // The value is in the box's own units, after the scaling in runChain: 5 sent to the drive box
    // acts like KnbDrive at 50, yet getParameterValue still returns the old setting.
    if (n == &dryWetNumber)        fromDryWetNumber (value);
    else if (n == &mixInNumber)    fromMixInNumber (value);
    else if (n == &mixOutNumber)   fromMixOutNumber (value);
    else if (n == &inputNumber)    fromInputNumber (value);
    else if (n == &driveNumber)    fromDriveNumber (value);
    else if (n == &blendNumber)    fromBlendNumber (value);
    else if (n == &outputNumber)   fromOutputNumber (value);
}

void RnboTubeTapeSaturation::getPreset (Preset& preset) const
{
    preset.setProperty ("__presetid", "rnbo");

    for (int i = 0; i < numParameters; ++i)
    {
        auto entry = juce::DynamicObject::Ptr (new juce::DynamicObject());
        entry->setProperty ("value", (double) values[(size_t) i]);
        // The var takes its own reference, so the entry lives on in the preset when the local
        // pointer goes.
        preset.setProperty (getParameterName (i), juce::var (entry.get()));
    }

    // the "Mix~" subpatcher has no parameters of its own to write
    auto subpatchers = juce::DynamicObject::Ptr (new juce::DynamicObject());
    subpatchers->setProperty ("Mix~", juce::var (new juce::DynamicObject()));
    preset.setProperty ("__sps", juce::var (subpatchers.get()));
}

void RnboTubeTapeSaturation::setPreset (const Preset& preset)
{
    setCurrentTimeToNow();

    // The mix comes last, as in initialize. A parameter that the preset lacks, or whose entry has
    // no "value", keeps its current setting.
    for (auto index : { KnbInput, KnbDrive, KnbBlend, KnbOutput, KnbDryWet })
    {
        const auto entry = preset.getProperty (getParameterName (index));

        // With the engine's clock at or past 0, the time 0.0 gives offset 0, so the values start
        // at the block's first sample.
        if (auto* o = entry.getDynamicObject(); o != nullptr && o->hasProperty ("value"))
            setParameterValue (index, (double) o->getProperty ("value"), 0.0);
    }
}

void RnboTubeTapeSaturation::initialize()
{
    // Both arrays are set together so that the re-sends below do not report the preset as touched.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = lastTouched[i] = (float) ranges[i].initial;

    for (auto& s : saturators)
        s.clearShaper();

    // Formats go back to floating point before any value is sent, or an earlier integer format
    // would truncate the initial values.
    for (auto* n : { &dryWetNumber, &inputNumber, &driveNumber, &blendNumber, &outputNumber, &mixOutNumber, &mixInNumber })
    {
        n->format = NumberObject::floatFormat;

        if (outport != nullptr)
            outport->handleMessageEvent (tag ("setup"), n->objectTag, 1.0);
    }

    setCurrentTimeToNow();

    // every initial value runs through its chain before the first block, in the order of
    // their initialisation values: the mix last
    std::uint64_t order[numParameters] = { 10, 0, 0, 0, 0 };
    std::uint64_t indices[numParameters] = { 0, 1, 2, 3, 4 };
    list orderList (order, numParameters, engine), indexList (indices, numParameters, engine);
    // The lists are views, so the sort reorders the two arrays themselves. The key 10 moves to the
    // end and takes index 0 along: indices becomes 1, 2, 3, 4, 0.
    sortListPair (orderList, indexList, 0, numParameters - 1, true);

    for (auto index : indices)
    {
        // With an engine the values reach the boxes when it delivers the re-sends; without one
        // they pass before this method returns.
        if (engine != nullptr)
            engine->scheduleParameterResend ((ParameterIndex) index, currentTime);
        else
            resendParameter ((ParameterIndex) index, currentTime);
    }
}

void RnboTubeTapeSaturation::prepareToProcess (double newSampleRate, int newMaxBlockSize, bool force)
{
    const auto grows = newMaxBlockSize > maxBlockSize;

    if (grows)
    {
        // Buffers only grow, and the new part is filled with 0, which keeps zeros silent. All of
        // them must hold maxBlockSize samples, since processChunk does not check.
        for (auto* b : { &wet[0], &wet[1], &mixBuffer, &zeros, &scratch })
            b->resize ((size_t) newMaxBlockSize, 0.0f);

        for (auto& t : transportSignals)
            t.allocate (newMaxBlockSize);
    }

    // Has to be worked out before the members are overwritten below. Since maxBlockSize never
    // shrinks, a size smaller than the largest so far counts as a change on every call.
    const auto reconfigure = ! prepared || force || newSampleRate != sampleRate || newMaxBlockSize != maxBlockSize;
    sampleRate = newSampleRate;
    maxBlockSize = std::max (maxBlockSize, newMaxBlockSize);

    // Gives events a block to fall in until beginBlock or process sets the real size.
    if (reconfigure)
        currentBlockSize = newMaxBlockSize;

    if (reconfigure)
    {
        // Only this part of the saturators is cleared here; the mix ramp and the boxes carry on as
        // they were.
        for (auto& s : saturators)
            s.clearOutputBlocker();

        // the next block reads the transport as it stands now, from its first sample to the
        // end of a grown buffer
        const auto& t = transport;
        // The order must match TransportValue, whose values index transportSignals.
        const double current[] = { t.tempo, t.playing ? 1.0 : 0.0, t.beatTime, (double) t.numerator, (double) t.denominator };

        for (size_t i = 0; i < transportSignals.size(); ++i)
            transportSignals[i].refill (current[i]);
    }

    prepared = true;
}

void RnboTubeTapeSaturation::process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples)
{
    // The outputs are left as they are in this case. A size below 1 would also keep the loop below
    // from advancing.
    if (! prepared || maxBlockSize < 1)
        return;

    // a block wider than prepared runs in prepared-size pieces
    const SampleValue* in[2];
    SampleValue* out[2];

    // With 512 prepared, 1200 samples run as 512, 512 and 176.
    for (int pos = 0; pos < numSamples; pos += maxBlockSize)
    {
        const auto n = std::min (maxBlockSize, numSamples - pos);
        currentBlockSize = n;
        setCurrentTimeToNow();

        for (int c = 0; c < 2; ++c)
        {
            // A channel the host does not supply is passed on as null, and processChunk puts a
            // stand-by buffer in its place.
            in[c] = (c < numInputs && inputs != nullptr && inputs[c] != nullptr) ? inputs[c] + pos : nullptr;
            out[c] = (c < numOutputs && outputs != nullptr && outputs[c] != nullptr) ? outputs[c] + pos : nullptr;
        }

        processChunk (in, 2, out, 2, n);
    }
}

void RnboTubeTapeSaturation::processChunk (const SampleValue* const* inputs, int, SampleValue* const* outputs, int, int numSamples)
{
    const SampleValue* in[2];
    SampleValue* out[2];

    for (int c = 0; c < 2; ++c)
    {
        // Missing inputs read the silent buffer, which must never be written; missing outputs
        // share scratch, whose content is not used.
        in[c] = inputs[c] != nullptr ? inputs[c] : zeros.data();
        out[c] = outputs[c] != nullptr ? outputs[c] : scratch.data();
    }

    // The saturators run even when the mix is fully dry, so their state keeps following the input.
    // They write to wet rather than to the output, because the dry signal is still needed below
    // and the host may use one buffer for both.
    for (int c = 0; c < 2; ++c)
    {
        saturators[(size_t) c].updateBlockConstants (sampleRate);
        saturators[(size_t) c].process (in[c], wet[c].data(), numSamples);
    }

    // the ramp's end notice, at the time it reached its target
    mixRamp.render (mixBuffer.data(), numSamples, sampleCounter, [this] (std::int64_t end)
    {
        // The end is a running sample count, so the block's start is taken off: 441 samples into
        // the block at 44100 Hz is 10 ms after the engine's time.
        if (engine != nullptr)
            engine->scheduleClockEvent (mixRampEndClock, engine->getCurrentTime() + (double) (end - sampleCounter) * 1000.0 / sampleRate);
    });

    // an equal-power crossfade: each sample of a channel is read before it is written
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The ramp may carry values outside 0 .. 1 from a message or a list, and the gains are
            // meant for this range only.
            const auto x = std::clamp (mixBuffer[(size_t) i], 0.0f, 1.0f);
            // a is the dry gain and b the wet one. At 0.5 both are about 0.707, so their squares
            // add up to 1. The comparisons make the silent side exactly 0 at either end, where the
            // cosine would leave a tiny remainder.
            const auto a = (x > -1.0f && x < 1.0f) ? (float) std::cos ((double) x * 1.5707963267948966) : 0.0f;
            const auto b = (x - 1.0f > -1.0f && x - 1.0f < 1.0f) ? (float) std::cos ((double) (x - 1.0f) * 1.5707963267948966) : 0.0f;
            out[c][i] = a * in[c][i] + b * wet[c][(size_t) i];
        }
    }

    // the last change of each transport value is the next block's value
    for (auto& t : transportSignals)
        t.endBlock();

    // Moves on only after rendering: until here the counter is the block's first sample, on which
    // the ramp and its end notice rely.
    sampleCounter += numSamples;
}

// Only control changes act: the mask drops the channel from the status byte. A data byte of 64
// gives 64 / 127 of the range, a mix of about 50.4, set and reported like any other parameter
// change.
void RnboTubeTapeSaturation::processMidiEvent (MillisecondTime time, const std::uint8_t* data, int length)
{
    setCurrentTime (time);

    if (data == nullptr || length < 3 || (data[0] & 0xF0) != 0xB0)
        return;

    // controller 10 on any channel sweeps the mix, from the message's sample
    if (data[1] == 10)
        setParameterValue (KnbDryWet, convertFromNormalizedParameterValue (KnbDryWet, (double) data[2] * (1.0 / 127.0)), time);
}

void RnboTubeTapeSaturation::setTransportValue (TransportValue v, double value) noexcept
{
    // Uses the offset left by the last setCurrentTime, so a handler has to call that first.
    transportSignals[(size_t) v].set (sampleOffset, value);
}

void RnboTubeTapeSaturation::processTempoEvent (MillisecondTime time, double bpm)
{
    setCurrentTime (time);
    // Stored next to the signal because prepareToProcess refills the signals from this struct.
    transport.tempo = bpm;
    setTransportValue (TransportValue::tempo, bpm);
}

void RnboTubeTapeSaturation::processTransportEvent (MillisecondTime time, bool isPlaying)
{
    setCurrentTime (time);
    transport.playing = isPlaying;
    setTransportValue (TransportValue::state, isPlaying ? 1.0 : 0.0);
}

void RnboTubeTapeSaturation::processBeatTimeEvent (MillisecondTime time, double beatTime)
{
    setCurrentTime (time);
    transport.beatTime = beatTime;
    setTransportValue (TransportValue::beatTime, beatTime);
}

void RnboTubeTapeSaturation::processTimeSignatureEvent (MillisecondTime time, int numerator, int denominator)
{
    setCurrentTime (time);
    transport.numerator = numerator;
    transport.denominator = denominator;
    setTransportValue (TransportValue::numerator, (double) numerator);
    setTransportValue (TransportValue::denominator, (double) denominator);
}

void RnboTubeTapeSaturation::processClockEvent (MillisecondTime time, ClockId)
{
    // the mix ramp's end notice goes to an outlet that nothing is connected to
    setCurrentTime (time);
}

//==============================================================================
void RnboTubeTapeSaturation::sortListPair (list& values, list& companion, int lo, int hi, bool ascending)
{
    // the lower part by recursion, the upper one by the loop
    while (lo < hi)
    {
        // The pivot is then in its final place and left out of both parts, so each round shrinks
        // the range. Equal keys may change order: keys 2, 2, 1 with companions a, b, c end as c,
        // b, a.
        const auto p = partitionListPair (values, companion, lo, hi, ascending);
        sortListPair (values, companion, lo, p - 1, ascending);
        lo = p + 1;
    }
}

int RnboTubeTapeSaturation::partitionListPair (list& values, list& companion, int lo, int hi, bool ascending)
{
    // Converted to float, large keys can become equal: 16777217 compares like 16777216.
    const auto pivot = (float) values[hi];
    // c is the last index of the part that belongs before the pivot, empty at first. For 3, 1, 2
    // ascending, the 1 is swapped to the front, then the pivot 2 with the 3, and the result is
    // index 1.
    auto c = lo - 1;

    for (int j = lo; j < hi; ++j)
    {
        const auto v = (float) values[j];

        if (ascending ? pivot >= v : v >= pivot)
        {
            ++c;
            swapListElements (values, c, j);
            swapListElements (companion, c, j);
        }
    }

    swapListElements (values, c + 1, hi);
    swapListElements (companion, c + 1, hi);
    return c + 1;
}

void RnboTubeTapeSaturation::swapListElements (list& l, int i, int j)
{
    // Both elements are copied before either is written. References would not do: the first write
    // would change the second value, and all indices outside the list share one spare slot.
    const auto a = l[i];
    const auto b = l[j];
    l[i] = b;
    l[j] = a;
}

} // namespace RNBO
