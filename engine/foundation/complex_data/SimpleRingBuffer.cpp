/*
 * Collects samples from writers in a ring and hands displays a separate copy of them. A write goes
 * into the write buffer under a read count of the data lock and then sets the displayed value; the
 * resulting event leads to onComplexDataEvent, which copies the ring into the read buffer and lets
 * the property object transform it. Resizing takes the data lock for writing, while the read lock
 * guards the read buffer and its channel objects. The property object limits the allowed sizes,
 * stores further properties and draws the path, and a registry keyed by class index says which
 * kind to create.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace orvo
{

namespace
{
    const juce::Identifier bufferLengthId ("BufferLength");
    const juce::Identifier numChannelsId ("NumChannels");

    // The message thread copies the write buffer while the audio thread may already fill it
    // again; single samples are moved atomically (plain moves on this machine), so a read
    // that overlaps a write shows a mix of two frames, never torn values.
    void storeSamples (float* dest, const float* source, int num) noexcept
    {
        for (int i = 0; i < num; ++i)
            std::atomic_ref<float> (dest[i]).store (source[i], std::memory_order_relaxed);
    }

    void fillSamples (float* dest, float value, int num) noexcept
    {
        for (int i = 0; i < num; ++i)
            std::atomic_ref<float> (dest[i]).store (value, std::memory_order_relaxed);
    }

    void loadSamples (float* dest, const float* source, int num) noexcept
    {
        // std::atomic_ref needs a non-const object even for a load, hence the const_cast; the
        // source is not modified.
        for (int i = 0; i < num; ++i)
            dest[i] = std::atomic_ref<float> (const_cast<float&> (source[i])).load (std::memory_order_relaxed);
    }

    /** The writers write through the read pointers: asking for write pointers would touch
        the buffer's is-clear flag, which the message thread reads.
    */
    float* channelData (const juce::AudioSampleBuffer& b, int channel) noexcept
    {
        return const_cast<float*> (b.getReadPointer (channel));
    }

    struct PropertyObjectRegistry
    {
        // Guards the creators map; registration and lookup both take it.
        juce::CriticalSection lock;
        std::map<int, SimpleRingBuffer::PropertyObjectCreator> creators;
    };

    /** A stored size as an int: numbers past the integers become the largest or smallest one
        (a plain cast of such a double is undefined and wraps to a negative size here).
    */
    int toSize (const juce::var& v) noexcept
    {
        const auto d = (double) v;

        // Comparisons with NaN are false, so jlimit would let it through to the cast. Zero counts
        // as no size in setProperty.
        if (std::isnan (d))
            return 0;

        // A stored 1e12 becomes 2147483647 here, which validateInt can then bring down to its own
        // maximum.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    PropertyObjectRegistry& getRegistry()
    {
        // Built on the first call, so types can be registered during static initialisation
        // whatever the order of the source files.
        static PropertyObjectRegistry registry;
        return registry;
    }
}

//==============================================================================
/** One single attempt at a read count; the thread that writes the data lock goes on too. */
struct SimpleRingBuffer::ScopedTryRead
{
    // A thread that holds the data lock for writing gets no read count, yet nobody else can change
    // the buffer meanwhile. Without the second condition, a read or write made from inside its own
    // resize would be skipped.
    explicit ScopedTryRead (SpinReadWriteLock& l) noexcept
        : tryLock (l),
          canGo (tryLock.isHeld() || l.isWriteLockedByCurrentThread())
    {
    }

    // Must stay declared before canGo, because members are initialised in this order and canGo
    // asks tryLock for its result.
    SpinReadWriteLock::ScopedTryReadLock tryLock;
    const bool canGo;
};

//==============================================================================
SimpleRingBuffer::WriterBase::~WriterBase()
{
    // Weak references to the writer yield null from here on, so currentWriter cannot hand out a
    // writer that is being destroyed.
    masterReference.clear();
}

//==============================================================================
SimpleRingBuffer::PropertyObject::PropertyObject (WriterBase* w)
    : writer (w)
{
}

SimpleRingBuffer::PropertyObject::~PropertyObject() = default;

