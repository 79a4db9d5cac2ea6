#include "tests/engine/modules/sampler/support/SamplerRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{
using testing::SamplerRig;

/** Holds the loading thread until the test opens it, so that the jobs queued behind it all
    finish together.
*/
struct LoadingThreadGate  : public SampleThreadPool::Job
{
    LoadingThreadGate() : SampleThreadPool::Job ("Gate") {}

    ~LoadingThreadGate() override
    {
        open = true;
        detachFromPool();
    }

    JobStatus runJob() override
    {
        started = true;

        while (! open.load())
            juce::Thread::sleep (1);

        return jobHasFinished;
    }

    std::atomic<bool> open { false }, started { false };
};

TEST (ModulatorSamplerVoiceConcurrency, LazyLoadedNotesStartWhenTheLoadingThreadHasLoadedThemAndEndCleanly)
{
    constexpr int numSounds = 12;

    // A loading thread held back past the last note-on loads every sound at once: the notes
    // then start together, and the later ones play to their end before their turn to be let go.
    for (const int heldBackBlocks : { 0, 120 })
    {
        SamplerRig rig (16);

        // One key per sound, so that each sound is loaded by the job of its own note.
        for (int i = 0; i < numSounds; ++i)
            rig.addSound ({ rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (20000, 50.0 + i)) }, 48 + i, 48 + i, 48 + i, 0, 127, 0);

        rig.sampler->setLazyLoad (true, false);
        rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);

        LoadingThreadGate gate;

        if (heldBackBlocks > 0)
            rig.instrument.getSampleManager().getGlobalSampleThreadPool()->addJob (&gate);

        juce::AudioSampleBuffer block (2, 256);
        juce::MidiBuffer midi;
        int numStarted = 0, numReleased = 0, numSounding = 0;

        // Asked through the note's voices after every block: the job fills the preload buffer on
        // its own thread and only the voice's start, on this thread, tells that it is done. The
        // start is kept, since a note held long enough plays to its sample's end and its voice
        // is gone before the note's turn to be let go comes.
        bool hasStarted[numSounds] = {};

        auto noteStartedPlaying = [&] (int i)
        {
            bool started = false;

            rig.forEachVoice ([&] (ModulatorSamplerVoice& v)
            {
                started = started || (v.getCurrentlyPlayingNote() == 48 + i && ! v.isWaitingForPreload());
            });

            return started;
        };

        // Each note is held until its sound has loaded: a note let go while it still waits needs no
        // load, and a busy machine may take longer than any fixed number of blocks.
        for (int b = 0; numReleased < numSounds && b < 20000; ++b)
        {
            if (b == heldBackBlocks)
                gate.open = true;

            if (b % 8 == 0 && numStarted < numSounds)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + numStarted++, (juce::uint8) 100), 0);

            if (b % 8 == 4 && numReleased < numStarted && hasStarted[numReleased])
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + numReleased++), 0);

            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();

            if (block.getMagnitude (0, 256) > 0.0f)
                ++numSounding;

            for (int i = 0; i < numStarted; ++i)
                hasStarted[i] = hasStarted[i] || noteStartedPlaying (i);

            // An audio thread that keeps time roughly, so that loads finish between blocks.
            juce::Thread::sleep (1);
        }

        auto anyWaiting = [&]
        {
            bool waiting = false;
            rig.forEachVoice ([&] (ModulatorSamplerVoice& v) { waiting = waiting || v.isWaitingForPreload(); });
            return waiting;
        };

        // A busy machine may hold the last loads back: the host goes on until they have played.
        SamplerRig::waitFor ([&]
        {
            block.clear();
            rig.instrument.processBlock (block, midi);
            numSounding += block.getMagnitude (0, 256) > 0.0f ? 1 : 0;
            juce::Thread::sleep (1);
            return rig.sampler->getNumActiveVoices() == 0 && ! anyWaiting();
        });

        EXPECT_EQ (numStarted, numSounds) << heldBackBlocks;
        EXPECT_EQ (numReleased, numSounds) << "every sound loaded while its note was held, " << heldBackBlocks;
        EXPECT_GT (numSounding, 0) << "the loaded sounds played, " << heldBackBlocks;

        for (int i = 0; i < numSounds; ++i)
            EXPECT_GT (rig.sampler->getSamplerSound (i)->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 0) << "sound " << i << " was loaded, " << heldBackBlocks;

        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << heldBackBlocks;
        EXPECT_FALSE (anyWaiting()) << heldBackBlocks;
    }
}

