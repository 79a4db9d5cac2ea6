#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

namespace orvo
{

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
