/*
 * Runs a render thread against a thread that keeps asking a polyphonic filter for its
 * coefficients, so that a race between the two can show. The test thread puts the filter into a
 * sine's effect chain, gives it an envelope on its frequency chain and then polls it, while the
 * audio thread renders 400 blocks of starting and ending notes. Two atomics tie the threads
 * together: queries holds the rendering back until polling has begun, and done ends the polling.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/Modulation.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

TEST (PolyFilterGraphConcurrency, TheGraphsQueryWhileVoicesStartAndEndReadsOnlySharedState)
{
    // The filter graph asks on the message thread which voice plays while the audio thread
    // starts and ends voices; under ThreadSanitizer any plain field both touch shows.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* sine = new SineSynth (&instrument, "Sine", 8);
    sine->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto created = sine->getEffectChain()->getFactoryType()->createFromType (PolyFilterEffect::getClassType(), "Filter");
    auto* filter = dynamic_cast<PolyFilterEffect*> (created.get());
    ASSERT_NE (filter, nullptr);
    sine->getEffectChain()->getHandler()->add (created.release(), nullptr);
    filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()
          ->add (new SimpleEnvelope (&instrument, "Env", sine->getVoiceCount(), Modulation::GainMode), nullptr);
    ASSERT_TRUE (filter->isPolyphonic());

    instrument.prepareToPlay (44100.0, 64);

    std::atomic<bool> done { false };
    std::atomic<int> queries { 0 };

    std::thread audio ([&]
    {
        // Wait for the graph to be asking, so that both sides overlap on every run.
        while (queries.load() == 0)
            std::this_thread::yield();

        for (int block = 0; block < 400; ++block)
        {
            juce::MidiBuffer midi;

            // A note starts on each block divisible by 4 and ends two blocks later. Block 4 starts
            // note 64, and block 6 gets (6 - 2) % 24 = 4, so it ends the same note 64.
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 24, 1.0f), 0);
            else if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 2) % 24), 0);

            instrument.renderInBlocks (midi, 64, 64);
        }

        done = true;
    });

    while (! done.load())
    {
        const auto c = filter->getFilterCoefficients();
        EXPECT_TRUE (std::isfinite (c.coefficients[0]));
        ++queries;
    }

    audio.join();
    // A count above one means that at least one query began after the first had released the audio
    // thread.
    EXPECT_GT (queries.load(), 1);
}

} // namespace
} // namespace orvo
