/*
 * Plays the arpeggiator inside a small test instrument and compares the notes that reach its
 * recording synth with the expected steps, lengths and channels. One path renders whole blocks:
 * keys go in as MIDI and the note-ons are read back from the synth. The other hands single events
 * straight to the processor, which shows when a changed control takes effect. Changes such as hold
 * or reset are queued and applied when the arpeggiator processes its next event, so some tests
 * send a controller event after changing a control. In the concurrency tests one thread processes
 * events while the test thread changes the controls.
 */
#include "tests/scripting/processors/hardcoded/HardcodedTestInstrument.h"

#include "scripting/processors/hardcoded/Arpeggiator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

using namespace testing;

namespace
{
    /** The host's transport: a fixed tempo, playing. */
    struct FixedTempoPlayHead  : public juce::AudioPlayHead
    {
        explicit FixedTempoPlayHead (double tempo) : bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            return info;
        }

        double bpm;
    };

    struct ArpFixture
    {
        explicit ArpFixture (double bpm = 120.0)
            : playHead (bpm)
        {
            // The cast leaves arp null when the type cannot be created or is another class. arp is
            // a borrowed pointer, which the fixture does not delete.
            arp = dynamic_cast<Arpeggiator*> (s.add ("Arpeggiator"));
            s.instrument.setPlayHead (&playHead);
            s.prepare();
        }

        // Finds the attribute index by the control's id, so the tests do not depend on the order
        // of the parameters. On an unknown id the assertion leaves this method alone: the test
        // goes on with the control unchanged and is reported as failed.
        void set (const char* control, double value)
        {
            const auto index = arp->getParameterIndex (control);
            ASSERT_GE (index, 0) << control;
            arp->setAttribute (index, (float) value, dispatch::DispatchType::ignore);
        }

        // Writes the values from slider 0 upwards; sliders beyond the list keep what they had.
        void setPack (const char* pack, std::initializer_list<float> values)
        {
            auto* data = arp->getContent().findControl (pack)->getSliderPack();
            int i = 0;

            for (auto v : values)
                data->setValue (i++, v, juce::dontSendNotification);
        }

        /** Holds the keys from sample 0 (released at releaseAt, when given) and answers the
            notes played in the given time.
        */
        std::vector<int> play (std::initializer_list<int> keys, int numSamples, int releaseAt = -1)
        {
            juce::MidiBuffer midi;

            for (auto k : keys)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);

                // With the default of -1 no note-off is written, so the keys are still held when
                // the call returns and in later renders.
                if (releaseAt >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, k), releaseAt);
            }

            s.render (midi, numSamples);
            return notesPlayed();
        }

        // Answers the note numbers in the order of the recorded note-ons, including pressed keys
        // that the arpeggiator lets through. The fixture does not empty the record, so the hold
        // test can compare counts taken after successive renders.
        std::vector<int> notesPlayed() const
        {
            std::vector<int> notes;

            for (const auto& r : s.sine->getNoteOns())
                notes.push_back (r.event.getNoteNumber());

            return notes;
        }

        HardcodedTestInstrument s;
        FixedTempoPlayHead playHead;
        Arpeggiator* arp = nullptr;
    };

    // A sequence shorter than n is copied whole, so too few notes show up as a failed comparison
    // and not as a read past the end.
    std::vector<int> firstOf (const std::vector<int>& v, size_t n)
    {
        return std::vector<int> (v.begin(), v.begin() + (std::ptrdiff_t) juce::jmin (n, v.size()));
    }
}

