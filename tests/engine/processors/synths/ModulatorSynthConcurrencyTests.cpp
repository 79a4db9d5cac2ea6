/*
 * Checks what happens when two threads meet at a synth. The first two tests let a helper thread
 * hold the lock of the synthesiser base class and require notes, pedals and voice factors to get
 * through without waiting for it. The third changes settings on one thread while another starts
 * and fades notes. The last is the opposite case: deleting a live group has to wait until the
 * audio lock is released.
 */
#include "tests/engine/processors/support/LockHolderThread.h"
#include "tests/engine/processors/support/RenderTestModules.h"
#include "tests/engine/processors/support/SynthChainTestModules.h"
#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

/** A render test generator that lets a test hold the lock of its juce::Synthesiser base. */
class LockableTestSynth  : public testing::RenderTestSynth
{
public:
    using testing::RenderTestSynth::RenderTestSynth;

    // The lock is a protected member of juce::Synthesiser, so only a subclass can hand it out. The
    // reference is valid as long as the synth exists.
    const juce::CriticalSection& getSynthesiserLock() const noexcept   { return lock; }
};

// Every event is on channel 1. A note-off needs the event id of its note-on to end that note; the
// controller events keep the default 0.
OrvoEvent makeConcurrencyTestEvent (OrvoEvent::Type type, int number, int value, int timeStamp, std::uint16_t eventId = 0)
{
    OrvoEvent e (type, number, value, 1);
    e.setTimeStamp (timeStamp);
    e.setEventId (eventId);
    return e;
}

TEST (SynthConcurrency, NotesAndPedalsPlayWhileAnotherThreadHoldsTheSynthesiserLock)
{
    testing::TestMainController mc;
    LockableTestSynth synth (&mc, 8);
    // Until this call the synth drops its events, and no note would sound.
    mc.getKillStateHandler().handleKillState();

    float levelWhileHeld = 0.0f;
    // Declared after the synth, so that it is destroyed first: the lock it refers to lives in the
    // synth.
    testing::LockHolderThread holder (synth.getSynthesiserLock());

    const auto finished = holder.runsWithoutWaiting ([&]
    {
        using T = OrvoEvent::Type;
        juce::AudioBuffer<float> output (2, LockableTestSynth::blockSize);

        // Note 60 is released at sample 16 of the first block but held by the sustain pedal (64),
        // then the sostenuto pedal (66) goes down as well. The second block lifts the sostenuto
        // pedal, starts note 62 and lifts the sustain pedal, which lets go of note 60. Note 62
        // never gets a note-off, so the third block ends it with all notes off.
        const OrvoEventBuffer blocks[] = {
            [] { OrvoEventBuffer b;
                 b.addEvent (makeConcurrencyTestEvent (T::NoteOn, 60, 100, 0, 1));
                 b.addEvent (makeConcurrencyTestEvent (T::Controller, 64, 127, 8));
                 b.addEvent (makeConcurrencyTestEvent (T::NoteOff, 60, 0, 16, 1));
                 b.addEvent (makeConcurrencyTestEvent (T::Controller, 66, 127, 24));
                 return b; }(),
            [] { OrvoEventBuffer b;
                 b.addEvent (makeConcurrencyTestEvent (T::Controller, 66, 0, 0));
                 b.addEvent (makeConcurrencyTestEvent (T::NoteOn, 62, 100, 8, 2));
                 b.addEvent (makeConcurrencyTestEvent (T::Controller, 64, 0, 16));
                 return b; }(),
            [] { OrvoEventBuffer b;
                 b.addEvent (makeConcurrencyTestEvent (T::AllNotesOff, 0, 0, 8));
                 return b; }()
        };

        for (const auto& events : blocks)
        {
            output.clear();
            synth.renderSynthBlock (output, events);
        }

        // The entry points through which the toolkit hands over plain MIDI.
        synth.noteOn (1, 64, 0.5f);
        synth.handlePitchWheel (1, 9000);
        synth.handleController (1, 1, 10);
        // The sustain pedal goes down before the note-off, so note 64 still sounds in the block
        // rendered below.
        synth.handleController (1, 64, 127);
        synth.handleAftertouch (1, 64, 20);
        synth.handleChannelPressure (1, 30);
        synth.noteOff (1, 64, 0.5f, true);
        synth.handleSostenutoPedal (1, true);

        output.clear();
        synth.renderSynthBlock (output, OrvoEventBuffer());
        // A voice plays 1.0, so exactly 1.0 at the end of the block means that note 64 sounds
        // alone. A voice left over from the first three blocks would add to it.
        levelWhileHeld = output.getSample (0, LockableTestSynth::blockSize - 1);

        synth.handleSustainPedal (1, false);
        synth.allNotesOff (0, true);
    });

    EXPECT_TRUE (finished) << "the audio thread waited for the synthesiser's lock";

    // The note held by the pedals sounded until the last one was lifted.
    EXPECT_EQ (levelWhileHeld, 1.0f);
    // Nothing is rendered after the last two calls, so the voices must have ended within them.
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
}

