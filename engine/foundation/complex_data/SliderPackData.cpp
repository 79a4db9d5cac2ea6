#include "engine/foundation/complex_data/SliderPackData.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/variant/DoubleFromText.h"

#include <bit>
#include <cstring>

namespace orvo
{

namespace
{
    /** The samples of a buffer for writing, with its cleared flag dropped (the memory of every
        buffer made here is zeroed when it is made). The flag is written only while it is set:
        the audio thread and the message thread write values of one shared buffer at once, and
        the framework's write pointer stores the flag at every call.
    */
    float* getSamples (juce::VariantBuffer* b) noexcept
    {
        if (b == nullptr || b->size <= 0)
            return nullptr;

        return b->buffer.hasBeenCleared() ? b->buffer.getWritePointer (0)
                                          : const_cast<float*> (b->buffer.getReadPointer (0));
    }

    const float* getSamples (const juce::VariantBuffer* b) noexcept
    {
        return b != nullptr && b->size > 0 ? b->buffer.getReadPointer (0) : nullptr;
    }

}

//==============================================================================
/** An undoable edit of one value or of all values; it holds its slider pack by weak reference,
    so that a pack deleted before the undo is skipped.
*/
class SliderPackData::SliderPackAction  : public juce::UndoableAction
{
public:
    SliderPackAction (SliderPackData& d, int i, float oldV, float newV, juce::NotificationType n)
        : data (&d), index (i), oldValue (oldV), newValue (newV), notification (n), isSingleValue (true)
    {
    }

    SliderPackAction (SliderPackData& d, const juce::Array<float>& values, juce::NotificationType n)
        : data (&d), notification (n), isSingleValue (false), newData (values)
    {
        d.writeToFloatArray (oldData);
    }

    bool perform() override     { return apply (newValue, newData); }
    bool undo() override        { return apply (oldValue, oldData); }

private:
    bool apply (float value, juce::Array<float>& values)
    {
        auto* d = static_cast<SliderPackData*> (data.get());

        if (d == nullptr)
            return false;

        if (isSingleValue)
            d->setValueDirect (index, value, notification);
        else
            d->setFromFloatArrayDirect (values, notification);

        return true;
    }

    juce::WeakReference<ComplexDataUIBase> data;
    int index = -1;
    float oldValue = 0.0f, newValue = 0.0f;
    juce::NotificationType notification;
    bool isSingleValue;
    juce::Array<float> oldData, newData;
};

//==============================================================================
SliderPackData::Listener::~Listener()
{
    if (auto* d = static_cast<SliderPackData*> (listenedData.get()))
        d->getUpdater().removeEventListener (this);
}

void SliderPackData::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    auto* d = static_cast<SliderPackData*> (listenedData.get());

    switch (t)
    {
        case ComplexDataUIUpdaterBase::EventType::DisplayIndex:        displayedIndexChanged (d, (int) newValue); break;
        case ComplexDataUIUpdaterBase::EventType::ContentChange:       sliderPackChanged (d, (int) newValue); break;
        case ComplexDataUIUpdaterBase::EventType::ContentRedirected:   sliderAmountChanged (d, newValue); break;
        case ComplexDataUIUpdaterBase::EventType::Idle:
        default: break;
    }
}

//==============================================================================
SliderPackData::SliderPackData (juce::UndoManager* undoManagerToUse, PooledUIUpdater* updater)
    : dataBuffer (new juce::VariantBuffer (defaultNumSliders))
{
    // A count or value given as text may first be read in a MIDI callback.
    DoubleFromText::prepareForAudioThread();

    if (auto* s = getSamples (dataBuffer.get()))
        juce::FloatVectorOperations::fill (s, defaultValue, defaultNumSliders);

    setUndoManager (undoManagerToUse);

    if (updater != nullptr && getUpdater().getGlobalUIUpdater() == nullptr)
        setGlobalUIUpdater (updater);
}

SliderPackData::~SliderPackData()
{
    // The buffer may refer to the block: it goes first.
    dataBuffer = nullptr;
    preallocatedData = nullptr;
}

