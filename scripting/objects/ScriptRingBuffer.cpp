/*
 * Lets scripts read, resample, draw and configure a display ring buffer that lives in a data
 * holder's slot. The methods look the data object up on each call and do nothing, or return an
 * empty result, when it is missing. Reading takes two routes: getReadBuffer() and
 * getResizedBuffer() hold channel 0 through getReadChannel(), while copyReadBuffer() fills the
 * script's own buffers under the read lock. Scripts may run on the audio thread, so property
 * changes and Base64 restores are refused there and reads do not wait.
 */
#include "scripting/objects/ScriptRingBuffer.h"

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "scripting/objects/ProcessorHandle.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptRingBuffer& ring (ApiClass* a)   { return *static_cast<ScriptRingBuffer*> (a); }

    // Shrinking by this factor or more reads whole windows instead of single values.
    constexpr float windowedStepThreshold = 2.0f;
}

ScriptRingBuffer::ScriptRingBuffer (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::DisplayBuffer, dataHolder)
{
    addFunction2 ("fromBase64", [] (ApiClass* a, V b64, V undo) -> V { ring (a).fromBase64 (b64.toString(), (bool) undo); return V::undefined(); });
    addFunction0 ("getReadBuffer", [] (ApiClass* a) -> V { return ring (a).getReadBuffer(); });
    addFunction1 ("copyReadBuffer", [] (ApiClass* a, V target) -> V { ring (a).copyReadBuffer (target); return V::undefined(); });
    addFunction2 ("getResizedBuffer", [] (ApiClass* a, V n, V mode) -> V { return ring (a).getResizedBuffer ((int) n, (int) mode); });
    addFunction1 ("setActive", [] (ApiClass* a, V f) -> V { ring (a).setActive ((bool) f); return V::undefined(); });
    addFunction1 ("setRingBufferProperties", [] (ApiClass* a, V p) -> V { ring (a).setRingBufferProperties (p); return V::undefined(); });
    addFunction0 ("toBase64", [] (ApiClass* a) -> V { return ring (a).toBase64(); });
    addFunction3 ("createPath", [] (ApiClass* a, V area, V range, V start) -> V { return ring (a).createPath (area, range, start); });
}

//==============================================================================
void ScriptRingBuffer::setActive (bool shouldBeActive)
{
    if (auto* rb = getRingBuffer())
        rb->setActive (shouldBeActive);
}

void ScriptRingBuffer::setRingBufferProperties (const juce::var& properties)
{
    // A resize allocates: not from a MIDI callback on the audio thread.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    auto* rb = getRingBuffer();
    auto* obj = properties.getDynamicObject();

    if (rb == nullptr || obj == nullptr || rb->getPropertyObject() == nullptr)
        return;

    // The properties are set one by one in the object's order, each through the ring buffer's own
    // setter.
    for (const auto& p : obj->getProperties())
        rb->setProperty (p.name, p.value);
}

// The text comes from the ring buffer's property object, whereas fromBase64() hands its text to
// the data object. It is empty when there is no ring buffer or no property object.
juce::String ScriptRingBuffer::toBase64() const
{
    if (auto* rb = getRingBuffer())
        if (auto po = rb->getPropertyObject())
            return po->toBase64();

    return {};
}

juce::Identifier ScriptRingBuffer::getObjectName() const
{
    static const juce::Identifier id ("DisplayBuffer");
    return id;
}

namespace
{
    // A function-local static is initialised on first use, so the maker can be set during static
    // start-up. The atomic lets one thread set it while another creates paths.
    std::atomic<ScriptRingBuffer::PathObjectMaker>& pathObjectMaker() noexcept
    {
        static std::atomic<ScriptRingBuffer::PathObjectMaker> maker { nullptr };
        return maker;
    }

