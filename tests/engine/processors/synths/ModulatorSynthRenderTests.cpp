#include "tests/engine/processors/support/RenderTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvo
{
namespace
{

using namespace orvo::testing;

constexpr int blockSize = RenderTestSynth::blockSize;

OrvoEvent makeNote (OrvoEvent::Type type, int note, int timeStamp, std::uint16_t eventId)
{
    OrvoEvent e (type, note, 100, 1);
    e.setTimeStamp (timeStamp);
    e.setEventId (eventId);
    return e;
}

OrvoEvent noteOn (int note, int timeStamp, std::uint16_t eventId)   { return makeNote (OrvoEvent::Type::NoteOn, note, timeStamp, eventId); }
OrvoEvent noteOff (int note, int timeStamp, std::uint16_t eventId)  { return makeNote (OrvoEvent::Type::NoteOff, note, timeStamp, eventId); }

OrvoEvent controller (int number, int value, int timeStamp)
{
    OrvoEvent e (OrvoEvent::Type::Controller, number, value, 1);
    e.setTimeStamp (timeStamp);
    return e;
}

OrvoEvent allNotesOff (int timeStamp)
{
    OrvoEvent e (OrvoEvent::Type::AllNotesOff, 0, 0, 1);
    e.setTimeStamp (timeStamp);
    return e;
}

/** Renders blocks through the synth the way its parent chain does. */
struct SynthRenderFixture  : public ::testing::Test
{
    explicit SynthRenderFixture (int numVoices = 8, juce::SynthesiserSound* sound = new RenderTestSound())
        : synth (&mc, numVoices, sound)
    {
        // The first audio callback clears the kill state; until then synths drop their events.
        mc.getKillStateHandler().handleKillState();
    }

    void render (std::initializer_list<OrvoEvent> events)
    {
        OrvoEventBuffer buffer;

        for (const auto& e : events)
            buffer.addEvent (e);

        render (buffer);
    }

    void render (const OrvoEventBuffer& events)
    {
        output.clear();
        synth.renderSynthBlock (output, events);
    }

    /** The first sample at or after from where channel 0 differs from its value at from. */
    int findChange (int from) const
    {
        const auto v = output.getSample (0, from);

        for (int i = from; i < blockSize; ++i)
            if (output.getSample (0, i) != v)
                return i;

        return blockSize;
    }

    TestMainController mc;
    RenderTestSynth synth;
    juce::AudioBuffer<float> output { 2, blockSize };
};

TEST_F (SynthRenderFixture, NoteStartsAtItsTimestampAlignedToTheEightSampleRaster)
{
    struct Case { int timeStamp, expectedStart; };
    const Case cases[] = { { 0, 0 }, { 12, 8 }, { 13, 16 }, { 40, 40 }, { 63, 56 } };

    for (const auto& c : cases)
    {
        synth.resetAllVoices();
        render ({ noteOn (60, c.timeStamp, 1) });

        EXPECT_EQ (findChange (0), c.expectedStart == 0 ? blockSize : c.expectedStart) << c.timeStamp;
        EXPECT_FLOAT_EQ (output.getSample (1, c.expectedStart), 1.0f) << c.timeStamp;
        EXPECT_FLOAT_EQ (output.getSample (1, blockSize - 1), 1.0f) << c.timeStamp;
    }
}

TEST_F (SynthRenderFixture, VoiceKeepsSoundingInBlocksWithoutEvents)
{
    render ({ noteOn (60, 0, 1) });
    render ({});
    render ({});

    EXPECT_FLOAT_EQ (output.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, blockSize - 1), 1.0f);
    EXPECT_EQ (synth.getNumActiveVoices(), 1);
}

TEST_F (SynthRenderFixture, NoteOffEndsOnlyTheNoteWithItsEventId)
{
    // Both notes start at the same sample; a note-off for note 60 with a foreign id ends nothing.
    render ({ noteOn (60, 8, 1), noteOn (64, 8, 2), noteOff (60, 16, 3), noteOff (64, 32, 2) });

    EXPECT_FLOAT_EQ (output.getSample (0, 7), 0.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 8), 2.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 31), 2.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 32), 1.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, blockSize - 1), 1.0f);

    render ({});
    ASSERT_EQ (synth.getNumActiveVoices(), 1);
    EXPECT_EQ (synth.getActiveVoices()[0]->getCurrentOrvoEvent().getEventId(), 1);
}

