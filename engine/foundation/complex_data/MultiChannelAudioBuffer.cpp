#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/foundation/variant/VariantBuffer.h"

namespace orvo
{

namespace
{
    /** The process-wide count of buffers and the services they share, guarded by a spin flag:
        buffers come and go on the message thread and on loading threads, never on the audio
        thread, and the guarded steps are short.
    */
    struct SharedServicesOwner
    {
        juce::SpinLock lock;
        int numBuffers = 0;
        std::unique_ptr<MultiChannelAudioBuffer::SharedServices> services;
    };

    SharedServicesOwner& getSharedServicesOwner()
    {
        static SharedServicesOwner owner;
        return owner;
    }

    /** A copy of a stretch of the audio whose memory belongs to one buffer object per channel:
        the returned audio refers into them, and a channel handed out to a script keeps its
        buffer object, and with it the samples, alive when the audio is replaced.
    */
    juce::AudioSampleBuffer makeSharedCopy (const juce::AudioSampleBuffer& source, int start, int length,
                                            juce::Array<juce::var>& channels)
    {
        juce::AudioSampleBuffer view;
        channels.clearQuick();

        const auto numChannels = source.getNumChannels();

        if (numChannels == 0)
            return view;

        if (length <= 0)
        {
            view.setSize (numChannels, 0);
            return view;
        }

        juce::HeapBlock<float*> pointers ((size_t) numChannels);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* owner = new juce::VariantBuffer (length);
            channels.add (juce::var (owner));
            pointers[c] = owner->buffer.getWritePointer (0);

            // The new memory is zeroed: a cleared source needs no copy.
            if (! source.hasBeenCleared())
                juce::FloatVectorOperations::copy (pointers[c], source.getReadPointer (c, start), length);
        }

        view.setDataToReferTo (pointers.get(), numChannels, length);
        return view;
    }
}

//==============================================================================
MultiChannelAudioBuffer::SharedServices::SharedServices()
    : xyzPool (new XYZPool())
{
    formatManager.registerBasicFormats();
}

//==============================================================================
/** A load of a reference as one undoable step; it loads without recording a further step.
    The buffer is watched, not held: a history must not keep the samples of a buffer its owner
    dropped, and a step whose buffer is gone fails so that the undo manager discards it.
*/
class MultiChannelAudioBuffer::UndoableBufferLoad  : public juce::UndoableAction
{
public:
    UndoableBufferLoad (MultiChannelAudioBuffer& b, const juce::String& newRef)
        : buffer (&b), newReference (newRef), oldReference (b.toBase64String())
    {
    }

    bool perform() override     { return load (newReference); }
    bool undo() override        { return load (oldReference); }
    int getSizeInUnits() override   { return 10; }

private:
    bool load (const juce::String& reference)
    {
        auto* b = dynamic_cast<MultiChannelAudioBuffer*> (buffer.get());

        if (b == nullptr)
            return false;

        // Held during the load: a listener told of the new content may drop the last owner.
        // A buffer no pointer owns (a member or a local) is left to its owner: counting it up
        // from zero and back would delete it.
        MultiChannelAudioBuffer::Ptr keepAlive (b->getReferenceCount() > 0 ? b : nullptr);
        const juce::ScopedValueSetter<bool> svs (b->useUndoManagerForLoads, false);
        b->fromBase64String (reference);
        return true;
    }

    juce::WeakReference<ComplexDataUIBase> buffer;
    juce::String newReference, oldReference;
};

//==============================================================================
MultiChannelAudioBuffer::MultiChannelAudioBuffer()
{
    auto& owner = getSharedServicesOwner();
    const juce::SpinLock::ScopedLockType sl (owner.lock);

    // Created under the flag, so that a buffer made at the same time waits for it instead of
    // making a second one.
    if (owner.numBuffers++ == 0)
        owner.services = std::make_unique<SharedServices>();
}

MultiChannelAudioBuffer::~MultiChannelAudioBuffer()
{
    auto& owner = getSharedServicesOwner();
    const juce::SpinLock::ScopedLockType sl (owner.lock);

    // Deleted under the flag, so that a buffer made meanwhile never gets the dying object.
    if (--owner.numBuffers == 0)
        owner.services.reset();
}

bool MultiChannelAudioBuffer::fromBase64String (const juce::String& reference)
{
    if (useUndoManagerForLoads)
        if (auto* um = getUndoManager (true))
            return um->perform (new UndoableBufferLoad (*this, reference));

    if (lastLoadWasOk && reference == referenceString)
        return false;

    // A state restore calls this: nothing a provider throws may leave it.
    try
    {
        if (reference.isEmpty() && isXYZ())
        {
            referenceString = reference;

            {
                SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
                xyzItems.clear();
                nextGeneration();
            }

            getUpdater().sendContentRedirectedMessage();
            lastLoadWasOk = true;
            return true;
        }

        const auto id = getXYZProviderIdFromReference (reference);

        if (id.isValid())
            lastLoadWasOk = loadXYZ (reference);
        else
        {
            xyzProvider = nullptr;
            lastLoadWasOk = loadReference (reference);
        }
    }
    catch (const juce::String&)
    {
        lastLoadWasOk = false;
    }
    catch (const std::exception&)
    {
        lastLoadWasOk = false;
    }

    return lastLoadWasOk;
}