//==============================================================================
double SliderPackData::setRange (double minValue, double maxValue, double newStepSize)
{
    minimum = minValue;
    maximum = juce::jmax (maxValue, minValue);
    stepSize = newStepSize;
    return maximum;
}

void SliderPackData::setNumSliders (int newNumSliders)
{
    newNumSliders = juce::jmin (newNumSliders, maxNumSliders);

    // A count of 0 would leave editors and modules with nothing to show or read: it changes nothing.
    if (newNumSliders <= 0 || newNumSliders == getNumSliders())
        return;

    juce::VariantBuffer::Ptr newBuffer;

    for (;;)
    {
        // The new buffer is made before the write lock is taken: other threads wait on it.
        auto usesBlock = false;

        {
            const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
            usesBlock = preallocatedLength > 0;
        }

        if (! usesBlock && newBuffer == nullptr)
        {
            newBuffer = new juce::VariantBuffer (newNumSliders);

            if (auto* dst = getSamples (newBuffer.get()))
                juce::FloatVectorOperations::fill (dst, (float) juce::jlimit (minimum, maximum, (double) defaultValue), newNumSliders);
        }

        // The values are taken and the storage changed under the write lock, which every writer
        // of the storage holds for its whole step: another writer's exchange between them would
        // be undone. One lock only: a resizing node and a slot's hand-over come holding it.
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (preallocatedLength > 0)
        {
            dataBuffer->referTo (preallocatedData.get(), 0, juce::jmin (preallocatedLength, newNumSliders));
            storageChanged();
            break;
        }

        // the pack left its block since the look above: the buffer is made now
        if (newBuffer == nullptr)
            continue;

        if (auto* dst = getSamples (newBuffer.get()))
            if (auto* src = getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())))
                juce::FloatVectorOperations::copy (dst, src, juce::jmin (dataBuffer->size, newNumSliders));

        exchangeStorage (newBuffer);
        break;
    }

    // The holders of the old buffer (now in newBuffer) hear of the new one before it goes.
    getUpdater().sendContentRedirectedMessage();
    newBuffer = nullptr;
}

int SliderPackData::getNumSliders() const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return dataBuffer != nullptr ? dataBuffer->size : 0;
}

void SliderPackData::setValue (int sliderIndex, float value, juce::NotificationType n, bool useUndo)
{
    if (auto* um = getUndoManager (useUndo))
        um->perform (new SliderPackAction (*this, sliderIndex, getValue (sliderIndex), value, n));
    else
        setValueDirect (sliderIndex, value, n);
}

void SliderPackData::setValueDirect (int sliderIndex, float value, juce::NotificationType n)
{
    // The range limit lets NaN through, and modules read the value unchecked.
    FloatSanitizers::sanitizeFloatNumber (value);
    value = (float) juce::jlimit (minimum, maximum, (double) value);

    {
        const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

        if (juce::isPositiveAndBelow (sliderIndex, dataBuffer->size))
        {
            // Other writers and the audio thread hold the same shared lock: the value itself
            // is written and read atomically.
            std::atomic_ref<float> (getSamples (dataBuffer.get())[sliderIndex]).store (value, std::memory_order_relaxed);
        }
    }

    getUpdater().sendContentChangeMessage (n, sliderIndex);
}

float SliderPackData::getValue (int sliderIndex) const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    if (dataBuffer == nullptr || ! juce::isPositiveAndBelow (sliderIndex, dataBuffer->size))
        return defaultValue;

    auto* samples = const_cast<float*> (getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())));
    return std::atomic_ref<float> (samples[sliderIndex]).load (std::memory_order_relaxed);
}

