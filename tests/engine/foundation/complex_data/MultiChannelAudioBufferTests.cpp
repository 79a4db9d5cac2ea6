#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
/** A provider that reads plain files by their path, as file-based providers do. */
struct PathProvider  : public MultiChannelAudioBuffer::DataProvider
{
    PathProvider()      { afm.registerBasicFormats(); }

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return loadAbsoluteFile (parseFileReference (reference), reference);
    }

    juce::File parseFileReference (const juce::String& reference) override    { return juce::File (reference); }
};
}

TEST (MultiChannelAudioBufferSampleReference, AFailedReferenceSaysItWasNotFoundAndKeepsItsText)
{
    const MultiChannelAudioBuffer::SampleReference ok (true, "{PROJECT_FOLDER}a.wav");
    const MultiChannelAudioBuffer::SampleReference failed (false, "{PROJECT_FOLDER}a.wav");

    EXPECT_TRUE (ok.isOk());
    EXPECT_FALSE (failed.isOk());
    EXPECT_EQ (failed.r.getErrorMessage(), "{PROJECT_FOLDER}a.wav not found");
    EXPECT_TRUE (ok == failed);
    EXPECT_EQ (ok.sampleRate, 0.0);
    EXPECT_TRUE (ok.loopRange.isEmpty());
}

TEST (MultiChannelAudioBufferDataProvider, AnAbsoluteFileLoadsWholeOrFailsNamingTheFile)
{
    juce::TemporaryFile wavFile (".wav"), textFile (".wav");
    juce::AudioBuffer<float> source (2, 777);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, (float) ((i * (c + 3)) % 101) / 128.0f);

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.getFile().createOutputStream().release(), 32000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
    }

    ASSERT_TRUE (textFile.getFile().replaceWithText ("not audio"));

    juce::ReferenceCountedObjectPtr<PathProvider> provider (new PathProvider());
    auto loaded = provider->loadFile (wavFile.getFile().getFullPathName());

    ASSERT_TRUE (loaded->isOk());
    EXPECT_EQ (loaded->reference, wavFile.getFile().getFullPathName());
    EXPECT_EQ (loaded->sampleRate, 32000.0);
    ASSERT_EQ (loaded->buffer.getNumChannels(), 2);
    ASSERT_EQ (loaded->buffer.getNumSamples(), 777);

    for (int c = 0; c < 2; ++c)
        for (int i : { 0, 1, 400, 776 })
            EXPECT_EQ (loaded->buffer.getSample (c, i), source.getSample (c, i)) << c << " " << i;

    for (const auto& f : { textFile.getFile(), wavFile.getFile().getSiblingFile ("absent.wav") })
    {
        auto failed = provider->loadFile (f.getFullPathName());
        EXPECT_FALSE (failed->isOk());
        EXPECT_EQ (failed->r.getErrorMessage(), f.getFileName() + " can't be loaded");
        EXPECT_EQ (failed->reference, f.getFullPathName());
    }
}

} // namespace orvo