TEST_F (SynthRenderFixture, GainAndBalanceScaleTheRoutedOutput)
{
    struct Case { float gain, balance, left, right; };
    const Case cases[] = { { 0.5f, 0.0f, 0.5f, 0.5f },
                           { 1.0f, 1.0f, 0.0f, juce::MathConstants<float>::sqrt2 },
                           { 0.5f, -1.0f, 0.5f * juce::MathConstants<float>::sqrt2, 0.0f } };

    render ({ noteOn (60, 0, 1) });

    for (const auto& c : cases)
    {
        synth.setGain (c.gain);
        synth.setBalance (c.balance);
        render ({});

        EXPECT_NEAR (output.getSample (0, 20), c.left, 1.0e-6f) << c.gain << " " << c.balance;
        EXPECT_NEAR (output.getSample (1, 20), c.right, 1.0e-6f) << c.gain << " " << c.balance;
    }
}

TEST_F (SynthRenderFixture, KilledVoicesFadeOutAndLeaveTheActiveList)
{
    render ({ noteOn (60, 0, 1), noteOn (62, 0, 2) });

    synth.killAllVoices();
    render ({});

    EXPECT_LT (output.getSample (0, 0), 2.0f);
    EXPECT_LT (output.getSample (0, blockSize - 1), output.getSample (0, 0));
    EXPECT_GT (output.getSample (0, blockSize - 1), 0.0f);

    // 20 ms at 44100 Hz take fewer than 14 blocks of 64 samples.
    for (int i = 0; i < 16; ++i)
        render ({});

    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (synth.getActiveVoices().size(), 0);
    EXPECT_TRUE (synth.getSynthVoice (0)->isInactive());
}

TEST (SynthKillFade, AKilledVoiceSoundsTheSameSamplesWhateverTheHostBlocks)
{
    // The voice is reset at the end of the block in which its fade becomes silent: what it
    // played after that point must not depend on where the block ends.
    constexpr int length = 1600;

    const auto renderKilled = [] (int hostBlock)
    {
        TestMainController mc;
        mc.getKillStateHandler().handleKillState();
        RenderTestSynth synth (&mc, 2);
        juce::AudioBuffer<float> all (2, length);

        // The first block starts the note, which is then killed.
        for (int pos = 0, n = blockSize; pos < length; pos += n, n = juce::jmin (hostBlock, length - pos))
        {
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            OrvoEventBuffer events;

            if (pos == 0)
                events.addEvent (noteOn (60, 0, 1));

            synth.renderSynthBlock (block, events);

            if (pos == 0)
                synth.killAllVoices();

            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, pos, block, c, 0, n);
        }

        EXPECT_TRUE (synth.getSynthVoice (0)->isInactive()) << hostBlock;
        return all;
    };

    const auto expected = renderKilled (64);

    for (const auto hostBlock : { 8, 13, 40 })
    {
        const auto output = renderKilled (hostBlock);

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << "blocks of " << hostBlock << ", sample " << i;
    }
}

TEST_F (SynthRenderFixture, VolumeFadeEventSetsTheGainOfItsNoteAtItsTimestamp)
{
    auto fade = OrvoEvent::createVolumeFade (1, 0, -6);
    fade.setTimeStamp (32);

    render ({ noteOn (60, 0, 1), noteOn (64, 0, 2), fade });

    EXPECT_FLOAT_EQ (output.getSample (0, 31), 2.0f);
    EXPECT_NEAR (output.getSample (0, 32), 1.0f + juce::Decibels::decibelsToGain (-6.0f), 1.0e-6f);
}

TEST_F (SynthRenderFixture, RetriggeredNoteKillsItsOldVoiceOnlyWhenAsked)
{
    for (const bool shouldKill : { true, false })
    {
        synth.resetAllVoices();
        synth.setKillRetriggeredNote (shouldKill);

        render ({ noteOn (60, 0, 1) });
        render ({ noteOn (60, 0, 2) });

        EXPECT_EQ (synth.getSynthVoice (0)->isBeingKilled(), shouldKill) << shouldKill;
        EXPECT_EQ (synth.getSynthVoice (1)->getCurrentOrvoEvent().getEventId(), 2) << shouldKill;
        EXPECT_FALSE (synth.getSynthVoice (1)->isBeingKilled()) << shouldKill;
    }
}

