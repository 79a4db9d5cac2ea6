/*
 * Runs the display panels on the message thread while a second thread processes audio or edits the
 * modules those panels show. A shared fixture builds one instrument, and each test loads panel
 * layouts from JSON into a tile, paints them and pumps the message loop. The second thread loops
 * on an atomic flag, which the test clears before joining. The tests cover painting during
 * playback, parameter changes, band list edits and removal of a displayed module. Several of them
 * pass mainly by getting to the end, with few values compared.
 */
#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/floating_tiles/panels/EnvelopeGraphPanels.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"
#include "ui/floating_tiles/panels/WaveformComponentPanel.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/chains/Chain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
/** A playing instrument whose analyser, equaliser and oscillator the display panels show. */
struct PlayingDisplayFixture  : public PanelFixture
{
    // The names given here ("EQ", "Filter", "Analyser", "Sine", "Env", "Flex") are the ones the
    // JSON layouts use as ProcessorId, so a renamed module needs its layouts changed too.
    PlayingDisplayFixture()
    {
        auto* chain = processor.getMainSynthChain();
        eq = new CurveEq (&processor, "EQ");
        chain->getEffectChain()->getHandler()->add (eq, nullptr);
        filter = new PolyFilterEffect (&processor, "Filter", 8);
        chain->getEffectChain()->getHandler()->add (filter, nullptr);
        analyser = new AnalyserEffect (&processor, "Analyser");
        chain->getEffectChain()->getHandler()->add (analyser, nullptr);
        sine = new SineSynth (&processor, "Sine", 4);
        chain->getHandler()->add (sine, nullptr);
        // Both envelopes sit in the gain chain of the sine synth rather than in the main chain, so
        // they have a different parent from the effects and the synth. The deletion test therefore
        // looks up each module's parent instead of assuming one.
        envelope = new AhdsrEnvelope (&processor, "Env", 4, Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (envelope, nullptr);
        flex = new FlexAhdsrEnvelope (&processor, "Flex", 4, Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (flex, nullptr);
        // 512 is the largest block any test passes to processBlock; raise it together with the
        // block sizes used below.
        processor.prepareToPlay (48000.0, 512);
        eq->addFilterBand (1000.0, 2.0);
        eq->addFilterBand (4000.0, 0.5);
    }

    // Plain pointers for reaching the modules from the tests. They are not reset when a module is
    // removed, so they must not be used after the deletion test has taken that module out.
    CurveEq* eq = nullptr;
    PolyFilterEffect* filter = nullptr;
    AnalyserEffect* analyser = nullptr;
    SineSynth* sine = nullptr;
    AhdsrEnvelope* envelope = nullptr;
    FlexAhdsrEnvelope* flex = nullptr;
};

using DisplayPanelsConcurrency = PlayingDisplayFixture;
} // namespace

TEST_F (DisplayPanelsConcurrency, DisplaysPaintAndUpdateWhileTheAudioThreadWritesTheirData)
{
    // Both atomics are captured by reference, so the thread has to be joined before they go out of
    // scope.
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        // Changing host block sizes and a held chord.
        juce::AudioSampleBuffer block (2, 512);
        int round = 0;

        while (running.load())
        {
            // Cycles through 32, 64, 128, 256 and 512 samples: round 3 gives 32 << 3 = 256, and
            // round 5 starts again at 32.
            const auto numSamples = 32 << (round % 5);
            // Refers to the start of block's memory instead of allocating, so numSamples must
            // never exceed the 512 samples of block.
            juce::AudioSampleBuffer chunk (block.getArrayOfWritePointers(), 2, 0, numSamples);
            chunk.clear();

            juce::MidiBuffer midi;

            // Rounds 0, 50, 100 and so on send the chord again. No note-off is ever sent.
            if (round % 50 == 0)
                for (auto note : { 60, 64, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            processor.processBlock (chunk, midi);
            ++round;
            ++numBlocks;
        }
    });

    const char* layouts[] = {
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 0})",
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 1})",
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})",
        R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})",
        R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})",
        R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})",
        R"({"Type": "Waveform", "ProcessorId": "Sine"})",
    };

    for (const auto* json : layouts)
    {
        // Each layout replaces the previous content, so the panel pointer is fetched again on
        // every pass.
        tile.setContent (objectWith (json));
        auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << json;
        panel->asComponent()->setSize (300, 160);

        for (int frame = 0; frame < 20; ++frame)
        {
            // The equaliser's bands change under the displays as a user would change them.
            eq->setAttribute (CurveEq::Gain, (float) (frame % 12) - 6.0f, dispatch::DispatchType::send);
            // Sweeps from 200 Hz at frame 0 to 200 + 500 * 19 = 9700 Hz at frame 19.
            filter->setAttribute (PolyFilterEffect::Frequency, 200.0f + 500.0f * (float) frame, dispatch::DispatchType::send);

            // Frames 0, 5, 10 and 15 add a band, while 7 and 14 ask for a removal; frame 0 divides
            // by both but takes the first branch. Adds outnumber removals, and the equaliser is
            // shared by all layouts, so later ones start with a longer band list.
            if (frame % 5 == 0)
                eq->addFilterBand (200.0 + 100.0 * frame, 1.0);
            else if (frame % 7 == 0)
                eq->removeFilterBand (-1);

            if (auto* c = panel->getContent())
                juce::ignoreUnused (paintToImage (*c));

            // Long enough for the filter display's 30 ms poll to come round.
            runMessageLoopFor (frame % 4 == 0 ? 35 : 5);
        }
    }

    // Waits for 20 further blocks after the last paint, which shows that the audio thread is still
    // advancing. There is no timeout, so a stalled thread appears as a hang here.
    const auto target = numBlocks.load() + 20;

    while (numBlocks.load() < target)
        std::this_thread::yield();

    running.store (false);
    audio.join();
    SUCCEED();
}

