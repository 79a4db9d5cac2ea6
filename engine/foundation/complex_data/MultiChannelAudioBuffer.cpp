#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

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
        SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (ok && loaded != nullptr)
        {
            buffer.makeCopyOf (loaded->buffer);
            sampleRate = loaded->sampleRate;
            referenceString = reference;
        }
        else
        {
            buffer.setSize (0, 0);
            sampleRate = 0.0;
            referenceString = {};
        }
    }

    getUpdater().sendContentRedirectedMessage();
    return ok;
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
    std::unique_ptr<juce::AudioFormatReader> reader (afm.createReaderFor (file.createInputStream()));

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
