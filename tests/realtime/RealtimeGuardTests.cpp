#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "engine/processors/modulators/Modulation.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"
#include "ui/controls/OvToggleButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orvo
{
namespace
{
using testing::GuardedModule;
using testing::HostSimulation;
using testing::RealtimeCounts;
using testing::RealtimeWatch;
using testing::RenderThread;

constexpr double sampleRate = 44100.0;

/** Host block sizes: fixed ones, and one that changes from block to block. */
const std::vector<std::vector<int>> blockPatterns = {
    { 1 }, { 13 }, { 64 }, { 512 }, { 1300 }, { 4096 },
    { 512, 13, 4096, 7, 64, 1, 1300, 200, 4096, 24 },
};

/** Numbers of notes that ring together; beyond 128 the voices with the high indexes play. */
const int voiceCounts[] = { 1, 128, 256 };

/** The blocking lock that JUCE takes on the audio path of every block, short and uncontended in
    practice: its message manager guards the id of its thread with a mutex (the kill-state
    handler asks whether it runs on the message thread).
*/
const char* const allowedBlockingLocks[] = {
    "juce::MessageManager::isThisTheMessageThread",
};

bool stackContains (const testing::RealtimeCallSite& site, const char* function)
{
    for (const auto& frame : site.stack)
        if (frame.contains (function))
            return true;

    return false;
}

/** What the watched blocks did that the audio thread must never do, with the places where it
    happened; empty when they were clean.
*/
juce::String examine (const RealtimeCounts& counts)
{
    juce::String violations;
    int numPlacedWaits = 0;

    for (const auto& site : RealtimeWatch::getCallSites())
    {
        if (site.kind == "lock wait")
            numPlacedWaits += site.count;

        if (site.kind == "blocking lock"
             && std::any_of (std::begin (allowedBlockingLocks), std::end (allowedBlockingLocks),
                             [&] (const char* f) { return stackContains (site, f); }))
            continue;

        violations << site.describe();
    }

    // The engine's spin locks count their waits themselves, without a place.
    if (counts.lockWaits > numPlacedWaits)
        violations << juce::String (counts.lockWaits - numPlacedWaits) << " waits of the engine's spin locks\n";

    if (violations.isNotEmpty())
        violations = counts.toString() + "\n" + violations;

    return violations;
}

std::string describePattern (const std::vector<int>& pattern)
{
    juce::StringArray sizes;

    for (auto s : pattern)
        sizes.add (juce::String (s));

    return ("blocks " + sizes.joinIntoString (",")).toStdString();
}

/** The notes that all ring together once the last has started: channel 1 + i / 128, key
    i % 128, held by the sustain pedal of their channels from the first note-on until one
    spacing after the last note-off. Note-ons, note-offs and pedals fall inside blocks, off the
    8-sample raster.
*/
juce::MidiBuffer makeChord (int numNotes, int firstOn = 3, int onSpacing = 29, int firstOff = 7500, int offSpacing = 23)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < numNotes; ++i)
    {
        const auto channel = 1 + i / 128;
        const auto key = i % 128;

        midi.addEvent (juce::MidiMessage::noteOn (channel, key, 0.7f), firstOn + onSpacing * i);
        midi.addEvent (juce::MidiMessage::noteOff (channel, key), firstOff + offSpacing * i);
    }

    for (int channel = 1; channel <= 1 + (numNotes - 1) / 128; ++channel)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 127), firstOn);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), firstOff + offSpacing * numNotes);
    }

    return midi;
}

constexpr int chordLength = 16384;

/** An instrument of one guard row and the thread that renders it. */
struct GuardedInstrument
{
    explicit GuardedInstrument (const GuardedModule& row)
        : module (row)
    {
        module.build (instrument);
    }

    void prepare (int largestBlock)
    {
        instrument.prepareToPlay (sampleRate, largestBlock);

        if (module.start)
            module.start (instrument);
    }

    /** Lets the row's host step run between the host's blocks. */
    void attach (HostSimulation& host)
    {
        if (module.betweenBlocks)
            host.setBetweenBlocks ([this] { module.betweenBlocks (instrument); });
    }

    const GuardedModule& module;
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    RenderThread renderThread;
};

class RealtimeGuard  : public ::testing::TestWithParam<GuardedModule>
{
protected:
    void SetUp() override
    {
        if (! RealtimeWatch::isAvailable())
            GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";
    }
};

} // namespace