// Clamps value in place and returns whether it was already in range: a BufferLength of 300 becomes
// 512 with the result false. For other ids value stays as it is and the result is false.
bool SimpleRingBuffer::PropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    auto checkRange = [&value] (int minValue, int maxValue)
    {
        const auto valid = value >= minValue && value <= maxValue;
        value = juce::jlimit (minValue, maxValue, value);
        return valid;
    };

    if (id == bufferLengthId)
        return checkRange (512, 131072);

    if (id == numChannelsId)
        return checkRange (1, 2);

    return false;
}

// Sets value to the one size a fixed shape allows. True means that value had to change, and
// setPropertyObject takes a true result as a cue to resize. Ids other than the two sizes get
// resultForOtherIds.
bool SimpleRingBuffer::PropertyObject::forceFixedShape (const juce::Identifier& id, int& value, int length,
                                                       int channels, bool resultForOtherIds) noexcept
{
    int wanted;

    if (id == bufferLengthId)
        wanted = length;
    else if (id == numChannelsId)
        wanted = channels;
    else
        return resultForOtherIds;

    const auto changed = value != wanted;
    value = wanted;
    return changed;
}

void SimpleRingBuffer::PropertyObject::initialiseRingBuffer (SimpleRingBuffer* b)
{
    buffer = b;
}

SimpleRingBuffer* SimpleRingBuffer::PropertyObject::getRingBuffer() const noexcept
{
    // The static cast holds because initialiseRingBuffer stores nothing but ring buffers. Callers
    // have to check for null, as a property object can exist before it gets its buffer.
    return static_cast<SimpleRingBuffer*> (buffer.get());
}

juce::var SimpleRingBuffer::PropertyObject::getProperty (const juce::Identifier& id) const
{
    // The size in use wins over the stored one. After setting BufferLength to 100, the stored
    // value is 100, but with the limits of validateInt this returns 512.
    if (auto* b = getRingBuffer())
    {
        if (id == bufferLengthId)
            return b->getWriteBuffer().getNumSamples();

        if (id == numChannelsId)
            return b->getWriteBuffer().getNumChannels();
    }

    if (auto* v = properties.getVarPointer (id))
        return *v;

    return juce::var::undefined();
}

void SimpleRingBuffer::PropertyObject::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    // Stored before the checks below, so that a size set without a buffer is kept and
    // setPropertyObject can apply it later.
    properties.set (id, newValue);

    auto* b = getRingBuffer();

    const auto size = toSize (newValue);

    if (b == nullptr || size <= 0)
        return;

    // A resize needs both dimensions, so the one that was not set is taken from the present write
    // buffer. setRingBufferSize applies the limits.
    if (id == bufferLengthId)
        b->setRingBufferSize (b->getWriteBuffer().getNumChannels(), size);
    else if (id == numChannelsId)
        b->setRingBufferSize (size, b->getWriteBuffer().getNumSamples());
}