float SliderPackData::getValueAfterGrowing (int sliderIndex) const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    if (dataBuffer != nullptr && juce::isPositiveAndBelow (sliderIndex, dataBuffer->size))
    {
        auto* samples = const_cast<float*> (getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())));
        return std::atomic_ref<float> (samples[sliderIndex]).load (std::memory_order_relaxed);
    }

    if (preallocatedLength > 0 && juce::isPositiveAndBelow (sliderIndex, preallocatedLength))
    {
        auto* block = const_cast<float*> (getSamples (static_cast<const juce::VariantBuffer*> (preallocatedData.get())));
        return std::atomic_ref<float> (block[sliderIndex]).load (std::memory_order_relaxed);
    }

    return (float) juce::jlimit (minimum, maximum, (double) defaultValue);
}

void SliderPackData::setFromFloatArray (juce::Array<float>& newValues, juce::NotificationType n, bool useUndo)
{
    if (auto* um = getUndoManager (useUndo))
        um->perform (new SliderPackAction (*this, newValues, n));
    else
        setFromFloatArrayDirect (newValues, n);
}

void SliderPackData::setFromFloatArrayDirect (juce::Array<float>& newValues, juce::NotificationType n)
{
    {
        const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
        const auto len = juce::jmin (dataBuffer->size, newValues.size());

        FloatSanitizers::sanitizeArray (newValues.getRawDataPointer(), len);

        auto* dst = getSamples (dataBuffer.get());

        for (int i = 0; i < len; ++i)
            std::atomic_ref<float> (dst[i]).store (newValues.getUnchecked (i), std::memory_order_relaxed);
    }

    getUpdater().sendContentChangeMessage (n, -1);
}

void SliderPackData::writeToFloatArray (juce::Array<float>& out) const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    // Other threads store single sliders under the same shared lock: each value is read
    // atomically, as they write it.
    if (auto* src = getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())))
    {
        const auto num = dataBuffer->size;
        out.ensureStorageAllocated (out.size() + num);

        for (int i = 0; i < num; ++i)
            out.add (std::atomic_ref<float> (const_cast<float*> (src)[i]).load (std::memory_order_relaxed));
    }
}

void SliderPackData::setFromVar (const juce::var& v, bool notify, const std::function<bool()>& isStillWanted)
{
    if (auto* b = juce::VariantBuffer::getBuffer (v))
    {
        swapDataIfStillWanted (juce::VariantBuffer::Ptr (b), notify, isStillWanted);
        return;
    }

    if (auto* a = v.getArray())
    {
        const auto num = juce::jmin (a->size(), maxNumSliders);

        if (num == 0)
            return;

        juce::VariantBuffer::Ptr newBuffer (new juce::VariantBuffer (num));
        auto* dst = getSamples (newBuffer.get());

        for (int i = 0; i < num; ++i)
        {
            auto f = (float) (*a)[i];
            dst[i] = FloatSanitizers::sanitizeFloatNumber (f);
        }

        swapDataIfStillWanted (newBuffer, notify, isStillWanted);
    }
}

bool SliderPackData::setFromArrayInPlace (const juce::var& array) noexcept
{
    auto* a = array.getArray();

    if (a == nullptr)
        return false;

    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    if (dataBuffer == nullptr || a->size() != dataBuffer->size)
        return false;

    // A buffer that another pack or a script holds too keeps its values: the array is to
    // become this pack's own storage, as it does through setFromVar().
    if (dataBuffer->getReferenceCount() != 1)
        return false;

    auto* dst = getSamples (dataBuffer.get());

    // Editors read the values meanwhile on the message thread, one by one: each is stored
    // atomically, as single-value writes store it.
    for (int i = 0; i < a->size(); ++i)
    {
        auto f = (float) a->getReference (i);
        std::atomic_ref<float> (dst[i]).store (FloatSanitizers::sanitizeFloatNumber (f), std::memory_order_relaxed);
    }

    return true;
}

juce::var SliderPackData::getDataArray() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return juce::var (dataBuffer.get());
}

const float* SliderPackData::getCachedData() const noexcept
{
    return getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get()));
}

void SliderPackData::swapData (juce::VariantBuffer::Ptr newBuffer, bool notify)
{
    swapDataIfStillWanted (std::move (newBuffer), notify, {});
}