//==============================================================================
TEST_P (RealtimeGuard, RendersEveryBlockPatternAndVoiceCountWithoutAllocatingOrWaiting)
{
    const auto& row = GetParam();

    for (const auto numVoices : voiceCounts)
    {
        for (const auto& pattern : blockPatterns)
        {
            GuardedInstrument g (row);
            g.prepare (HostSimulation::getLargestBlock (pattern));

            HostSimulation host (g.instrument, g.renderThread, makeChord (numVoices), pattern, chordLength);
            g.attach (host);
            RealtimeWatch::forgetCallSites();
            host.renderUntil();

            const auto violations = examine (host.getCounts());

            if (row.isAudible)
            {
                EXPECT_GT (host.getOutput().getMagnitude (0, 0, chordLength), 0.01f)
                    << numVoices << " voices, " << describePattern (pattern) << ": nothing was heard";
            }

            EXPECT_TRUE (violations.isEmpty()) << numVoices << " voices, " << describePattern (pattern) << ": " << violations;
        }
    }
}

TEST_P (RealtimeGuard, RendersTheSameSamplesAtEveryBlockSize)
{
    const auto& row = GetParam();

    if (! row.isDeterministic || ! row.isAudible)
        GTEST_SKIP() << row.type << " has no sound that could repeat";

    // On the 8-sample raster, where the engine moves every event of a chunk.
    const auto notes = makeChord (8, 8, 32, 7504, 24);
    const std::vector<int> reference = { 512 };

    GuardedInstrument first (row);
    first.prepare (512);
    HostSimulation referenceHost (first.instrument, first.renderThread, notes, reference, chordLength);
    first.attach (referenceHost);
    referenceHost.renderUntil();
    const auto& expected = referenceHost.getOutput();

    for (const auto& pattern : blockPatterns)
    {
        GuardedInstrument g (row);
        g.prepare (HostSimulation::getLargestBlock (pattern));

        HostSimulation host (g.instrument, g.renderThread, notes, pattern, chordLength);
        g.attach (host);
        host.renderUntil();
        const auto& output = host.getOutput();

        int firstDifference = -1;
        float largestDifference = 0.0f;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < chordLength; ++i)
            {
                const auto difference = std::abs (output.getSample (c, i) - expected.getSample (c, i));

                if (difference > 0.0f && (firstDifference < 0 || i < firstDifference))
                    firstDifference = i;

                largestDifference = juce::jmax (largestDifference, difference);
            }
        }

        EXPECT_EQ (firstDifference, -1) << describePattern (pattern) << ": differs by up to " << largestDifference;
    }
}

TEST (RealtimeGuardPresetChange, AHostStateRestoredWhileNotesRingLeavesTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const auto& row = testing::getGuardedModule ("SineSynth");

    const auto findSine = [] (FrontendProcessor& p)
    {
        return dynamic_cast<ModulatorSynth*> (p.getMainSynthChain()->getHandler()->getProcessor (0));
    };

    // The state of an instrument whose generator holds one more modulator, plays softer and
    // listens to fewer channels, at another tempo.
    juce::MemoryBlock otherState;

    {
        GuardedInstrument other (row);
        auto* sine = findSine (other.instrument);
        other.instrument.getModuleStateManager().addModule (sine);

        sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::sync);
        sine->getGainChain()->getHandler()->add (new ConstantModulator (&other.instrument, "Restored Constant",
                                                                        FrontendProcessor::numMainChainVoices, Modulation::GainMode),
                                                 nullptr);
        other.instrument.getMainSynthChain()->getActiveChannelData().setEnableMidiChannel (15, false);
        other.instrument.setGlobalBPM (93.0);
        other.instrument.getStateInformation (otherState);
    }

    GuardedInstrument g (row);
    auto* sine = findSine (g.instrument);
    g.instrument.getModuleStateManager().addModule (sine);

    const std::vector<int> pattern = { 512, 13, 4096, 7, 64, 1, 200 };
    constexpr int restoreAt = 5000, length = 4 * chordLength;
    g.prepare (HostSimulation::getLargestBlock (pattern));

    HostSimulation host (g.instrument, g.renderThread, makeChord (16), pattern, length);
    RealtimeWatch::forgetCallSites();

    host.renderUntil (restoreAt);
    const auto restoredAt = host.getNumRenderedSamples();
    g.instrument.setStateInformation (otherState.getData(), (int) otherState.getSize());
    host.renderUntil();

    EXPECT_EQ (sine->getGainChain()->getHandler()->getNumProcessors(), 2) << "the restore changed the module tree";
    EXPECT_EQ (g.instrument.getGlobalBPM(), 93.0);

    const auto violations = examine (host.getCounts());
    EXPECT_TRUE (violations.isEmpty()) << violations;

    const auto& output = host.getOutput();
    EXPECT_GT (output.getMagnitude (0, restoredAt - 256, 256), 0.01f) << "the notes rang when the state was restored";
    EXPECT_EQ (output.getMagnitude (0, length - 4096, 4096), 0.0f) << "every note ended";
}

