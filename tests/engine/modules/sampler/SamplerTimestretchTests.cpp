/*
 * Tests time stretching from the options down to the rendered samples. New options reach the
 * voices on the loading thread, so a test sets them, waits, and only then renders; the ratio is
 * then taken at the note's start or at each block, depending on the mode. In the tempo-synced mode
 * a state per voice index holds the sample's length in quarters and a pending jump, which the
 * voice takes at its next block. Most tests render offline, while the concurrency tests run audio,
 * loading and resizing against each other.
 */
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/engine/sampler/stretch/support/GatedStretchEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{
using testing::SamplerRig;

// Zero quarters leaves the number to be worked out from the sample's length and the host tempo.
TimestretchOptions makeOptions (TimestretchOptions::Mode mode, double numQuarters = 0.0)
{
    TimestretchOptions o;
    o.mode = (int) mode;
    o.numQuarters = numQuarters;
    return o;
}

/** A host that gives a tempo and nothing else. */
struct TempoHost  : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    // Read whenever a block asks for the position, so a test changes the tempo by writing here
    // between two blocks.
    double bpm = 120.0;
};

/** Waits until new options have reached the voices: they do on the loading thread. The change
    gives its ticket back only after it is no longer listed as pending, and until then a block
    would suspend the audio side and drop its notes.
*/
void waitForOptionsToReachTheVoices (SamplerRig& rig)
{
    const auto& killState = rig.instrument.getKillStateHandler();

    EXPECT_TRUE (SamplerRig::waitFor ([&rig, &killState]
    {
        // All three have to hold in the same poll. A timeout is reported as a failure but lets the
        // test go on.
        return ! rig.instrument.getSampleManager().hasPendingFunction (rig.sampler)
            && killState.getNumRunningChanges() == 0
            && killState.getNumPendingTickets() == 0;
    })) << "the options never reached the voices";
}

// False proves that no voice stretches; true only that at least one does.
bool anyVoiceStretches (SamplerRig& rig)
{
    bool stretches = false;
    rig.forEachVoice ([&] (ModulatorSamplerVoice& v) { stretches = stretches || v.getStreamingVoice().stretcher.isEnabled(); });
    return stretches;
}

/** Renders one host block into the block, starting a note on the key first where one is given. */
void renderBlock (SamplerRig& rig, juce::AudioSampleBuffer& block, int noteOnKey = -1)
{
    juce::MidiBuffer midi;

    // Key 0 is a valid MIDI note, so -1 stands for no note.
    if (noteOnKey >= 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, noteOnKey, (juce::uint8) 127), 0);

    rig.instrument.processBlock (block, midi);
}

/** Expects a voice that jumped to the target to have started its stretch engine afresh there,
    its latency skipped as at a note start, and to have rendered no more than one block since.
*/
void expectStretchStartedAfreshAt (StreamingSamplerVoice& streaming, double target, const juce::String& what)
{
    // The uptime counts samples of the source, not of the output. One block of 512 at the highest
    // ratio of 2 uses up 1024 of them, so a jump to 30000 has to end between 30000 and 31024 plus
    // the latency.
    const auto uptime = streaming.getVoiceUptime();
    EXPECT_GE (uptime, target) << what;
    EXPECT_LE (uptime, target + streaming.stretcher.getLatency (streaming.stretchRatio) + 512.0 * SamplerTimestretch::maxRatio) << what;
}