void SliderPackData::swapDataIfStillWanted (juce::VariantBuffer::Ptr newBuffer, bool notify, const std::function<bool()>& isStillWanted)
{
    if (newBuffer == nullptr)
        return;

    auto exchanged = false;

    {
        // Another writer's exchange never runs between this one's look at the storage and its
        // change of it: each holds the write lock for its step. The listeners are told outside:
        // they may take other locks.
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        // Asked here, so that a newer write under the read lock comes either before the answer
        // or after the new storage is in.
        if (isStillWanted && ! isStillWanted())
            return;

        exchanged = exchangeStorage (newBuffer);
    }

    // The holders of the old buffer (now in newBuffer) read it until they are told of the new
    // one: an exchange tells them even without notify (a script's setValue), and the old buffer
    // is released after that, outside the lock. The block a preallocated pack refers to stays,
    // but a new count in it is told as well. A reader told of another writer's buffer meanwhile
    // compares the storage generation.
    if (notify || exchanged)
        getUpdater().sendContentRedirectedMessage();

    newBuffer = nullptr;
}

bool SliderPackData::exchangeStorage (juce::VariantBuffer::Ptr& newBuffer)
{
    if (preallocatedLength > 0)
    {
        const auto num = juce::jmin (newBuffer->size, preallocatedLength);

        // Voices read the block meanwhile: the values are stored one by one, atomically, as
        // the other whole-array writes do.
        if (auto* src = getSamples (static_cast<const juce::VariantBuffer*> (newBuffer.get())))
            if (auto* dst = getSamples (preallocatedData.get()); dst != nullptr && dst != src)
                for (int i = 0; i < num; ++i)
                    std::atomic_ref<float> (dst[i]).store (src[i], std::memory_order_relaxed);

        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        // The block stays, but another count (or a buffer that left it) makes the holders'
        // records out of date: they must hear of it, with notification or without.
        const auto moved = num != dataBuffer->size
                           || getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())) != getSamples (preallocatedData.get());

        if (moved)
            storageChanged();

        dataBuffer->referTo (preallocatedData.get(), 0, num);
        return moved;
    }

    if (newBuffer == dataBuffer)
        return false;

    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
    std::swap (dataBuffer, newBuffer);
    storageChanged();
    return true;
}

int SliderPackData::getPreallocatedLength() const noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return preallocatedLength;
}

void SliderPackData::setUsePreallocatedLength (int length)
{
    const auto newLength = juce::jlimit (0, maxNumSliders, length);

    // Both the buffer and the block are released after the listeners heard of the new ones.
    juce::VariantBuffer::Ptr previous, previousBlock;

    for (;;)
    {
        // The buffers are made for the size seen here, before the write lock: other threads
        // wait on it. Another writer that changed the size meanwhile makes this look again.
        int size = 0, currentLength = 0;

        {
            const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
            size = dataBuffer->size;
            currentLength = preallocatedLength;
        }

        if (newLength == currentLength)
            return;

        const auto num = newLength > 0 ? juce::jmin (size, newLength) : size;
        juce::VariantBuffer::Ptr newBlock, newBuffer;

        if (newLength > 0)
        {
            newBlock = new juce::VariantBuffer (newLength);

            // A new buffer that refers to the block takes the old one's place: pointing the old
            // one at the block would free the storage it owns (which the holders still read)
            // under the lock, and a buffer shared with a script keeps its own memory.
            newBuffer = new juce::VariantBuffer (newBlock.get(), 0, num);
        }
        else
        {
            newBuffer = new juce::VariantBuffer (size);
        }

        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (dataBuffer->size != size || preallocatedLength != currentLength)
            continue;

        if (auto* src = getSamples (static_cast<const juce::VariantBuffer*> (dataBuffer.get())))
            if (auto* dst = getSamples (newLength > 0 ? newBlock.get() : newBuffer.get()))
                juce::FloatVectorOperations::copy (dst, src, num);

        std::swap (dataBuffer, newBuffer);
        std::swap (preallocatedData, newBlock);
        preallocatedLength = newLength;
        previous = newBuffer;
        previousBlock = newBlock;
        storageChanged();
        break;
    }

    // The holders of the previous buffer and block hear of the new ones before they are
    // released, outside the lock.
    getUpdater().sendContentRedirectedMessage();
    previous = nullptr;
    previousBlock = nullptr;
}