TEST_F (SynthRenderFixture, VoiceWaitingForAGainEnvelopeTakesTheEventButDoesNotStart)
{
    synth.setRequiresGainEnvelope (true);
    render ({ noteOn (60, 0, 7) });

    auto* v = synth.getSynthVoice (0);
    EXPECT_TRUE (v->isInactive());
    EXPECT_EQ (v->getCurrentOrvoEvent().getEventId(), 7);
    EXPECT_EQ (synth.getActiveVoices().size(), 0);
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (SynthRenderFixture, ANewSampleRateCountsOnlyThePlayingVoicesAsEnded)
{
    // A new sample rate stops every voice, the idle ones included.
    render ({ noteOn (60, 0, 1) });
    synth.prepareToPlay (48000.0, blockSize);

    EXPECT_EQ (synth.getPendingRemovalVoices().size(), 1);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
    EXPECT_EQ (synth.getNumFreeVoices(), synth.getVoiceLimit());

    render ({});
    EXPECT_EQ (synth.getActiveVoices().size(), 0);
    EXPECT_EQ (synth.getNumFreeVoices(), synth.getVoiceLimit());
}

TEST_F (SynthRenderFixture, PedalsHoldReleasedNotesUntilTheyAreLifted)
{
    constexpr int sustain = 64, sostenuto = 66, down = 127, up = 0;

    // The note starts at sample 8 and is released at 16; it ends where the output falls silent.
    struct Case { const char* name; std::vector<OrvoEvent> events; int end; };
    const Case cases[] =
    {
        { "no pedal",              { noteOn (60, 8, 1), noteOff (60, 16, 1) }, 16 },
        { "sustain",               { noteOn (60, 8, 1), controller (sustain, down, 8), noteOff (60, 16, 1), controller (sustain, up, 40) }, 40 },
        { "sustain before note",   { controller (sustain, down, 0), noteOn (60, 8, 1), noteOff (60, 16, 1), controller (sustain, up, 48) }, 48 },
        { "sostenuto",             { noteOn (60, 8, 1), controller (sostenuto, down, 8), noteOff (60, 16, 1), controller (sostenuto, up, 32) }, 32 },
        { "all notes off",         { controller (sustain, down, 0), noteOn (60, 8, 1), noteOff (60, 16, 1), allNotesOff (24) }, 24 },
        { "held past the block",   { controller (sustain, down, 0), noteOn (60, 8, 1), noteOff (60, 16, 1) }, blockSize }
    };

    for (const auto& c : cases)
    {
        OrvoEventBuffer events;

        for (const auto& e : c.events)
            events.addEvent (e);

        render (events);

        EXPECT_EQ (output.getSample (0, 8), 1.0f) << c.name;
        EXPECT_EQ (findChange (8), c.end) << c.name;

        // Lifts the pedals for the next case.
        render ({ controller (sustain, up, 0), controller (sostenuto, up, 0) });
        render ({});
        ASSERT_EQ (synth.getNumActiveVoices(), 0) << c.name;
    }
}

TEST_F (SynthRenderFixture, ASustainPedalLiftedWhileTheEngineIsBeingChangedHoldsNoLaterNote)
{
    constexpr int sustain = 64, down = 127, up = 0;
    auto& killState = mc.getKillStateHandler();

    render ({ noteOn (60, 0, 1), controller (sustain, down, 8) });

    // The engine is being changed: the lift comes while the synth drops its events.
    const auto ticket = killState.issueTicket();
    killState.handleKillState();
    killState.handleKillState();
    ASSERT_TRUE (killState.isNotClear());
    render ({ noteOff (60, 0, 1), controller (sustain, up, 8) });

    // The change ends with its voices killed.
    killState.removeTicket (ticket);
    killState.handleKillState();
    ASSERT_FALSE (killState.isNotClear());
    synth.resetAllVoices();

    render ({ noteOn (62, 0, 2), noteOff (62, 16, 2) });

    EXPECT_EQ (output.getSample (0, 8), 1.0f);
    EXPECT_EQ (findChange (8), 16) << "the lifted pedal still held a note";

    render ({});
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
}

//==============================================================================
/** A voice that plays 1.0 and rings on for a tail after its release, so that released voices
    pile up under the voice limit.
*/
class TailTestVoice  : public RenderTestVoice
{
public:
    using RenderTestVoice::RenderTestVoice;

    static constexpr int tailLength = 96;

    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override
    {
        RenderTestVoice::startNote (note, velocity, sound, pitchWheel);
        tailLeft = tailLength;
    }

    void computeBlock (int startSample, int numSamples) override
    {
        RenderTestVoice::computeBlock (startSample, numSamples);

        if (isReleased())
            tailLeft -= numSamples;
    }

    void checkRelease() override
    {
        if ((isReleased() && tailLeft <= 0) || (isBeingKilled() && getKillFadeLevel() < 0.001f))
            resetVoice();
    }

private:
    int tailLeft = 0;
};

class TailTestSynth  : public ModulatorSynth
{
public:
    TailTestSynth (MainController* mc, int numVoices)
        : ModulatorSynth (mc, "Tails", numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new TailTestVoice (this));

        addSound (new RenderTestSound());
        completeChainSetup();
        setGain (1.0f);
        prepareToPlay (44100.0, blockSize);
        requiresGainEnvelope = false;
    }

    juce::Identifier getType() const override          { return "TailTestSynth"; }
    juce::String getDescription() const override       { return "a sound generator whose voices ring after their release"; }
};