juce::Path SimpleRingBuffer::PropertyObject::createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                                         juce::Rectangle<float> targetBounds, double startValue) const
{
    auto* b = getRingBuffer();

    if (b == nullptr)
        return {};

    // Displays call this on the message thread while a resize elsewhere may replace the
    // read buffer's channels under this lock.
    const juce::ScopedLock sl (b->getReadLock());
    const auto& rb = b->getReadBuffer();

    // The width is a divisor below, so an empty target has to leave here along with an empty
    // buffer.
    if (rb.getNumChannels() == 0 || rb.getNumSamples() == 0 || targetBounds.getWidth() <= 0.0f)
        return {};

    const auto start = juce::jmax (0, sampleRange.getStart());
    const auto end = juce::jmin (sampleRange.getEnd(), rb.getNumSamples());
    const auto numValues = end - start;
    // Gives about one point per pixel: 1000 values on a width of 250 make steps of 4. The lower
    // limit of 1 keeps the loop advancing when there are fewer values than pixels.
    const auto step = juce::jmax (1, juce::roundToInt ((double) numValues / targetBounds.getWidth()));
    const auto minValue = valueRange.getStart();
    const auto maxValue = valueRange.getEnd();
    const auto* data = rb.getReadPointer (0);

    juce::Path p;
    // A path stores three numbers per point, a marker and two coordinates; the 4 extra points
    // cover the start points and the last line.
    p.preallocateSpace (3 * (juce::jmax (0, numValues) / step + 4));

    // The first two points fix the path's vertical extent: that of the values as drawn
    // (max - v), so that a range below zero maps its maximum to the top and its minimum to
    // the bottom of the target, as a range starting at zero does.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (0.0f, maxValue - minValue);

    // The level at which a sample of (maxValue - minValue) * startValue would be drawn. With a
    // range of 0 to 1 and a startValue of 0 this is 1, the bottom edge.
    const auto y0 = maxValue - (maxValue - minValue) * (float) startValue;
    p.startNewSubPath (0.0f, y0);

    for (int i = start; i < end; i += step)
    {
        const auto num = juce::jmin (step, end - i);
        const auto range = juce::FloatVectorOperations::findMinAndMax (data + i, num);
        // Each step shows its sample farthest from zero, so short peaks of either sign survive the
        // reduction: a step spanning -0.8 to 0.3 is drawn as -0.8.
        auto v = std::abs (range.getEnd()) >= std::abs (range.getStart()) ? range.getEnd() : range.getStart();

        // NaN, infinities and denormals all fail this test and are drawn as zero, which keeps the
        // path's bounds finite.
        if (! std::isnormal (v))
            v = 0.0f;

        // Path coordinates grow downwards, so subtracting from the maximum puts large values on
        // top. With a range of -1 to 1, a value of 0.5 lands at 0.5 and a value of -1 at 2.
        p.lineTo ((float) i, maxValue - juce::jlimit (minValue, maxValue, v));
    }

    // Returns to the starting level, so a filled path closes along that line.
    p.lineTo ((float) end, y0);

    const auto bounds = p.getBounds();

    // Scaling divides by the size of the bounds. A value range without height would give a
    // division by zero, so such a path is returned unscaled.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

// Lists stored ids only. getProperty can answer for the two sizes even if they are absent here.
juce::Array<juce::Identifier> SimpleRingBuffer::PropertyObject::getPropertyList() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& nv : properties)
        ids.add (nv.name);

    return ids;
}

// Registering the same index again replaces the earlier creator. Property objects already in use
// stay until refreshPropertyObject finds another class index.
void SimpleRingBuffer::registerPropertyObjectType (int classIndex, PropertyObjectCreator creator)
{
    auto& r = getRegistry();
    const juce::ScopedLock sl (r.lock);
    r.creators[classIndex] = creator;
}

//==============================================================================
SimpleRingBuffer::ScopedPropertyRefresh::ScopedPropertyRefresh (ComplexDataUIBase* data) noexcept
    : buffer (fromComplexData (data))
{
}

// The refresh waits for the end of the scope, so it sees everything that was changed inside. Data
// that is not a ring buffer gives a null pointer and nothing happens.
SimpleRingBuffer::ScopedPropertyRefresh::~ScopedPropertyRefresh()
{
    if (buffer != nullptr)
        buffer->refreshPropertyObject();
}

//==============================================================================
SimpleRingBuffer::SimpleRingBuffer()
{
    // The first listener: the read buffer is filled before any display hears the event.
    getUpdater().addEventListener (this);
    setPropertyObject (new PropertyObject());
}

SimpleRingBuffer::~SimpleRingBuffer()
{
    // Has to come first, so that no event can start a copy into the read buffer while it is taken
    // apart.
    getUpdater().removeEventListener (this);

    {
        const juce::ScopedLock sl (readLock);
        // The read buffer only refers to memory owned by internalBuffers, so it lets go before the
        // owners are released.
        readBuffer = {};
        internalBuffers.clear();
    }

    properties = nullptr;
    currentWriter = nullptr;
}

// Gives null for null and for complex data of another kind.
SimpleRingBuffer* SimpleRingBuffer::fromComplexData (ComplexDataUIBase* data) noexcept
{
    return dynamic_cast<SimpleRingBuffer*> (data);
}