TEST (SamplerTimestretch, ATempoSyncedSampleIsFittedToThePowerOfTwoOfQuartersNearestItsLength)
{
    // Third row traced: 4 seconds at 300 bpm are 20 quarters, log2 (20) = 4.32 rounds to 4, so 16
    // quarters are taken. The sample's tempo is then 16 * 60 / 4 = 240 bpm, and the ratio 300 /
    // 240 = 1.25. Given quarters, as in the fourth row, skip the rounding.
    struct Case { double seconds, quarters, hostTempo; double expectedQuarters, expectedTempo, expectedRatio; };

    const Case cases[] =
    {
        { 4.0, 0.0, 120.0,  8.0, 120.0, 1.0 },
        { 4.0, 0.0, 150.0,  8.0, 120.0, 1.25 },
        { 4.0, 0.0, 300.0, 16.0, 240.0, 1.25 },
        { 4.0, 4.0, 150.0,  4.0,  60.0, 2.0 },      // 2.5, capped
        { 3.0, 0.0, 120.0,  8.0, 160.0, 0.75 },     // log2 (6) rounds to 3
    };

    const auto options = makeOptions (TimestretchOptions::Mode::TempoSynced);

    for (const auto& c : cases)
    {
        SamplerTimestretch t;
        t.applyMode (options, nullptr);
        // The ratio takes the host tempo from the syncer, while the entry below gets it as an
        // argument, so both have to be given the same one.
        t.getTempoSyncer().onTempoChange (c.hostTempo);

        constexpr double rate = 48000.0;
        const auto entry = SamplerTimestretch::computeTempoEntry (c.seconds * rate, rate, c.quarters, c.hostTempo);
        EXPECT_DOUBLE_EQ (entry.numQuarters, c.expectedQuarters) << c.seconds << " s at " << c.hostTempo;
        EXPECT_DOUBLE_EQ (entry.sampleTempo, c.expectedTempo) << c.seconds << " s at " << c.hostTempo;
        EXPECT_DOUBLE_EQ (entry.sampleLength, c.seconds * rate);

        // The entry goes into the slot of voice 3, and the ratio is asked for that same index.
        t.getTempoSyncer().getVoiceState (3) = entry;
        EXPECT_DOUBLE_EQ (t.getCurrentRatio (options, 3), c.expectedRatio) << c.seconds << " s at " << c.hostTempo;
    }
}

TEST (SamplerTimestretch, TheFixedRatioIsClampedAndPlaysOnlyWhileStretchingIsOn)
{
    struct Case { double set, stored; };
    const Case cases[] = { { 5.0, 2.0 }, { 0.01, 0.0625 }, { 1.0, 1.0 }, { 0.5, 0.5 } };

    for (const auto& c : cases)
    {
        SamplerTimestretch t;
        EXPECT_EQ (t.setFixedRatio (c.set), c.stored) << c.set;
        EXPECT_EQ (t.getCurrentRatio (makeOptions (TimestretchOptions::Mode::VoiceStart)), c.stored) << c.set;
        // The mode is looked at before the stored ratio: disabled gives 1.0 even with 2.0 stored.
        EXPECT_EQ (t.getCurrentRatio (makeOptions (TimestretchOptions::Mode::Disabled)), 1.0) << c.set;
    }
}

//==============================================================================
struct StretchingSampler  : public ::testing::Test
{
    StretchingSampler()
    {
        rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, 100.0)) }, 60);
        rig.setNonRealtime (true);
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);
    }

    /** Applies the options the way a restored state does, and waits for the voices. */
    void restoreOptions (const juce::ValueTree& optionsTree)
    {
        // Starts from the sampler's current state and swaps the options alone, so the sound and
        // all other settings are restored as they were. Nothing is removed where the state holds
        // no options, as in the disabled mode.
        auto state = rig.sampler->exportState();
        state.removeChild (state.getChildWithName (TimestretchOptions::treeType), nullptr);
        // A tree can have one parent at a time. The state is a local, which lets a test change the
        // same options tree and pass it in again.
        state.addChild (optionsTree, -1, nullptr);
        rig.sampler->restoreState (state);
        waitForVoices();
    }

    void waitForVoices()            { waitForOptionsToReachTheVoices (rig); }
    // The member hides the free function of the same name, so the call needs the namespace.
    bool anyVoiceStretches()        { return orvo::anyVoiceStretches (rig); }

    void renderBlock (int noteOnKey = -1)   { orvo::renderBlock (rig, block, noteOnKey); }

    ModulatorSamplerVoice* getMostRecentVoice() const
    {
        return static_cast<ModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
    }

    SamplerRig rig;
    juce::AudioSampleBuffer block { 2, 512 };
};

