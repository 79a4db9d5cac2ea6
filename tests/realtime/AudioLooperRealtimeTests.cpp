#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/AudioLooper.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/TemporaryWavFile.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using orvo::testing::RealtimeWatch;

namespace
{
    /** A host that plays at 150 bpm, or at the tempo it is given. */
    struct PlayingHost  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            p.setBpm (bpm.load());
            p.setIsPlaying (true);
            p.setPpqPosition (0.0);
            return p;
        }

        std::atomic<double> bpm { 150.0 };
    };
}

/** Tempo-synced loop voices, shorter than their engine's latency, start and stretch on the
    audio thread without taking memory or waiting, after the first block. The host blocks stay
    on the block-size adapter's raster here; the guard row plays the looper at every size.
*/
TEST (RealtimeGuardAudioLooper, SyncedVoicesNeitherAllocateNorWaitAfterTheFirstBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::registerModuleTypes();
    // A short file at 48 kHz, so that the stretched voices also resample.
    const orvo::testing::TemporaryWavFile wav (orvo::testing::TemporaryWavFile::makeSines (2, 3000), 48000.0);

    // With a tempo that also changes every block: a host tempo change reaches the loop's syncer
    // on the audio thread.
    for (const auto tempoChanges : { false, true })
    for (const auto blockSize : { 64, 512, 4096 })
    {
        orvo::testing::ScopedSettingsFolder settingsFolder;
        orvo::FrontendProcessor instrument { juce::ValueTree() };
        PlayingHost host;
        instrument.setPlayHead (&host);

        auto* looper = new orvo::AudioLooper (&instrument, "Looper", 4);
        looper->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (looper, nullptr);
        looper->setLoadedFile (wav.file.getFullPathName());
        looper->setAttribute (orvo::AudioLooper::SyncMode, 4.0f, orvo::dispatch::DispatchType::ignore);

        instrument.prepareToPlay (44100.0, blockSize);

        constexpr int length = 20000;
        juce::AudioSampleBuffer output (2, length);
        output.clear();

        RealtimeWatch::forgetCallSites();
        orvo::testing::RealtimeCounts counts;

        for (int start = 0, index = 0; start < length; start += blockSize, ++index)
        {
            const auto n = juce::jmin (blockSize, length - start);
            juce::MidiBuffer midi;

            // A note every 2000 samples, more than the voices, so that voices are stolen too.
            for (int position = start; position < start + n; ++position)
                if (position % 2000 == 3)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (position / 2000) % 40, 0.8f), position - start);

            juce::AudioSampleBuffer chunk (output.getArrayOfWritePointers(), 2, start, n);

            if (tempoChanges)
                host.bpm = 150.0 + 30.0 * (index % 4);

            // The first block also makes room for the most notes a later block brings.
            if (index == 0)
            {
                for (int key = 0; key < 4; ++key)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 90 + key, 0.8f), 0);

                instrument.processBlock (chunk, midi);
                continue;
            }

            RealtimeWatch watch;
            instrument.processBlock (chunk, midi);
            counts += watch.getCounts();
        }

        // The host path's own short locks (JUCE's message-thread check and keyboard state) are
        // the guard's known exceptions; everything else counts.
        EXPECT_EQ (counts.allocations, 0) << "blocks of " << blockSize << (tempoChanges ? ", tempo changing" : "") << ": " << counts.toString();
        EXPECT_EQ (counts.deallocations, 0) << "blocks of " << blockSize << (tempoChanges ? ", tempo changing" : "") << ": " << counts.toString();
        EXPECT_EQ (counts.lockWaits, 0) << "blocks of " << blockSize << (tempoChanges ? ", tempo changing" : "") << ": " << counts.toString();
        EXPECT_GT (output.getMagnitude (0, length / 2, length / 2), 0.01f) << "blocks of " << blockSize << (tempoChanges ? ", tempo changing" : "");

        for (const auto& site : RealtimeWatch::getCallSites())
        {
            const auto allowed = site.kind == "blocking lock"
                                  && std::any_of (site.stack.begin(), site.stack.end(), [] (const juce::String& frame)
                                     {
                                         return frame.contains ("juce::MessageManager::isThisTheMessageThread")
                                             || frame.contains ("juce::MidiKeyboardState::");
                                     });

            if (! allowed)
                ADD_FAILURE() << site.describe ("processBlock");
        }

        instrument.setPlayHead (nullptr);
    }
}