//==============================================================================
void SimpleRingBuffer::setRingBufferSize (int numChannels, int numSamples, bool takeDataLock)
{
    // Only the clamping matters here, so the results are ignored: a size out of range is adjusted,
    // not refused.
    if (properties != nullptr)
    {
        properties->validateInt (bufferLengthId, numSamples);
        properties->validateInt (numChannelsId, numChannels);
    }

    // Applies even without a property object or with one that allows more, since channel arrays
    // such as the one in write() have maxReadChannels entries.
    numChannels = juce::jlimit (0, maxReadChannels, numChannels);
    numSamples = juce::jmax (0, numSamples);

    // An unchanged size keeps the samples and the write position and sends no message.
    if (writeBuffer.getNumChannels() == numChannels && writeBuffer.getNumSamples() == numSamples)
        return;

    // While this is held, writers on other threads fail their single attempt and drop their
    // samples instead of waiting for the resize.
    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock(), takeDataLock);

    writeBuffer.setSize (numChannels, numSamples);
    writeBuffer.clear();
    numAvailable = 0;
    // Has to be reset together with the size: an index of 1000 left over from a longer buffer
    // would point past the end of one with 512 samples.
    writeIndex = 0;
    writePosition = 0.0;
    updateCounter = 0;

    // Comes before the message, so listeners already find a read buffer of the new size.
    updateReadBuffer();

    // A listener may resize again in response to the message. That inner call still applies its
    // size but sends no second message, which ends the recursion.
    if (! isRedirecting)
    {
        isRedirecting = true;
        getUpdater().sendContentRedirectedMessage();
        isRedirecting = false;
    }
}

// The returned var shares ownership of the channel's buffer object, so its memory outlives a later
// resize, though new samples then go to another object. A void var means that the channel does not
// exist or, without waiting, that the lock was busy.
juce::var SimpleRingBuffer::getReadChannelBuffer (int channel, bool waitForLock)
{
    auto channelBuffer = [&]
    {
        return juce::isPositiveAndBelow (channel, internalBuffers.size()) ? internalBuffers.getReference (channel)
                                                                          : juce::var();
    };

    if (waitForLock)
    {
        const juce::ScopedLock sl (readLock);
        return channelBuffer();
    }

    const juce::ScopedTryLock sl (readLock);
    return sl.isLocked() ? channelBuffer() : juce::var();
}

void SimpleRingBuffer::updateReadBuffer()
{
    const juce::ScopedLock sl (readLock);

    const auto numChannels = writeBuffer.getNumChannels();
    const auto numSamples = writeBuffer.getNumSamples();

    // Keeping the objects when the size is unchanged leaves vars already handed out connected to
    // the samples shown.
    if (readBuffer.getNumChannels() == numChannels && readBuffer.getNumSamples() == numSamples)
        return;

    juce::Array<juce::var> newBuffers;

    if (numChannels > 0 && numSamples > 0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // One reference-counted object per channel lets getReadChannelBuffer hand out the
            // samples without copying; the read buffer just points into them.
            auto* vb = new juce::VariantBuffer (numSamples);
            newBuffers.add (juce::var (vb));
            readChannels[c] = vb->buffer.getWritePointer (0);
        }

        readBuffer.setDataToReferTo (readChannels, numChannels, numSamples);
    }
    else
    {
        readBuffer = {};
    }

    // The old buffer objects go only after the read buffer stopped referring to them.
    internalBuffers.swapWith (newBuffers);
}

