/*
 * Tests the small hardcoded MIDI processors, the limits on stored values and the reading of a
 * table during edits. Filters and swappers get single events through process, and the returned
 * event shows what was changed or whether it was ignored. Processors that create or shift notes
 * over time run in a rendered instrument, where the synth's record gives the note-ons and their
 * note-offs by event id. There the processor is added first, then the instrument is prepared, then
 * it renders. Tests of round robin groups use a fixture of their own with a sampler.
 */
#include "tests/scripting/processors/hardcoded/HardcodedTestInstrument.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "scripting/processors/hardcoded/CCToNoteProcessor.h"
#include "scripting/processors/hardcoded/HardcodedControlList.h"
#include "scripting/processors/hardcoded/MuteAllScriptProcessor.h"
#include "scripting/processors/hardcoded/ReleaseTriggerScriptProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

using namespace testing;

namespace
{
    // The index is looked up by the control's id. On an unknown id the assertion leaves this
    // function alone, so the test goes on and is marked as failed.
    void set (HardcodedScriptProcessor& p, const char* control, double value)
    {
        const auto index = p.getParameterIndex (control);
        ASSERT_GE (index, 0) << control;
        p.setAttribute (index, (float) value, dispatch::DispatchType::ignore);
    }

    juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer m;

        for (const auto& [message, position] : events)
            m.addEvent (message, position);

        return m;
    }
}

//==============================================================================
TEST (CCSwapper, SwapsTheTwoNumbersAndLeavesEveryOtherControllerAlone)
{
    HardcodedTestInstrument s;
    auto* p = s.add ("CCSwapper");
    ASSERT_NE (p, nullptr);

    struct Case { int first, second; OrvoEvent in; int expectedNumber; };

    OrvoEvent bend (OrvoEvent::Type::PitchBend, 0, 0, 1);
    // 129 is 1 in the low seven bits and 1 in the high ones, so both data bytes are 1 and look
    // like FirstCC. Swapping by the raw byte would turn the bend into 7.
    bend.setPitchWheelValue (1 + (1 << 7));

    const Case cases[] = {
        { 1, 7, controller (1, 50), 7 },
        { 1, 7, controller (7, 50), 1 },
        { 1, 7, controller (11, 50), 11 },
        { 9, 9, controller (9, 50), 9 },       // both knobs on one number: written back unchanged
        { 1, 7, bend, 1 },                     // pitch bend counts as 128: its number byte stays
    };

    for (const auto& c : cases)
    {
        set (*p, "FirstCC", c.first);
        set (*p, "SecondCC", c.second);

        const auto out = process (*p, c.in);
        // Read as a note number, because that gives the raw number byte for the pitch bend too,
        // whose controller number is 128.
        EXPECT_EQ ((int) out.getNoteNumber(), c.expectedNumber) << c.first << "/" << c.second;
        EXPECT_FALSE (out.isIgnored());
        EXPECT_EQ (out.getControllerValue(), c.in.getControllerValue());
    }
}

TEST (ChannelSetter, GivesNotesAndControllersItsChannel)
{
    HardcodedTestInstrument s;
    auto* p = s.add ("ChannelSetter");
    set (*p, "channelNumber", 5);

    // The three events arrive on channels 1, 2 and 16, the last argument of each helper.
    for (const auto& e : { noteOn (60, 100, 1), noteOff (60, 2), controller (1, 3, 16) })
        EXPECT_EQ (process (*p, e).getChannel(), 5);
}