// A learned controller that drives a custom automation slot, and a host that switches to
// non-realtime rendering and back in the middle of a render.
TEST (RealtimeGuardAutomation, ALearnedCustomSlotAndANonRealtimeSwitchLeaveTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    GuardedInstrument g (testing::getGuardedModule ("SineSynth"));
    auto& presets = g.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);

    Slot::List list;
    list.add (new Slot (&g.instrument, 0, juce::JSON::parse (R"({"ID": "Volume", "min": 0, "max": 127, "connections": []})"), list));
    ASSERT_TRUE (presets.setCustomAutomation (list));

    auto& automation = *g.instrument.getMacroManager().getMidiControlAutomationHandler();
    automation.prepareMidiLearn (g.instrument.getMainSynthChain(), 0, juce::NormalisableRange<double> (0.0, 127.0), {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);

    auto midi = makeChord (8);

    for (int i = 0; i < 4 * chordLength; i += 97)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (i / 97) % 128), i);

    const std::vector<int> pattern = { 512, 13, 4096, 7, 64, 1, 200 };
    constexpr int length = 4 * chordLength;
    g.prepare (HostSimulation::getLargestBlock (pattern));

    HostSimulation host (g.instrument, g.renderThread, midi, pattern, length);
    RealtimeWatch::forgetCallSites();

    host.renderUntil (chordLength);
    g.instrument.setNonRealtime (true);
    host.renderUntil (2 * chordLength);
    g.instrument.setNonRealtime (false);
    host.renderUntil();

    EXPECT_FALSE (g.instrument.getSampleManager().isNonRealtime());
    EXPECT_NE (presets.getCustomAutomationData (0)->getLastValue(), 0.0f) << "the controller reached the slot";

    const auto violations = examine (host.getCounts());
    EXPECT_TRUE (violations.isEmpty()) << violations;
}

INSTANTIATE_TEST_SUITE_P (EveryModule, RealtimeGuard, ::testing::ValuesIn (testing::getGuardedModules()),
                          [] (const ::testing::TestParamInfo<GuardedModule>& row) { return std::string (row.param.type); });

// Every event of a block moves to the 8-sample raster before the block is rendered: notes that
// fall on every remainder of the raster and on the last samples of the host's blocks.
TEST (RealtimeGuardEventRaster, RenderingEventsOffTheRasterLeavesTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
    {
        const auto key = 36 + i % 48;
        const auto on = 1 + 61 * i;     // runs through every remainder of 8
        midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.6f), on);
        midi.addEvent (juce::MidiMessage::noteOff (1, key), on + 509);
    }

    const std::vector<int> pattern = { 512, 509, 13, 4096, 7, 511 };
    GuardedInstrument g (testing::getGuardedModule ("SineSynth"));
    g.prepare (HostSimulation::getLargestBlock (pattern));

    HostSimulation host (g.instrument, g.renderThread, midi, pattern, chordLength);
    RealtimeWatch::forgetCallSites();
    host.renderUntil();

    EXPECT_GT (host.getOutput().getMagnitude (0, 0, chordLength), 0.01f);

    const auto violations = examine (host.getCounts());
    EXPECT_TRUE (violations.isEmpty()) << violations;

    // The alignment itself, on a full event buffer.
    OrvoEventBuffer events;

    for (int i = 0; i < OrvoEventBuffer::bufferSize; ++i)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTimeStamp (1 + 2 * i);
        events.addEvent (e);
    }

    RealtimeCounts alignCounts;

    g.renderThread.run ([&]
    {
        const RealtimeWatch watch;
        events.alignEventsToRaster (509);
        alignCounts = watch.getCounts();
    });

    EXPECT_TRUE (alignCounts.isClean()) << alignCounts.toString();
}

} // namespace orvo