//==============================================================================
void SimpleRingBuffer::write (double value, int numSamples) noexcept
{
    const ScopedTryRead sl (getDataLock());

    // The size may only be looked at with the read count: a resize may be under way.
    if (! sl.canGo)
        return;

    const auto length = writeBuffer.getNumSamples();
    const auto numChannels = writeBuffer.getNumChannels();

    if (length == 0 || numSamples <= 0)
        return;

    const auto v = (float) value;
    // Tells read() to wait until this write is through.
    isBeingWritten = true;

    if (numSamples == 1)
    {
        auto index = writeIndex.load();

        for (int c = 0; c < numChannels; ++c)
            fillSamples (channelData (writeBuffer, c) + index, v, 1);

        if (++index >= length)
            index = 0;

        writeIndex = index;
        ++numAvailable;
        // Cleared before the displayed value is set: if the event were handled on this very
        // thread, read() would otherwise wait for the flag forever.
        isBeingWritten = false;

        // Displays need no event per sample: one follows every 1025th write.
        if (updateCounter++ >= singleSampleUpdateInterval)
        {
            setDisplayedValue ((float) numAvailable.load());
            updateCounter = 0;
        }

        return;
    }

    auto index = writeIndex.load();
    // A block that passes the end is split. With a length of 512, an index of 500 and 20 samples,
    // 12 go to the end and 8 to the start, and the next index is 8.
    const auto first = juce::jmin (length - index, numSamples);

    for (int c = 0; c < numChannels; ++c)
        fillSamples (channelData (writeBuffer, c) + index, v, first);

    index += first;

    if (index >= length)
        index = 0;

    if (const auto rest = numSamples - first; rest > 0)
    {
        // More than one full round would only repeat the same value, so the fill stops at the
        // buffer length.
        for (int c = 0; c < numChannels; ++c)
            fillSamples (channelData (writeBuffer, c), v, juce::jmin (rest, length));

        index = rest % length;
    }

    writeIndex = index;
    numAvailable += numSamples;
    isBeingWritten = false;
    setDisplayedValue ((float) numAvailable.load());
}

void SimpleRingBuffer::write (const float** data, int numChannels, int numSamples) noexcept
{
    const ScopedTryRead sl (getDataLock());

    if (! sl.canGo || writeBuffer.getNumSamples() == 0)
        return;

    isBeingWritten = true;

    if (numSamples > 0)
    {
        // Channels beyond those of the write buffer are ignored; buffer channels without a source
        // keep their old samples.
        numChannels = juce::jmin (numChannels, writeBuffer.getNumChannels());

        // A period above zero turns the ring into a window that starts at sample 0 and is
        // overwritten period by period.
        if (periodLength.load() > 0.0)
            writePeriod (data, numChannels, numSamples);
        else
            writeNormal (data, numChannels, numSamples);
    }

    isBeingWritten = false;
    setDisplayedValue ((float) numAvailable.load());
}

void SimpleRingBuffer::writeNormal (const float** data, int numChannels, int numSamples) noexcept
{
    const auto length = writeBuffer.getNumSamples();
    auto index = writeIndex.load();
    // Samples up to the end of the buffer come first, the rest continues at its start: 100 samples
    // at index 1000 of 1024 are split into 24 and 76, and the index becomes 76.
    const auto first = juce::jmin (length - index, numSamples);

    for (int c = 0; c < numChannels; ++c)
        storeSamples (channelData (writeBuffer, c) + index, data[c], first);

    index += first;

    if (index >= length)
        index = 0;

    if (const auto rest = numSamples - first; rest > 0)
    {
        for (int c = 0; c < numChannels; ++c)
            storeSamples (channelData (writeBuffer, c), data[c] + first, juce::jmin (rest, length));

        index = (index + rest) % length;
    }

    writeIndex = index;
    numAvailable += numSamples;
}

