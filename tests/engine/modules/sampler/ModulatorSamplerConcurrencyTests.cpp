/*
 * Changes, rebuilds and deletes samplers from one thread while another renders notes, and checks
 * what state remains. Most tests start a NoteRenderer, wait until it has rendered some blocks so
 * that voices are in use, and then request changes, which a live sampler hands to the sample
 * loading thread. They wait until the sample manager holds no pending function for the sampler
 * before they read voices, sounds or buffers, since those belong to the loading thread until then.
 * The renderer refers to the rig, so it has to stop and go before the rig does.
 */
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/support/MessageLoop.h"
#include "engine/foundation/threading/ObjectCallsOfThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvo
{
namespace
{

using testing::SamplerRig;

/** Renders blocks with notes starting and stopping on its own thread, as a host does, until
    stopped; every block also checks that the sounds the voices play are still the sampler's.
*/
struct NoteRenderer
{
    explicit NoteRenderer (SamplerRig& r)  : rig (r)
    {
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
        // Started in the constructor's body, after all members are initialised, so run() finds the
        // flags and counters ready although the thread is a member too.
        thread = std::thread ([this] { run(); });
    }

    // A failed ASSERT leaves a test early; without this join the destruction of a running
    // std::thread would end the whole program.
    ~NoteRenderer()
    {
        if (thread.joinable())
            stop();
    }

    /** Stops rendering and, unless told otherwise, waits until no voice reads the disk any
        more.
    */
    void stop (bool waitForTheDisk = true)
    {
        // The flag has to be set before the join, and the voices are looked at only after it, when
        // this thread no longer renders and can't start new reads.
        shouldStop = true;

        if (thread.joinable())
            thread.join();

        if (! waitForTheDisk)
            return;

        rig.forEachVoice ([] (ModulatorSamplerVoice& v)
        {
            auto& loader = v.getStreamingVoice().getLoader();
            SamplerRig::waitFor ([&loader] { return ! loader.isQueued() && ! loader.isRunning(); });
        });
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;
            // A note lasts from sample 3 of one block to sample 5 of the third block after it, and
            // the next group of four blocks plays the next key. Blocks 0 to 3 play key 60, blocks
            // 4 to 7 key 61, and after key 71 it starts over, so sounds need keys from 60 to 71 to
            // be heard.
            const auto note = 60 + (n / 4) % 12;

            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 3);
            else if (n % 4 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 5);

            buffer.clear();
            rig.instrument.processBlock (buffer, midi);
            ++numBlocks;

            // Between blocks the voices belong to whoever holds the audio lock, as in a block.
            LockHelpers::ScopedTryTypeLock sl (&rig.instrument, LockHelpers::AudioLock);

            if (sl.isLocked() && rig.instrument.getKillStateHandler().isRunningNormally())
            {
                auto& active = rig.sampler->getActiveVoices();

                for (int i = 0; i < active.size(); ++i)
                {
                    auto* v = static_cast<ModulatorSamplerVoice*> (active[i]);
                    auto* sound = v->getCurrentSamplerSound();

                    // A voice that still holds a sound marked for deletion shows that the sounds
                    // were removed without waiting for the voices. It is counted here and judged
                    // on the test's thread at the end.
                    if (sound != nullptr && sound->isDeletePending())
                        ++numDeletedSoundsPlayed;
                }
            }

            // The pause gives the threads that change the sampler a chance to take the audio lock
            // between two blocks.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    static constexpr int blockSize = 256;

    SamplerRig& rig;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<int> numDeletedSoundsPlayed { 0 };
    std::thread thread;
};

} // namespace

//==============================================================================
TEST (ModulatorSamplerConcurrency, StructuralChangesWaitForTheVoicesWhileNotesRender)
{
    SamplerRig rig (8);
    const auto file = rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0));

    // The inner function may run on the loading thread after this lambda has returned, so it
    // copies the file and the number. The rig is only referred to and has to outlive the queue.
    auto replaceSounds = [&rig, file] (int numSounds)
    {
        rig.sampler->killAllVoicesAndCall ([&rig, file, numSounds] (Processor*)
        {
            rig.sampler->deleteAllSounds();

            // Each sound covers four keys from 48 up. Six sounds end at key 71 and cover all the
            // renderer's notes, while three end at 59 and leave those notes silent, so the changes
            // also switch between playing and not playing.
            for (int i = 0; i < numSounds; ++i)
                rig.addSound ({ file }, 60, 48 + i * 4, 51 + i * 4, 0, 127, 4096);

            return SafeFunctionCall::OK;
        });
    };

    replaceSounds (6);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 20; }));

    constexpr auto async = dispatch::DispatchType::ignore;

    for (int i = 0; i < 12; ++i)
    {
        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, i % 2 == 0 ? 12.0f : 6.0f, async);
        rig.sampler->setAttribute (ModulatorSampler::Reversed, i % 2 == 0 ? 1.0f : 0.0f, async);
        rig.sampler->setAttribute (ModulatorSampler::PreloadSize, i % 2 == 0 ? 8192.0f : 4096.0f, async);
        rig.sampler->setAttribute (ModulatorSampler::BufferSize, i % 2 == 0 ? 2048.0f : 4096.0f, async);
        // Requested last in each round, behind four other changes that may still wait. The numbers
        // run through 3, 4, 5 and 6.
        replaceSounds (3 + i % 4);

        juce::Thread::sleep (5);
    }

    auto& sampleManager = rig.instrument.getSampleManager();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));

    // The changes are done, but the new sounds have yet to be played: twenty more blocks let the
    // renderer check its voices against them too.
    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();

    // The last change of every kind is the one that holds.
    EXPECT_EQ (rig.sampler->getNumVoices(), 6);
    // The last round has i = 11, an odd number: 6 voices, not reversed, a preload of 4096 and 3 +
    // 3 = 6 sounds.
    EXPECT_EQ (rig.sampler->getNumSounds(), 3 + 11 % 4);
    EXPECT_FALSE (rig.sampler->isReversed());
    EXPECT_EQ (rig.sampler->getPreloadSize(), 4096);
    EXPECT_EQ (renderer.numDeletedSoundsPlayed.load(), 0);

    for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
        EXPECT_EQ (rig.sampler->getSamplerSound (i)->getMicPosition (0)->getPreloadSize(), 4096);
}