namespace orvo
{

// Learned controllers that drive an attribute and a macro, a learn that the next controller
// message completes on the audio thread, and blocks dense with controller messages.
TEST (RealtimeGuardAutomation, LearnedAttributesMacrosAndALearnOnTheAudioThreadLeaveItClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    GuardedInstrument g (testing::getGuardedModule ("SineSynth"));
    auto* chain = g.instrument.getMainSynthChain();
    auto& automation = *g.instrument.getMacroManager().getMidiControlAutomationHandler();

    automation.prepareMidiLearn (chain, ModulatorSynth::Balance, juce::NormalisableRange<double> (-100.0, 100.0), {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);
    automation.prepareMidiLearn (chain, -1, juce::NormalisableRange<double> (0.0, 127.0), {}, 0);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 8 }, juce::dontSendNotification);

    auto midi = makeChord (8);
    constexpr int length = 4 * chordLength;

    for (int i = 0; i < length; i += 97)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (i / 97) % 128), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, (i / 61) % 128), i + 1);
    }

    const std::vector<int> pattern = { 512, 13, 4096, 7, 64, 1, 200 };
    g.prepare (HostSimulation::getLargestBlock (pattern));

    HostSimulation host (g.instrument, g.renderThread, midi, pattern, length);
    RealtimeWatch::forgetCallSites();

    host.renderUntil (chordLength);

    // Armed between two blocks, as a control's menu does; the next controller message learns.
    automation.prepareMidiLearn (chain, ModulatorSynth::Gain, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
    host.renderUntil();

    EXPECT_EQ (automation.getNumAssignments(), 3) << "the armed learn was completed";
    EXPECT_NE (chain->getAttribute (ModulatorSynth::Balance), 0.0f) << "the controller reached the attribute";

    const auto violations = examine (host.getCounts());
    EXPECT_TRUE (violations.isEmpty()) << violations;
}

} // namespace orvo

namespace orvo
{

// Blocks dense with controller messages: one on every sample, some of them driving a learned attribute (and so taken out of the buffer), most not.
TEST (RealtimeGuardAutomation, BlocksDenseWithControllerMessagesLeaveTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    GuardedInstrument g (testing::getGuardedModule ("SineSynth"));
    auto* chain = g.instrument.getMainSynthChain();
    auto& automation = *g.instrument.getMacroManager().getMidiControlAutomationHandler();

    automation.prepareMidiLearn (chain, ModulatorSynth::Balance, juce::NormalisableRange<double> (-100.0, 100.0), {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);

    auto midi = makeChord (8);
    constexpr int length = 2 * chordLength;

    // Sparse at first: the first block is the engine's to settle in and is not watched.
    for (int i = chordLength; i < length; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 64 == 0 ? 7 : 9, (i / 2) % 128), i);

    for (const auto consume : { false, true })
    {
        automation.setConsumeAutomatedControllers (consume);

        const std::vector<int> pattern = { 512 };
        g.prepare (HostSimulation::getLargestBlock (pattern));

        HostSimulation host (g.instrument, g.renderThread, midi, pattern, length);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        const auto violations = examine (host.getCounts());
        EXPECT_TRUE (violations.isEmpty()) << (consume ? "consuming: " : "") << violations;
    }
}

} // namespace orvo

namespace orvo
{

// A slider, a combo box and a toggle button bound to attributes that a learned controller and a
// macro slot move on the audio thread: the writes and the notifications the controls listen to
// leave it clean, and the controls show the values once the message thread runs.
TEST (RealtimeGuardAutomation, AttributesOfBoundControlsMovedOnTheAudioThreadLeaveItClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    GuardedInstrument g (testing::getGuardedModule ("SineSynth"));
    auto* chain = g.instrument.getMainSynthChain();
    auto& automation = *g.instrument.getMacroManager().getMidiControlAutomationHandler();

    OvSlider slider;
    slider.setMode (OvSlider::Pan);
    slider.setup (chain, ModulatorSynth::Balance, "Balance");

    OvComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    box.setup (chain, ModulatorSynth::KillFadeTime, "Fade");

    chain->setAttribute (ModulatorSynth::Gain, 0.0f, dispatch::DispatchType::sync);
    OvToggleButton button;
    button.setup (chain, ModulatorSynth::Gain, "Gain");
    ASSERT_FALSE (button.getToggleState());
    g.instrument.getMacroManager().setMacrosEnabled (true);
    button.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem + 0);
    ASSERT_EQ (button.getMacroIndex(), 0);