    // Script numbers may lie beyond float or int, where a plain cast is undefined.
    float finiteOr (const juce::var& v, float fallback)
    {
        // NaN, infinities and numbers outside float's range give the fallback: a width of 1e300
        // becomes 0, while 0.25 passes unchanged.
        const auto d = (double) v;
        constexpr auto limit = (double) std::numeric_limits<float>::max();
        return std::isfinite (d) && d >= -limit && d <= limit ? (float) d : fallback;
    }

    int sampleIndexOf (const juce::var& v)
    {
        // Clamping comes before the cast: -5 gives 0, 12.9 gives 12 and 3e9 gives the largest int.
        // NaN gives 0, because its comparison with 0.0 is false.
        const auto d = (double) v;
        return std::isfinite (d) ? (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), d)
                                 : (d > 0.0 ? std::numeric_limits<int>::max() : 0);
    }
}

void ScriptRingBuffer::setPathObjectMaker (PathObjectMaker maker) noexcept
{
    pathObjectMaker().store (maker);
}

// area is [x, y, width, height]; range is [min, max] or [first sample, end sample, min, max], and
// an array of another length keeps the defaults. Missing data or a wrong shape still passes an
// empty path to the maker. Undefined is returned here only while no maker is set.
juce::var ScriptRingBuffer::createPath (const juce::var& area, const juce::var& range, const juce::var& startValue) const
{
    auto* maker = pathObjectMaker().load();

    if (maker == nullptr)
        return juce::var::undefined();

    juce::Path p;

    auto* rb = getRingBuffer();
    auto props = rb != nullptr ? rb->getPropertyObject() : nullptr;

    if (props != nullptr && area.isArray() && area.size() == 4 && range.isArray())
    {
        const juce::Rectangle<float> bounds (finiteOr (area[0], 0.0f), finiteOr (area[1], 0.0f),
                                             finiteOr (area[2], 0.0f), finiteOr (area[3], 0.0f));

        juce::Range<int> samples (0, std::numeric_limits<int>::max());
        juce::Range<float> values (-1.0f, 1.0f);

        if (range.size() == 2)
        {
            values = { finiteOr (range[0], -1.0f), finiteOr (range[1], 1.0f) };
        }
        else if (range.size() == 4)
        {
            samples = { sampleIndexOf (range[0]), sampleIndexOf (range[1]) };
            values = { finiteOr (range[2], -1.0f), finiteOr (range[3], 1.0f) };
        }

        // A juce::Range whose end lies below its start collapses to an empty one, so value limits
        // of [1, -1] leave the path empty, as [0, 0] does. A start value of 1.5 is limited to 1.
        if (! values.isEmpty())
            p = props->createPath (samples, values, bounds, juce::jlimit (0.0f, 1.0f, finiteOr (startValue, 0.0f)));
    }

    return maker (getScriptProcessor(), p);
}

SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const noexcept
{
    return SimpleRingBuffer::fromComplexData (getDataObject());
}

//==============================================================================
ScriptRingBuffer::B64Action::B64Action (ComplexDataUIBase::Ptr d, const juce::String& oldText, const juce::String& newText)
    : data (d), oldB64 (oldText), newB64 (newText)
{
}

// The undo manager calls this when the action is added and again for a redo. Both states are
// stored as full text, so neither direction depends on the data's current content.
bool ScriptRingBuffer::B64Action::perform()
{
    if (data == nullptr)
        return false;

    data->fromBase64String (newB64);
    return true;
}

bool ScriptRingBuffer::B64Action::undo()
{
    if (data == nullptr)
        return false;

    data->fromBase64String (oldB64);
    return true;
}