//==============================================================================
TEST (Arpeggiator, TwoKeysAtTheEnginesTempoPlayTheirSixteenthCycle)
{
    struct Case { double bpm; double stepSamples; };

    // 1/16 at 120 bpm is 125 ms; at 90 bpm 166.7 ms.
    const Case cases[] = { { 120.0, 5512.5 }, { 90.0, 7350.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        ArpFixture f (c.bpm);
        ASSERT_NE (f.arp, nullptr);

        f.play ({ 60, 64 }, 44100 * 2);

        const auto ons = f.s.sine->getNoteOns();
        // Two seconds are 88200 samples: 16 steps of 5512.5 at 120 bpm, or 12 steps of 7350 at 90
        // bpm. The checks ask for one step less, so rounding near the end of the render does not
        // decide the result.
        const auto expectedSteps = (size_t) (88200.0 / c.stepSamples);
        ASSERT_GE (ons.size(), expectedSteps - 1) << "the pressed keys themselves are swallowed";

        // Speed 1/16, length 75 %, velocity 127: up and down between the two keys.
        const auto noteLength = (juce::int64) (44100.0 * c.stepSamples / 44100.0 * 0.75);

        // The note length is truncated to whole samples: 5512.5 * 0.75 gives 4134 and 7350 * 0.75
        // gives 5512.
        for (size_t k = 0; k < expectedSteps - 1; ++k)
        {
            const auto& on = ons[k];
            EXPECT_EQ (on.event.getNoteNumber(), k % 2 == 0 ? 60 : 64) << k;
            EXPECT_EQ (on.event.getVelocity(), 127) << k;
            EXPECT_EQ (on.event.getChannel(), 1);
            EXPECT_TRUE (on.event.isArtificial());

            // Each step restarts the synth timer from its event, which sits on the 8-sample
            // raster: every interval is the step within one raster.
            if (k == 0)
                EXPECT_EQ (on.position, 0);
            else
                EXPECT_NEAR ((double) (on.position - ons[k - 1].position), c.stepSamples, 8.0) << k;

            // The note-off is found by the event id of its note-on. The tolerance of 16 leaves one
            // raster of 8 samples for each end of the note.
            const auto off = f.s.sine->getNoteOffPosition (on.event.getEventId());
            EXPECT_NEAR ((double) (off - on.position), (double) noteLength, 16.0) << k;
        }

        EXPECT_NEAR (f.arp->getStepDuration(), c.stepSamples / 44100.0, 1.0e-6);
    }
}

TEST (Arpeggiator, SequencesFollowOctavesDirectionsStrideAndStepReset)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> controls;
        std::vector<float> semitones;
        std::initializer_list<int> keys;
        std::vector<int> expected;
    };

    // How the expected notes come about: one extra octave adds 72 and 76 before the cycle repeats.
    // Up-down turns at 67 and at 60 without playing either twice in a row. A stride of -1 over
    // three steps visits steps 0, 2, 1, so the offsets 0, 1, 2 on key 60 give 60, 62, 61. A reset
    // after 2 steps leaves the offsets 2 and 3 unused. Key 10 an octave down would be -2, which is
    // no note, so 10 is followed by 10.
    const Case cases[] = {
        { "octave range 1", { { "OctaveRange", 1 } }, {}, { 60, 64 }, { 60, 64, 72, 76, 60, 64 } },
        { "up-down", { { "SequenceComboBox", Arpeggiator::UpDown } }, {}, { 60, 64, 67 }, { 60, 64, 67, 64, 60, 64, 67 } },
        { "down", { { "SequenceComboBox", Arpeggiator::Down } }, {}, { 60, 64, 67 }, { 60, 67, 64, 60, 67 } },
        { "stride -1 over 3 steps", { { "NumStepSlider", 3 }, { "StepSkipSlider", -1 } }, { 0, 1, 2 }, { 60 },
          { 60, 62, 61, 60, 62, 61 } },
        { "step reset after 2", { { "StepReset", 2 } }, { 0, 1, 2, 3 }, { 60 }, { 60, 61, 60, 61, 60 } },
        { "octave -2 refuses notes below 0", { { "OctaveRange", -2 } }, {}, { 10 }, { 10, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArpFixture f;

        for (const auto& [name, value] : c.controls)
            f.set (name, value);

        // The pack sizes follow "NumStepSlider" where the control changes.
        auto* semis = f.arp->getContent().findControl ("SemiToneSliderPack")->getSliderPack();

        for (size_t i = 0; i < c.semitones.size(); ++i)
            semis->setValue ((int) i, c.semitones[i], juce::dontSendNotification);

        // One second holds eight steps of 5512.5 samples at the fixture's 120 bpm, enough for the
        // longest expected list of seven notes.
        const auto notes = f.play (c.keys, 44100);
        EXPECT_EQ (firstOf (notes, c.expected.size()), c.expected);
    }
}

TEST (Arpeggiator, HoldKeepsTheSequenceAfterTheReleaseUntilItIsSwitchedOff)
{
    ArpFixture f;
    f.set ("Hold", 1);

    // The keys go up at sample 1000, well before the second step at about 5512, so the later notes
    // can come from hold alone. Half a second has room for four steps; three are asked for.
    f.play ({ 60, 67 }, 22050, 1000);
    const auto whileHeld = f.notesPlayed().size();
    EXPECT_GE (whileHeld, 3u) << "the arpeggio runs on after the release";

    // The change waits for the next event, so one more step may still sound. The second render
    // below then tells such a late note from a sequence that goes on.
    f.set ("Hold", 0);
    f.s.render ({}, 22050);
    const auto afterHold = f.notesPlayed().size();
    EXPECT_LE (afterHold, whileHeld + 1) << "switching hold off stops it at the next step";

    f.s.render ({}, 22050);
    EXPECT_EQ (f.notesPlayed().size(), afterHold);
    EXPECT_FALSE (f.arp->isPlaying());
}

TEST (Arpeggiator, AnOutputChannelOfItsOwnLetsThePressedKeysSoundToo)
{
    ArpFixture f;
    // Value 3 of the selector means channel 2, as the played events show.
    f.set ("OutputChannelSelector", 3);

    f.play ({ 60 }, 12000);
    const auto ons = f.s.sine->getNoteOns();
    ASSERT_GE (ons.size(), 2u);

    int played = 0, pressed = 0;

    for (const auto& r : ons)
    {
        // Notes made by the arpeggiator are marked artificial and the key that came in as MIDI is
        // not. That tells them apart without relying on the channel, which is itself under test.
        if (r.event.isArtificial())
        {
            EXPECT_EQ (r.event.getChannel(), 2);
            ++played;
        }
        else
        {
            EXPECT_EQ (r.event.getChannel(), 1);
            ++pressed;
        }
    }

    EXPECT_EQ (pressed, 1);
    EXPECT_GE (played, 2);
}

TEST (Arpeggiator, BypassingItEndsTheTiedNoteItWasHolding)
{
    ArpFixture f;
    f.setPack ("LengthSliderPack", { 100, 100, 100, 100 });

    // One key, every step tied: one long note that only the arpeggiator can end.
    f.play ({ 60 }, 22050);
    // The render spans four steps, yet one note-on is recorded, because a length of 100 ties each
    // step to the next.
    ASSERT_EQ (f.s.sine->getNoteOns().size(), 1u);
    ASSERT_EQ (f.s.sine->getNumActiveVoices(), 1);

    f.arp->setBypassed (true, dispatch::DispatchType::sync);

    // Each round runs the message loop and renders a block, so work waiting on either side gets
    // done and a released voice can fade out. The limit of 20 rounds turns a hanging note into a
    // failure instead of an endless loop.
    for (int i = 0; i < 20 && f.s.sine->getNumActiveVoices() > 0; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        f.s.render ({}, 4096);
    }

    EXPECT_EQ (f.s.sine->getNumActiveVoices(), 0) << "the tied note hangs while bypassed";
}

TEST (Arpeggiator, EveryRestoreKeepsTheSixteenParameterIds)
{
    ArpFixture f;
    const auto state = f.arp->exportState();

    // If a restore appended its ids instead of replacing them, 16 would grow to 64 in three
    // rounds. Controls and combo box items are counted for the same reason.
    for (int i = 0; i < 3; ++i)
        f.arp->restoreState (state);

    EXPECT_EQ (f.arp->getNumParameters(), 16);
    EXPECT_EQ (f.arp->getContent().getNumControls(), 28);
    EXPECT_EQ (f.arp->getContent().findControl ("SequenceComboBox")->getItems().size(), 6);
}

// Each caption sits 20 px above the control it names, as wide as it, in bold "Oxygen", and is
// neither editable nor stored.
TEST (Arpeggiator, EveryCaptionLabelSitsAboveItsControlWithItsTextAndStyle)
{
    ArpFixture f;
    auto& controls = f.arp->getContent();

    struct Caption { const char* name; const char* text; const char* control; };
    const Caption captions[] = {
        { "NoteLabel",   "Note Numbers",      "SemiToneSliderPack" },
        { "VeloLabel",   "Velocity",          "VelocitySliderPack" },
        { "LengthLabel", "Note Length",       "LengthSliderPack" },
        { "MIDILabel1",  "Input Channel",     "ChannelSelector" },
        { "MIDILabel2",  "Output Channel",    "OutputChannelSelector" },
        { "MIDILabel3",  "MPE Start Channel", "MPEStartChannel" },
        { "MIDILabel4",  "MPE End Channel",   "MPEEndChannel" },
    };

    for (const auto& c : captions)
    {
        auto* label = controls.findControl (c.name);
        auto* control = controls.findControl (c.control);
        ASSERT_TRUE (label != nullptr && control != nullptr) << c.name;

        EXPECT_EQ (label->getKind(), HardcodedControlList::Kind::Label) << c.name;
        EXPECT_EQ (label->getPosition(), control->getPosition().translated (0, -20)) << c.name;
        EXPECT_EQ ((int) label->getProperty ("width"), (int) control->getProperty ("width", 128)) << c.name;
        EXPECT_EQ ((int) label->getProperty ("height"), 20) << c.name;

        struct Property { const char* id; juce::var value; };
        const Property properties[] = { { "text", c.text }, { "alignment", "left" }, { "fontName", "Oxygen" },
                                        { "fontStyle", "Bold" }, { "saveInPreset", false }, { "editable", false },
                                        { "multiline", false } };

        // Both sides are compared as text, so the type a property is stored in does not matter as
        // long as it prints the same.
        for (const auto& p : properties)
            EXPECT_EQ (label->getProperty (p.id).toString(), p.value.toString()) << c.name << " " << p.id;

        EXPECT_FALSE (label->isSavedInPreset()) << c.name;
    }

    // The packs are 512 wide: their captions are too.
    EXPECT_EQ ((int) controls.findControl ("LengthLabel")->getProperty ("width"), 512);
}

//==============================================================================
TEST (Arpeggiator, ControlChangesOffTheAudioThreadWaitForItsNextEvent)
{
    ArpFixture f;
    f.set ("Hold", 1);

    // The key lists belong to the audio thread: the change waits in the queue.
    EXPECT_FALSE (f.arp->isHoldOn());

    process (*f.arp, noteOn (60));
    EXPECT_TRUE (f.arp->isHoldOn());
    EXPECT_EQ (f.arp->getNumPressedKeys(), 1);

    // The reset is queued too: the key count stays at 1 until the controller event is processed,
    // and then the key list is empty and playback has stopped.
    f.set ("ResetButton", 1);
    EXPECT_EQ (f.arp->getNumPressedKeys(), 1);
    process (*f.arp, controller (1, 0));
    EXPECT_EQ (f.arp->getNumPressedKeys(), 0);
    EXPECT_FALSE (f.arp->isPlaying());
}

TEST (ArpeggiatorConcurrency, ControlsChangedWhileTheAudioThreadPlaysStepsShareNoMemoryUnguarded)
{
    ArpFixture f;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        int i = 0;

        while (! done.load())
        {
            const auto note = 48 + (i % 24);

            process (*f.arp, noteOn (note));
            // The fourth argument, a channel for notes, carries the timer slot here, so the event
            // matches the arpeggiator's own timer. It triggers a step without rendering the time
            // in between.
            process (*f.arp, OrvoEvent (OrvoEvent::Type::TimerEvent, 0, 0, f.arp->getTimerSlotIndex()));
            process (*f.arp, noteOff (note));
            process (*f.arp, OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1));

            // The owner's pending artificial events are the audio thread's own.
            if (++i % 16 == 0)
                f.s.sine->getMidiProcessorChain()->renderNextEventBuffer (f.s.sine->getEventBuffer(), 512);
        }
    });

    const char* controls[] = { "Hold", "ResetButton", "SequenceComboBox", "ChannelSelector", "OutputChannelSelector",
                               "BypassButton", "MPEStartChannel", "CurrentValue" };

    for (int i = 0; i < 3000; ++i)
    {
        const auto* name = controls[i % (int) std::size (controls)];
        // The combo box value stays within its items 1 to 6. The bypass button gets 0, so that the
        // thread keeps playing steps.
        const double value = (std::string (name) == "SequenceComboBox") ? 1 + i % 6
                           : (std::string (name) == "BypassButton") ? 0
                           : (std::string (name) == "ChannelSelector" || std::string (name) == "OutputChannelSelector") ? 1
                           : i % 2;
        f.set (name, value);

        if (i % 500 == 0)
            f.arp->setBypassed (false, dispatch::DispatchType::sync);
    }

    // Queued before the thread is told to stop, so it is applied either by the thread's last
    // events or by the controller event after the join. From the join on, the test thread alone
    // uses the processor.
    f.set ("Hold", 0);
    done = true;
    audio.join();

    process (*f.arp, controller (1, 0));
    EXPECT_FALSE (f.arp->isHoldOn());
}