TEST_F (StretchingSampler, AStretchedNotePlaysItsSampleToTheEnd)
{
    // The engine holds its latency of the sample when the source ends: the voice plays it out.
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::VoiceStart));
    waitForVoices();
    ASSERT_TRUE (anyVoiceStretches());

    for (const double ratio : { 1.0, 0.5 })
    {
        SCOPED_TRACE (ratio);
        rig.sampler->setTimestretchRatio (ratio);

        // The ratio is the number of source samples used per output sample: 0.5 plays the 60000
        // samples in 120000. The render is 16384 samples longer, so a note that ends late is seen
        // as well.
        const auto expectedLength = 60000.0 / ratio;
        const auto played = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), (int) expectedLength + 16384, 512);

        int lastSounding = -1;

        // Searches backwards for the last sample above the threshold, so quiet remains after the
        // note do not count. A silent render leaves -1, which fails the length check.
        for (int i = played.getNumSamples(); --i >= 0;)
        {
            if (std::abs (played.getSample (0, i)) > 0.05f)
            {
                lastSounding = i;
                break;
            }
        }

        EXPECT_NEAR ((double) lastSounding, expectedLength, 600.0);
    }
}

TEST_F (StretchingSampler, AStretchedNoteEndsWithItsSampleAtEveryBlockSize)
{
    // The voice's end is checked once a block: a block of one sample and one far longer than
    // the engine's latency both end the note where its sample ends, not earlier or a block late.
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::VoiceStart));
    waitForVoices();
    ASSERT_TRUE (anyVoiceStretches());
    rig.sampler->setTimestretchRatio (0.5);

    for (const int blockSize : { 1, 3, 64, 500, 4096 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        constexpr double expectedLength = 120000.0;
        const auto played = rig.render (SamplerRig::noteOnAndOff (60, 100, 0), (int) expectedLength + 16384, blockSize);

        int lastSounding = -1;

        for (int i = played.getNumSamples(); --i >= 0;)
        {
            if (std::abs (played.getSample (0, i)) > 0.05f)
            {
                lastSounding = i;
                break;
            }
        }

        // A block of 4096 samples is longer than the tolerance of 600, so an end put off to the
        // next block fails here.
        EXPECT_NEAR ((double) lastSounding, expectedLength, 600.0);
        // Silence alone would not show this: a voice could go on without sound and stay taken.
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << "the voice ended";
    }
}

TEST_F (StretchingSampler, AStoredModeNameOutsideTheListLeavesTheVoicesUnstretched)
{
    juce::ValueTree options (TimestretchOptions::treeType);
    options.setProperty (TimestretchOptions::modeId, "TimeVariant", nullptr);
    restoreOptions (options);
    ASSERT_TRUE (anyVoiceStretches()) << "a known mode stretches";

    // Differs from the known name in one letter's case only. It follows a restore that did
    // stretch, so the test also shows that an unknown name turns stretching off rather than
    // keeping the earlier mode.
    options.setProperty (TimestretchOptions::modeId, "Timevariant", nullptr);
    restoreOptions (options);
    EXPECT_EQ (rig.sampler->getTimestretchOptions().mode, (int) TimestretchOptions::Mode::Disabled);
    EXPECT_FALSE (anyVoiceStretches());
    EXPECT_FALSE (rig.sampler->exportState().getChildWithName (TimestretchOptions::treeType).isValid()) << "disabled options are not stored";
}

TEST_F (StretchingSampler, InTheTimeVariantModeRatioChangesReachThePlayingVoiceAtTheNextBlock)
{
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TimeVariant));
    waitForVoices();
    ASSERT_TRUE (anyVoiceStretches());

    rig.sampler->setTimestretchRatio (0.5);
    renderBlock (60);

    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getStreamingVoice().stretchRatio, 0.5);

    for (const double ratio : { 2.0, 0.75 })
    {
        // Only the sampler is told; the voice picks the ratio up while it renders. Both values lie
        // within the limits, so they arrive unchanged.
        rig.sampler->setTimestretchRatio (ratio);
        renderBlock();
        EXPECT_EQ (voice->getStreamingVoice().stretchRatio, ratio);
    }

    // A voice-start ratio stays as it was given.
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::VoiceStart));
    waitForVoices();
    rig.sampler->setTimestretchRatio (1.5);
    renderBlock (62);

    // Fetched again, because the note on key 62 may play on another voice than the one before.
    voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getStreamingVoice().stretchRatio, 1.5);

    rig.sampler->setTimestretchRatio (0.25);
    renderBlock();
    EXPECT_EQ (voice->getStreamingVoice().stretchRatio, 1.5);
}