// Works with fractional periods, so the position is kept as a double and rounded only for copying.
// writeIndex and numAvailable are left alone, as read() uses neither while a period is set.
void SimpleRingBuffer::writePeriod (const float** data, int numChannels, int numSamples) noexcept
{
    const auto length = writeBuffer.getNumSamples();

    // A period shorter than a sample would never advance.
    const auto period = juce::jmax (1.0, juce::jmin (periodLength.load(), (double) length));

    auto copy = [&] (int sourceOffset, double destStart, double count)
    {
        const auto dest = juce::jlimit (0, length, juce::roundToInt (destStart));
        // Rounding start and count separately can overshoot by a sample, so the number is limited
        // by both the space left in the buffer and the samples left in the source.
        const auto num = juce::jmin (juce::roundToInt (count), length - dest, numSamples - sourceOffset);

        if (num > 0)
            for (int c = 0; c < numChannels; ++c)
                storeSamples (channelData (writeBuffer, c) + dest, data[c] + sourceOffset, num);
    };

    double remaining = numSamples;
    double sourcePosition = 0.0;

    while (remaining > 0.0)
    {
        const auto chunk = juce::jmin (remaining, period);
        // With a period of 100, a position of 90 and 30 samples, the first part is 10 samples at
        // 90, the second 20 samples at 0, and the new position is 20. A position already past the
        // period sends the whole chunk to the start.
        const auto first = writePosition < period ? juce::jmin (chunk, period - writePosition) : 0.0;
        const auto second = juce::jmax (chunk - first, 0.0);
        const auto sourceStart = juce::roundToInt (sourcePosition);

        copy (sourceStart, writePosition, first);
        copy (sourceStart + juce::roundToInt (first), 0.0, second);

        writePosition = std::fmod (writePosition + chunk, period);
        remaining -= chunk;
        sourcePosition += chunk;
    }
}

void SimpleRingBuffer::write (const juce::AudioSampleBuffer& b, int startSample, int numSamples) noexcept
{
    // Holds the channel pointers on the stack, so nothing is allocated; source channels beyond
    // maxReadChannels are dropped.
    const float* channels[maxReadChannels] = {};
    const auto numChannels = juce::jmin (b.getNumChannels(), maxReadChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = b.getReadPointer (c, startSample);

    write (channels, numChannels, numSamples);
}

// Zero or less switches back to the plain ring. The position restarts so that the next period
// begins at the first sample of the buffer.
void SimpleRingBuffer::setPeriodLength (double numSamples) noexcept
{
    periodLength = numSamples;
    writePosition = 0.0;
}

int SimpleRingBuffer::getDisplayLength() const noexcept
{
    const auto length = writeBuffer.getNumSamples();
    const auto period = periodLength.load();

    if (period > 0.0)
        return juce::jmin (juce::roundToInt (period), length);

    return length;
}

//==============================================================================
int SimpleRingBuffer::read (juce::AudioSampleBuffer& b)
{
    // Besides giving access, the read count keeps the size of the write buffer fixed until the
    // copy is done.
    const ScopedTryRead sl (getDataLock());

    if (! sl.canGo)
        return 0;

    while (isBeingWritten.load())
        std::this_thread::yield();

    const auto length = juce::jmin (writeBuffer.getNumSamples(), b.getNumSamples());
    const auto numChannels = juce::jmin (writeBuffer.getNumChannels(), b.getNumChannels());
    const auto period = periodLength.load();

    if (period > 0.0)
    {
        // Only the first period of the buffer holds current samples, so the part of b behind it is
        // left untouched.
        const auto num = juce::jmin (juce::roundToInt (period), length);

        for (int c = 0; c < numChannels; ++c)
            loadSamples (b.getWritePointer (c), writeBuffer.getReadPointer (c), num);

        return 0;
    }

    // Limited to the copied length, which may be shorter than the ring, so that neither of the two
    // parts below gets a negative size.
    const auto index = juce::jlimit (0, length, writeIndex.load());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* dest = b.getWritePointer (c);
        const auto* source = writeBuffer.getReadPointer (c);

        // Long buffers are shown as a history, the oldest sample first.
        if (writeBuffer.getNumSamples() >= minUnrolledLength)
        {
            // With a length of 1024 and an index of 300, samples 300 to 1023 go to the front and
            // samples 0 to 299 follow at 724.
            loadSamples (dest, source + index, length - index);
            loadSamples (dest + length - index, source, index);
        }
        else
        {
            loadSamples (dest, source, length);
        }

        FloatSanitizers::sanitizeArray (dest, length);
    }

    // Fetches and resets the count in one atomic step, so samples counted by a writer in between
    // are not lost.
    return numAvailable.exchange (0);
}

// Waits for the data lock, unlike the writers. The write index is kept, so the next write
// continues where the last one ended.
void SimpleRingBuffer::clear()
{
    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
    writeBuffer.clear();
}