    automation.prepareMidiLearn (chain, ModulatorSynth::Balance, juce::NormalisableRange<double> (-100.0, 100.0), {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);
    automation.prepareMidiLearn (chain, ModulatorSynth::KillFadeTime, juce::NormalisableRange<double> (1.0, 3.0, 1.0), {}, -1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 9 }, juce::dontSendNotification);
    automation.prepareMidiLearn (chain, -1, juce::NormalisableRange<double> (0.0, 127.0), {}, 0);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 8 }, juce::dontSendNotification);

    auto midi = makeChord (8);
    constexpr int length = 4 * chordLength;

    for (int i = 0; i < length; i += 97)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (i / 97) % 128), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, (i / 61) % 128), i + 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, (i / 83) % 128), i + 2);
    }

    // The last values: balance fully right, the macro fully up, the combo box's third item.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), length - 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, 127), length - 9);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, 127), length - 8);

    const std::vector<int> pattern = { 512, 13, 4096, 7, 64, 1, 200 };
    g.prepare (HostSimulation::getLargestBlock (pattern));

    HostSimulation host (g.instrument, g.renderThread, midi, pattern, length);
    RealtimeWatch::forgetCallSites();
    host.renderUntil (chordLength);
    testing::runMessageLoopFor (20);
    host.renderUntil();

    const auto violations = examine (host.getCounts());
    EXPECT_TRUE (violations.isEmpty()) << violations;

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return slider.getValue() == 100.0; })) << slider.getValue();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return box.getSelectedId() == 3; })) << box.getSelectedId();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return button.getToggleState(); }));
}

} // namespace orvo

namespace orvo
{

// Learned controllers sweep the times and levels of playing envelopes: each change also
// refreshes what the envelope's graph shows, on the audio thread.
TEST (RealtimeGuardAutomation, EnvelopeAttributesSweptWhileNotesPlayLeaveTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case { const char* row; int attributes[2]; };
    const Case cases[] = {
        { "AHDSR", { AhdsrEnvelope::Attack, AhdsrEnvelope::Sustain } },
        { "FlexAHDSR", { FlexAhdsrEnvelope::Decay, FlexAhdsrEnvelope::AttackCurve } },
    };

    for (const auto& c : cases)
    {
        GuardedInstrument g (testing::getGuardedModule (c.row));
        auto* sine = dynamic_cast<ModulatorSynth*> (g.instrument.getMainSynthChain()->getHandler()->getProcessor (0));
        ASSERT_NE (sine, nullptr) << c.row;
        Processor* envelope = nullptr;

        for (int i = 0; i < sine->getGainChain()->getHandler()->getNumProcessors(); ++i)
            if (auto* p = sine->getGainChain()->getHandler()->getProcessor (i); p->getType() == juce::Identifier (c.row))
                envelope = p;

        ASSERT_NE (envelope, nullptr) << c.row;

        auto& automation = *g.instrument.getMacroManager().getMidiControlAutomationHandler();
        const auto before = envelope->getAttribute (c.attributes[0]);

        for (int i = 0; i < 2; ++i)
        {
            automation.prepareMidiLearn (envelope, c.attributes[i], juce::NormalisableRange<double> (0.1, 0.9), {}, -1);
            automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 20 + i },
                                          juce::dontSendNotification);
        }

        auto midi = makeChord (8);
        constexpr int length = 4 * chordLength;

        for (int i = 0; i < length; i += 89)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (i / 89) % 128), i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, (i / 53) % 128), i + 1);
        }

        const std::vector<int> pattern = { 512, 13, 4096, 7, 64, 1, 200 };
        g.prepare (HostSimulation::getLargestBlock (pattern));

        HostSimulation host (g.instrument, g.renderThread, midi, pattern, length);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        EXPECT_EQ (automation.getNumAssignments(), 2) << c.row;
        EXPECT_NE (envelope->getAttribute (c.attributes[0]), before) << c.row << ": the controller reached the envelope";

        const auto violations = examine (host.getCounts());
        EXPECT_TRUE (violations.isEmpty()) << c.row << ": " << violations;
    }
}

} // namespace orvo
