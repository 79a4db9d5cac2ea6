#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

namespace
{
struct Range { const char* name; const char* displayName; const char* unit; double min, max, initial; };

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

    if (index == KnbDrive)
        return v > 100.0 ? 100.0 : std::max (0.1, v);

    return std::clamp (v, ranges[index].min, ranges[index].max);
}

ParameterValue RnboTubeTapeSaturation::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue v) const
{
    if (! isIndex (index))
        return v;

    const auto& r = ranges[index];
    return (std::clamp (v, r.min, r.max) - r.min) / (r.max - r.min);
}

ParameterValue RnboTubeTapeSaturation::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue n) const
{
    n = std::clamp (n, 0.0, 1.0);

    if (! isIndex (index))
        return n;

    const auto& r = ranges[index];
    return r.min + n * (r.max - r.min);
}

void RnboTubeTapeSaturation::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime)
{
    // indices past the patch's own belong to its subpatcher, which has none
    if (! isIndex (index))
        return;

    values[(size_t) index] = (float) constrainParameterValue (index, value);
    runChain (index);
}

void RnboTubeTapeSaturation::runChain (ParameterIndex index)
{
    const auto v = values[(size_t) index];

    switch (index)
    {
        case KnbDryWet:  mixRamp.setTarget (v / 100.0f, sampleRate); break;
        case KnbInput:   for (auto& s : saturators) s.inputDb = v; break;
        case KnbDrive:   for (auto& s : saturators) s.drive = v / 10.0f; break;
        case KnbBlend:   for (auto& s : saturators) s.blendOffset = v * 0.2f - 10.0f; break;
        case KnbOutput:  for (auto& s : saturators) s.outputDb = v; break;
        default:         break;
    }
}

void RnboTubeTapeSaturation::initialize()
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) ranges[i].initial;

    for (auto& s : saturators)
        s.clearShaper();

    // every initial value runs through its chain before the first block, the mix last
    resendPending = true;
}

void RnboTubeTapeSaturation::prepareToProcess (double newSampleRate, int newMaxBlockSize, bool force)
{
    const auto grows = newMaxBlockSize > maxBlockSize;

    if (grows)
    {
        for (auto* b : { &wet[0], &wet[1], &mixBuffer, &zeros, &scratch })
            b->resize ((size_t) newMaxBlockSize, 0.0f);
    }

    const auto reconfigure = ! prepared || force || newSampleRate != sampleRate || newMaxBlockSize != maxBlockSize;
    sampleRate = newSampleRate;
    maxBlockSize = std::max (maxBlockSize, newMaxBlockSize);

    if (reconfigure)
        for (auto& s : saturators)
            s.clearOutputBlocker();

    prepared = true;
}

void RnboTubeTapeSaturation::process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples)
{
    if (! prepared || maxBlockSize < 1)
        return;

    if (resendPending)
    {
        resendPending = false;

        for (auto index : { KnbInput, KnbDrive, KnbBlend, KnbOutput, KnbDryWet })
            runChain (index);
    }

    // a block wider than prepared runs in prepared-size pieces
    const SampleValue* in[2];
    SampleValue* out[2];

    for (int pos = 0; pos < numSamples; pos += maxBlockSize)
    {
        const auto n = std::min (maxBlockSize, numSamples - pos);

        for (int c = 0; c < 2; ++c)
        {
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
        in[c] = inputs[c] != nullptr ? inputs[c] : zeros.data();
        out[c] = outputs[c] != nullptr ? outputs[c] : scratch.data();
    }

    for (int c = 0; c < 2; ++c)
    {
        saturators[(size_t) c].updateBlockConstants (sampleRate);
        saturators[(size_t) c].process (in[c], wet[c].data(), numSamples);
    }

    mixRamp.render (mixBuffer.data(), numSamples);

    // an equal-power crossfade: each sample of a channel is read before it is written
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = std::clamp (mixBuffer[(size_t) i], 0.0f, 1.0f);
            const auto a = (x > -1.0f && x < 1.0f) ? (float) std::cos ((double) x * 1.5707963267948966) : 0.0f;
            const auto b = (x - 1.0f > -1.0f && x - 1.0f < 1.0f) ? (float) std::cos ((double) (x - 1.0f) * 1.5707963267948966) : 0.0f;
            out[c][i] = a * in[c][i] + b * wet[c][(size_t) i];
        }
    }
}

void RnboTubeTapeSaturation::processMidiEvent (const std::uint8_t* data, int length)
{
    if (data == nullptr || length < 3 || (data[0] & 0xF0) != 0xB0)
        return;

    // controller 10 on any channel sweeps the mix
    if (data[1] == 10)
        setParameterValue (KnbDryWet, convertFromNormalizedParameterValue (KnbDryWet, (double) data[2] * (1.0 / 127.0)), 0.0);
}

void RnboTubeTapeSaturation::processNumMessage (MessageTag, MessageTag, ParameterValue)
{
    // "blocksize", "reset" and the rest change nothing in this patch
}

//==============================================================================
void RnboTubeTapeSaturation::sortListPair (list& values, list& companion, int lo, int hi, bool ascending)
{
    // the lower part by recursion, the upper one by the loop
    while (lo < hi)
    {
        const auto p = partitionListPair (values, companion, lo, hi, ascending);
        sortListPair (values, companion, lo, p - 1, ascending);
        lo = p + 1;
    }
}

int RnboTubeTapeSaturation::partitionListPair (list& values, list& companion, int lo, int hi, bool ascending)
{
    const auto pivot = (float) values[hi];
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
    const auto a = l[i];
    const auto b = l[j];
    l[i] = b;
    l[j] = a;
}

} // namespace RNBO