//==============================================================================
void ScriptRingBuffer::fromBase64 (const juce::String& b64, bool useUndoManager)
{
    auto* d = getDataObject();

    // Editing the data allocates (and may wait for its lock): a MIDI callback on the audio
    // thread is refused and the data stays as it is.
    if (d == nullptr || ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    if (useUndoManager && mc != nullptr)
    {
        // The new transaction makes each restore an undo step of its own. The current text is
        // taken before the action runs, and the undo manager owns the action from then on.
        auto* um = mc->getControlUndoManager();
        um->beginNewTransaction();
        um->perform (new B64Action (d, d->toBase64String(), b64));
        return;
    }

    d->fromBase64String (b64);
}

// The result refers to channel 0's samples over their full length rather than copying them.
// Without a channel it is a buffer of size 0, so a script gets a Buffer in either case.
juce::var ScriptRingBuffer::getReadBuffer() const
{
    // The channel is held while it is used: once the display is resized this may be its
    // only owner.
    const auto heldChannel = getReadChannel();

    if (auto* channel = juce::VariantBuffer::getBuffer (heldChannel))
        return V (new juce::VariantBuffer (channel, 0, channel->size));

    return V (new juce::VariantBuffer (0));
}

// The second argument of the call below says whether it may wait: true off the audio thread, false
// on it. Without a ring buffer the result is an empty var.
juce::var ScriptRingBuffer::getReadChannel() const
{
    // The buffer object that owns channel 0's samples: what refers into it keeps them alive
    // when the display is resized or its module deleted. A MIDI callback does not wait for
    // the interface's read and gets no channel while it runs.
    if (auto* rb = getRingBuffer())
        return rb->getReadChannelBuffer (0, ! ProcessorHandle::isOnAudioThread (getScriptProcessor()));

    return {};
}

void ScriptRingBuffer::copyReadBuffer (const juce::var& target)
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return;

    // The interface reads into the read buffer and resizes it under this lock: the targets
    // are checked against its shape and filled under it. A MIDI callback does not wait for
    // it and copies nothing while the interface holds it.
    const bool onAudioThread = ProcessorHandle::isOnAudioThread (getScriptProcessor());
    // A free lock is taken at once on any thread; if it is held, only threads other than the audio
    // thread go on to wait below. getReadBuffer() is called with the lock held, so that its shape
    // cannot change before the copy.
    const juce::ScopedTryLock sl (rb->getReadLock());

    if (sl.isLocked())
    {
        copyUnderReadLock (rb->getReadBuffer(), target, onAudioThread);
    }
    else if (! onAudioThread)
    {
        const juce::ScopedLock waiting (rb->getReadLock());
        copyUnderReadLock (rb->getReadBuffer(), target, onAudioThread);
    }
}

// The caller must hold the read lock. The whole target is checked before anything is copied: with
// 2 read channels of 512 samples, a list of one 512 and one 256 sample buffer reports a mismatch
// and leaves both unchanged.
void ScriptRingBuffer::copyUnderReadLock (const juce::AudioSampleBuffer& read, const juce::var& target, bool onAudioThread)
{
    // A MIDI callback neither allocates nor waits: the targets go into a fixed array, and its
    // reports are dropped (composing them allocates).
    auto report = [&] (const auto& composeMessage)
    {
        if (! onAudioThread)
            reportSilently (composeMessage());
    };

    const auto expectedSize = read.getNumSamples();

    auto fits = [&] (juce::VariantBuffer* b)
    {
        if (b->size == expectedSize)
            return true;

        report ([&] { return "size mismatch (" + juce::String (b->size) + "). Expected: " + juce::String (expectedSize); });
        return false;
    };

    juce::VariantBuffer* targets[SimpleRingBuffer::maxReadChannels] = {};
    int numTargets = 0;

    if (auto* single = juce::VariantBuffer::getBuffer (target))
    {
        if (! fits (single))
            return;

        // A single buffer receives channel 0 alone, however many channels the display has.
        targets[numTargets++] = single;
    }
    else if (auto* list = target.getArray())
    {
        if (list->size() != read.getNumChannels())
        {
            report ([&] { return "Illegal channel amount: " + juce::String (list->size()) + ". Expected: " + juce::String (read.getNumChannels()); });
            return;
        }

        // The second limit keeps numTargets within the fixed array.
        for (int i = 0; i < list->size() && i < SimpleRingBuffer::maxReadChannels; ++i)
        {
            auto* b = juce::VariantBuffer::getBuffer (list->getReference (i));

            if (b == nullptr)
            {
                report ([&] { return "Channel " + juce::String (i) + " is not a buffer"; });
                return;
            }

            if (! fits (b))
                return;

            targets[numTargets++] = b;
        }
    }
    else
    {
        report ([] { return juce::String ("You need to pass in a Buffer object"); });
        return;
    }

    copyChannels (read, targets, numTargets);
}