TEST (ModulatorSamplerConcurrency, ARequestBackToTheOldValueHoldsWhileTheFirstChangeStillWaits)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 5; }));

    // Both first changes wait for the voices to die; the second requests come meanwhile.
    for (auto attribute : { ModulatorSampler::Reversed, ModulatorSampler::Purged })
    {
        rig.sampler->setAttribute (attribute, 1.0f, dispatch::DispatchType::ignore);
        // The sampler may still be in its old state here, because the first change waits. A
        // request compared with that state alone would look like no change and be dropped, and the
        // waiting change would then leave the sampler reversed or purged.
        rig.sampler->setAttribute (attribute, 0.0f, dispatch::DispatchType::ignore);
    }

    auto& sampleManager = rig.instrument.getSampleManager();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
    renderer.stop();

    EXPECT_FALSE (rig.sampler->isReversed());
    EXPECT_FALSE (rig.sampler->isPurged());
    // The sounds are checked besides the sampler, since its own flag could be right while the
    // sounds kept the state of the first change.
    EXPECT_FALSE (rig.sampler->getSamplerSound (0)->isReversed());
    EXPECT_FALSE (rig.sampler->getSamplerSound (0)->isPurged());
}

TEST (ModulatorSamplerConcurrency, ChangesOfALiveSamplerRunOnTheLoadingThreadWhileTheAudioIsSuspended)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 5; }));

    auto& handler = rig.instrument.getKillStateHandler();
    std::atomic<int> threadSeen { -1 };
    std::atomic<bool> audioWasSuspended { false };

    // The return value tells whether the function ran within the call. With notes rendering it has
    // to be false, as the voices must die first.
    const auto ranAtOnce = rig.sampler->killAllVoicesAndCall ([&] (Processor*)
    {
        threadSeen = (int) handler.getCurrentThread();
        audioWasSuspended = ! handler.isRunningNormally();
        return SafeFunctionCall::OK;
    });

    EXPECT_FALSE (ranAtOnce);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return threadSeen.load() != -1; }));
    EXPECT_EQ (threadSeen.load(), (int) KillStateHandler::SampleLoadingThread);
    EXPECT_TRUE (audioWasSuspended.load());

    // Behind a change that still waits, another one queues instead of running now.
    // The first change holds the loading thread until the second was asked for, so that a
    // loaded machine can't finish it before the second one looks.
    std::atomic<int> order { 0 }, firstPosition { 0 }, secondPosition { 0 };
    std::atomic<bool> secondAsked { false };

    rig.sampler->killAllVoicesAndCall ([&] (Processor*)
    {
        SamplerRig::waitFor ([&] { return secondAsked.load(); });
        // Counts upwards from 1, so the two positions give the order in which the functions ran,
        // and 0 means not run yet.
        firstPosition = ++order;
        return SafeFunctionCall::OK;
    });

    const auto ranNow = rig.sampler->runBehindQueuedJobs ([&] (Processor*) { secondPosition = ++order; return SafeFunctionCall::OK; });
    secondAsked = true;

    EXPECT_FALSE (ranNow);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return secondPosition.load() != 0; }));
    EXPECT_EQ (firstPosition.load(), 1);
    EXPECT_EQ (secondPosition.load(), 2);

    renderer.stop();

    // Without waiting changes it runs at once.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! rig.instrument.getSampleManager().hasPendingFunction (rig.sampler); }));
    // A plain bool is enough, since the function is expected to run on this thread before the call
    // returns.
    bool ran = false;
    EXPECT_TRUE (rig.sampler->runBehindQueuedJobs ([&] (Processor*) { ran = true; return SafeFunctionCall::OK; }));
    EXPECT_TRUE (ran);
}

TEST (ModulatorSamplerConcurrency, ALiveSamplerSchedulesNothingForAnUnchangedReversalOrPurge)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 5; }));

    auto& sampleManager = rig.instrument.getSampleManager();
    ASSERT_FALSE (sampleManager.hasPendingFunction (rig.sampler));

    // Both attributes are 0 already. The queue is looked at right after the calls, without a wait,
    // because a function scheduled for nothing could otherwise finish unseen.
    rig.sampler->setAttribute (ModulatorSampler::Reversed, 0.0f, dispatch::DispatchType::ignore);
    rig.sampler->setAttribute (ModulatorSampler::Purged, 0.0f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (sampleManager.hasPendingFunction (rig.sampler));

    // The counterpart with a real change: it shows that a scheduled function does appear in the
    // check used above.
    rig.sampler->setAttribute (ModulatorSampler::Reversed, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (sampleManager.hasPendingFunction (rig.sampler));
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->isReversed(); }));
}

