/*
 * Counts the allocations and waits made while a sampler sound's envelopes are read and its filter
 * bank runs. A temporary two-channel wav file feeds a streaming sound, and a sampler sound joins
 * it with a property tree that carries the loop and one curve per envelope kind. A lambda then
 * plays the same blocks three times: with the locks free, with the low-pass table's write lock
 * held by another thread, and with the gain table's held. All setup comes before the lambda
 * creates its watch, so the setup's own allocations stay out of the counts.
 */
#include "engine/sampler/sampler/EnvelopeFilterBank.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvo::testing::RealtimeWatch;

namespace
{
    /** A curve falling from the top to the bottom, as a sound stores it. */
    juce::String fallingCurve()
    {
        juce::Array<juce::var> points;
        points.add (juce::Array<juce::var> { 0.0f, 1.0f, 0.5f });
        points.add (juce::Array<juce::var> { 1.0f, 0.0f, 0.5f });
        return orvo::Table::convertArrayToBase64 (points);
    }
}

/** A voice reads the sound's gain, pitch and low-pass envelopes once per block and runs its
    block through the envelope filter: inside and past the loop, beyond the sample's end and
    while another thread holds the envelopes' locks, it neither allocates nor waits.
*/
TEST (RealtimeGuardEnvelopes, ReadingEnvelopesAndFilteringNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using EnvelopeTable = orvo::ModulatorSamplerSound::EnvelopeTable;

    const auto file = juce::File::createTempFile ("wav");
    {
        juce::AudioBuffer<float> signal (2, 16384);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, 0.3f * std::sin (0.05f * (float) i));

        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        // The writer's destructor at the end of this scope completes the wav header, so the file
        // is whole before the streaming sound opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
        // The writer owns the stream from here on and deletes it; keeping it in the unique_ptr as
        // well would delete it twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    orvo::StreamingSamplerSoundPool soundPool;
    soundPool.getFormatManager().registerBasicFormats();

    orvo::StreamingSamplerSound::Ptr mic (new orvo::StreamingSamplerSound (file.getFullPathName(), soundPool));
    mic->checkFileReference();
    mic->setPreloadSize (4096);

    orvo::ModulatorSamplerSound::MicSounds mics;
    mics.add (mic);

    auto tree = orvo::ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    tree.setProperty (orvo::SampleIds::LoopStart, 2000, nullptr);
    tree.setProperty (orvo::SampleIds::LoopEnd, 9000, nullptr);
    tree.setProperty (orvo::SampleIds::LoopEnabled, true, nullptr);

    for (int kind = 0; kind < EnvelopeTable::numKinds; ++kind)
        tree.setProperty (orvo::ModulatorSamplerSound::getEnvelopeTableId (kind), fallingCurve(), nullptr);

    orvo::ModulatorSamplerSound::Ptr sound (new orvo::ModulatorSamplerSound (tree, nullptr, mics));
    // Without a low-pass table or an active loop the counts below would pass without touching the
    // paths under test.
    ASSERT_TRUE (sound->hasEnvelope (EnvelopeTable::LowPass));
    ASSERT_TRUE (mic->isLoopEnabled());

    orvo::EnvelopeFilterBank filter;
    filter.prepare (44100.0, 512, 2);
    juce::AudioBuffer<float> block (2, 512);

    // With the loop at 2000 to 9000, these straddle both loop points, hit the last of the 16384
    // samples and go far outside the sample on either side.
    const double positions[] = { -10.0, 0.0, 1999.0, 2000.0, 8999.0, 9000.0, 9001.0, 16383.0, 1.0e9 };

    auto playBlocks = [&]
    {
        orvo::testing::RealtimeCounts counts;
        RealtimeWatch watch;
        float sum = 0.0f;

        for (int voice = 0; voice < 4; ++voice)
        {
            for (const auto position : positions)
            {
                for (int kind = 0; kind < EnvelopeTable::numKinds; ++kind)
                    sum += sound->getEnvelopeValue (kind, position) + (sound->hasEnvelope (kind) ? 1.0f : 0.0f);

                block.clear();
                filter.process (voice, sound->getEnvelopeValue (EnvelopeTable::LowPass, position), block, 0, 0);
            }
        }

        // Taken before the expectation below, so nothing the test framework does can enter the
        // counts.
        counts += watch.getCounts();
        EXPECT_TRUE (std::isfinite (sum));
        return counts;
    };

    RealtimeWatch::forgetCallSites();
    const auto uncontended = playBlocks();
    EXPECT_TRUE (uncontended.isClean()) << uncontended.toString();

    // The message thread holds the write sides: a rebuild of the lookup, a table leaving its slot.
    for (auto* lock : { &sound->getEnvelope (EnvelopeTable::LowPass)->getValuesLock(), &sound->getEnvelope (EnvelopeTable::Gain)->getValuesLock() })
    {
        std::atomic<bool> locked { false }, release { false };

        std::thread writer ([&] {
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (*lock);
            locked = true;

            while (! release)
                std::this_thread::yield();
        });

        // Without this wait the blocks could be played before the writer has the lock, and the
        // pass would be uncontended.
        while (! locked)
            std::this_thread::yield();

        const auto counts = playBlocks();
        // Set only after the blocks are played, so a read that spun until the lock was free would
        // hang the test here instead of failing it.
        release = true;
        writer.join();

        EXPECT_TRUE (counts.isClean()) << counts.toString();
    }

    for (const auto& site : RealtimeWatch::getCallSites())
        ADD_FAILURE() << site.describe ("operator()");

    sound = nullptr;
    mic = nullptr;
    file.deleteFile();
}