TEST (SynthVoiceStealing, StolenVoicesKeepTheVoiceListsAndTheirNoteOffsRight)
{
    struct Case { int numVoices, voiceLimit; };
    const Case cases[] = { { 4, 4 }, { 8, 4 }, { 12, 5 } };

    for (const auto& c : cases)
    {
        TestMainController mc;
        TailTestSynth synth (&mc, c.numVoices);
        mc.getKillStateHandler().handleKillState();
        synth.setVoiceLimit (c.voiceLimit);

        juce::Random random (c.numVoices * 100 + c.voiceLimit);
        juce::AudioBuffer<float> output (2, blockSize);
        std::vector<std::uint16_t> held, released;
        std::uint16_t nextId = 1;

        const auto describe = [&c] (int block) { return juce::String (c.numVoices) + " voices, limit " + juce::String (c.voiceLimit) + ", block " + juce::String (block); };

        for (int block = 0; block < 400; ++block)
        {
            OrvoEventBuffer events;

            // Notes come faster than they end, so the limit steals voices all the time.
            for (int n = random.nextInt (4); --n >= 0;)
            {
                events.addEvent (noteOn (60 + nextId % 24, 8 * random.nextInt (blockSize / 8), nextId));
                held.push_back (nextId++);
            }

            if (! held.empty() && random.nextInt (3) != 0)
            {
                const auto index = (size_t) random.nextInt ((int) held.size());
                const auto id = held[index];

                // After the note-ons of this block, so that a note may start and end in it.
                events.addEvent (noteOff (60 + id % 24, blockSize - 8, id));
                held.erase (held.begin() + (std::ptrdiff_t) index);
                released.push_back (id);
            }

            output.clear();
            synth.renderSynthBlock (output, events);

            int numPlaying = 0, numFadingOut = 0;

            for (int i = 0; i < c.numVoices; ++i)
            {
                auto* v = static_cast<ModulatorSynthVoice*> (synth.getVoice (i));

                ASSERT_EQ (synth.getActiveVoices().contains (v), ! v->isInactive()) << describe (block) << ", voice " << i;

                if (v->isInactive())
                    continue;

                ++numPlaying;
                numFadingOut += v->isBeingKilled() ? 1 : 0;
                const auto id = v->getCurrentOrvoEvent().getEventId();
                const auto wasReleased = std::find (released.begin(), released.end(), id) != released.end();

                // A note-off reaches the voice of its note, wherever the voice came from.
                if (wasReleased)
                    ASSERT_TRUE (v->isReleased() || v->isBeingKilled()) << describe (block) << ", voice " << i << ", event " << id;
                else
                    ASSERT_FALSE (v->isReleased()) << describe (block) << ", voice " << i << ", event " << id;
            }

            ASSERT_EQ (synth.getPendingRemovalVoices().size(), 0) << describe (block);
            ASSERT_EQ (synth.getActiveVoices().size(), numPlaying) << describe (block);
            ASSERT_EQ (synth.getNumActiveVoices(), numPlaying) << describe (block);
            ASSERT_LE (numPlaying, c.voiceLimit) << describe (block);
            ASSERT_EQ (synth.getNumFreeVoices(), c.voiceLimit - numPlaying) << describe (block);

            // Each listed voice plays 1.0 until it is killed (killed voices fade out); voices
            // that ended in the block's last range still sound in it.
            ASSERT_GE (output.getSample (0, blockSize - 1), (float) (numPlaying - numFadingOut)) << describe (block);
        }

        // Most notes are still held (most of them without a voice): their note-offs go out a
        // block at a time, as many as an event buffer holds.
        for (size_t first = 0; first < held.size(); first += 128)
        {
            OrvoEventBuffer offs;

            for (auto i = first; i < std::min (first + 128, held.size()); ++i)
                offs.addEvent (noteOff (60 + held[i] % 24, 0, held[i]));

            output.clear();
            synth.renderSynthBlock (output, offs);
        }

        // The tails and a kill fade of 20 ms end within 16 blocks.
        for (int block = 0; block < 16; ++block)
        {
            output.clear();
            synth.renderSynthBlock (output, OrvoEventBuffer());
        }

        EXPECT_EQ (synth.getActiveVoices().size(), 0) << describe (400);
        EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f) << describe (400);
    }
}

