#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
using testing::RealtimeCounts;
using testing::RealtimeWatch;

constexpr int blockSize = 512;

/** Presses a key on screen from its own thread and keeps the keyboard state's lock held, from
    inside the state's listener call, until release() or a timeout, so that the audio thread
    meets the lock taken as it renders.
*/
struct KeyHeldOnScreen  : public juce::MidiKeyboardState::Listener
{
    KeyHeldOnScreen (CustomKeyboardState& s, int channel, int note)
        : state (s)
    {
        state.addListener (this);
        // The presser notes its own id first: the thread may call the listener before the
        // std::thread object is assigned here, and its id read from that object would not match.
        presser = std::thread ([this, channel, note]
        {
            presserId = std::this_thread::get_id();
            state.noteOn (channel, note, 0.7f);
        });

        isHolding.wait (5000);
    }

    ~KeyHeldOnScreen() override
    {
        release();
        state.removeListener (this);
    }

    void release()
    {
        if (! presser.joinable())
            return;

        released.signal();
        presser.join();
    }

    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
    {
        // Incoming notes reach listeners on the audio thread too; only the presser holds on.
        if (std::this_thread::get_id() != presserId.load())
            return;

        isHolding.signal();

        // Bounded, so that an audio thread that waits for the lock ends the test instead of hanging it.
        released.wait (2000);
    }

    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    CustomKeyboardState& state;
    std::atomic<std::thread::id> presserId {};
    juce::WaitableEvent isHolding, released;
    std::thread presser;
};

bool containsNoteOn (const juce::MidiBuffer& midi, int channel, int note)
{
    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();

        if (m.isNoteOn() && m.getChannel() == channel && m.getNoteNumber() == note)
            return true;
    }

    return false;
}

/** The blocking locks of the watched blocks besides the one JUCE's message manager takes on
    every block (asking whether it runs on the message thread), with their places.
*/
juce::String describeBlockingLocks()
{
    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind == "blocking lock" && ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    return places;
}

class KeyboardStateRealtime  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! RealtimeWatch::isAvailable())
            GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";
    }

    testing::ScopedSettingsFolder settingsFolder;
    testing::RenderThread renderThread;
};

} // namespace

//==============================================================================
TEST_F (KeyboardStateRealtime, AKeyPressedOnScreenWhileABlockRendersNeitherMakesItWaitNorGetsLost)
{
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("SineSynth").build (instrument);
    instrument.prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    RealtimeCounts counts;

    const auto renderBlock = [&]
    {
        renderThread.run ([&]
        {
            RealtimeWatch watch;
            audio.clear();
            midi.clear();
            instrument.processBlock (audio, midi);
            counts += watch.getCounts();
        });
    };

    RealtimeWatch::forgetCallSites();

    {
        KeyHeldOnScreen key (instrument.getKeyboardState(), 1, 60);
        renderBlock();

        EXPECT_EQ (counts.lockWaits, 0);
        EXPECT_EQ (describeBlockingLocks(), juce::String());
        EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.0f);
    }

    // The key pressed while its lock was held plays in the next block.
    renderBlock();
    EXPECT_GT (audio.getMagnitude (0, blockSize), 0.01f);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (describeBlockingLocks(), juce::String());
}