bool MultiChannelAudioBuffer::loadXYZ (const juce::String& reference)
{
    referenceString = reference;
    setXYZProvider (getXYZProviderIdFromReference (reference));

    // A disabled id, an unregistered one or a factory that makes nothing: a file that is
    // not there, not an exception out of a state restore.
    if (xyzProvider == nullptr)
        return false;

    juce::Array<XYZItem> newItems;
    bool ok = false;

    try
    {
        ok = xyzProvider->parse (reference, newItems);
    }
    catch (const juce::String&)
    {
        ok = false;
    }

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        std::swap (xyzItems, newItems);
        nextGeneration();
    }

    getUpdater().sendContentRedirectedMessage();
    return ok;
}

bool MultiChannelAudioBuffer::loadReference (const juce::String& reference)
{
    SampleReference::Ptr loaded;

    // A failed sample from the provider fails the load: its empty audio is no success.
    if (reference.isNotEmpty() && provider != nullptr)
        loaded = provider->loadFile (reference);

    const auto ok = reference.isEmpty() || (loaded != nullptr && loaded->isOk());

    {
        const auto length = ok && loaded != nullptr ? loaded->buffer.getNumSamples() : 0;
        juce::AudioSampleBuffer full, rangeBuffer;
        juce::Array<juce::var> newFullChannels, newRangeChannels;

        // Copied before the write lock: the audio thread waits for the exchange only.
        if (ok && loaded != nullptr)
        {
            full = makeSharedCopy (loaded->buffer, 0, length, newFullChannels);
            rangeBuffer = makeSharedCopy (loaded->buffer, 0, length, newRangeChannels);
        }

        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (ok && loaded != nullptr)
        {
            std::swap (buffer, full);
            sampleRate = loaded->sampleRate;
            referenceString = reference;

            auto loopStart = juce::jmax (0, loaded->loopRange.getStart());
            const auto loopEnd = juce::jmin (length, juce::jmax (loaded->loopRange.getEnd(), loopStart));
            loopStart = juce::jmin (loopStart, loopEnd);
            loopRange = { loopStart, loopEnd };
        }
        else
        {
            // The text stays, so that a state saved after a failed load still names the file
            // (it may be found again on another machine or after a pool refresh).
            std::swap (buffer, full);
            sampleRate = 0.0;
            referenceString = reference;
            loopRange = {};
        }

        currentRange = { 0, length };
        std::swap (currentBuffer, rangeBuffer);
        fullChannels.swapWith (newFullChannels);
        currentChannels.swapWith (newRangeChannels);
        nextGeneration();
    }

    getUpdater().sendContentRedirectedMessage();
    return ok;
}

juce::AudioSampleBuffer MultiChannelAudioBuffer::createRangeBuffer (juce::Range<int> r, juce::Array<juce::var>& channels) const
{
    channels.clearQuick();

    if (r.isEmpty())
        return {};

    SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return makeSharedCopy (buffer, r.getStart(), r.getLength(), channels);
}

void MultiChannelAudioBuffer::setRange (juce::Range<int> newRange)
{
    auto start = juce::jmax (0, newRange.getStart());
    const auto end = juce::jmin (buffer.getNumSamples(), juce::jmax (newRange.getEnd(), start));
    start = juce::jmin (start, end);
    const juce::Range<int> r (start, end);

    if (r == currentRange)
        return;

    juce::Array<juce::var> rangeChannels;
    auto rangeBuffer = createRangeBuffer (r, rangeChannels);

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        currentRange = r;
        std::swap (currentBuffer, rangeBuffer);
        currentChannels.swapWith (rangeChannels);
        nextGeneration();
    }

    getUpdater().sendContentRedirectedMessage();
}

void MultiChannelAudioBuffer::setLoopRange (juce::Range<int> newLoopRange, juce::NotificationType notify)
{
    auto start = juce::jmax (newLoopRange.getStart(), currentRange.getStart());
    const auto end = juce::jmin (currentRange.getEnd(), juce::jmax (newLoopRange.getEnd(), start));
    start = juce::jmin (start, end);
    const juce::Range<int> r (start, end);

    if (r == loopRange)
        return;

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        loopRange = r;
    }

    if (notify != juce::dontSendNotification)
        getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
}