TEST (ModulatorSamplerConcurrency, ASamplerGoesWhileItsVoicesStillReadTheDisk)
{
    // A host that stops and deletes the instrument does not wait for the disk.
    for (int round = 0; round < 8; ++round)
    {
        auto rig = std::make_unique<SamplerRig> (8);
        const auto file = rig->writeFile ("sine", SamplerRig::makeSine (44100, 100.0));

        // Only 512 samples are preloaded, while a note of the renderer lasts 3 x 256 + 2 = 770, so
        // the voices need the disk before their notes end. The four sounds cover keys 60 to 71,
        // which are all that the renderer plays.
        for (int i = 0; i < 4; ++i)
            rig->addSound ({ file }, 60, 60 + i * 3, 62 + i * 3, 0, 127, 512);

        rig->sampler->setAttribute (ModulatorSampler::BufferSize, 512.0f, dispatch::DispatchType::ignore);

        {
            NoteRenderer renderer (*rig);
            // Each round stops one block later than the last, from at least 9 blocks to at least
            // 16, so the deletion meets the notes and the disk reads at different points.
            ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 8 + round; }));
            // Leaves out the wait for the loaders. The thread is joined all the same, so the
            // renderer's destructor finds nothing left to stop.
            renderer.stop (false);
        }

        rig.reset();
    }
}

TEST (ModulatorSamplerConcurrency, ASamplerDeletedAfterTheAudioRanMakesNoWeakReferenceToItself)
{
    auto rig = std::make_unique<SamplerRig> (8);
    const auto file = rig->writeFile ("sine", SamplerRig::makeSine (44100, 100.0));
    rig->addSound ({ file }, 60, 0, 127, 0, 127, 512);

    {
        NoteRenderer renderer (*rig);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 8; }));
        renderer.stop();
    }

    // the sound streams, so the voices hold streaming buffers that its removal gives up
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return static_cast<ModulatorSamplerVoice*> (rig->sampler->getVoice (0))->getStreamBufferSize() > 0; }));

    // A debug build reports a weak reference made to a module whose references are cleared on
    // the error stream.
    const juce::TemporaryFile errors;
    // Flushed before the switch, so that text buffered earlier goes to the real error stream and
    // not into the file.
    std::fflush (stderr);
    // Keeps a second descriptor of the error stream, as dup2 below replaces the first one; the
    // stream is restored from it after the deletion.
    const auto savedErr = dup (STDERR_FILENO);
    auto* captured = std::fopen (errors.getFile().getFullPathName().toRawUTF8(), "w");
    ASSERT_NE (captured, nullptr);
    dup2 (fileno (captured), STDERR_FILENO);

    rig.reset();

    // Text written during the deletion has to reach the file before the descriptor points back to
    // the error stream.
    std::fflush (stderr);
    dup2 (savedErr, STDERR_FILENO);
    close (savedErr);
    std::fclose (captured);

    EXPECT_FALSE (errors.getFile().loadFileAsString().contains ("juce_WeakReference")) << errors.getFile().loadFileAsString();
}

namespace
{
// Lives outside the sampler, so a job can ask whether the deletion has begun without touching an
// object that may be gone.
std::atomic<bool> watchedSamplerGone { false };

/** A sampler that tells when its deletion begins. */
struct WatchedSampler  : public ModulatorSampler
{
    using ModulatorSampler::ModulatorSampler;
    // The body of a derived destructor runs before the base class's destructor, so the flag is set
    // while everything in ModulatorSampler still exists.
    ~WatchedSampler() override { watchedSamplerGone = true; }
};
} // namespace

TEST (ModulatorSamplerConcurrency, ASamplerIsDeletedOnlyAfterTheLoadingJobThatReadsItEnds)
{
    // The flag outlives a test run, so one that is repeated in the same process would find it set.
    watchedSamplerGone = false;
    auto rig = std::make_unique<SamplerRig> (8, 1, [] (MainController* mc, int numVoices) -> ModulatorSampler*
    {
        return new WatchedSampler (mc, "Sampler", numVoices);
    });

    rig->addSound ({ rig->writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 512);

    {
        NoteRenderer renderer (*rig);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 8; }));
        renderer.stop();
    }

    std::atomic<bool> started { false }, ended { false }, sawItGone { false };
    std::atomic<int> soundsSeen { -1 };

    rig->sampler->killAllVoicesAndCall ([&] (Processor* p)
    {
        started = true;
        // Holds the job long enough for the main thread to get into the deletion below while the
        // job is still running. The flag is read only after the pause; read earlier, it would be
        // false whether or not the deletion waits.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        sawItGone = watchedSamplerGone.load();

        // The sampler is read only when its deletion has not begun; otherwise soundsSeen stays at
        // -1 and the test fails without reading a deleted object.
        if (! sawItGone)
            soundsSeen = static_cast<ModulatorSampler*> (p)->getNumSounds();

        ended = true;
        return SafeFunctionCall::OK;
    });

    // Deleting the rig before the job has started would test a waiting job and not a running one.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return started.load(); }));

    // a second job waits behind the first: it runs before the sampler goes, or not at all
    std::atomic<bool> secondSawItGone { false };
    rig->sampler->runBehindQueuedJobs ([&] (Processor*)
    {
        secondSawItGone = watchedSamplerGone.load();
        return SafeFunctionCall::OK;
    });

    rig.reset();

    // Stays false in both permitted cases: when the second job ran before the deletion, and when
    // it was dropped and never ran.
    EXPECT_FALSE (secondSawItGone.load());
    ASSERT_TRUE (ended.load());
    EXPECT_FALSE (sawItGone.load()) << "the loading job ran on while the sampler was deleted";
    EXPECT_EQ (soundsSeen.load(), 1);
}

