#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include "engine/foundation/helpers/AudioFileChunks.h"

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
}

//==============================================================================
MultiChannelAudioBuffer::SharedServices::SharedServices()
{
    formatManager.registerBasicFormats();
}

//==============================================================================
MultiChannelAudioBuffer::MultiChannelAudioBuffer()
{
    providerSlots.ensureStorageAllocated (numProviderSlots);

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
    SampleReference::Ptr loaded;

    if (reference.isNotEmpty() && provider != nullptr)
        loaded = provider->loadFile (reference);

    const auto ok = reference.isEmpty() || (loaded != nullptr && loaded->isOk());

    {
        const auto length = ok && loaded != nullptr ? loaded->buffer.getNumSamples() : 0;
        juce::AudioSampleBuffer full, rangeBuffer;

        // Copied before the write lock: the audio thread waits for the exchange only.
        if (ok && loaded != nullptr)
        {
            full.makeCopyOf (loaded->buffer);
            rangeBuffer.makeCopyOf (loaded->buffer);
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
    }

    getUpdater().sendContentRedirectedMessage();
    return ok;
}

juce::AudioSampleBuffer MultiChannelAudioBuffer::createRangeBuffer (juce::Range<int> r) const
{
    juce::AudioSampleBuffer b;

    if (r.isEmpty())
        return b;

    SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    b.setSize (buffer.getNumChannels(), r.getLength());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        b.copyFrom (c, 0, buffer, c, r.getStart(), r.getLength());

    return b;
}

void MultiChannelAudioBuffer::setRange (juce::Range<int> newRange)
{
    auto start = juce::jmax (0, newRange.getStart());
    const auto end = juce::jmin (buffer.getNumSamples(), juce::jmax (newRange.getEnd(), start));
    start = juce::jmin (start, end);
    const juce::Range<int> r (start, end);

    if (r == currentRange)
        return;

    auto rangeBuffer = createRangeBuffer (r);

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        currentRange = r;
        std::swap (currentBuffer, rangeBuffer);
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
    juce::AudioSampleBuffer full, rangeBuffer;
    full.makeCopyOf (newBuffer);
    rangeBuffer.makeCopyOf (newBuffer);
    const auto length = newBuffer.getNumSamples();

    {
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        std::swap (buffer, full);
        std::swap (currentBuffer, rangeBuffer);
        referenceString = "{INTERNAL}";
        sampleRate = newSampleRate;
        currentRange = { 0, length };

        if (! newLoopRange.isEmpty())
        {
            const auto start = juce::jmax (0, newLoopRange.getStart());
            loopRange = { start, juce::jmax (start, juce::jmin (length, newLoopRange.getEnd())) };
        }
    }

    getUpdater().sendContentRedirectedMessage();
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
    // A dropped file may be crafted: its metadata chunks are checked before a reader sees them.
    auto stream = file.createInputStream();
    std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr && AudioFileChunks::havePlausibleSizes (*stream)
                                                         ? afm.createReaderFor (std::move (stream)) : nullptr);

    // A buffer holds at most an int's worth of samples per channel.
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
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