TEST (ChannelFilter, PassesOnlyItsChannelOrTheMpeRange)
{
    HardcodedTestInstrument s;
    auto* p = s.add ("ChannelFilter");
    // The MPE switch reaches the processor through its listener interface, which the test calls
    // directly.
    auto* listener = dynamic_cast<MidiControllerAutomationHandler::MPEData::Listener*> (p);
    ASSERT_NE (listener, nullptr);

    auto passes = [&] (int channel)
    {
        return ! process (*p, noteOn (60, 100, channel)).isIgnored();
    };

    set (*p, "channelNumber", 3);
    EXPECT_TRUE (passes (3));
    EXPECT_FALSE (passes (1));
    // Controllers are filtered like notes: this one comes on channel 4 while 3 is selected.
    EXPECT_TRUE (process (*p, controller (1, 1, 4)).isIgnored());

    listener->onMpeSwitched (true);

    // Until a range control changes, the range is channels 2 to 16 without channel 1.
    EXPECT_FALSE (passes (1));
    EXPECT_TRUE (passes (2));

    // Once a range control has changed, channel 1 passes in addition to the range, here 5 to 16.
    set (*p, "mpeStart", 5);
    EXPECT_TRUE (passes (1));
    EXPECT_FALSE (passes (4));
    EXPECT_TRUE (passes (5));
    EXPECT_TRUE (passes (16));

    // The end now lies below the start, 5 to 4, so the range is empty and channel 1 is the one
    // left.
    set (*p, "mpeEnd", 4);
    EXPECT_TRUE (passes (1));

    for (int c = 2; c <= 16; ++c)
        EXPECT_FALSE (passes (c)) << c;

    // With MPE off the single channel counts again, still 3 from the start of the test.
    listener->onMpeSwitched (false);
    EXPECT_TRUE (passes (3));
}

// A hardcoded control writes its properties straight into its tree; the host asks for the
// name by the component's index.
TEST (HardcodedControlList, AControlsPluginParameterNameIsTheNameTheHostReads)
{
    HardcodedTestInstrument s;
    auto* p = dynamic_cast<MuteAllScriptProcessor*> (s.add ("MidiMuter"));
    ASSERT_NE (p, nullptr);
    ASSERT_GT (p->getContent().getNumControls(), 0);

    p->getContent().getControl (0)->set ("pluginParameterName", "Mute");
    EXPECT_EQ (p->getPluginParameterName (0), "Mute");

    p->getContent().getControl (0)->set ("pluginParameterName", "");
    EXPECT_EQ (p->getPluginParameterName (0), "");
}

TEST (MidiMuter, MutesNoteOnsAndLetsTheNoteOffsOfEarlierKeysThroughWhenFixingStuckNotes)
{
    HardcodedTestInstrument s;
    auto* p = dynamic_cast<MuteAllScriptProcessor*> (s.add ("MidiMuter"));
    ASSERT_NE (p, nullptr);

    // Pressed before the mute is on, so the note passes and the processor records the key.
    EXPECT_FALSE (process (*p, noteOn (60)).isIgnored());
    EXPECT_TRUE (p->isNotePressed (60));

    set (*p, "ignoreButton", 1);
    set (*p, "fixStuckNotes", 1);

    EXPECT_TRUE (process (*p, noteOn (62)).isIgnored());
    // This note already sounds, so its note-off has to pass or the note would hang. The release
    // also clears the key's record.
    EXPECT_FALSE (process (*p, noteOff (60)).isIgnored()) << "pressed before the mute";
    EXPECT_FALSE (p->isNotePressed (60));
    EXPECT_TRUE (process (*p, noteOff (64)).isIgnored()) << "never pressed";
    EXPECT_FALSE (process (*p, controller (1, 1)).isIgnored());

    // Without the stuck note option a note-off is muted like the note-ons.
    set (*p, "fixStuckNotes", 0);
    EXPECT_TRUE (process (*p, noteOff (62)).isIgnored());
}

TEST (MidiMuter, NoteNumbersAboveTheMidiRangePassWithoutTouchingItsKeyRecord)
{
    // An event record holds any byte as its number; only 0..127 are keys the muter records.
    HardcodedTestInstrument s;
    auto* p = dynamic_cast<MuteAllScriptProcessor*> (s.add ("MidiMuter"));
    ASSERT_NE (p, nullptr);

    for (const int note : { 128, 200, 255 })
    {
        EXPECT_FALSE (process (*p, noteOn (note)).isIgnored()) << note;
        // Asked between press and release, because the release could clear a record made by
        // mistake.
        EXPECT_FALSE (p->isNotePressed (note)) << note;
        EXPECT_FALSE (process (*p, noteOff (note)).isIgnored()) << note;
    }

    EXPECT_FALSE (p->isNotePressed (127));
}