juce::Range<int> MultiChannelAudioBuffer::getLoopRange (bool subtractStart) const noexcept
{
    auto r = currentRange;

    if (! loopRange.isEmpty() && loopRange.getStart() < currentRange.getEnd())
    {
        const auto start = juce::jmax (loopRange.getStart(), currentRange.getStart());
        r = { start, juce::jmax (start, juce::jmin (loopRange.getEnd(), currentRange.getEnd())) };
    }

    return subtractStart ? r - currentRange.getStart() : r;
}

void MultiChannelAudioBuffer::loadBuffer (const juce::AudioSampleBuffer& newBuffer, double newSampleRate, juce::Range<int> newLoopRange)
{
    replaceWholeAudio (newBuffer, newSampleRate, [this, newLoopRange] (int length)
    {
        if (! newLoopRange.isEmpty())
        {
            const auto start = juce::jmax (0, newLoopRange.getStart());
            loopRange = { start, juce::jmax (start, juce::jmin (length, newLoopRange.getEnd())) };
        }
    });

    getUpdater().sendContentRedirectedMessage();
}

void MultiChannelAudioBuffer::replaceWholeAudio (const juce::AudioSampleBuffer& source, double newSampleRate,
                                                 const std::function<void (int length)>& setLoopUnderLock)
{
    // Copied before the write lock: the audio thread waits for the exchange only.
    const auto length = source.getNumSamples();
    juce::Array<juce::var> newFullChannels, newRangeChannels;
    auto full = makeSharedCopy (source, 0, length, newFullChannels);
    auto rangeBuffer = makeSharedCopy (source, 0, length, newRangeChannels);

    SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
    std::swap (buffer, full);
    std::swap (currentBuffer, rangeBuffer);
    fullChannels.swapWith (newFullChannels);
    currentChannels.swapWith (newRangeChannels);
    referenceString = "{INTERNAL}";
    sampleRate = newSampleRate;
    currentRange = { 0, length };
    setLoopUnderLock (length);
    nextGeneration();
}


void MultiChannelAudioBuffer::loadFromSampleReference (SampleReference::Ptr s)
{
    if (s == nullptr)
        return;

    replaceWholeAudio (s->buffer, s->sampleRate, [this, &s] (int) { loopRange = s->loopRange; });

    lastLoadWasOk = true;
    getUpdater().sendContentRedirectedMessage();
}

void MultiChannelAudioBuffer::swapCurrentBuffer (juce::AudioSampleBuffer& other)
{
    // The current audio lives in buffer objects that handed-out channels may share: the
    // caller gets a copy it owns, and its audio moves into buffer objects of its own.
    juce::Array<juce::var> newChannels;
    auto newCurrent = makeSharedCopy (other, 0, other.getNumSamples(), newChannels);

    juce::AudioSampleBuffer previous;
    previous.makeCopyOf (currentBuffer);

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        std::swap (currentBuffer, newCurrent);
        currentChannels.swapWith (newChannels);
        nextGeneration();
    }

    std::swap (other, previous);
    getUpdater().sendContentRedirectedMessage();
}

float* const* MultiChannelAudioBuffer::getWritePointers()
{
    return currentBuffer.getArrayOfWritePointers();
}

juce::var MultiChannelAudioBuffer::getChannelBuffer (int channelIndex, bool getFullBuffer)
{
    const auto& b = getFullBuffer ? buffer : currentBuffer;
    const auto& channels = getFullBuffer ? fullChannels : currentChannels;

    if (! juce::isPositiveAndBelow (channelIndex, b.getNumChannels()))
        return {};

    // Refers into the channel's buffer object, which it keeps alive.
    if (auto* owner = juce::VariantBuffer::getBuffer (channels[channelIndex]))
        return juce::var (new juce::VariantBuffer (owner, 0, b.getNumSamples()));

    return juce::var (new juce::VariantBuffer (0));
}

//==============================================================================
void MultiChannelAudioBuffer::registerXYZProvider (const juce::Identifier& id, std::function<XYZProviderBase* ()> createProvider)
{
    if (! id.isValid() || xyzFactories.size() >= numProviderSlots)
        return;

    for (const auto& slot : xyzFactories)
        if (slot.id == id)
            return;

    xyzFactories.add ({ id, std::move (createProvider) });
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getAvailableXYZProviders() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& slot : xyzFactories)
        if (! disabledXYZProviders.contains (slot.id))
            ids.add (slot.id);

    return ids;
}

void MultiChannelAudioBuffer::setXYZProvider (const juce::Identifier& id)
{
    static const juce::Identifier singleSample ("Single Sample");

    if (! id.isValid() || id == singleSample || disabledXYZProviders.contains (id))
    {
        xyzProvider = nullptr;
        return;
    }

    if (xyzProvider != nullptr && xyzProvider->getId() == id)
        return;

    std::function<XYZProviderBase* ()> create;

    for (const auto& slot : xyzFactories)
        if (slot.id == id)
            create = slot.createProvider;

    // An empty factory counts as a missing one.
    xyzProvider = create ? XYZProviderBase::Ptr (create()) : nullptr;
}