TEST (SynthConcurrency, VoiceGainAndPitchFactorsAreSetWhileAnotherThreadHoldsTheSynthesiserLock)
{
    testing::TestMainController mc;
    LockableTestSynth synth (&mc, 4);

    testing::LockHolderThread holder (synth.getSynthesiserLock());

    const auto finished = holder.runsWithoutWaiting ([&]
    {
        synth.setVoiceGainValue (2, 0.5f);
        // The four voices have the indices 0 to 3. A negative index lands on voice 0, but the
        // index 4 below must change no voice: voice 3 is expected to keep its gain of 1.0.
        synth.setVoicePitchValue (-3, 2.0);
        synth.setVoiceGainValue (4, 0.25f);
    });

    EXPECT_TRUE (finished) << "setting a voice's factor waited for the synthesiser's lock";
    EXPECT_EQ (synth.getSynthVoice (2)->getVoiceGainValue(), 0.5f);
    EXPECT_EQ (synth.getSynthVoice (0)->getVoicePitchValue(), 2.0);

    for (int i : { 0, 1, 3 })
        EXPECT_EQ (synth.getSynthVoice (i)->getVoiceGainValue(), 1.0f) << "voice " << i;
}

TEST (SynthConcurrency, TheKillFadeTimeAndTheVoiceLimitChangeWhileVoicesStartAndFadeOut)
{
    struct Case { int attribute; float lowest; int numValues; };
    // The values run from lowest to lowest + numValues - 1: fade times from 1 to 20, voice limits
    // from 2 to 65. The limits thus go below and above the eight voices of the synth.
    const Case cases[] = { { ModulatorSynth::KillFadeTime, 1.0f, 20 }, { ModulatorSynth::VoiceLimit, 2.0f, 64 } };

    for (const auto& c : cases)
    {
        testing::TestMainController mc;
        testing::RenderTestSynth synth (&mc, 8);
        mc.getKillStateHandler().handleKillState();

        std::atomic<bool> stop { false };
        std::atomic<int> numFades { 0 };

        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> output (2, testing::RenderTestSynth::blockSize);

            for (std::uint16_t id = 1; id <= 200; ++id)
            {
                OrvoEventBuffer events;
                events.addEvent (makeConcurrencyTestEvent (OrvoEvent::Type::NoteOn, 60, 100, 0, id));
                output.clear();
                synth.renderSynthBlock (output, events);

                // The block before has started the voice, so there is something to fade out.
                synth.killAllVoices();

                // The bound keeps a voice that never ends from hanging the test. Such a round
                // isn't counted, and the total stays below 200.
                for (int block = 0; block < 50 && synth.getNumActiveVoices() > 0; ++block)
                {
                    output.clear();
                    synth.renderSynthBlock (output, OrvoEventBuffer());
                }

                if (synth.getNumActiveVoices() == 0)
                    numFades.fetch_add (1);
            }

            stop = true;
        });

        // The changes go on for as long as the other thread plays, which sets stop after its last
        // note.
        for (int i = 0; ! stop.load(); ++i)
            synth.setAttribute (c.attribute, c.lowest + (float) (i % c.numValues), dispatch::DispatchType::ignore);

        // The thread uses the synth and the counter by reference, so it must have ended before
        // either is read or destroyed.
        audioThread.join();

        // Every note started, faded out and ended; ThreadSanitizer watches the values shared.
        EXPECT_EQ (numFades.load(), 200) << c.attribute;
    }
}

// A live group empties itself from its destructor under the iterator and audio locks. Deleted
// in a call into an object that goes
// meanwhile, while another thread holds the audio lock (a render), those waits can't give up:
// before, the throw out of the destructor ended the program (std::terminate).
TEST (SynthConcurrency, ALiveGroupDeletedInACallIntoAGoingObjectWaitsForTheAudioLock)
{
    using namespace LockHelpers;
    testing::SynthChainTestController mc;

    {
        // The group is made live while its own type is still at hand; the test then deletes it
        // through a Processor pointer. The inner scope ends before the controller does.
        auto group = std::make_unique<ModulatorSynthGroup> (&mc, "Group", 8);
        group->setLive (true);
        std::unique_ptr<Processor> module (std::move (group));

        std::atomic<bool> going { false }, holderLocked { false }, deleted { false }, deletedWhileHeld { false };

        std::thread holder ([&]
        {
            const ScopedTypeLock al (&mc, AudioLock);
            holderLocked = true;
            juce::Thread::sleep (100);
            // Read while al still holds the audio lock: true would mean that the destructor got
            // past the lock without waiting.
            deletedWhileHeld = deleted.load();
        });

        // If the deleter started before the lock was taken, it could finish unhindered and the
        // test would show nothing.
        while (! holderLocked.load())
            std::this_thread::yield();

        std::thread deleter ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&going);
            module.reset();
            deleted = true;
        });

        // The pause gives the deleter time to reach its wait before the flag changes. At 20 ms
        // this falls well within the 100 ms for which the lock is held.
        juce::Thread::sleep (20);
        going = true;

        deleter.join();
        holder.join();

        EXPECT_TRUE (deleted.load());
        EXPECT_FALSE (deletedWhileHeld.load());
        // The destructor must also have given the lock back, or it would still have a holder here.
        EXPECT_EQ (mc.getKillStateHandler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
    }
}

} // namespace
} // namespace orvo