TEST_F (StretchingSampler, ATempoSyncedVoiceStretchesItsSampleToTheHostTempo)
{
    TempoHost host;
    host.bpm = 150.0;

    rig.instrument.setPlayHead (&host);
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TempoSynced));
    waitForVoices();
    ASSERT_TRUE (anyVoiceStretches());

    renderBlock (60);

    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);

    // The 60000-sample file at 44.1 kHz: 3.4 quarters at 150 bpm, taken as 4.
    const auto entry = SamplerTimestretch::computeTempoEntry (60000.0, SamplerRig::sampleRate, 0.0, 150.0);
    ASSERT_EQ (entry.numQuarters, 4.0);
    EXPECT_NEAR (voice->getStreamingVoice().stretchRatio, 150.0 / entry.sampleTempo, 1.0e-9);
    EXPECT_EQ (rig.sampler->getTimestretch().getTempoSyncer().getVoiceState (voice->getVoiceIndex()).numQuarters, 4.0);

    // Back to a mode without tempo sync: the syncer stops listening.
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::VoiceStart));
    waitForVoices();
    EXPECT_FALSE (rig.sampler->getTimestretch().isTempoSyncActive());
    // The host is a local of this test, while the instrument belongs to the fixture and outlives
    // it.
    rig.instrument.setPlayHead (nullptr);
}

TEST_F (StretchingSampler, ATempoSyncedVoiceJumpsToThePositionOfAHostResyncAtItsNextBlock)
{
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TempoSynced));
    waitForVoices();

    renderBlock (60);
    renderBlock();

    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);
    auto& state = rig.sampler->getTimestretch().getTempoSyncer().getVoiceState (voice->getVoiceIndex());

    // The 60000-sample file is 2.7 quarters at 120 bpm, taken as 2: a resync at one quarter
    // puts the voice in the middle of its sample.
    ASSERT_EQ (state.numQuarters, 2.0);
    EXPECT_EQ (state.resync, 0) << "a starting voice takes no earlier note's jump";
    EXPECT_LT (voice->getStreamingVoice().getVoiceUptime(), 20000.0) << "two blocks in, with the stretch latency skipped";

    // Only notes the jump in the state of the voice: one quarter of two is half the file, position
    // 30000. The voice itself moves in the next block and then clears the mark.
    rig.sampler->getTimestretch().getTempoSyncer().onResync (1.0);
    ASSERT_EQ (state.resync, 1);
    ASSERT_EQ (state.position, 30000.0f);

    renderBlock();

    EXPECT_EQ (state.resync, 0) << "the voice took the jump";
    expectStretchStartedAfreshAt (voice->getStreamingVoice(), 30000.0, "the voice");
    EXPECT_GT (block.getMagnitude (0, 0, 512), 0.0f) << "the voice plays on from there";
}

TEST_F (StretchingSampler, AHostTempoOfZeroOrBelowKeepsATempoSyncedVoiceWithinTheRatioLimits)
{
    TempoHost host;

    rig.instrument.setPlayHead (&host);
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TempoSynced));
    waitForVoices();

    juce::MidiBuffer midi;

    for (const double bpm : { 0.0, -120.0, 1.0e-9 })
    {
        host.bpm = bpm;
        // Ends the notes of the previous tempo, so each tempo starts without voices that still
        // carry an older ratio.
        rig.sampler->resetAllVoices();

        // The tempo changes under a ringing note too.
        for (const bool startsAtTheTempo : { true, false })
        {
            if (! startsAtTheTempo)
                host.bpm = 120.0;

            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            block.clear();
            rig.instrument.processBlock (block, midi);
            // Cleared at once, so that the eight blocks below do not start the note again.
            midi.clear();
            // In the second pass the note has started at 120 bpm and meets the odd tempo from its
            // second block on. In the first pass this changes nothing.
            host.bpm = bpm;

            auto* voice = getMostRecentVoice();
            ASSERT_NE (voice, nullptr);

            for (int b = 0; b < 8; ++b)
            {
                block.clear();
                rig.instrument.processBlock (block, midi);

                const auto ratio = voice->getStreamingVoice().stretchRatio;
                // A NaN fails both comparisons, so it is caught here along with values out of
                // range.
                EXPECT_TRUE (ratio >= ModulatorSamplerVoice::minTimestretchRatio && ratio <= ModulatorSamplerVoice::maxTimestretchRatio)
                    << "bpm " << bpm << ", ratio " << ratio;

                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (0, i))) << "bpm " << bpm << ", sample " << i;
            }

            // Sent with the first block of the next pass. MidiBuffer keeps events of equal time in
            // the order they were added, so the old note ends before the new one starts.
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        }
    }

    rig.instrument.setPlayHead (nullptr);
}