void ScriptRingBuffer::copyChannels (const juce::AudioSampleBuffer& read, juce::VariantBuffer* const* targets, int numTargets)
{
    // Target c receives read channel c. Empty targets are skipped, as they have no sample to write
    // to.
    for (int c = 0; c < numTargets && c < read.getNumChannels(); ++c)
        if (targets[c]->size > 0)
            juce::FloatVectorOperations::copy (targets[c]->buffer.getWritePointer (0), read.getReadPointer (c),
                                               juce::jmin (targets[c]->size, read.getNumSamples()));
}

// Resamples channel 0 to the given length; resampleMode has no effect on the result.
juce::var ScriptRingBuffer::getResizedBuffer (int numDestSamples, int resampleMode) const
{
    juce::ignoreUnused (resampleMode);

    if (numDestSamples < 1)
        return V (new juce::VariantBuffer (0));

    // Held for the whole computation, so that a resize meanwhile cannot free the source.
    const auto channelVar = getReadChannel();
    auto* channel = juce::VariantBuffer::getBuffer (channelVar);
    const float* source = nullptr;
    int sourceSize = 0;

    if (channel != nullptr && channel->size > 0)
    {
        source = channel->buffer.getReadPointer (0);
        sourceSize = channel->size;
    }

    // An equal size needs no resampling: the result refers to the channel's own samples, whereas
    // other sizes get a buffer of their own.
    if (sourceSize > 0 && numDestSamples == sourceSize)
        return V (new juce::VariantBuffer (channel, 0, sourceSize));

    auto* result = new juce::VariantBuffer (numDestSamples);
    // The var owns the new buffer from here on, so reference counting releases it on whichever
    // return is taken.
    V resultVar (result);

    // Nothing to read from: the values stay zero rather than reading past an empty buffer.
    if (sourceSize == 0)
        return resultVar;

    auto* dest = result->buffer.getWritePointer (0);
    // The number of source samples for one result sample: 1024 to 256 gives 4, 512 to 1024 gives
    // 0.5.
    const auto step = (float) sourceSize / (float) numDestSamples;

    if (step < windowedStepThreshold)
    {
        // Takes the sample at the truncated position, without interpolation. Stretching 512
        // samples to 1024, dest[3] reads source[1], as 3 * 0.5 = 1.5 is cut to 1.
        for (int i = 0; i < numDestSamples; ++i)
            dest[i] = source[juce::jmin (sourceSize - 1, (int) ((float) i * step))];

        return resultVar;
    }

    // The length is rounded while the starts follow the exact step, so neighbouring windows may
    // overlap or leave a gap. 1100 to 400 gives a step of 2.75 and a length of 3: the first
    // windows start at 0, 2 and 5, and the first two share source[2].
    const auto windowLength = juce::roundToInt (step);

    for (int i = 0; i < numDestSamples; ++i)
    {
        const auto start = juce::jmin (sourceSize - 1, (int) ((float) i * step));
        // A window that would run past the source is shortened to what is left, which is at least
        // one sample because start stops at sourceSize - 1.
        const auto length = juce::jmax (1, juce::jmin (windowLength, sourceSize - start));
        const auto extremes = juce::FloatVectorOperations::findMinAndMax (source + start, length);
        // The middle between the window's extremes, not its average: 0.2, -0.6, 0.1 and 0.4 give
        // -0.6 + 1.0 * 0.5 = -0.1.
        dest[i] = extremes.getStart() + (extremes.getEnd() - extremes.getStart()) * 0.5f;
    }

    return resultVar;
}

} // namespace ScriptingObjects
} // namespace orvo
