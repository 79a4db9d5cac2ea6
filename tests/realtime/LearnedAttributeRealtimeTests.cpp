#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/modules/effects/ShapeFX.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/ArrayModulator.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/processors/effects/SendEffect.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvo
{
namespace
{
using testing::GuardedModule;
using testing::HostSimulation;
using testing::RealtimeWatch;

constexpr double sweepSampleRate = 44100.0;
constexpr int sweepLength = 12288;

/** The blocking lock JUCE takes when the engine asks whether it runs on the message thread:
    short and uncontended (see the guard's main tests).
*/
bool isAllowedBlockingLock (const testing::RealtimeCallSite& site)
{
    return site.kind == "blocking lock"
        && std::any_of (site.stack.begin(), site.stack.end(),
                        [] (const juce::String& frame) { return frame.contains ("juce::MessageManager::isThisTheMessageThread"); });
}

/** The counter JUCE's leak detector keeps per class, made on the first object of the class in
    the process: once, and only in debug builds. Sweeps are watched from their first block, so
    the first object of a class a setter hands off can meet it there.
*/
bool isFirstLeakCounterOfAClass (const testing::RealtimeCallSite& site)
{
    return site.kind == "allocation"
        && std::any_of (site.stack.begin(), site.stack.end(),
                        [] (const juce::String& frame) { return frame.contains ("juce::LeakedObjectDetector<") && frame.contains ("::getCounter()"); });
}

/** One attribute of one module in the row's tree. */
struct LearnedAttribute
{
    juce::WeakReference<Processor> processor;
    int index = 0;
    juce::String name;
};

/** The range a controller sweeps an attribute across: from its value at the start (or from
    zero) to twice that value, and at least up to 16, which covers every choice of the modules'
    selectors (modes, oversampling factors, sync modes, octaves and indexes).
*/
juce::NormalisableRange<double> getSweepRange (const Processor& p, int index)
{
    const auto current = (double) p.getAttribute (index);
    const auto magnitude = std::isfinite (current) ? std::abs (current) : 0.0;
    const auto low = std::isfinite (current) && current < 0.0 ? -2.0 * magnitude : 0.0;
    return { low, std::max (16.0, 2.0 * magnitude) };
}

/** The notes that ring while one attribute is swept, held by the sustain pedal and released
    at its end; a second chord starts half way, under the changed values.
*/
void addNotes (juce::MidiBuffer& midi)
{
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1);

    for (int i = 0; i < 8; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * i, 0.7f), 3 + 29 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 5 * i), sweepLength / 2 + 23 * i);
        midi.addEvent (juce::MidiMessage::noteOn (1, 50 + 7 * i, 0.6f), sweepLength / 2 + 500 + 31 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 50 + 7 * i), sweepLength - 600 + 31 * i);
    }

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), sweepLength - 300);
}