//==============================================================================
TEST (LegatoWithRetrigger, ReleasingTheLatestKeyRetriggersThePreviousWithTheLatestVelocity)
{
    HardcodedTestInstrument s;
    ASSERT_NE (s.add ("LegatoWithRetrigger"), nullptr);
    s.prepare();

    // Three overlapping keys: 60 stays held to the end, while 64 and then 62 are released. The
    // velocities differ so that the retriggered note shows whose velocity it took.
    s.render (midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0 },
                        { juce::MidiMessage::noteOn (1, 62, (juce::uint8) 70), 1024 },
                        { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 50), 2048 },
                        { juce::MidiMessage::noteOff (1, 64), 3072 },
                        { juce::MidiMessage::noteOff (1, 62), 4096 } }), 6144);

    const auto ons = s.sine->getNoteOns();
    ASSERT_EQ (ons.size(), 4u);

    // A, B, C, then C's release brings back B (not A) with C's velocity.
    const int notes[] = { 60, 62, 64, 62 };

    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_EQ (ons[i].event.getNoteNumber(), notes[i]) << i;

    EXPECT_EQ (ons[3].event.getVelocity(), 50);
    EXPECT_NEAR ((double) ons[3].position, 3072.0, 8.0);

    // Every sounding note ended at the next press; the retriggered one at B's release.
    for (size_t i = 0; i + 1 < ons.size(); ++i)
        EXPECT_GE (s.sine->getNoteOffPosition (ons[i].event.getEventId()), ons[i].position) << i;

    // The retriggered 62 ends with its own key. No fifth note-on follows, although 60 is still
    // down.
    EXPECT_NEAR ((double) s.sine->getNoteOffPosition (ons[3].event.getEventId()), 4096.0, 8.0);
}

TEST (LegatoWithRetrigger, EverySoundingNoteEndsWhateverTheOrderOfKeysAndChannels)
{
    struct Key { bool press; int channel; int note; int position; };
    // numNoteOns is presses plus retriggers. In the fourth case 60, 62, 60 again, 64 and 60 again
    // make five; in the third no release brings a note back, so it stays at the three presses.
    struct Case { const char* what; std::vector<Key> keys; size_t numNoteOns; };

    const Case cases[] = {
        { "A, B, release A, release B",       { { true, 1, 60, 0 }, { true, 1, 62, 1000 }, { false, 1, 60, 2000 }, { false, 1, 62, 3000 } }, 2 },
        { "the same key twice",               { { true, 1, 60, 0 }, { true, 1, 60, 1000 }, { false, 1, 60, 2000 }, { false, 1, 60, 3000 } }, 2 },
        { "A, B, C, release B, C, A",         { { true, 1, 60, 0 }, { true, 1, 62, 1000 }, { true, 1, 64, 1500 },
                                                { false, 1, 62, 2000 }, { false, 1, 64, 2500 }, { false, 1, 60, 3000 } }, 3 },
        { "retriggered, then a new key",      { { true, 1, 60, 0 }, { true, 1, 62, 1000 }, { false, 1, 62, 1500 },
                                                { true, 1, 64, 2000 }, { false, 1, 64, 2500 }, { false, 1, 60, 3000 } }, 5 },
        { "all inside one block",             { { true, 1, 60, 10 }, { true, 1, 62, 11 }, { false, 1, 62, 12 }, { false, 1, 60, 13 } }, 3 },
        // The second press is the same note on another channel: releasing the first one must
        // not make the processor forget the second, which sounds.
        { "one note on two channels",         { { true, 1, 60, 0 }, { true, 2, 60, 1024 }, { false, 1, 60, 2048 }, { false, 2, 60, 3072 } }, 2 },
        { "two channels, released in turn",   { { true, 1, 60, 0 }, { true, 2, 60, 1024 }, { false, 2, 60, 2048 }, { false, 1, 60, 3072 } }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh instrument, so keys held or notes recorded in one cannot affect
        // the next.
        HardcodedTestInstrument s;
        ASSERT_NE (s.add ("LegatoWithRetrigger"), nullptr);
        s.prepare();

        juce::MidiBuffer midi;

        for (const auto& k : c.keys)
            midi.addEvent (k.press ? juce::MidiMessage::noteOn (k.channel, k.note, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff (k.channel, k.note), k.position);

        s.render (midi, 6144);

        EXPECT_EQ (s.sine->getNoteOns().size(), c.numNoteOns);

        // Each note without a note-off is reported separately with its number and start, which
        // shows the press that was left hanging.
        for (const auto& hanging : s.sine->getNotesWithoutNoteOff())
            ADD_FAILURE() << "note " << hanging.event.getNoteNumber() << " from " << hanging.position << " never ends";
    }
}

TEST (ReleaseTrigger, PlaysTheStoredNoteAtTheReleaseScaledByTheTimeCurve)
{
    HardcodedTestInstrument s;
    auto* p = dynamic_cast<ReleaseTriggerScriptProcessor*> (s.add ("ReleaseTrigger"));
    ASSERT_NE (p, nullptr);
    s.prepare();

    s.render (midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0 },
                        { juce::MidiMessage::noteOff (1, 60), 2000 },
                        { juce::MidiMessage::noteOff (1, 72), 3000 } }), 4096);

    auto ons = s.sine->getNoteOns();
    ASSERT_EQ (ons.size(), 1u) << "the press is swallowed, a release without a press plays nothing";
    EXPECT_EQ (ons[0].event.getNoteNumber(), 60);
    EXPECT_EQ (ons[0].event.getVelocity(), 90);
    EXPECT_NEAR ((double) ons[0].position, 2000.0, 8.0) << "at the release, not later";

    // With the curve falling to half and a time of 0 every release reads the curve's end.
    const Table::GraphPoint points[] = { { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } };
    p->getTable (0)->setGraphPoints (points, 2, true);
    set (*p, "TimeAttenuate", 1);
    set (*p, "Time", 0);

    // The record still holds the first note; without clearing it, the size check below would count
    // two note-ons.
    s.sine->recorded.clear();
    s.render (midiOf ({ { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0 },
                        { juce::MidiMessage::noteOff (1, 64), 1000 } }), 2048);

    ons = s.sine->getNoteOns();
    ASSERT_EQ (ons.size(), 1u);
    // Velocity 100 times the curve's end value of 0.5 gives 50; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR (ons[0].event.getVelocity(), 50, 1);
    EXPECT_NEAR (p->getAttenuationGain(), 0.5f, 0.01f);
}