TEST_F (DisplayPanelsConcurrency, TheFilterDisplayPollsWhileAutomationChangesTheFilter)
{
    // Host automation sets the filter's mode, Q and gain on the audio thread while the
    // display reads them for its curve.
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 128);
        int round = 0;

        while (running.load())
        {
            // The cycles have different lengths: Q runs from 0.5 to 7.5 over 8 blocks, gain from
            // -6 to 5 over 12, and the mode flips every block. The combination repeats after 24
            // blocks.
            filter->setAttribute (PolyFilterEffect::Q, 0.5f + (float) (round % 8), dispatch::DispatchType::ignore);
            filter->setAttribute (PolyFilterEffect::Gain, (float) (round % 12) - 6.0f, dispatch::DispatchType::ignore);
            filter->setAttribute (PolyFilterEffect::Mode, (float) (round % 2), dispatch::DispatchType::ignore);

            juce::MidiBuffer midi;
            block.clear();
            processor.processBlock (block, midi);
            ++round;
        }
    });

    tile.setContent (objectWith (R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})"));
    auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tile.getContent());
    ASSERT_NE (panel, nullptr);
    panel->asComponent()->setSize (200, 100);

    for (int frame = 0; frame < 20; ++frame)
    {
        if (auto* c = panel->getContent())
            juce::ignoreUnused (paintToImage (*c));

        // Every frame waits longer than the display's 30 ms poll, so paints alternate with fresh
        // reads of the filter.
        runMessageLoopFor (35);
    }

    running.store (false);
    audio.join();
    EXPECT_NE (panel->getContent(), nullptr);
}