class RealtimeGuardLearnedAttributes  : public ::testing::TestWithParam<GuardedModule>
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
// Every attribute of every module of the row's tree is learned in turn onto a controller and
// swept up and down across its range while notes play: a learned controller sets attributes
// on the audio thread, so every setter must leave it clean. Work a setter cannot do there is
// handed to the message thread, which runs half way through each sweep, as it would while a
// host plays. Each attribute has a sweep of its own, so that one whose change suspends the
// audio side (and kills the voices) leaves the others their notes.
TEST_P (RealtimeGuardLearnedAttributes, SweepingEveryAttributeWithALearnedControllerLeavesTheAudioThreadClean)
{
    const auto& row = GetParam();

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;
    row.build (instrument);

    const std::vector<int> pattern = { 512, 13, 1024, 7, 64, 1, 200 };
    instrument.prepareToPlay (sweepSampleRate, HostSimulation::getLargestBlock (pattern));

    if (row.start)
        row.start (instrument);

    std::vector<LearnedAttribute> attributes;

    {
        ProcessorIterator<Processor> modules (instrument.getMainSynthChain());

        while (auto* p = modules.next())
        {
            if (p == instrument.getMainSynthChain())
                continue;

            for (int i = 0; i < p->getNumParameters(); ++i)
                attributes.push_back ({ p, i, p->getId() + "." + p->getParameterIdAsString (i) });

            // The array modulator's slider values are attributes by index, without names.
            if (dynamic_cast<ArrayModulator*> (p) != nullptr)
                for (const int slider : { 0, 60, ArrayModulator::numSliders - 1 })
                    attributes.push_back ({ p, slider, p->getId() + ".Slider" + juce::String (slider) });
        }
    }

    ASSERT_FALSE (attributes.empty());

    auto& automation = *instrument.getMacroManager().getMidiControlAutomationHandler();
    auto& dispatcher = instrument.getLockFreeDispatcher();
    constexpr int controller = 21;
    juce::StringArray failures;

    // Work handed to the loading thread suspends the audio side until the host's next blocks
    // let it resume, and some of it waits for the message thread: both run here between two
    // sweeps, outside the watch, as they would while a host plays.
    juce::AudioSampleBuffer silence (2, 512);
    juce::MidiBuffer noMidi;

    const auto settle = [&]
    {
        return testing::runMessageLoopUntil ([&]
        {
            renderThread.run ([&] { silence.clear(); instrument.processBlock (silence, noMidi); });
            dispatcher.dispatchPendingJobs();
            return instrument.getKillStateHandler().isRunningNormally();
        });
    };

    // The engine settles in to every block size of the pattern with notes playing before the
    // sweeps, so that each sweep is watched from its first block, where a controller's first
    // moves land.
    {
        juce::MidiBuffer notes;
        addNotes (notes);
        HostSimulation warmUp (instrument, renderThread, notes, pattern, sweepLength);

        if (row.betweenBlocks)
            warmUp.setBetweenBlocks ([&] { row.betweenBlocks (instrument); });

        warmUp.renderUntil();
    }

    for (const auto& a : attributes)
    {
        auto* p = a.processor.get();

        if (p == nullptr)
            continue;

        if (! settle())
            failures.add ("the audio side stayed suspended before the sweep of " + a.name);

        automation.clearAssignments (juce::dontSendNotification);
        automation.prepareMidiLearn (p, a.index, getSweepRange (*p, a.index), {}, -1);
        automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, controller },
                                      juce::dontSendNotification);

        // Every controller value, up and down and up again, one every 24 samples.
        juce::MidiBuffer midi;
        addNotes (midi);

        for (int i = 0, step = 0; i < sweepLength - 24; i += 24, step += 1)
        {
            const auto value = step % 254 < 127 ? step % 254 : 253 - step % 254;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), i + 5);
        }

        HostSimulation host (instrument, renderThread, midi, pattern, sweepLength);
        host.watchEveryBlock();

        if (row.betweenBlocks)
            host.setBetweenBlocks ([&] { row.betweenBlocks (instrument); });

        RealtimeWatch::forgetCallSites();

        host.renderUntil (sweepLength / 2);
        dispatcher.dispatchPendingJobs();
        testing::runMessageLoopFor (2);
        host.renderUntil();


        juce::String violations;

        for (const auto& site : RealtimeWatch::getCallSites())
            if (! isAllowedBlockingLock (site) && ! isFirstLeakCounterOfAClass (site))
                violations << site.describe();

        if (violations.isNotEmpty())
            failures.add (a.name + ": " + host.getCounts().toString() + "\n" + violations);

        // What the controller set last is what the module answers, before and after the work
        // handed off the audio thread has run.
        if ((p = a.processor.get()) != nullptr)
        {
            const auto before = p->getAttribute (a.index);
            dispatcher.dispatchPendingJobs();
            const auto after = p->getAttribute (a.index);

            if (before != after && ! (std::isnan (before) && std::isnan (after)))
                failures.add (a.name + " answered " + juce::String (before) + ", then " + juce::String (after)
                              + " once the work handed off the audio thread had run");
        }
    }

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (EveryModule, RealtimeGuardLearnedAttributes, ::testing::ValuesIn (testing::getGuardedModules()),
                          [] (const ::testing::TestParamInfo<GuardedModule>& row) { return std::string (row.param.type); });

