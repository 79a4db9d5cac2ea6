/*
 * Generates a sine as a WAV file, wraps it in a sampler's map, exports the module tree of that
 * project and builds a new instrument from it. The instrument then renders one note through the
 * calls a host makes, and the output is checked for silence before the note, for level and for
 * pitch. The helpers run in that order, since the map refers to the file by its path and must find
 * it on disk.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FileHandlerBase.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Shared by the file, the playback and the frequency measurement, so that the key alone shifts the
// pitch.
constexpr double samplerSampleRate = 44100.0;

/** A two-second 440 Hz sine as a WAV file. */
juce::File writeSineFile (const juce::File& file)
{
    // 88200 samples. The test renders 15360 samples of the note at about 1.19 times the speed,
    // which uses some 18300 of them, so the sine doesn't run out.
    const auto numSamples = 2 * (int) samplerSampleRate;
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / samplerSampleRate));

    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), samplerSampleRate, 2, 24, {}, 0));
    // The writer now owns the stream and deletes it, so the unique_ptr has to let go of it.
    stream.release();
    writer->writeFromAudioSampleBuffer (signal, 0, numSamples);
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // the caller uses it.
    return file;
}

/** The module tree of a project with one sampler whose map (built in memory, so saved whole
    with the tree) maps the sine, rooted at A4, to the keys 60..80.
*/
juce::ValueTree createSamplerPreset (const juce::File& sampleFile)
{
    // Needed only to build and export the project; the returned tree holds its own reference to
    // the data and outlives it.
    FrontendProcessor builder ({});
    auto* chain = builder.getMainSynthChain();
    auto* factory = chain->getFactoryType();
    const auto& types = factory->listTypes();

    // The factory creates modules by their position in its type list, so the sampler is looked up
    // by class type and its index passed on.
    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i].type != ModulatorSampler::getClassType())
            continue;

        auto generator = factory->createProcessor (i, "Sampler");

        if (auto* sampler = dynamic_cast<ModulatorSampler*> (generator.release()))
        {
            sampler->ensureDefaultEnvelope();
            chain->getHandler()->add (sampler, nullptr);

            juce::ValueTree map ("samplemap");
            map.setProperty ("ID", "Sine", nullptr);

            auto sample = ModulatorSamplerSound::createSampleTree (69, 60, 80, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, sampleFile.getFullPathName(), nullptr);
            map.addChild (sample, -1, nullptr);

            sampler->loadSampleMapFromValueTree (map);
        }
    }

    return chain->exportState();
}

} // namespace

//==============================================================================
TEST (FrontendProcessorSampler, AProjectWithASamplerAndItsMapPlaysThroughTheHostCalls)
{
    testing::ScopedSettingsFolder settingsFolder;

    juce::File folder;
    juce::ValueTree preset;

    {
        // Built just to ask where the samples folder is, and gone before the real work starts. The
        // random suffix keeps the files of separate runs apart.
        FrontendProcessor probe ({});
        folder = probe.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                   .getChildFile ("SamplerProjectTest" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    }

    ASSERT_TRUE (folder.createDirectory());
    const auto sampleFile = writeSineFile (folder.getChildFile ("A4.wav"));
    preset = createSamplerPreset (sampleFile);

    const auto savedMap = preset.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Sampler").getChildWithName ("samplemap");
    ASSERT_EQ (savedMap.getNumChildren(), 1);

    {
        FrontendProcessor instrument (preset);

        ProcessorIterator<ModulatorSampler> samplers (instrument.getMainSynthChain());
        auto* sampler = samplers.next();
        ASSERT_NE (sampler, nullptr);
        EXPECT_EQ (sampler->getNumSounds(), 1);

        // Offline, as a host renders a bounce: the voices read the disk in the block.
        instrument.setNonRealtime (true);
        instrument.prepareToPlay (samplerSampleRate, 512);

        // The first block after the build carries the rebuild's all-notes-off; the note comes later.
        juce::MidiBuffer midi;
        // Sample 1024 is the start of the third block. Key 72 lies three semitones above the root
        // 69, so the expected pitch is 440 * 2^(3/12), about 523.25 Hz.
        midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 2 * 512);
        const auto output = testing::renderInBlocks (instrument, midi, 16384, 512);
        instrument.releaseResources();

        EXPECT_EQ (output.getMagnitude (0, 0, 2 * 512), 0.0f);
        // The window starts 3072 samples into the note, past its onset. A sine of amplitude 0.5
        // has an RMS of about 0.35, so 0.01 only tells sound from silence and leaves room for the
        // gains along the way.
        EXPECT_GT (output.getRMSLevel (0, 4096, 8192), 0.01f);

        // Three semitones above the root.
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 4096), 8192, samplerSampleRate),
                     440.0 * std::pow (2.0, 3.0 / 12.0), 1.0);
    }

    // Comes after the inner scope, when the instrument that streams from the file has been
    // destroyed.
    folder.deleteRecursively();
}

} // namespace orvo