//==============================================================================
TEST (SamplerTimestretchConcurrency, ModeSwitchesWhileNotesRingReachTheVoicesWithAudioRunning)
{
    SamplerRig rig;
    rig.addSound ({ rig.writeFile ("sine", SamplerRig::makeSine (60000, 100.0)) }, 60);
    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    // The host's audio thread: notes start and end all the time.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 256);
        juce::MidiBuffer midi;

        for (int b = 0; ! stop.load(); ++b)
        {
            // A cycle of four blocks: block 0 starts key 60 and block 2 ends it, block 4 starts
            // key 61 and block 6 ends it. After twelve keys, at block 48, it is back at 60. Mode
            // changes thus fall on notes that are held as well as on released ones.
            if (b % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (b / 4) % 12, (juce::uint8) 100), 0);
            else if (b % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b / 4) % 12), 0);

            block.clear();
            rig.instrument.processBlock (block, midi);
            midi.clear();
            ++numBlocks;
            juce::Thread::sleep (1);
        }
    });

    // Changes wait for the audio side only once it has run.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return numBlocks.load() > 4; }));

    const TimestretchOptions::Mode modes[] = { TimestretchOptions::Mode::TimeVariant, TimestretchOptions::Mode::TempoSynced,
                                               TimestretchOptions::Mode::VoiceStart, TimestretchOptions::Mode::Disabled };

    // Three rounds through the four modes and one change more: i = 12 picks index 0, so the last
    // mode is TimeVariant, which stretches and can be checked at the end.
    for (int i = 0; i < 13; ++i)
    {
        rig.sampler->setTimestretchOptions (makeOptions (modes[i % 4]));
        waitForOptionsToReachTheVoices (rig);
    }

    stop = true;
    // Joined before the checks and before the locals go: the thread uses the rig and the counters
    // by reference.
    audio.join();

    EXPECT_EQ (rig.sampler->getTimestretchOptions().mode, (int) TimestretchOptions::Mode::TimeVariant);
    EXPECT_TRUE (anyVoiceStretches (rig));
}

TEST (SamplerTimestretchConcurrency, AResizeOfTheStreamingBuffersWhileAVoiceSkipsItsLatencyWaitsForTheReadTheSkipAskedFor)
{
    // With the audio stopped (as while a host restores its state) the resize runs on the
    // caller's thread, while the loading thread may be skipping a voice's latency.
    for (const int numPositions : { 1, 2 })
    {
        SamplerRig rig (1, numPositions);
        const auto file = rig.writeFile ("long", SamplerRig::makeSine (4 * 44100, 100.0));
        juce::Array<juce::File> files;

        for (int i = 0; i < numPositions; ++i)
            files.add (file);

        rig.addSound (files, 60, 0, 127, 0, 127, 1024);
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);
        rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TimeVariant));
        waitForOptionsToReachTheVoices (rig);

        std::atomic<bool> gateClosed { false };
        juce::WaitableEvent configureEntered, gateOpened;
        juce::Array<StreamingSamplerVoice*> streaming;

        rig.forEachVoice ([&] (ModulatorSamplerVoice& v)
        {
            // With one position the voices are of the plain type, so the cast to the
            // multi-microphone voice is valid only for more than one.
            for (int i = 0; i < numPositions; ++i)
                streaming.add (numPositions == 1 ? &v.getStreamingVoice()
                                                 : &static_cast<MultiMicModulatorSamplerVoice&> (v).getStreamingVoice (i));
        });

        // Past the preload of the sound below: the skip moves the voice on into its streaming
        // buffers and asks for the next read.
        constexpr double latency = 3000.0;

        for (auto* sv : streaming)
        {
            sv->stretcher.addEngineFactory ([&] (const juce::Identifier& id) -> timestretch_engine_base*
            {
                return id == juce::Identifier ("gated") ? new testing::GatedStretchEngine (gateClosed, configureEntered, gateOpened, latency) : nullptr;
            });

            // The factory has to be registered first, since the engine is chosen by its name here.
            sv->setStretchingEnabled (true, "gated");
            sv->latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;

            // Another channel count and rate than the note's: the skip reconfigures the engine.
            sv->stretcher.configure (1, 48000.0);
        }

        // Closed only after the setup, which configures the engine on this very thread. From here
        // on, the next configure is the one made by the skip.
        gateClosed = true;

        juce::AudioSampleBuffer block (2, 512);
        renderBlock (rig, block, 60);
        // Once this returns, the loading thread is inside the skip, so the resize below is sure to
        // meet one under way.
        ASSERT_TRUE (configureEntered.wait (5000)) << numPositions << ": no skip ran on the loading thread";
        ASSERT_NE (streaming[0]->getLoadedSound(), nullptr);

        auto& killState = rig.instrument.getKillStateHandler();
        killState.setStopFlag (true);

        // The resize keeps this thread waiting until the skip is over, so another thread has to
        // open the gate. The pause gives the resize time to begin; the flag changes before the
        // signal, so whoever wakes finds the gate open.
        std::thread opener ([&]
        {
            juce::Thread::sleep (100);
            gateClosed = false;
            gateOpened.signal();
        });

        rig.sampler->setAttribute (ModulatorSampler::BufferSize, 8192.0f, dispatch::DispatchType::ignore);
        opener.join();

        EXPECT_EQ (rig.sampler->getBufferSize(), 8192) << numPositions;

        // Reset, the voice has nothing left to read: a read still queued for it ends without
        // touching the buffers just resized.
        for (int i = 0; i < streaming.size(); ++i)
            EXPECT_EQ (streaming[i]->getLoadedSound(), nullptr) << numPositions << " positions, position " << i;

        // Lets the audio side run again before the rig is destroyed.
        killState.setStopFlag (false);
    }
}