TEST (ModulatorSamplerConcurrency, ASamplerRemovedWhileNotesRenderLeavesTheAudioRunning)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 512);
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);

    // a host's audio thread that knows nothing of the sampler
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // NoteRenderer can't be used here, because it reads the rig's sampler after every block and
    // the sampler is removed while the thread runs.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int n = 0; ! stop; ++n)
        {
            juce::MidiBuffer midi;

            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n % 12, (juce::uint8) 100), 3);
            else if (n % 4 == 3)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 5);

            buffer.clear();
            rig.instrument.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    ASSERT_TRUE (SamplerRig::waitFor ([&] { return blocks.load() > 20; }));

    auto* sampler = rig.sampler;
    // The rig's pointer is cleared before the removal, so the rig keeps no pointer to a sampler
    // that has left the chain.
    rig.sampler = nullptr;
    rig.instrument.getMainSynthChain()->getHandler()->remove (sampler);

    const auto after = blocks.load();
    // Blocks that go on being counted show that the removal neither left the audio lock held nor
    // stopped the thread.
    EXPECT_TRUE (SamplerRig::waitFor ([&] { return blocks.load() > after + 20; }));

    stop = true;
    audio.join();
}

TEST (ModulatorSamplerConcurrency, PurgesAndPreloadChangesWaitForTheVoicesWhileNotesRender)
{
    SamplerRig rig (8);
    const auto file = rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0));

    for (int i = 0; i < 4; ++i)
        rig.addSound ({ file }, 60, 60 + i * 3, 62 + i * 3, 0, 127, 4096);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    constexpr auto async = dispatch::DispatchType::ignore;

    for (int i = 0; i < 10; ++i)
    {
        // Mode and preload size change with periods of three and two, so ten rounds go through all
        // six pairs, among them a new preload size for a purged sampler and for one that loads
        // lazily.
        rig.sampler->setAttribute (ModulatorSampler::Purged, (float) (i % 3), async);
        rig.sampler->setAttribute (ModulatorSampler::PreloadSize, i % 2 == 0 ? 2048.0f : 8192.0f, async);
        juce::Thread::sleep (3);
    }

    // The loop ends with i = 9, which sets mode 0 and a preload of 8192. These two requests fix
    // the final state independently of the loop's length.
    rig.sampler->setAttribute (ModulatorSampler::Purged, 0.0f, async);
    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 4096.0f, async);

    auto& sampleManager = rig.instrument.getSampleManager();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
    renderer.stop();

    EXPECT_FALSE (rig.sampler->isPurged());
    EXPECT_FALSE (rig.sampler->isLazyLoading());
    EXPECT_EQ (rig.sampler->getPreloadSize(), 4096);

    for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
    {
        EXPECT_FALSE (rig.sampler->getSamplerSound (i)->isPurged()) << "sound " << i;
        // Looks at the buffer and not at the setting: a sound that left the purge without being
        // loaded again would have no samples here.
        EXPECT_EQ (rig.sampler->getSamplerSound (i)->getMicPosition (0)->getPreloadBuffer().getNumSamples(), 4096) << "sound " << i;
    }
}

TEST (ModulatorSamplerConcurrency, ANewGroupAmountStopsTheRingingNotesUnderTheAudioLock)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 48, 80);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 5; }));

    // As an editor or a restored state sets it, on another thread than the audio's.
    for (int i = 0; i < 20; ++i)
    {
        // Alternates between 1 and 2, so every call is a real change while notes ring. The last
        // round has i = 19 and leaves 2.
        rig.sampler->setAttribute (ModulatorSampler::RRGroupAmount, (float) (1 + i % 2), dispatch::DispatchType::ignore);
        juce::Thread::sleep (2);
    }

    renderer.stop();
    EXPECT_EQ (rig.sampler->getRRGroupAmount(), 2);
}

TEST (ModulatorSamplerConcurrency, ASamplerAddedToAPlayingInstrumentIsPreparedWithoutRacingItsVoiceRebuild)
{
    SamplerRig rig (8);
    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    auto* chain = rig.instrument.getMainSynthChain();

    for (int i = 0; i < 6; ++i)
    {
        // Its constructor asks for its voices; adding it prepares it for the playing chain.
        auto* added = new ModulatorSampler (&rig.instrument, "Added" + juce::String (i), 16);
        chain->getHandler()->add (added, nullptr);

        auto& sampleManager = rig.instrument.getSampleManager();
        // The voices are made on the loading thread; counting them or reading their sample rate
        // before the queue is empty would race with that.
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (added); }));
        ASSERT_EQ (added->getNumVoices(), 16);
        EXPECT_EQ (added->getSampleRate(), SamplerRig::sampleRate);
        EXPECT_EQ (added->getBlockSize(), NoteRenderer::blockSize);

        // Every voice is asked, since one made after the sampler was prepared has to get the
        // sample rate as well as one made before.
        for (int v = 0; v < added->getNumVoices(); ++v)
            EXPECT_EQ (added->getVoice (v)->getSampleRate(), SamplerRig::sampleRate) << "voice " << v;

        chain->getHandler()->remove (added);
    }

    renderer.stop();
}


