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

/** A sine synth with one effect of the type in its effect chain, prepared and given the notes,
    and the host's audio thread that renders it while a test sets the effect's attributes.
*/
struct RenderedEffect
{
    RenderedEffect (const char* type, std::initializer_list<int> notes)
    {
        auto* sine = new SineSynth (&instrument, "Sine", 4);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        auto created = sine->getEffectChain()->getFactoryType()->createFromType (type, "Tested");
        fx = created.get();

        if (fx != nullptr)
            sine->getEffectChain()->getHandler()->add (created.release(), nullptr);

        instrument.prepareToPlay (44100.0, 64);

        juce::MidiBuffer midi;

        for (const auto note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        instrument.renderInBlocks (midi, 64, 64);
    }

    ~RenderedEffect()
    {
        done = true;

        if (audio.joinable())
            audio.join();
    }

    /** Starts the audio thread and returns once it has rendered. */
    void startRendering()
    {
        audio = std::thread ([this]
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
    }

    /** Lets the audio thread render twice more, so that it has met the last values, and stops it. */
    void stopRendering()
    {
        const auto target = numBlocks.load() + 2;

        while (numBlocks.load() < target)
            std::this_thread::yield();

        done = true;
        audio.join();
    }

    testing::TestInstrumentProcessor instrument;
    Processor* fx = nullptr;
    std::atomic<bool> done { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio;
};

// Under ThreadSanitizer a plain member that an attribute sets on the message thread and the
// render reads shows up as a race here.
TEST (EffectAttributesConcurrency, AttributesSetWhileTheEffectRendersReachItWithoutARace)
{
    registerModuleTypes();

    for (const auto* type : attributeRaceTypes)
    {
        RenderedEffect r (type, { 60, 67 });
        ASSERT_NE (r.fx, nullptr) << type;
        r.startRendering();

        for (int i = 0; i < 40; ++i)
            for (int a = 0; a < r.fx->getNumParameters(); ++a)
                r.fx->setAttribute (a, alternatingValue (r.fx->getDefaultValue (a), i), dispatch::DispatchType::ignore);

        r.stopRendering();
        EXPECT_TRUE (r.finite.load()) << type;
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
        RenderedEffect r (c.type, { 60 });
        ASSERT_NE (r.fx, nullptr) << c.type;
        r.startRendering();

        for (int i = 0; i < 30; ++i)
        {
            for (const auto& setting : c.settings)
            {
                r.fx->setAttribute (setting.index, setting.values[(size_t) i % setting.values.size()], dispatch::DispatchType::ignore);
                std::this_thread::yield();
            }
        }

        r.stopRendering();
        EXPECT_TRUE (r.finite.load()) << c.type;
    }
}

} // namespace
} // namespace orvo
