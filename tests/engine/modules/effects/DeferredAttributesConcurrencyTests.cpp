#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** An attribute whose change the audio thread leaves to the message thread, and the values a
    controller moves it through.
*/
struct DeferredSetting
{
    const char* type;
    int index;
    std::vector<float> values;
};

} // namespace

// The audio thread sets attributes whose work it hands off between its blocks, as a learned
// controller does, while the message thread applies the handed-off changes: the kept value,
// the queued job and the module's new state meet on both threads. Under ThreadSanitizer a
// plain member on that path shows up as a race here; the last value set is the one applied.
TEST (DeferredAttributesConcurrency, ChangesHandedOffTheAudioThreadApplyWhileItRendersWithoutARace)
{
    registerModuleTypes();

    const DeferredSetting settings[] = {
        { "ShapeFX", 5, { 2.0f, 8.0f, 1.0f, 16.0f, 4.0f } },            // Oversampling
        { "PolyphonicFilter", 3, { 0.0f, 8.0f, 6.0f, 2.0f, 5.0f } },    // Mode
        { "Convolution", 9, { 0.0f, 1.0f, 3.0f, 2.0f } },               // FFTType
        { "Convolution", 5, { 1.0f, 0.0f, 1.0f, 0.0f } },               // UseBackgroundThread
        { "Analyser", 1, { 1024.0f, 16384.0f, 2048.0f } },              // BufferSize
        { "Analyser", 0, { 2.0f, 3.0f, 4.0f } },                        // PreviewType
        { "HarmonicFilter", 0, { 5.0f, 1.0f, 3.0f, 6.0f, 2.0f } },      // NumFilterBands
        { "HarmonicFilterMono", 0, { 4.0f, 2.0f, 5.0f, 1.0f } },        // NumFilterBands
    };

    for (const auto& s : settings)
    {
        testing::TestInstrumentProcessor instrument;
        auto* sine = new SineSynth (&instrument, "Sine", 4);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (s.type, "Tested");
        ASSERT_NE (created, nullptr) << s.type;
        auto* fx = created.get();
        sine->getEffectChain()->getHandler()->add (created.release(), nullptr);
        instrument.prepareToPlay (44100.0, 64);

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        std::atomic<bool> done { false }, finite { true };
        std::atomic<float> lastSet { 0.0f };

        std::thread audio ([&]
        {
            instrument.renderInBlocks (notes, 64, 64);

            for (int i = 0; i < 200; ++i)
            {
                const auto v = s.values[(size_t) i % s.values.size()];
                fx->setAttribute (s.index, v, dispatch::DispatchType::ignore);
                lastSet = v;

                const auto out = instrument.renderInBlocks ({}, 128, 64);

                if (! std::isfinite (out.getMagnitude (0, out.getNumSamples())))
                    finite = false;
            }

            done = true;
        });

        while (! done.load())
        {
            instrument.getLockFreeDispatcher().dispatchPendingJobs();
            std::this_thread::yield();
        }

        audio.join();
        instrument.getLockFreeDispatcher().dispatchPendingJobs();

        EXPECT_TRUE (finite.load()) << s.type;
        EXPECT_EQ (fx->getAttribute (s.index), lastSet.load()) << s.type << " " << s.index << ": the last value set is kept";
    }
}

// The same attribute set from both sides at once: the message thread sets its own values and
// saves the module's state while the audio thread sets others and renders. A save writes the
// latest value set, waiting or applied, and the module ends on one value.
TEST (DeferredAttributesConcurrency, TheSameAttributeSetFromBothThreadsEndsOnOneValueWithoutARace)
{
    registerModuleTypes();

    const DeferredSetting settings[] = {
        { "ShapeFX", 5, { 2.0f, 8.0f, 1.0f, 16.0f, 4.0f } },            // Oversampling
        { "PolyphonicFilter", 3, { 0.0f, 8.0f, 6.0f, 2.0f, 5.0f } },    // Mode
        { "Analyser", 1, { 1024.0f, 16384.0f, 2048.0f } },              // BufferSize
        { "HarmonicFilter", 0, { 5.0f, 1.0f, 3.0f, 2.0f } },            // NumFilterBands
    };

    for (const auto& s : settings)
    {
        testing::TestInstrumentProcessor instrument;
        auto* sine = new SineSynth (&instrument, "Sine", 4);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (s.type, "Tested");
        ASSERT_NE (created, nullptr) << s.type;
        auto* fx = created.get();
        sine->getEffectChain()->getHandler()->add (created.release(), nullptr);
        instrument.prepareToPlay (44100.0, 64);

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        std::atomic<bool> done { false };
        const auto id = fx->getParameterIdAsString (s.index);

        std::thread audio ([&]
        {
            instrument.renderInBlocks (notes, 64, 64);

            for (int i = 0; i < 200; ++i)
            {
                fx->setAttribute (s.index, s.values[(size_t) i % s.values.size()], dispatch::DispatchType::ignore);
                instrument.renderInBlocks ({}, 128, 64);
            }

            done = true;
        });

        for (int i = 0; ! done.load(); ++i)
        {
            fx->setAttribute (s.index, s.values[(size_t) (i * 3 + 1) % s.values.size()], dispatch::DispatchType::ignore);

            const auto saved = (float) fx->exportState().getProperty (id);
            EXPECT_NE (std::find (s.values.begin(), s.values.end(), saved), s.values.end()) << s.type << " saved " << saved;

            instrument.getLockFreeDispatcher().dispatchPendingJobs();
            std::this_thread::yield();
        }

        audio.join();
        instrument.getLockFreeDispatcher().dispatchPendingJobs();

        EXPECT_EQ ((float) fx->exportState().getProperty (id), fx->getAttribute (s.index)) << s.type;
    }
}

} // namespace orvo