TEST (ModulatorSamplerVoiceConcurrency, AVoiceWhoseLoadingJobWasDroppedFromTheQueueLoadsItsNextNote)
{
    // The pool drops every queued job when a deferred change is queued; the voice's next note
    // is loaded by the loading thread, or at once when it renders offline.
    for (const bool nextNoteOffline : { false, true })
    {
        SamplerRig rig (1);
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (20000, 100.0)) }, 60, 0, 127, 0, 127, 0);
        rig.sampler->setLazyLoad (true, false);
        rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);

        auto* pool = rig.instrument.getSampleManager().getGlobalSampleThreadPool();
        auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (0));
        auto* job = voice->getPlayFromPurger();

        LoadingThreadGate gate;
        pool->addJob (&gate);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return gate.started.load(); }));

        juce::AudioSampleBuffer block (2, 256);
        juce::MidiBuffer midi;

        auto render = [&]
        {
            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();
        };

        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        render();
        ASSERT_TRUE (voice->isWaitingForPreload());
        ASSERT_TRUE (job->isQueued());

        pool->clearPendingTasks();
        gate.open = true;

        // The change that dropped the job kills the voice.
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        render();
        rig.sampler->resetAllVoices();
        rig.setNonRealtime (nextNoteOffline);

        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        float peak = 0.0f;

        EXPECT_TRUE (SamplerRig::waitFor ([&]
        {
            render();
            peak = juce::jmax (peak, block.getMagnitude (0, 256));
            juce::Thread::sleep (1);
            return ! voice->isWaitingForPreload();
        })) << "offline: " << nextNoteOffline;

        EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60) << "offline: " << nextNoteOffline;
        EXPECT_GT (peak, 0.1f) << "offline: " << nextNoteOffline;
        EXPECT_TRUE (SamplerRig::waitFor ([&] { return ! job->isQueued(); })) << "the loading thread is free again";
    }
}

TEST (ModulatorSamplerVoiceConcurrency, ANoteWhoseLoadingJobWasDroppedWhileItWaitedStillStarts)
{
    // A change that runs while the host has stopped calling the audio side resets no voice:
    // the note whose job it dropped goes on waiting, and must not wait for ever.
    SamplerRig rig (1);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (20000, 100.0)) }, 60, 0, 127, 0, 127, 0);
    rig.sampler->setLazyLoad (true, false);
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);

    auto* pool = rig.instrument.getSampleManager().getGlobalSampleThreadPool();
    auto* voice = static_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (0));

    LoadingThreadGate gate;
    pool->addJob (&gate);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return gate.started.load(); }));

    juce::AudioSampleBuffer block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    rig.instrument.processBlock (block, midi);
    midi.clear();
    ASSERT_TRUE (voice->isWaitingForPreload());
    ASSERT_TRUE (voice->getPlayFromPurger()->isQueued());

    pool->clearPendingTasks();
    gate.open = true;

    float peak = 0.0f;

    EXPECT_TRUE (SamplerRig::waitFor ([&]
    {
        block.clear();
        rig.instrument.processBlock (block, midi);
        peak = juce::jmax (peak, block.getMagnitude (0, 256));
        juce::Thread::sleep (1);
        return ! voice->isWaitingForPreload();
    }));

    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60);
    EXPECT_GT (peak, 0.1f);
}