TEST (ModulatorSamplerConcurrency, TheDiskLoadIsReadWhileTheLoadingThreadRebuildsTheVoices)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 48, 72, 0, 127, 4096);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 20; }));

    // A display polls the load while the voice amount changes, which deletes and creates the
    // voices on the loading thread.
    auto& sampleManager = rig.instrument.getSampleManager();

    for (int i = 0; i < 20; ++i)
    {
        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, i % 2 == 0 ? 24.0f : 4.0f, dispatch::DispatchType::ignore);

        // The load is read at least once in each round, even if the rebuild is done before the
        // first look at the queue.
        do
        {
            const auto load = rig.sampler->readDiskLoad();
            EXPECT_TRUE (std::isfinite (load) && load >= 0.0);
        }
        while (sampleManager.hasPendingFunction (rig.sampler));
    }

    renderer.stop();
    // The last round has i = 19, which asks for 4 voices.
    EXPECT_EQ (rig.sampler->getNumVoices(), 4);
}

TEST (ModulatorSamplerConcurrency, SettingsForEveryVoiceMeetTheLoadingThreadRebuildingTheVoices)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 48, 72, 0, 127, 4096);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 20; }));

    // The interface sets the kill fade and a script the release start of all voices, while a
    // voice amount change deletes and creates the voices on the loading thread.
    std::atomic<bool> stopSetting { false };
    std::atomic<int> numSettings { 0 };

    // Runs freely without waiting for any rebuild, so its calls for all voices fall before, into
    // and after the moments when the voices are deleted and made.
    std::thread setter ([&]
    {
        for (int i = 0; ! stopSetting.load(); ++i)
        {
            rig.sampler->setAttribute (ModulatorSynth::KillFadeTime, i % 2 == 0 ? 5.0f : 40.0f, dispatch::DispatchType::ignore);
            rig.sampler->setAllowReleaseStart (-1, i % 2 == 0);
            ++numSettings;
        }
    });

    auto& sampleManager = rig.instrument.getSampleManager();

    for (int i = 0; i < 20; ++i)
    {
        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, i % 2 == 0 ? 24.0f : 4.0f, dispatch::DispatchType::ignore);
        SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); });
    }

    // The setter has to be joined before the settings below, or one of its calls could come after
    // them and overwrite the expected values.
    stopSetting = true;
    setter.join();
    renderer.stop();
    EXPECT_GT (numSettings.load(), 0);

    // the last setting reaches every voice of the last rebuild
    rig.sampler->setAttribute (ModulatorSynth::KillFadeTime, 12.0f, dispatch::DispatchType::ignore);
    rig.sampler->setAllowReleaseStart (-1, false);
    ASSERT_EQ (rig.sampler->getNumVoices(), 4);

    for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
    {
        auto* v = dynamic_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (i));
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (v->getKillFadeFactor(), ModulatorSynth::getKillFadeFactor (12.0f, SamplerRig::sampleRate)) << i;
        // Mode 1 stands for a release start that is not allowed; 0 would be the allowed one.
        EXPECT_EQ (v->getReleaseStartMode(), 1) << i;
    }
}

TEST (ModulatorSamplerConcurrency, VoicesARebuildMakesKeepTheKillFadeAndReleaseStartSetBeforeAndWhileItRuns)
{
    SamplerRig rig (8);
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 48, 72, 0, 127, 4096);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 20; }));

    auto& sampleManager = rig.instrument.getSampleManager();
    const float times[] = { 5.0f, 40.0f, 12.0f };

    // An ASSERT in here leaves only this lambda and not the test, which is why the loop below asks
    // for failures itself.
    auto expectEveryVoiceHas = [&] (float time, bool allowed, int round)
    {
        EXPECT_EQ (rig.sampler->getAttribute (ModulatorSynth::KillFadeTime), time) << "round " << round;

        for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (i));
            ASSERT_NE (v, nullptr);
            ASSERT_EQ (v->getKillFadeFactor(), ModulatorSynth::getKillFadeFactor (time, SamplerRig::sampleRate)) << "round " << round << ", voice " << i;
            ASSERT_EQ (v->getReleaseStartMode(), allowed ? 0 : 1) << "round " << round << ", voice " << i;
        }
    };

    for (int round = 0; round < 40; ++round)
    {
        // Set before the change: the voices it makes start with the settings.
        const auto before = times[round % 3];
        const auto allowedBefore = round % 2 == 0;
        rig.sampler->setAttribute (ModulatorSynth::KillFadeTime, before, dispatch::DispatchType::ignore);
        rig.sampler->setAllowReleaseStart (-1, allowedBefore);

        // Set while the loading thread deletes and makes the voices: the last setting holds.
        std::atomic<bool> rebuilding { true };
        std::atomic<int> lastIndex { -1 };

        // Time and permission change with periods of three and two, so a pair comes back only
        // after six steps and a voice with an older setting is likely to show.
        std::thread setter ([&]
        {
            for (int i = 0; rebuilding.load(); ++i)
            {
                rig.sampler->setAttribute (ModulatorSynth::KillFadeTime, times[i % 3], dispatch::DispatchType::ignore);
                rig.sampler->setAllowReleaseStart (-1, i % 2 == 0);
                // Stored after both settings, so once the thread is joined it names the last pair
                // that was set completely. Index 7, for example, means times[1] = 40 and, being
                // odd, no release start.
                lastIndex = i;
            }
        });

        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, round % 2 == 0 ? 24.0f : 4.0f, dispatch::DispatchType::ignore);
        SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); });
        rebuilding = false;
        setter.join();

        // The thread may not get a single turn before the rebuild is over. The index is then still
        // -1 and the settings made before the change are the ones to expect.
        if (lastIndex.load() < 0)
            expectEveryVoiceHas (before, allowedBefore, round);
        else
            expectEveryVoiceHas (times[lastIndex.load() % 3], lastIndex.load() % 2 == 0, round);

        // Ends the loop at the first bad round, with the setter already joined, so that later
        // rounds don't bury its message.
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            break;

        // Nothing set during the change: what was set before it holds.
        rig.sampler->setAttribute (ModulatorSynth::KillFadeTime, before, dispatch::DispatchType::ignore);
        rig.sampler->setAllowReleaseStart (-1, allowedBefore);
        // 6 and 10 differ from the 24 and 4 voices of the first change, so this request makes new
        // voices in every round.
        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, round % 2 == 0 ? 6.0f : 10.0f, dispatch::DispatchType::ignore);
        SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); });
        expectEveryVoiceHas (before, allowedBefore, round);

        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            break;
    }

    renderer.stop();
}