juce::Identifier MultiChannelAudioBuffer::getXYZProviderId() const
{
    return xyzProvider != nullptr ? xyzProvider->getId() : juce::Identifier();
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::getFirstXYZData() const
{
    SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return xyzItems.isEmpty() ? nullptr : xyzItems.getReference (0).data;
}

MultiChannelAudioBuffer::XYZPool::Ptr MultiChannelAudioBuffer::getSharedXYZPool()
{
    auto* services = getSharedServices();
    return services != nullptr ? services->xyzPool : nullptr;
}

juce::Identifier MultiChannelAudioBuffer::getXYZProviderIdFromReference (const juce::String& reference)
{
    if (! reference.startsWith ("{XYZ::"))
        return {};

    const auto id = reference.upToFirstOccurrenceOf ("}", false, false).fromLastOccurrenceOf (":", false, false);
    return id.isEmpty() ? juce::Identifier() : juce::Identifier (id);
}

//==============================================================================
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::loadFile (const juce::String& reference)
{
    const juce::ScopedLock sl (pool.getLock());
    const auto index = indexOf (reference);

    if (index >= 0)
        return pool[index];

    return new SampleReference (false, reference);
}

juce::File MultiChannelAudioBuffer::XYZPool::parseFileReference (const juce::String& reference)
{
    return juce::File::isAbsolutePath (reference) ? juce::File (reference) : juce::File();
}

int MultiChannelAudioBuffer::XYZPool::indexOf (const juce::String& reference) const
{
    const juce::ScopedLock sl (pool.getLock());

    for (int i = 0; i < pool.size(); ++i)
        if (pool.getUnchecked (i)->reference == reference)
            return i;

    return -1;
}

MultiChannelAudioBuffer::XYZProviderBase::XYZProviderBase (XYZPool::Ptr poolToUse)
    : pool (poolToUse != nullptr ? poolToUse : XYZPool::Ptr (new XYZPool()))
{
}

MultiChannelAudioBuffer::XYZProviderBase::~XYZProviderBase() = default;

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZProviderBase::loadFromPool (const juce::String& reference)
{
    if (auto s = pool->loadFile (reference); s != nullptr && s->isOk())
        return s;

    auto dp = getDataProvider();
    auto s = dp != nullptr ? dp->loadFile (reference) : nullptr;

    if (s == nullptr || ! s->isOk())
        throw s != nullptr ? s->r.getErrorMessage() : (reference + " not found");

    pool->pool.add (s);
    return s;
}

void MultiChannelAudioBuffer::XYZProviderBase::removeFromPool (SampleReference::Ptr s)
{
    pool->pool.removeObject (s.get());
}

juce::String MultiChannelAudioBuffer::XYZProviderBase::getWildcard() const
{
    return "{XYZ::" + getId().toString() + "}";
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZProviderBase::getPooledSample (int index) const
{
    return pool->pool[index];
}

//==============================================================================
void MultiChannelAudioBuffer::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    using Type = ComplexDataUIUpdaterBase::EventType;

    switch (t)
    {
        case Type::ContentRedirected:   bufferWasLoaded(); break;
        case Type::ContentChange:       bufferWasModified(); break;
        case Type::DisplayIndex:        sampleIndexChanged ((int) newValue); break;
        case Type::Idle:
        default:                        break;
    }
}

MultiChannelAudioBuffer::SharedServices* MultiChannelAudioBuffer::getSharedServices() noexcept
{
    auto& owner = getSharedServicesOwner();
    const juce::SpinLock::ScopedLockType sl (owner.lock);
    return owner.services.get();
}

MultiChannelAudioBuffer::SampleReference::SampleReference (bool ok, const juce::String& text)
    : r (ok ? juce::Result::ok() : juce::Result::fail (text + " not found")),
      reference (text)
{
}

//==============================================================================
MultiChannelAudioBuffer::DataProvider::~DataProvider()
{
    masterReference.clear();
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::DataProvider::loadAbsoluteFile (const juce::File& file,
                                                                                                     const juce::String& reference)
{
    // A dropped file or a map's sample may be crafted: its chunks and its header's claims are
    // checked before anything is allocated or read.
    const auto reader = AudioFileReading::createReader (afm, file);

    if (reader == nullptr)
    {
        SampleReference::Ptr failed (new SampleReference (false, reference));
        failed->r = juce::Result::fail (file.getFileName() + " can't be loaded");
        return failed;
    }

    SampleReference::Ptr s (new SampleReference (true, reference));
    s->buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&s->buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    s->sampleRate = reader->sampleRate;
    return s;
}

} // namespace orvo