TEST (ReleaseTrigger, EveryRestoreKeepsOneHolderPerNoteAndShowsTheCurveWithTheButton)
{
    HardcodedTestInstrument s;
    auto* p = dynamic_cast<ReleaseTriggerScriptProcessor*> (s.add ("ReleaseTrigger"));
    set (*p, "TimeAttenuate", 1);

    const auto state = p->exportState();

    // Holders added anew at each restore would make 512 after three rounds instead of 128.
    for (int i = 0; i < 3; ++i)
        p->restoreState (state);

    EXPECT_EQ (p->getNumNoteHolders(), 128);
    EXPECT_EQ (p->getContent().getNumControls(), 3);
    EXPECT_TRUE (p->getContent().findControl ("Time")->isVisible());

    // The time knob and the curve are shown while TimeAttenuate is on, so switching it off hides
    // both.
    set (*p, "TimeAttenuate", 0);
    EXPECT_FALSE (p->getContent().findControl ("Time")->isVisible());
    EXPECT_FALSE (p->getContent().findControl ("TimeTable")->isVisible());
}

//==============================================================================
namespace
{
    /** A sampler with the CC to note processor in its MIDI chain. */
    struct SamplerWithCCToNote
    {
        explicit SamplerWithCCToNote (int numGroups)
        {
            // The types have to be registered before the factory is asked for "CC2Note" by name.
            registerModuleTypes();
            registerHardcodedScriptTypes();

            sampler = new ModulatorSampler (&instrument, "Sampler", 8);
            instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);
            // Set before the processor is created, so the sampler already has its group count by
            // then.
            sampler->setAttribute (ModulatorSampler::RRGroupAmount, (float) numGroups, dispatch::DispatchType::ignore);