//==============================================================================
namespace
{
/** An attribute whose change the audio thread hands to the message thread, with the values a
    controller sets one after the other, and what shows that the module took the last one.
*/
struct DeferredCase
{
    const char* row;
    juce::Identifier type;
    int index;
    std::vector<float> values;
    float readBack;
    std::function<bool (Processor&)> tookTheLastValue;
};

std::vector<DeferredCase> getDeferredCases()
{
    return {
        { "ShapeFX", ShapeFX::getClassType(), ShapeFX::Oversampling, { 2.0f, 16.0f, 8.0f }, 8.0f,
          [] (Processor& p) { return dynamic_cast<ShapeFX&> (p).getLatencyInSamples() > 0; } },
        { "PolyphonicFilter", PolyFilterEffect::getClassType(), PolyFilterEffect::Mode, { 3.0f, 9.0f, 5.0f }, 5.0f,
          [] (Processor& p) { return dynamic_cast<PolyFilterEffect&> (p).getMonoBank().getMode() == 5; } },
        { "Analyser", AnalyserEffect::getClassType(), AnalyserEffect::BufferSize, { 1024.0f, 70000.0f, 4096.0f }, 4096.0f,
          [] (Processor& p) { return dynamic_cast<AnalyserEffect&> (p).getRingBuffer()->getReadBuffer().getNumSamples() == 4096; } },
        { "Analyser", AnalyserEffect::getClassType(), AnalyserEffect::PreviewType, { 3.0f, 4.0f, 2.0f }, 2.0f,
          [] (Processor& p) { return dynamic_cast<AnalyserEffect&> (p).getRingBuffer()->propertyObjectClassIndex == AnalyserEffect::GoniometerClassIndex; } },
        { "AudioLooper", juce::Identifier ("AudioLooper"), AudioLooper::SyncMode, { 4.0f, 6.0f, 5.0f }, 5.0f,
          [] (Processor& p) { return dynamic_cast<AudioLooper&> (p).getSyncMode() == 5; } },
        { "SendFX", SendEffect::getClassType(), SendEffect::SendIndex, { 3.0f, 1.0f, 0.0f }, 0.0f,
          [] (Processor& p) { return dynamic_cast<SendEffect&> (p).getConnectedContainer() == nullptr; } },
    };
}

Processor* findModule (FrontendProcessor& instrument, const juce::Identifier& type)
{
    ProcessorIterator<Processor> modules (instrument.getMainSynthChain());

    while (auto* p = modules.next())
        if (p->getType() == type)
            return p;

    return nullptr;
}
} // namespace

// A setter that may not do its work on the audio thread keeps the latest value: the module
// answers it at once, and takes it once the message thread has run the work, however many
// values came in between.
TEST (RealtimeGuardDeferredAttributes, TheLatestValueSetOnTheAudioThreadReadsBackAtOnceAndIsTakenLater)
{
    for (const auto& c : getDeferredCases())
    {
        const auto& row = testing::getGuardedModule (c.row);
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::RenderThread renderThread;
        row.build (instrument);
        instrument.prepareToPlay (sweepSampleRate, 512);

        auto* p = findModule (instrument, c.type);
        ASSERT_NE (p, nullptr) << c.row;

        juce::AudioSampleBuffer buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> readBacks;

        renderThread.run ([&]
        {
            // The first block makes the render thread one of the engine's audio threads.
            instrument.processBlock (buffer, midi);

            for (auto v : c.values)
            {
                p->setAttribute (c.index, v, dispatch::DispatchType::sync);
                readBacks.push_back (p->getAttribute (c.index));
            }

            instrument.processBlock (buffer, midi);
        });

        const auto name = juce::String (c.row) + "." + p->getParameterIdAsString (c.index);

        EXPECT_EQ (readBacks.back(), c.readBack) << name << ": the value set reads back at once";
        EXPECT_FALSE (c.tookTheLastValue (*p)) << name << ": the audio thread left the work to the message thread";

        instrument.getLockFreeDispatcher().dispatchPendingJobs();

        EXPECT_EQ (p->getAttribute (c.index), c.readBack) << name;
        EXPECT_TRUE (c.tookTheLastValue (*p)) << name << ": the message thread took the last value";
    }
}

} // namespace orvo