TEST (ArpeggiatorConcurrency, StepCountSwingSpeedAndPacksChangedWhileStepsPlay)
{
    ArpFixture f;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        int i = 0;

        while (! done.load())
        {
            const auto note = 48 + (i % 24);

            process (*f.arp, noteOn (note));
            process (*f.arp, noteOn (note + 3));

            for (int t = 0; t < 4; ++t)
                process (*f.arp, OrvoEvent (OrvoEvent::Type::TimerEvent, 0, 0, f.arp->getTimerSlotIndex()));

            process (*f.arp, noteOff (note));
            process (*f.arp, noteOff (note + 3));

            // The played notes go to the voices, as a block would take them, not back in.
            if (++i % 16 == 0)
            {
                f.s.sine->getMidiProcessorChain()->renderNextEventBuffer (f.s.sine->getEventBuffer(), 512);
                f.s.sine->getEventBuffer().clear();
            }
        }
    });

    struct Change { const char* control; double low, high; };
    const Change changes[] = { { "NumStepSlider", 1, 128 }, { "Shuffle", 0, 1 }, { "SpeedKnob", 0, 18 },
                               { "OctaveRange", -2, 4 }, { "StepSkipSlider", -12, 12 }, { "StepReset", 0, 8 },
                               { "SortKeysButton", 0, 1 }, { "EnableTie", 0, 1 } };

    auto* lengths = f.arp->getContent().findControl ("LengthSliderPack")->getSliderPack();
    // The fixed seed gives the same values in the same order on each run; how the two threads
    // interleave still varies.
    juce::Random r (7);

    for (int i = 0; i < 2000; ++i)
    {
        const auto& c = changes[i % (int) std::size (changes)];
        // The value is drawn as a real number from the whole range, so a step count can also be a
        // fraction: a draw of 0.5 gives NumStepSlider 64.5.
        f.set (c.control, c.low + (c.high - c.low) * r.nextDouble());
        // The pack size follows NumStepSlider, so it is read anew each time. The maximum with 1
        // keeps the argument of nextInt above zero, as it requires. The lengths run from 0 to 100.
        lengths->setValue (r.nextInt (juce::jmax (1, lengths->getNumSliders())), (float) r.nextInt (101), juce::dontSendNotification);
    }

    done = true;
    audio.join();

    // Each pass of the thread releases both its keys, so none is left pressed after the join. The
    // controller event applies changes that still wait.
    process (*f.arp, controller (1, 0));
    EXPECT_EQ (f.arp->getNumPressedKeys(), 0);
}

} // namespace orvo