//==============================================================================
void SimpleRingBuffer::setPropertyObject (PropertyObject::Ptr newObject)
{
    // Null is ignored, so a buffer that has a property object keeps one until its destructor runs.
    if (newObject == properties || newObject == nullptr)
        return;

    // Assigned before any resize below, because setRingBufferSize asks the current property object
    // for its limits.
    properties = newObject;
    properties->initialiseRingBuffer (this);

    if (auto* updater = getUpdater().getGlobalUIUpdater())
        properties->setGlobalUIUpdater (this, updater);

    auto numSamples = writeBuffer.getNumSamples();
    auto numChannels = writeBuffer.getNumChannels();
    bool tookStoredSize = false;

    // Stored sizes count only for a dimension that is still zero; a buffer in use keeps its own.
    if (numSamples == 0)
    {
        if (auto* stored = properties->properties.getVarPointer (bufferLengthId))
        {
            numSamples = toSize (*stored);
            tookStoredSize = true;
        }
    }

    if (numChannels == 0)
    {
        if (auto* stored = properties->properties.getVarPointer (numChannelsId))
        {
            numChannels = toSize (*stored);
            tookStoredSize = true;
        }
    }

    // Decides whether to resize; setRingBufferSize clamps both sizes again. With the default
    // limits, an empty buffer without stored sizes fails both checks and stays empty, while a
    // stored length of 100 also fails them but still leads to 1 channel of 512 samples.
    if (properties->validateInt (numChannelsId, numChannels))
        setRingBufferSize (numChannels, numSamples);
    else if (properties->validateInt (bufferLengthId, numSamples))
        setRingBufferSize (numChannels, numSamples);
    else if (tookStoredSize)
        setRingBufferSize (numChannels, numSamples);

    setDisplayedValue (0.0f);
    clear();
}

void SimpleRingBuffer::refreshPropertyObject()
{
    // An object of the wanted class is kept together with its stored properties.
    if (properties != nullptr && properties->getClassIndex() == propertyObjectClassIndex)
        return;

    PropertyObject::Ptr newObject;
    PropertyObjectCreator creator = nullptr;

    {
        auto& r = getRegistry();
        const juce::ScopedLock sl (r.lock);

        // Only the pointer is fetched under the registry lock; the creator itself runs after the
        // lock is released.
        if (auto it = r.creators.find (propertyObjectClassIndex); it != r.creators.end())
            creator = it->second;
    }

    if (creator != nullptr)
        newObject = creator (currentWriter.get());

    // Covers an index without a creator as well as a creator that returns null.
    if (newObject == nullptr)
        newObject = new PropertyObject (currentWriter.get());

    setPropertyObject (newObject);
}

void SimpleRingBuffer::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (properties != nullptr)
        properties->setProperty (id, newValue);
}

juce::var SimpleRingBuffer::getProperty (const juce::Identifier& id) const
{
    return properties != nullptr ? properties->getProperty (id) : juce::var::undefined();
}

juce::Array<juce::Identifier> SimpleRingBuffer::getIdentifiers() const
{
    return properties != nullptr ? properties->getPropertyList() : juce::Array<juce::Identifier>();
}

//==============================================================================
void SimpleRingBuffer::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    // A redirect changes only the shape; samples arrive with the next event of another type.
    if (t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
    {
        updateReadBuffer();
        return;
    }

    // The order of the locks matters. A resize holds the data lock while it waits for this one,
    // and read() makes just a single attempt at the data lock, so the two cannot block each other.
    const juce::ScopedLock sl (readLock);
    read (readBuffer);

    // The transform is skipped while there is just a single reference to this buffer, as nobody
    // else holds it then.
    if (properties != nullptr && getReferenceCount() > 1)
        properties->transformReadBuffer (readBuffer);
}

void SimpleRingBuffer::setGlobalUIUpdater (PooledUIUpdater* updater)
{
    // Goes first, since the property object receives what the updater reports afterwards. If it
    // reports none, the property object is not told.
    ComplexDataUIBase::setGlobalUIUpdater (updater);

    if (properties != nullptr)
        if (auto* u = getUpdater().getGlobalUIUpdater())
            properties->setGlobalUIUpdater (this, u);
}

} // namespace orvo