TEST_F (DisplayPanelsConcurrency, TheFilterDisplayFollowsBandsAddedAndRemovedOnAnotherThread)
{
    // A script or a preset load changes the equaliser's band list off the message thread
    // while the display takes over the bands' curves.
    tile.setContent (objectWith (R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})"));
    // Cast to the concrete panel type because the test calls updateBands() directly instead of
    // waiting for the poll.
    auto* panel = dynamic_cast<FilterGraph::Panel*> (tile.getContent());
    ASSERT_NE (panel, nullptr);
    panel->asComponent()->setSize (200, 100);

    std::atomic<bool> running { true };

    std::thread editor ([&]
    {
        for (int round = 0; running.load(); ++round)
        {
            // Even rounds add and odd rounds remove, which keeps the list short however many
            // rounds run. Only even values reach the frequency, so it goes from 500 to 980 Hz.
            if (round % 2 == 0)
                eq->addFilterBand (500.0 + 10.0 * (round % 50), 1.0);
            else
                eq->removeFilterBand (-1);
        }
    });

    const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        panel->updateBands();

    running.store (false);
    editor.join();

    // The editor may have changed the list after the loop's last update. With the thread joined
    // the list is at rest, so one more update makes the two counts comparable.
    panel->updateBands();
    auto* graph = dynamic_cast<FilterGraph*> (panel->getContent());
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getNumBands(), eq->getNumFilterBands());
}

// A plain TEST, because the fixture is built by hand inside the loop. The local subclass supplies
// the empty TestBody that googletest requires before a fixture can be instantiated.
TEST (DisplayPanelsDeletionConcurrency, AModuleRemovedWhileAudioRunsEmptiesItsPaintingPanel)
{
    // The module is a function of the fixture because its pointer exists only once that case's
    // instrument has been built.
    struct Case { const char* json; std::function<Processor* (PlayingDisplayFixture&)> module; };
    const Case cases[] = {
        { R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 0})", [] (auto& f) -> Processor* { return f.analyser; } },
        { R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})", [] (auto& f) -> Processor* { return f.analyser; } },
        { R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})", [] (auto& f) -> Processor* { return f.filter; } },
        { R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})", [] (auto& f) -> Processor* { return f.eq; } },
        { R"({"Type": "Waveform", "ProcessorId": "Sine"})", [] (auto& f) -> Processor* { return f.sine; } },
        { R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})", [] (auto& f) -> Processor* { return f.envelope; } },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})", [] (auto& f) -> Processor* { return f.flex; } },
    };

    for (const auto& c : cases)
    {
        // A fresh instrument for each case, as the module is gone afterwards.
        struct Fixture  : public PlayingDisplayFixture { void TestBody() override {} } f;

        std::atomic<bool> running { true };

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer block (2, 256);
            int round = 0;

            while (running.load())
            {
                juce::MidiBuffer midi;

                if (round++ % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

                block.clear();
                f.processor.processBlock (block, midi);
            }
        });

        f.tile.setContent (objectWith (c.json));
        auto* panel = dynamic_cast<PanelWithProcessorConnection*> (f.tile.getContent());
        ASSERT_NE (panel, nullptr) << c.json;
        panel->asComponent()->setSize (200, 100);

        auto* module = c.module (f);
        auto* owner = dynamic_cast<Chain*> (module->findParentProcessor (false));
        ASSERT_NE (owner, nullptr) << c.json;

        // Paints a few frames first, so the panel is already showing the live module when the
        // removal is requested.
        for (int frame = 0; frame < 5; ++frame)
        {
            if (auto* content = panel->getContent())
                juce::ignoreUnused (paintToImage (*content));

            runMessageLoopFor (10);
        }

        // The removal may finish after this call returns, hence the wait below. The owner is
        // captured beforehand, while the module is still attached to it.
        f.processor.removeProcessorAsync (module, [owner] (Processor* p)
        {
            owner->getHandler()->remove (p, false);
            return SafeFunctionCall::OK;
        });

        // The panel goes on painting until its content is gone.
        const auto emptied = runMessageLoopUntil ([panel]
        {
            // The content is fetched anew on each check, since a pointer kept from an earlier turn
            // of the message loop could refer to a deleted component.
            if (auto* content = panel->getContent())
                juce::ignoreUnused (paintToImage (*content));

            return panel->getContent() == nullptr;
        }, 10000);

        // The thread uses f, so it must be joined before this iteration ends and the fixture is
        // destroyed.
        running.store (false);
        audio.join();

        EXPECT_TRUE (emptied) << c.json;
        EXPECT_EQ (panel->getCurrentProcessor(), nullptr) << c.json;
    }
}

} // namespace orvo::testing
