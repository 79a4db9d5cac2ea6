#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** The effect and filter types whose attributes the message thread sets while they render. */
const char* const attributeRaceTypes[] = { "PolyphonicFilter", "HarmonicFilter", "HarmonicFilterMono", "CurveEq", "RouteFX",
                                           "Convolution", "Delay", "Chorus", "PhaseFX", "Dynamics", "SimpleGain", "StereoFX",
                                           "Saturator", "NoiseGrainPlayer", "ShapeFX", "PolyshapeFX", "SlotFX" };

/** A value that differs from the default on every other call, within each attribute's range. */
float alternatingValue (float defaultValue, int i) noexcept
{
    if (i % 2 == 0)
        return defaultValue;

    return defaultValue == 0.0f ? 0.5f : defaultValue * 0.5f;
}

// Under ThreadSanitizer a plain member that an attribute sets on the message thread and the
// render reads shows up as a race here.
TEST (EffectAttributesConcurrency, AttributesSetWhileTheEffectRendersReachItWithoutARace)
{
    registerModuleTypes();

    for (const auto* type : attributeRaceTypes)
    {
        testing::TestInstrumentProcessor instrument;
        auto* sine = new SineSynth (&instrument, "Sine", 4);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (type, "Tested");
        ASSERT_NE (created, nullptr) << type;
        auto* fx = created.get();
        sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

        instrument.prepareToPlay (44100.0, 64);

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        notes.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0);
        instrument.renderInBlocks (notes, 64, 64);

        std::atomic<bool> done { false };
        std::atomic<int> numBlocks { 0 };
        std::atomic<bool> finite { true };

        std::thread audio ([&]
        {
            while (! done.load())
            {
                const auto out = instrument.renderInBlocks ({}, 256, 64);

                if (! std::isfinite (out.getMagnitude (0, out.getNumSamples())))
                    finite = false;

                ++numBlocks;
            }
        });

        while (numBlocks.load() < 1)
            std::this_thread::yield();

        for (int i = 0; i < 40; ++i)
            for (int a = 0; a < fx->getNumParameters(); ++a)
                fx->setAttribute (a, alternatingValue (fx->getDefaultValue (a), i), dispatch::DispatchType::ignore);

        const auto target = numBlocks.load() + 2;

        while (numBlocks.load() < target)
            std::this_thread::yield();

        done = true;
        audio.join();

        EXPECT_TRUE (finite.load()) << type;
    }
}

// The alternating values above never reach some settings whose side effects touch what the
// render uses: the saturation amount (mode 6), other oversampling factors, the dry delay.
TEST (EffectAttributesConcurrency, SettingsWithSideEffectsSetWhileTheEffectRendersReachItWithoutARace)
{
    registerModuleTypes();

    struct Setting { int index; std::vector<float> values; };
    struct Case { const char* type; std::vector<Setting> settings; };

    const Case cases[] = {
        { "ShapeFX", { { 4, { 6.0f } }, { 6, { 0.0f, 12.0f, -6.0f } }, { 5, { 2.0f, 4.0f, 1.0f } }, { 7, { 4.0f, 0.0f } } } },
        { "PolyshapeFX", { { 1, { 6.0f, 2.0f } }, { 0, { 0.0f, 12.0f } }, { 2, { 1.0f, 0.0f } }, { 3, { 0.2f, 0.0f } } } },
        { "SimpleGain", { { 1, { 20.0f, 0.0f, 5.0f } } } },
    };

    for (const auto& c : cases)
    {
        testing::TestInstrumentProcessor instrument;
        auto* sine = new SineSynth (&instrument, "Sine", 4);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (c.type, "Tested");
        ASSERT_NE (created, nullptr) << c.type;
        auto* fx = created.get();
        sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

        instrument.prepareToPlay (44100.0, 64);

        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        instrument.renderInBlocks (notes, 64, 64);

        std::atomic<bool> done { false };
        std::atomic<int> numBlocks { 0 };
        std::atomic<bool> finite { true };

        std::thread audio ([&]
        {
            while (! done.load())
            {
                const auto out = instrument.renderInBlocks ({}, 256, 64);

                if (! std::isfinite (out.getMagnitude (0, out.getNumSamples())))
                    finite = false;

                ++numBlocks;
            }
        });

        while (numBlocks.load() < 1)
            std::this_thread::yield();

        for (int i = 0; i < 30; ++i)
        {
            for (const auto& setting : c.settings)
            {
                fx->setAttribute (setting.index, setting.values[(size_t) i % setting.values.size()], dispatch::DispatchType::ignore);
                std::this_thread::yield();
            }
        }

        const auto target = numBlocks.load() + 2;

        while (numBlocks.load() < target)
            std::this_thread::yield();

        done = true;
        audio.join();

        EXPECT_TRUE (finite.load()) << c.type;
    }
}

} // namespace
} // namespace orvo