            auto created = sampler->getMidiProcessorChain()->getFactoryType()->createFromType ("CC2Note", "CC");
            processor = dynamic_cast<CCToNoteProcessor*> (created.get());
            // release hands the processor over to the chain. The member was cast before that and
            // stays a borrowed pointer.
            sampler->getMidiProcessorChain()->getHandler()->add (created.release(), nullptr);

            // The selector's value is the controller number itself, so the processor answers to
            // controller 11.
            processor->setAttribute (processor->getParameterIndex ("ccSelector"), 11.0f, dispatch::DispatchType::ignore);
        }

        TestInstrumentProcessor instrument;
        ModulatorSampler* sampler = nullptr;
        CCToNoteProcessor* processor = nullptr;
    };
}

TEST (CCToNote, FewerThanThreeGroupsKeepPairZeroInsteadOfRedrawingForever)
{
    for (int numGroups : { 1, 2 })
    {
        SamplerWithCCToNote s (numGroups);
        ASSERT_NE (s.processor, nullptr);
        EXPECT_FALSE (s.sampler->isRoundRobinAdvancing()) << "switched off at creation";

        // The press is swallowed and kept as the held key; without a held key a controller selects
        // no group.
        EXPECT_TRUE (process (*s.processor, noteOn (60)).isIgnored());

        // Before the fix the second controller spun on the audio thread for ever.
        std::vector<int> groups;

        for (int i = 0; i < 6; ++i)
        {
            process (*s.processor, controller (11, 100));
            groups.push_back (s.processor->getLastSelectedGroup());
        }

        // Pair zero is made of groups 1 and 2. The first controller takes the even one, and then
        // the two alternate. With so few groups there is no second pair to move on to.
        EXPECT_EQ (groups, (std::vector<int> { 2, 1, 2, 1, 2, 1 })) << numGroups;
    }
}

TEST (CCToNote, PairsAlternateOddAndEvenGroupsAndNeverRepeat)
{
    SamplerWithCCToNote s (8);
    process (*s.processor, noteOn (60));

    int lastPair = -1;

    for (int i = 0; i < 40; ++i)
    {
        process (*s.processor, controller (11, 64));
        const auto group = s.processor->getLastSelectedGroup();
        ASSERT_TRUE (group >= 1 && group <= 8) << group;

        // Groups 1 and 2 form pair 0, and groups 7 and 8 form pair 3.
        const auto pair = (group - 1) / 2;

        // The first controller counts as the second event of a pair, so even values of i get the
        // even group. A new pair starts at odd i, and there it is compared with the pair before.
        if (i % 2 == 0)
        {
            EXPECT_EQ (group % 2, 0) << "the pair's second event takes the even group";
        }
        else
        {
            EXPECT_EQ (group % 2, 1);
            EXPECT_NE (pair, lastPair) << "a new pair differs from the last";
        }

        lastPair = pair;
    }

    // Controllers without a held key, of another number or of value 0 play nothing.
    EXPECT_FALSE (process (*s.processor, controller (11, 0)).isIgnored());
    process (*s.processor, noteOff (60));
    // Consecutive selections alternate between odd and even, so an unchanged group proves that the
    // controller selected nothing.
    const auto before = s.processor->getLastSelectedGroup();
    process (*s.processor, controller (11, 64));
    EXPECT_EQ (s.processor->getLastSelectedGroup(), before);
}

TEST (CCToNote, ARestoreKeepsTheHundredAndTwentyEightItems)
{
    SamplerWithCCToNote s (4);
    const auto state = s.processor->exportState();

    for (int i = 0; i < 3; ++i)
        s.processor->restoreState (state);

    EXPECT_EQ (s.processor->getContent().findControl ("ccSelector")->getItems().size(), 128);
    // The items are numbered from 0, so the last of the 128 is "CC 127".
    EXPECT_EQ (s.processor->getContent().findControl ("ccSelector")->getItems()[127], "CC 127");
    EXPECT_EQ (s.processor->getAttribute (s.processor->getParameterIndex ("ccSelector")), 11.0f);
}