TEST_F (KeyboardStateRealtime, AStepRefusedTheLockShowsTheIncomingNotesAndResetsInTheNextBlock)
{
    struct Case
    {
        const char* name;
        bool resetRequested;
    };

    const Case cases[] = { { "without a reset", false }, { "with a reset", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CustomKeyboardState state;
        state.noteOn (3, 70, 0.5f); // held since before the request

        juce::MidiBuffer incoming, next;
        incoming.addEvent (juce::MidiMessage::noteOn (2, 64, 0.8f), 10);
        incoming.addEvent (juce::MidiMessage::noteOn (2, 65, 0.8f), 20);
        incoming.addEvent (juce::MidiMessage::noteOff (2, 65), 30);
        RealtimeCounts counts;

        {
            KeyHeldOnScreen key (state, 1, 60);

            renderThread.run ([&]
            {
                RealtimeWatch watch;
                state.processNextMidiBufferWithoutWaiting (incoming, blockSize, c.resetRequested);
                counts = watch.getCounts();
            });

            EXPECT_TRUE (counts.isClean()) << counts.toString();
            EXPECT_FALSE (containsNoteOn (incoming, 1, 60));
            EXPECT_FALSE (state.isNoteOn (2, 64)); // shown only once the lock is free
        }

        renderThread.run ([&] { state.processNextMidiBufferWithoutWaiting (next, blockSize, false); });

        EXPECT_TRUE (state.isNoteOn (2, 64));
        EXPECT_FALSE (state.isNoteOn (2, 65));
        EXPECT_EQ (state.isNoteOn (3, 70), ! c.resetRequested);
        EXPECT_EQ (containsNoteOn (next, 1, 60), ! c.resetRequested);
        EXPECT_EQ (state.isNoteOn (1, 60), ! c.resetRequested);

        juce::MidiBuffer after;
        renderThread.run ([&] { state.processNextMidiBufferWithoutWaiting (after, blockSize, false); });
        EXPECT_TRUE (after.isEmpty()); // merged once
    }
}

TEST_F (KeyboardStateRealtime, AResetShowsOnlyTheNotesThatCameAfterIt)
{
    struct Step
    {
        bool lockRefused, resetRequested;
        int note; // note-on on channel 2 in this block
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> notesShownDown, notesShownUp;
    };

    const Case cases[] = {
        { "refused, then a reset", { { true, false, 64 }, { false, true, 66 } }, { 66 }, { 64 } },
        { "refused twice, reset in the second", { { true, false, 64 }, { true, true, 66 }, { false, false, 67 } }, { 66, 67 }, { 64 } },
        { "refused with a reset, then refused", { { true, true, 64 }, { true, false, 66 }, { false, false, 67 } }, { 64, 66, 67 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CustomKeyboardState state;

        for (const auto& step : c.steps)
        {
            juce::MidiBuffer incoming;
            incoming.addEvent (juce::MidiMessage::noteOn (2, step.note, 0.8f), 10);

            std::unique_ptr<KeyHeldOnScreen> key;

            if (step.lockRefused)
                key = std::make_unique<KeyHeldOnScreen> (state, 1, 60);

            renderThread.run ([&] { state.processNextMidiBufferWithoutWaiting (incoming, blockSize, step.resetRequested); });
        }

        for (auto note : c.notesShownDown)
            EXPECT_TRUE (state.isNoteOn (2, note)) << note;

        for (auto note : c.notesShownUp)
            EXPECT_FALSE (state.isNoteOn (2, note)) << note;
    }
}


TEST_F (KeyboardStateRealtime, ASystemExclusiveMessageInTheBlockLeavesTheAudioThreadClean)
{
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("SineSynth").build (instrument);
    instrument.prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);

    // The host's first block after preparing carries nothing worth watching.
    renderThread.run ([&] { juce::MidiBuffer none; audio.clear(); instrument.processBlock (audio, none); });

    // Longer than the bytes a juce::MidiMessage keeps inside itself: a message object of it
    // would take heap memory.
    for (const int sysExLength : { 9, 64, 1024 })
    {
        SCOPED_TRACE ("a system-exclusive message of " + juce::String (sysExLength) + " bytes");

        std::vector<juce::uint8> sysEx ((size_t) sysExLength, 0x11);
        sysEx.front() = 0xf0;
        sysEx.back() = 0xf7;

        // Made before the watch, as the host fills its buffer before it calls the plug-in.
        juce::MidiBuffer midi;
        midi.addEvent (sysEx.data(), sysExLength, 4);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 8);
        midi.ensureSize (midi.data.size() + 4096);

        RealtimeCounts counts;
        RealtimeWatch::forgetCallSites();

        renderThread.run ([&]
        {
            RealtimeWatch watch;
            instrument.getKeyboardState().processNextMidiBufferWithoutWaiting (midi, blockSize, false);
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (instrument.getKeyboardState().isNoteOn (1, 60)) << "the note beside it is shown";

        // The whole callback, with the note released again.
        juce::MidiBuffer block;
        block.addEvent (sysEx.data(), sysExLength, 4);
        block.addEvent (juce::MidiMessage::noteOff (1, 60), 8);
        block.ensureSize (block.data.size() + 4096);

        renderThread.run ([&]
        {
            RealtimeWatch watch;
            audio.clear();
            instrument.processBlock (audio, block);
            counts = watch.getCounts();
        });

        EXPECT_EQ (counts.allocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_FALSE (instrument.getKeyboardState().isNoteOn (1, 60));
    }
}

} // namespace orvo