// The host renders offline, then a voice amount change makes new voices on the loading thread:
// they stream as the old ones did (synchronously), and a switch back to real time reaches them.
TEST (ModulatorSamplerConcurrency, VoicesARebuildMakesWhileTheHostRendersOfflineStreamOffline)
{
    for (const int numPositions : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (numPositions) + " positions");
        SamplerRig rig (8, numPositions);

        juce::Array<juce::File> files;

        for (int i = 0; i < numPositions; ++i)
            files.add (rig.writeFile ("sine" + juce::String (i), SamplerRig::makeSine (44100, 100.0)));

        rig.addSound (files, 60, 48, 72, 0, 127, 4096);

        NoteRenderer renderer (rig);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 20; }));

        auto& sampleManager = rig.instrument.getSampleManager();

        const auto expectEveryVoiceIs = [&] (bool offline, const char* when)
        {
            // Without a voice the loop below would check nothing and pass.
            ASSERT_GT (rig.sampler->getNumVoices(), 0);

            for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
            {
                auto* v = dynamic_cast<ModulatorSamplerVoice*> (rig.sampler->getVoice (i));
                ASSERT_NE (v, nullptr);
                EXPECT_EQ (v->isNonRealtime(), offline) << when << ", voice " << i;
            }
        };

        sampleManager.setNonRealtime (true);
        // The call before sets the state and this one hands it on to the voices that exist now,
        // which are checked before any rebuild.
        sampleManager.handleNonRealtimeState();
        expectEveryVoiceIs (true, "switched offline");

        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, 12.0f, dispatch::DispatchType::ignore);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
        ASSERT_EQ (rig.sampler->getNumVoices(), 12);
        expectEveryVoiceIs (true, "rebuilt offline");

        sampleManager.setNonRealtime (false);
        sampleManager.handleNonRealtimeState();
        // The rebuild follows the switch back, so the voices it makes have to take the new state
        // and not the offline one of those they replace.
        rig.sampler->setAttribute (ModulatorSampler::VoiceAmount, 5.0f, dispatch::DispatchType::ignore);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
        ASSERT_EQ (rig.sampler->getNumVoices(), 5);
        expectEveryVoiceIs (false, "rebuilt in real time");

        renderer.stop();
    }
}

TEST (ModulatorSamplerConcurrency, SwitchingPurgeAndLazyLoadingWhileEarlierSwitchesWaitEndsInTheLastRequestedState)
{
    // Purged: 0 off, 1 purged, 2 lazy loading.
    const std::vector<std::vector<int>> sequences { { 1, 2 }, { 2, 1 }, { 1, 2, 0 }, { 2, 0, 2 }, { 1, 0, 1, 2 }, { 2, 1, 0 } };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (::testing::PrintToString (sequence));

        SamplerRig rig (4);
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 4096);

        NoteRenderer renderer (rig);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 5; }));

        // The loading thread is held, so every switch waits behind the ones before it.
        std::atomic<bool> release { false }, holding { false };

        // This function keeps the loading thread until release is set. All switches of the
        // sequence are then requested against the state from before the first one, however fast
        // the machine is.
        rig.sampler->killAllVoicesAndCall ([&] (Processor*)
        {
            holding = true;
            SamplerRig::waitFor ([&] { return release.load(); });
            return SafeFunctionCall::OK;
        });

        // The switches are sent only when the holding function runs; before that, the voices may
        // still be dying and the thread is not yet held.
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return holding.load(); }));

        for (auto mode : sequence)
            rig.sampler->setAttribute (ModulatorSampler::Purged, (float) mode, dispatch::DispatchType::ignore);

        release = true;

        auto& sampleManager = rig.instrument.getSampleManager();
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
        renderer.stop();

        // Only the last mode counts. After { 1, 2, 0 } the sampler is neither purged nor lazy and
        // its preload is full; after { 2, 0, 2 } it loads lazily, although the last request equals
        // the first.
        const auto last = sequence.back();
        EXPECT_EQ (rig.sampler->getAttribute (ModulatorSampler::Purged), (float) last);
        EXPECT_EQ (rig.sampler->isLazyLoading(), last == 2);
        EXPECT_EQ (rig.sampler->isPurged(), last == 1);

        auto* sound = rig.sampler->getSamplerSound (0);
        EXPECT_EQ (sound->isPurged(), last == 1);

        // Lazy loading leaves the preload to the notes that start the sound.
        if (last != 2)
        {
            EXPECT_EQ (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), last == 0 ? rig.sampler->getEffectivePreloadSize() : 0);
        }

        // The object that plays from a purged state belongs to lazy loading: each voice has one in
        // mode 2 and none in the other modes.
        rig.forEachVoice ([last] (ModulatorSamplerVoice& v) { EXPECT_EQ (v.getPlayFromPurger() != nullptr, last == 2); });
    }
}

} // namespace orvo