TEST (ModulatorSamplerVoiceConcurrency, NotesOfASoundBeingLazyLoadedCheckItWhileTheLoadingThreadFillsIt)
{
    constexpr int numSounds = 12;
    constexpr int blockSize = 64;

    // With four voices, waiting voices are stolen while their jobs load.
    for (const int numVoices : { 32, 4 })
    {
        SamplerRig rig (numVoices);

        for (int i = 0; i < numSounds; ++i)
            rig.addSound ({ rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (60000, 50.0 + i)) }, 48 + i, 48 + i, 48 + i, 0, 127, 0);

        rig.sampler->setLazyLoad (true, false);
        rig.forEachVoice ([] (ModulatorSamplerVoice& v) { v.setPlayFromPurgeEnabled (true); });
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);

        juce::AudioSampleBuffer block (2, blockSize);
        juce::MidiBuffer midi;

        auto allLoaded = [&]
        {
            // The published flag, as the voices read it: the buffer itself is the loading
            // thread's while it fills it.
            for (int i = 0; i < numSounds; ++i)
                if (! rig.sampler->getSamplerSound (i)->getMicPosition (0)->hasPreloadData())
                    return false;

            return true;
        };

        // Every block starts the same keys again while their first notes' jobs load the
        // sounds: each start asks whether the sound is loaded. A note whose voice is taken
        // before its job was queued needs no load, so on a busy machine 300 blocks may not
        // load every sound: the host goes on the same way, keeping time roughly, until the
        // loading thread has had its turns.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        for (int b = 0; b < 300 || ((b % 2 != 0 || ! allLoaded()) && juce::Time::getMillisecondCounter() < end); ++b)
        {
            for (int i = 0; i < numSounds; ++i)
                if (b % 2 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100), 0);
                else
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + i), 0);

            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();

            if (b >= 300)
                juce::Thread::sleep (1);
        }

        EXPECT_TRUE (SamplerRig::waitFor ([&]
        {
            block.clear();
            rig.instrument.processBlock (block, midi);
            juce::Thread::sleep (1);

            bool waiting = false;
            rig.forEachVoice ([&] (ModulatorSamplerVoice& v) { waiting = waiting || v.isWaitingForPreload(); });
            return rig.sampler->getNumActiveVoices() == 0 && ! waiting;
        })) << numVoices << " voices";

        for (int i = 0; i < numSounds; ++i)
            EXPECT_TRUE (rig.sampler->getSamplerSound (i)->getMicPosition (0)->hasPreloadData()) << "sound " << i;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (ModulatorSamplerVoiceConcurrency, PurgingAndRestoringWhileNotesRingKeepsTheVoicesWhole)
{
    using testing::SamplerRig;

    SamplerRig rig (32);

    for (int i = 0; i < 4; ++i)
        rig.addSound ({ rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (40000, 60.0 + i)) }, 60 + i, 60 + i, 60 + i, 0, 127, 2048);

    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 128);

    std::atomic<bool> stop { false }, allFinite { true };
    std::atomic<int> numSoundingBlocks { 0 }, numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 128);
        juce::MidiBuffer midi;

        for (int b = 0; ! stop.load(); ++b)
        {
            const auto note = 60 + (b / 4) % 4;

            if (b % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            else if (b % 4 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();

            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (block.getSample (0, i)))
                    allFinite = false;

            if (block.getMagnitude (0, 128) > 0.0f)
                ++numSoundingBlocks;

            ++numBlocks;

            juce::Thread::sleep (1);
        }
    });

    // Changes wait for the audio side only once it has run.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return numBlocks.load() > 4; }));

    auto waitForChanges = [&]
    {
        return SamplerRig::waitFor ([&]
        {
            return ! rig.instrument.getSampleManager().hasPendingFunction (rig.sampler)
                && rig.instrument.getKillStateHandler().getNumRunningChanges() == 0;
        });
    };

    for (int i = 0; i < 10; ++i)
    {
        rig.sampler->setPurged (i % 2 == 0);
        EXPECT_TRUE (waitForChanges());
        juce::Thread::sleep (20);
    }

    const auto soundingBefore = numSoundingBlocks.load();
    juce::Thread::sleep (100);

    stop = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (rig.sampler->isPurged());
    EXPECT_GT (numSoundingBlocks.load(), soundingBefore) << "the restored sounds play";
}

} // namespace
} // namespace orvo