TEST (CCToNote, TheHeldKeyPlaysWithTheControllerValueAsVelocity)
{
    HardcodedTestInstrument s;
    auto* p = s.add ("CC2Note");
    set (*p, "ccSelector", 1);
    s.prepare();

    // Controller 1 with value 77 is the one event that plays: controller 2 is not the selected
    // number, and value 0 plays nothing. The owner here is a sine synth, so the processor also
    // works without a sampler.
    s.render (midiOf ({ { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0 },
                        { juce::MidiMessage::controllerEvent (1, 1, 77), 1024 },
                        { juce::MidiMessage::controllerEvent (1, 2, 99), 1536 },
                        { juce::MidiMessage::controllerEvent (1, 1, 0), 2048 } }), 4096);

    const auto ons = s.sine->getNoteOns();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].event.getNoteNumber(), 67);
    EXPECT_EQ (ons[0].event.getVelocity(), 77);
    EXPECT_NEAR ((double) ons[0].position, 1024.0, 8.0);
}

} // namespace orvo

namespace orvo
{

TEST (HardcodedScriptProcessor, StoredAndHostValuesAreLimitedBeforeTheCallbacksConvertThem)
{
    HardcodedTestInstrument s;
    auto* p = s.add ("ChannelSetter");
    auto state = p->exportState();
    // A value tree is a handle to shared data, so setting a property on this child changes state
    // as well.
    auto control = state.getChildWithName ("Content").getChild (0);
    ASSERT_EQ (control.getProperty ("id").toString(), "channelNumber");

    struct Case { juce::var stored; double expected; };

    const Case cases[] = {
        { 1.0e300, 16.0 },
        { -5, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 7.0 },     // skipped: the last value stays
        { "text", 7.0 },
    };

    for (const auto& c : cases)
    {
        // Each round starts from 7, inside the range 1 to 16, so a limited value, 16 or 1, can be
        // told from a skipped one, which leaves 7.
        set (*p, "channelNumber", 7);
        control.setProperty ("value", c.stored, nullptr);
        p->restoreState (state);

        EXPECT_EQ (p->getAttribute (0), (float) c.expected) << c.stored.toString();
        // The processed note shows that the processor works with the limited value and does not
        // merely report it.
        EXPECT_EQ (process (*p, noteOn (60)).getChannel(), (int) c.expected);
    }

    set (*p, "channelNumber", 7);
    // This is the path without a restore: setAttribute has to skip a NaN as well.
    p->setAttribute (0, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore);
    EXPECT_EQ (p->getAttribute (0), 7.0f);
}

// The release trigger reads its time curve on the audio thread while the curve is edited on
// another: every value read lies on the old or the new flat curve (a pair torn between them
// reads their middle), and no value is read while it is written (ThreadSanitizer).
TEST (HardcodedControlConcurrency, ATableReadOnTheAudioThreadBesideEditsIsOneCurveOrTheOther)
{
    SampleLookupTable table;
    HardcodedControlList::Control control (nullptr, HardcodedControlList::Kind::Table, "curve");
    // The control is given the table by pointer; the table is declared first and so outlives it.
    control.setTable (&table);

    const auto setLevel = [&] (float level)
    {
        const Table::GraphPoint flat[] = { { 0.0f, level, 0.5f }, { 1.0f, level, 0.5f } };
        table.setGraphPoints (flat, 2, true);
    };

    // The first level is set before the reader starts, or the table's initial curve could be read
    // and counted as torn.
    setLevel (0.25f);
    std::atomic<bool> done { false };
    std::atomic<int> numTorn { 0 };

    std::thread audio ([&]
    {
        // The positions run from 0.5 to 504.5 in steps of 8, so each read mixes two neighbouring
        // entries, such as 504 and 505.
        while (! done.load())
            for (int i = 0; i < 64; ++i)
            {
                // halfway between two entries
                const auto v = control.getTableValue (((float) (i * 8) + 0.5f) / 511.0f);

                // 0.25 and 0.75 are exact as floats, and between two equal entries the result is
                // their own level, so an exact comparison works. One entry from each curve would
                // give 0.5.
                if (v != 0.25f && v != 0.75f)
                    ++numTorn;
            }
    });

    for (int i = 0; i < 3000; ++i)
        setLevel (i % 2 == 0 ? 0.75f : 0.25f);

    done = true;
    audio.join();
    EXPECT_EQ (numTorn.load(), 0);
}

} // namespace orvo