namespace orvo
{

TEST (ModulatorSamplerConcurrency, MapsLoadedFromTreesWhileNotesRenderReplaceTheSoundsWholeWithPurgesAndPreloadsBetween)
{
    SamplerRig rig (8);
    auto folder = rig.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                     .getChildFile ("ConcurrentMaps" + juce::Uuid().toString());
    folder.createDirectory();

    const auto file = folder.getChildFile ("sine.wav");
    // Copied into the project's sample folder, because the sounds are created from the file name
    // in the tree and not handed over by the rig.
    ASSERT_TRUE (rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)).copyFileTo (file));

    auto makeMap = [&file] (int numSamples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "ConcurrentMap", nullptr);

        // Four keys for each sound from 48 up: maps of four or five sounds reach the renderer's
        // keys from 60, smaller ones end below them.
        for (int i = 0; i < numSamples; ++i)
        {
            auto sample = ModulatorSamplerSound::createSampleTree (60, 48 + i * 4, 51 + i * 4, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, file.getFullPathName(), nullptr);
            map.addChild (sample, -1, nullptr);
        }

        return map;
    };

    rig.sampler->loadSampleMapFromValueTree (makeMap (4));

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    constexpr auto quiet = dispatch::DispatchType::ignore;

    for (int i = 0; i < 12; ++i)
    {
        // The map comes first in each round, so the purge, preload and reversal requested after it
        // meet a sampler whose sounds may still be about to be replaced. The size goes through 2,
        // 3, 4 and 5.
        rig.sampler->loadSampleMapFromValueTree (makeMap (2 + i % 4));
        rig.sampler->setAttribute (ModulatorSampler::Purged, (float) (i % 3), quiet);
        rig.sampler->setAttribute (ModulatorSampler::PreloadSize, i % 2 == 0 ? 2048.0f : 8192.0f, quiet);
        rig.sampler->setAttribute (ModulatorSampler::Reversed, i % 2 == 0 ? 1.0f : 0.0f, quiet);
        juce::Thread::sleep (3);
    }

    // A last map with its own settings behind it. Its three sounds must show these values and
    // nothing of the earlier rounds, whose changes may still be waiting when it is requested.
    rig.sampler->loadSampleMapFromValueTree (makeMap (3));
    rig.sampler->setAttribute (ModulatorSampler::Purged, 0.0f, quiet);
    rig.sampler->setAttribute (ModulatorSampler::PreloadSize, 4096.0f, quiet);
    rig.sampler->setAttribute (ModulatorSampler::Reversed, 0.0f, quiet);

    auto& sampleManager = rig.instrument.getSampleManager();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));

    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 10; }));
    renderer.stop();

    EXPECT_EQ (renderer.numDeletedSoundsPlayed.load(), 0);
    ASSERT_EQ (rig.sampler->getNumSounds(), 3);

    for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
    {
        auto* sound = rig.sampler->getSamplerSound (i);
        EXPECT_FALSE (sound->isPurged()) << "sound " << i;
        EXPECT_FALSE (sound->isReversed()) << "sound " << i;
        EXPECT_EQ (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), rig.sampler->getEffectivePreloadSize()) << "sound " << i;
    }

    // The map is cleared before its folder is deleted, as its sounds read the file in there.
    rig.sampler->clearSampleMap (quiet);
    folder.deleteRecursively();
}

TEST (ModulatorSamplerConcurrency, LeavingAPurgeForLazyLoadingWhileNotesRenderStartsEveryNoteFromItsLoadingJob)
{
    SamplerRig rig (8);
    // The pointer stays valid for the whole test, since the rounds change only the purge mode and
    // never replace the sounds.
    auto* sound = rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 4096);
    auto& sampleManager = rig.instrument.getSampleManager();

    NoteRenderer renderer (rig);

    for (int round = 0; round < 6; ++round)
    {
        rig.sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::DispatchType::ignore);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));
        ASSERT_TRUE (sound->isPurged());

        const auto blocks = renderer.numBlocks.load();
        // At least five more blocks are rendered, and one block in four starts a note, so at least
        // one note-on meets the purged sound.
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocks + 4; }));

        rig.sampler->setAttribute (ModulatorSampler::Purged, 2.0f, dispatch::DispatchType::ignore);
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return ! sampleManager.hasPendingFunction (rig.sampler); }));

        const auto lazyBlocks = renderer.numBlocks.load();
        // Nine blocks or more hold at least two note-ons, which start from a sound that was purged
        // a moment ago and is now loaded on demand.
        ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > lazyBlocks + 8; }));
    }

    renderer.stop();

    EXPECT_TRUE (rig.sampler->isLazyLoading());
    EXPECT_FALSE (rig.sampler->isPurged());
    EXPECT_FALSE (sound->isPurged());
    rig.forEachVoice ([] (ModulatorSamplerVoice& v) { EXPECT_NE (v.getPlayFromPurger(), nullptr); });
}