//==============================================================================
/** A sampler of two microphone positions whose sound plays the same sine from both, in the
    tempo-synced mode once its voices render offline.
*/
struct SamplerTimestretchMultiMic  : public ::testing::Test
{
    SamplerTimestretchMultiMic()
    {
        const auto sine = SamplerRig::makeSine (60000, 100.0);
        sound = rig.addSound ({ rig.writeFile ("close", sine), rig.writeFile ("far", sine) }, 60);
    }

    // Kept out of the constructor, so that a test can still change how the sound is loaded before
    // the voices are prepared.
    void syncOfflineVoicesToTheTempo()
    {
        rig.setNonRealtime (true);
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);
        rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::TempoSynced));
        waitForOptionsToReachTheVoices (rig);
    }

    void renderBlock (int noteOnKey = -1)   { orvo::renderBlock (rig, block, noteOnKey); }

    MultiMicModulatorSamplerVoice* getMostRecentVoice() const
    {
        // Gives null for a voice of another type too, so the tests' null checks also confirm the
        // voice type.
        return dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getMostRecentVoice());
    }

    SamplerRig rig { 4, 2 };
    ModulatorSamplerSound* sound = nullptr;
    juce::AudioSampleBuffer block { 2, 512 };
};

TEST_F (SamplerTimestretchMultiMic, ATempoSyncedVoiceOfSeveralPositionsJumpsWithAllOfThemToAHostResync)
{
    ASSERT_EQ (rig.sampler->getNumMicPositions(), 2);
    syncOfflineVoicesToTheTempo();

    renderBlock (60);
    renderBlock();

    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);
    ASSERT_EQ (voice->getNumMicPositions(), 2);
    // Makes sure the second position really plays; comparing uptimes would mean little if it were
    // idle.
    ASSERT_NE (voice->getStreamingVoice (1).getLoadedSound(), nullptr);

    auto& state = rig.sampler->getTimestretch().getTempoSyncer().getVoiceState (voice->getVoiceIndex());
    ASSERT_EQ (state.numQuarters, 2.0);

    // One quarter of two: the middle of the 60000-sample file.
    rig.sampler->getTimestretch().getTempoSyncer().onResync (1.0);
    ASSERT_EQ (state.resync, 1);
    renderBlock();

    EXPECT_EQ (state.resync, 0) << "the voice took the jump";

    // Each position's stretch engine starts afresh at the target, its latency skipped.
    for (int i = 0; i < 2; ++i)
        expectStretchStartedAfreshAt (voice->getStreamingVoice (i), 30000.0, "position " + juce::String (i));

    // Stricter than the range above, which leaves room for a latency and a block: here both have
    // to stand at exactly the same sample.
    EXPECT_EQ (voice->getStreamingVoice (0).getVoiceUptime(), voice->getStreamingVoice (1).getVoiceUptime()) << "the positions stay together";
}