//==============================================================================
void SliderPackData::setDisplayedIndex (int index) noexcept
{
    nextIndexToDisplay.store (index, std::memory_order_relaxed);
    setDisplayedValue ((float) index);
}

void SliderPackData::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    l->listenedData = this;
    getUpdater().addEventListener (l);
}

void SliderPackData::removeListener (Listener* l)
{
    if (l == nullptr)
        return;

    l->listenedData = nullptr;
    getUpdater().removeEventListener (l);
}

void SliderPackData::sendValueChangeMessage (int index, juce::NotificationType n)
{
    getUpdater().sendContentChangeMessage (n, index);
}

//==============================================================================
juce::String SliderPackData::toBase64() const
{
    juce::Array<float> values;
    writeToFloatArray (values);

    juce::MemoryBlock block ((size_t) values.size() * sizeof (float));

    for (int i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<juce::uint32> (values.getUnchecked (i)));
        std::memcpy (static_cast<char*> (block.getData()) + (size_t) i * sizeof (float), &bits, sizeof (float));
    }

    return block.toBase64Encoding();
}

juce::VariantBuffer::Ptr SliderPackData::decodeBuffer (const juce::String& b64)
{
    // The guarded decoder refuses a byte count that the text cannot hold, so a damaged count
    // allocates nothing; the count of values is then limited to what a pack may have.
    juce::MemoryBlock block;

    if (b64.isEmpty() || ! Base64Helpers::decodeMemoryBlock (b64, block))
        return nullptr;

    const auto num = (int) juce::jmin (block.getSize() / sizeof (float), (size_t) maxNumSliders);

    if (num == 0)
        return nullptr;

    juce::VariantBuffer::Ptr b (new juce::VariantBuffer (num));
    auto* dst = getSamples (b.get());

    for (int i = 0; i < num; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, static_cast<const char*> (block.getData()) + (size_t) i * sizeof (float), sizeof (float));
        dst[i] = std::bit_cast<float> (juce::ByteOrder::swapIfBigEndian (bits));
    }

    return b;
}

void SliderPackData::fromBase64 (const juce::String& b64)
{
    if (auto b = decodeBuffer (b64))
    {
        // Saved text is taken as it is, except for what no module could play.
        FloatSanitizers::sanitizeArray (getSamples (b.get()), b->size);
        swapData (b, true);
    }
}

bool SliderPackData::fromBase64String (const juce::String& b64)
{
    if (b64.isEmpty())
        return getNumSliders() > 0;

    // A text that holds no value is a failed restore, not an unchanged pack.
    auto b = decodeBuffer (b64);

    if (b == nullptr)
        return false;

    FloatSanitizers::sanitizeArray (getSamples (b.get()), b->size);
    swapData (b, true);
    return getNumSliders() > 0;
}

juce::String SliderPackData::arrayToBase64 (const juce::var& array)
{
    juce::MemoryBlock block;

    if (auto* a = array.getArray())
    {
        block.setSize ((size_t) a->size() * sizeof (float));

        for (int i = 0; i < a->size(); ++i)
        {
            const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<juce::uint32> ((float) (*a)[i]));
            std::memcpy (static_cast<char*> (block.getData()) + (size_t) i * sizeof (float), &bits, sizeof (float));
        }
    }

    return block.toBase64Encoding();
}

juce::var SliderPackData::base64ToArray (const juce::String& b64)
{
    auto b = decodeBuffer (b64);

    if (b == nullptr)
        return {};

    juce::Array<juce::var> values;
    values.ensureStorageAllocated (b->size);

    for (int i = 0; i < b->size; ++i)
        values.add ((double) getSamples (static_cast<const juce::VariantBuffer*> (b.get()))[i]);

    return values;
}

} // namespace orvo