TEST (ModulatorSamplerConcurrency, MicPositionsSwitchedWhileNotesRenderEndWithTheLastSwitchApplied)
{
    SamplerRig rig (8, 2);
    const auto close = rig.writeFile ("close", SamplerRig::makeSine (44100, 100.0));
    const auto room = rig.writeFile ("room", SamplerRig::makeSine (44100, 50.0));

    for (int i = 0; i < 3; ++i)
        rig.addSound ({ close, room }, 60, 60 + i * 3, 62 + i * 3, 0, 127, 4096);

    NoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // The purger runs on this (the message) thread and hands its preload to the loading thread.
    for (int i = 0; i < 16; ++i)
    {
        // Even rounds switch the second position off and odd ones on. The loop ends with it on, so
        // the call after the loop is a real change.
        rig.sampler->setMicEnabled (1, i % 2 != 0);

        // Rounds 0, 4, 8 and 12 also change the preload size, which puts another loading job among
        // those of the switches. The last of them, round 12, sets 4096.
        if (i % 4 == 0)
            rig.sampler->setAttribute (ModulatorSampler::PreloadSize, i % 8 == 0 ? 2048.0f : 4096.0f, dispatch::DispatchType::ignore);

        testing::runMessageLoopFor (4);
    }

    rig.sampler->setMicEnabled (1, false);

    auto& sampleManager = rig.instrument.getSampleManager();
    // The buffers belong to the loading thread until its queue is empty: only flags are polled.
    auto roomIsPurgedAndLoaded = [&]
    {
        // The flags alone are not enough: a position can be marked as purged while the job that
        // empties its buffer still waits, so the queue is asked as well.
        for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
            if (! rig.sampler->getSamplerSound (i)->isMicPurged (1))
                return false;

        return ! sampleManager.hasPendingFunction (rig.sampler);
    };

    // Waits with the message loop running, because the switch is carried out on this thread and
    // would never happen in a wait that blocks it.
    EXPECT_TRUE (testing::runMessageLoopUntil (roomIsPurgedAndLoaded, 5000));
    renderer.stop();

    for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
    {
        auto* sound = rig.sampler->getSamplerSound (i);
        // The purged position must have given up its samples, while the first one, never switched,
        // keeps its full preload.
        EXPECT_EQ (sound->getMicPosition (1)->getPreloadBuffer().getNumSamples(), 0) << "sound " << i;
        EXPECT_FALSE (sound->isMicPurged (0)) << "sound " << i;
        EXPECT_EQ (sound->getMicPosition (0)->getPreloadBuffer().getNumSamples(), rig.sampler->getEffectivePreloadSize()) << "sound " << i;
    }
}

// A live sampler deletes its voices from its destructor under the audio lock. Deleted in a call
// into an object that goes meanwhile, while another thread holds that lock (a render), the wait
// can't give up: before, the throw out of the destructor ended the program (std::terminate).
TEST (SamplerConcurrency, ALiveSamplerDeletedInACallIntoAGoingObjectWaitsForTheAudioLock)
{
    using namespace LockHelpers;
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;

    auto sampler = std::make_unique<ModulatorSampler> (&instrument, "Sampler", 4);
    // Only a live sampler takes the audio lock for its voices when it is deleted, which is the
    // wait under test.
    sampler->setLive (true);

    std::atomic<bool> going { false }, holderLocked { false }, deleted { false }, deletedWhileHeld { false };

    std::thread holder ([&]
    {
        const ScopedTypeLock al (&instrument, AudioLock);
        holderLocked = true;
        juce::Thread::sleep (100);
        // Read while the lock is still held, since it is released at the end of this scope. True
        // would mean that the deletion went on without the lock.
        deletedWhileHeld = deleted.load();
    });

    // The deletion starts only after the lock is taken; otherwise it could get the lock first and
    // not wait at all.
    while (! holderLocked.load())
        std::this_thread::yield();

    std::thread deleter ([&]
    {
        // Marks this thread as being inside a call into an object, with the flag that tells when
        // that object goes. The mark lasts until the scope ends and so covers the whole deletion.
        const ObjectCallsOfThread::ScopedCall call (&going);
        sampler.reset();
        deleted = true;
    });

    // The holder keeps the lock for 100 ms and the flag is set after about 20, so the deletion
    // should already be waiting when its object starts to go.
    juce::Thread::sleep (20);
    going = true;

    deleter.join();
    holder.join();

    EXPECT_TRUE (deleted.load());
    EXPECT_FALSE (deletedWhileHeld.load());
    // After both joins nobody may hold the lock, which also shows that the deletion released what
    // it took.
    EXPECT_EQ (instrument.getKillStateHandler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
}

} // namespace orvo