TEST_F (SamplerTimestretchMultiMic, PositionsThatJumpTogetherStartTheirStretchTogetherWhenOneTargetIsReadLater)
{
    // The far position is all in memory: its jump needs no read, the close one's does.
    sound->getMicPosition (1)->loadEntireSample();
    syncOfflineVoicesToTheTempo();

    renderBlock (60);

    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);

    // A read may be waiting or already running, so both are asked, for both positions.
    auto readsAreOver = [&]
    {
        for (int i = 0; i < 2; ++i)
            if (voice->getStreamingVoice (i).getLoader().isQueued() || voice->getStreamingVoice (i).getLoader().isRunning())
                return false;

        return true;
    };

    // Lets the voice settle first: each block starts with no read open, so the later difference
    // between the positions comes from the jump alone.
    for (int b = 0; b < 4; ++b)
    {
        SamplerRig::waitFor (readsAreOver);
        renderBlock();
    }

    SamplerRig::waitFor (readsAreOver);
    ASSERT_NE (voice->getStreamingVoice (0).getLoadedSound(), nullptr);
    ASSERT_NE (voice->getStreamingVoice (1).getLoadedSound(), nullptr);
    ASSERT_EQ (voice->getStreamingVoice (0).getVoiceUptime(), voice->getStreamingVoice (1).getVoiceUptime());
    // The jump is tested in realtime, where blocks go on being rendered although a target has not
    // been read yet.
    rig.setNonRealtime (false);

    // The loading thread is busy until block 2: the close position's target is read only later.
    auto* pool = rig.instrument.getSampleManager().getGlobalSampleThreadPool();
    testing::BlockedSampleJob blocker (10000);
    // Has to be running before the resync, or the close position's read could slip in ahead of it.
    // The pool holds the address of a local, so the test waits for the job to finish before it
    // ends.
    pool->addJob (&blocker);
    SamplerRig::waitFor ([&] { return blocker.started.load(); });

    auto& state = rig.sampler->getTimestretch().getTempoSyncer().getVoiceState (voice->getVoiceIndex());
    rig.sampler->getTimestretch().getTempoSyncer().onResync (1.0);

    // During blocks 0 to 2 only the far position could go on, and it has to hold back for the
    // close one. After block 2 the read is done, and the rest show both moving on together.
    for (int b = 0; b < 8; ++b)
    {
        renderBlock();
        EXPECT_EQ (voice->getStreamingVoice (0).getVoiceUptime(), voice->getStreamingVoice (1).getVoiceUptime()) << "block " << b;

        if (b == 2)
        {
            blocker.release();
            ASSERT_TRUE (SamplerRig::waitFor ([&] { return blocker.finished.load() && readsAreOver(); }));
        }
    }

    EXPECT_EQ (state.resync, 0) << "the voice took the jump";
    // Equal uptimes alone would also hold for two positions that never jumped.
    EXPECT_GE (voice->getStreamingVoice (0).getVoiceUptime(), 30000.0);
}

} // namespace
} // namespace orvo

namespace orvo
{
TEST_F (StretchingSampler, ANaNRatioGivenToAPlayingVoiceKeepsItsStretchFiniteAndItsOutputValid)
{
    rig.sampler->setTimestretchOptions (makeOptions (TimestretchOptions::Mode::VoiceStart));
    waitForVoices();
    ASSERT_TRUE (anyVoiceStretches());

    renderBlock (60);
    auto* voice = getMostRecentVoice();
    ASSERT_NE (voice, nullptr);

    // Comparisons with NaN are false, so a plain clamp can pass it through; the voice has to fall
    // back to 1.0. Both signs are tried.
    for (const double ratio : { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN() })
    {
        voice->setTimestretchRatio (ratio);
        EXPECT_EQ (voice->getStreamingVoice().stretchRatio, 1.0) << ratio;

        for (int i = 0; i < 8; ++i)
        {
            // Given again ahead of each block, so that no block starts from a ratio that was set
            // cleanly. The samples are checked after the eighth.
            voice->setTimestretchRatio (ratio);
            renderBlock();
        }

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "channel " << ch << ", sample " << i;
    }
}
} // namespace orvo