//==============================================================================
/** A generator with as many voices as any can have, and no retriggered note killed. */
struct SynthAllVoicesFixture  : public SynthRenderFixture
{
    SynthAllVoicesFixture() : SynthRenderFixture (ModulatorSynth::maxVoices)
    {
        synth.setKillRetriggeredNote (false);
    }

    /** Starts the notes of the ids first..last at the start of one block. */
    void startNotes (int firstId, int lastId)
    {
        OrvoEventBuffer buffer;

        for (int id = firstId; id <= lastId; ++id)
            buffer.addEvent (noteOn (60, 0, (std::uint16_t) id));

        render (buffer);
    }
};

TEST_F (SynthAllVoicesFixture, TheLastVoiceOfAFullGeneratorIsRenderedAndReleased)
{
    const auto numVoices = ModulatorSynth::maxVoices;

    startNotes (1, numVoices / 2);
    startNotes (numVoices / 2 + 1, numVoices);

    // At the voice limit the oldest voice fades out to make room for the last one.
    auto* last = synth.getSynthVoice (numVoices - 1);
    ASSERT_FALSE (last->isInactive());
    ASSERT_TRUE (synth.getSynthVoice (0)->isBeingKilled());

    render ({});
    const auto fading = synth.getSynthVoice (0)->getKillFadeLevel();
    EXPECT_NEAR (output.getSample (0, blockSize - 1), (float) (numVoices - 1) + fading, 1.0e-3f);

    render ({ noteOff (60, 0, last->getCurrentOrvoEvent().getEventId()) });
    render ({});

    EXPECT_TRUE (last->isInactive());
    EXPECT_FALSE (synth.getActiveVoices().contains (last));
    EXPECT_NEAR (output.getSample (0, blockSize - 1), (float) (numVoices - 2) + synth.getSynthVoice (0)->getKillFadeLevel(), 1.0e-3f);
}

//==============================================================================
/** Ten voices under a voice limit of eight. */
struct SynthVoiceLimitFixture  : public SynthRenderFixture
{
    SynthVoiceLimitFixture() : SynthRenderFixture (10)
    {
        // Under a limit of eight, the eighth note would already fade out the oldest voice, so
        // the notes start under a higher one.
        synth.setVoiceLimit (10);

        render ({ noteOn (60, 0, 1), noteOn (61, 0, 2), noteOn (62, 0, 3), noteOn (63, 0, 4),
                  noteOn (64, 0, 5), noteOn (65, 0, 6), noteOn (66, 0, 7), noteOn (67, 0, 8) });

        synth.setVoiceLimit (8);

        // Voice i is the i-th oldest.
        for (int i = 0; i < 8; ++i)
            synth.getSynthVoice (i)->setStartUptime ((double) i);
    }
};

TEST_F (SynthVoiceLimitFixture, NewNoteAtTheLimitResetsTheOldestAndFadesTheNextOldest)
{
    ASSERT_EQ (synth.getNumActiveVoices(), 8);

    render ({ noteOn (70, 0, 9) });

    // The reset voice was free again at once and took the new note.
    EXPECT_EQ (synth.getSynthVoice (0)->getCurrentOrvoEvent().getEventId(), 9);
    EXPECT_FALSE (synth.getSynthVoice (0)->isBeingKilled());
    EXPECT_TRUE (synth.getSynthVoice (1)->isBeingKilled());

    for (int i = 2; i < 8; ++i)
        EXPECT_FALSE (synth.getSynthVoice (i)->isBeingKilled()) << i;

    EXPECT_TRUE (synth.getSynthVoice (8)->isInactive());
}

TEST_F (SynthVoiceLimitFixture, NoteOnWithoutMatchingSoundStartsAndKillsNothing)
{
    synth.clearSounds();
    synth.addSound (new RenderTestSound (60, 67));

    render ({ noteOn (90, 0, 9) });

    EXPECT_EQ (synth.getNumActiveVoices(), 8);

    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (synth.getSynthVoice (i)->isBeingKilled()) << i;

    EXPECT_FLOAT_EQ (output.getSample (0, 0), 8.0f);
}


TEST_F (SynthRenderFixture, CollectedStartDataDelaysAndScalesTheVoice)
{
    struct Case { double delay, gain; int blockOfStart, startSample; float level; };

    // A delay of 104 samples from sample 0 falls on sample 40 of the next block.
    const Case cases[] = { { 0.0, 0.5, 0, 0, 0.5f }, { 104.0, 1.0, 1, 40, 1.0f } };

    auto collector = std::make_unique<RenderTestCollector> (synth);
    auto& c = *collector;
    synth.setSoundCollector (std::move (collector));

    for (const auto& testCase : cases)
    {
        synth.resetAllVoices();
        c.delay = testCase.delay;
        c.gain = testCase.gain;

        render ({ noteOn (60, 0, 1) });

        if (testCase.blockOfStart == 1)
        {
            EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f) << testCase.delay;
            EXPECT_EQ (synth.getNumDelayedStarts(), 1) << testCase.delay;
            render ({});
        }

        EXPECT_EQ (findChange (0), testCase.startSample == 0 ? blockSize : testCase.startSample) << testCase.delay;
        EXPECT_FLOAT_EQ (output.getSample (0, blockSize - 1), testCase.level) << testCase.delay;
        EXPECT_EQ (synth.getNumDelayedStarts(), 0) << testCase.delay;
    }
}

TEST_F (SynthRenderFixture, NoteOffCancelsADelayedStartOfItsEventId)
{
    auto collector = std::make_unique<RenderTestCollector> (synth);
    collector->delay = 104.0;
    synth.setSoundCollector (std::move (collector));

    render ({ noteOn (60, 0, 1), noteOff (60, 8, 1) });
    EXPECT_EQ (synth.getNumDelayedStarts(), 0);

    render ({});
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
}

TEST_F (SynthRenderFixture, ADelayedStartWhoseSoundWasDeletedMeanwhileStartsNothing)
{
    auto collector = std::make_unique<RenderTestCollector> (synth);
    collector->delay = 104.0;
    synth.setSoundCollector (std::move (collector));

    render ({ noteOn (60, 0, 1) });
    ASSERT_EQ (synth.getNumDelayedStarts(), 1);

    // The waiting start's sound goes, as when a new map replaces the sounds (the new one is
    // made first, so that it can't take the old one's address).
    synth.addSound (new RenderTestSound (0, 127));
    synth.removeSound (0);
    ASSERT_EQ (synth.getNumSounds(), 1);

    render ({});
    EXPECT_EQ (synth.getNumDelayedStarts(), 0);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
}

//==============================================================================
int countTimerEvents (ModulatorSynth& synth)
{
    int n = 0;

    for (int i = 0; i < synth.getEventBuffer().getNumUsed(); ++i)
        if (synth.getEventBuffer().getEvent (i).isTimerEvent())
            ++n;

    return n;
}

TEST_F (SynthRenderFixture, TimerDueInTheBlockAddsItsEventAndTooShortIntervalsStop)
{
    // The controller's uptime stays 0 here: an offset of -220 samples makes a 5 ms timer due
    // at once, and its next call (220 samples later) falls beyond the block.
    synth.startSynthTimer (0, 0.005, -220);
    EXPECT_TRUE (synth.timerIsDue (0, blockSize));

    render ({});
    EXPECT_EQ (countTimerEvents (synth), 1);
    EXPECT_FALSE (synth.timerIsDue (0, blockSize));

    synth.startSynthTimer (0, 0.003, -220);
    EXPECT_FALSE (synth.timerIsDue (0, blockSize));
    EXPECT_EQ (synth.getTimerInterval (0), 0.005);

    render ({});
    EXPECT_EQ (countTimerEvents (synth), 0);
}

TEST_F (SynthRenderFixture, FreeTimerSlotIsTheFirstStoppedTimer)
{
    for (int i = 0; i < ModulatorSynth::numSynthTimers; ++i)
    {
        EXPECT_EQ (synth.getFreeTimerSlot(), i);
        synth.startSynthTimer (i, 0.1, 0);
    }

    EXPECT_EQ (synth.getFreeTimerSlot(), -1);

    synth.stopSynthTimer (2);
    EXPECT_EQ (synth.getFreeTimerSlot(), 2);
    EXPECT_EQ (synth.getTimerInterval (-1), 0.0);
}

} // namespace
} // namespace orvo
