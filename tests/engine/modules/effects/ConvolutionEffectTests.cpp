/*
 * Covers the convolution effect as a module: creation by type id, saved state, attribute limits,
 * rendering, and its place as an audio-file owner. An impulse reaches the effect in two steps: a
 * provider is set on its impulse buffer, then fromBase64String loads an impulse by the name the
 * provider knows. The saved state holds that name along with the range and the attributes, so a
 * restored effect needs a provider with the same name before restoreState. Most checks read back
 * through getAttribute or exportState; the rendering test compares samples, and the last one reads
 * the debug logger's file.
 */
#include "engine/modules/effects/ConvolutionEffect.h"
#include "engine/processors/base/AudioSampleProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "tests/engine/modules/dsp/ConvolutionTestImpulse.h"
#include "tests/support/TestMainController.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orvo
{
namespace
{

using testing::ImpulseTestProvider;
using testing::makeImpulseBuffer;
using testing::makeRandomSamples;
using testing::TestMainController;

// Attributes are set without notifying listeners, so the tests see the effect's own handling of a
// value.
constexpr auto noDispatch = dispatch::DispatchType::ignore;

/** Gives the effect a provider that knows the impulse "Room". */
juce::ReferenceCountedObjectPtr<ImpulseTestProvider> useTestImpulses (ConvolutionEffect& fx)
{
    // Returned to the caller, whose reference keeps the provider alive for as long as the test
    // holds it.
    juce::ReferenceCountedObjectPtr<ImpulseTestProvider> provider (new ImpulseTestProvider());
    provider->add ("Room", makeImpulseBuffer (makeRandomSamples (2000, 0.1f, 7)), 44100.0);
    fx.getImpulseBufferBase().setProvider (provider.get());
    return provider;
}

TEST (ConvolutionEffect, IsCreatedByItsTypeIdWithItsNames)
{
    registerModuleTypes();
    TestMainController mc;
    SineSynth synth (&mc, "Sine", 1);

    auto fx = synth.getEffectChain()->getFactoryType()->createFromType ("Convolution", "Reverb");
    // Covers a failed creation too, as a dynamic_cast of null is null, and ends the test before fx
    // is used.
    ASSERT_NE (dynamic_cast<ConvolutionEffect*> (fx.get()), nullptr);
    EXPECT_EQ (fx->getId(), "Reverb");
    EXPECT_EQ (fx->getType(), juce::Identifier ("Convolution"));
    EXPECT_EQ (fx->getName(), "Convolution Reverb");
    EXPECT_EQ (fx->getDescription(), "A convolution reverb effect.");
    EXPECT_EQ (fx->getNumParameters(), ConvolutionEffect::numParameters);
}

TEST (ConvolutionEffect, SavesAndRestoresItsStateByteEqual)
{
    TestMainController mc;
    ConvolutionEffect original (&mc, "Reverb");
    auto provider = useTestImpulses (original);
    original.prepareToPlay (44100.0, 512);

    // One value for each attribute, placed by index: index 5 switches the background thread on and
    // index 9 sets the FFT type to 2. A new attribute needs an entry here, or the loop below reads
    // past the end.
    const float values[] = { -6.0f, -3.0f, 12.0f, 1.0f, 0.0f, 1.0f, 20.0f, 8000.0f, -12.0f, 2.0f };

    for (int i = 0; i < ConvolutionEffect::numParameters; ++i)
        original.setAttribute (i, values[i], noDispatch);

    original.getImpulseBufferBase().fromBase64String ("Room");
    const auto saved = original.exportState();

    // A second effect with the same id, so that the two exported states can be equal as text. It
    // has its own provider, which must know "Room" before the restore.
    ConvolutionEffect restored (&mc, "Reverb");
    auto otherProvider = useTestImpulses (restored);
    restored.prepareToPlay (44100.0, 512);
    restored.restoreState (saved);

    EXPECT_EQ (restored.exportState().toXmlString(), saved.toXmlString());
    EXPECT_EQ (saved["FileName"].toString(), "Room");
    // Without a trim the range ends at the impulse's full length, the 2000 samples that
    // useTestImpulses made.
    EXPECT_EQ ((int) saved["max"], 2000);
    EXPECT_FALSE (restored.getCurrentConvolver (0)->isEmpty()) << "the restored file is convolved";
}

TEST (ConvolutionEffect, TheTrimmedRangeOfTheImpulseAndItsLoopAreSavedAndRestored)
{
    TestMainController mc;
    ConvolutionEffect original (&mc, "Reverb");
    auto provider = useTestImpulses (original);
    original.prepareToPlay (44100.0, 512);
    original.getImpulseBufferBase().fromBase64String ("Room");
    // The range is trimmed after loading and before the loop is set, and the loop from 400 to 1200
    // lies inside it. All four numbers differ from each other and from the full range of 0 to
    // 2000, so a mixed-up or lost bound shows.
    original.getImpulseBufferBase().setRange ({ 300, 1500 });
    original.getImpulseBufferBase().setLoopRange ({ 400, 1200 }, juce::dontSendNotification);

    const auto saved = original.exportState();
    EXPECT_EQ ((int) saved["min"], 300);
    EXPECT_EQ ((int) saved["max"], 1500);

    ConvolutionEffect restored (&mc, "Reverb");
    auto otherProvider = useTestImpulses (restored);
    restored.prepareToPlay (44100.0, 512);
    restored.restoreState (saved);

    EXPECT_EQ (restored.getImpulseBufferBase().getCurrentRange(), juce::Range<int> (300, 1500));
    EXPECT_EQ (restored.getImpulseBufferBase().getLoopRange(), juce::Range<int> (400, 1200));
    EXPECT_EQ (restored.exportState().toXmlString(), saved.toXmlString());
}

// Presets without a key restore it as they always have: 0 for the gains, switches and the
// damping (so a missing dry gain is 0 dB, not the -100 dB default), the default for the rest.
TEST (ConvolutionEffect, AMissingAttributeRestoresZeroOrItsDefault)
{
    TestMainController mc;

    struct Case { int index; float expected; };
    const Case cases[] = {
        { ConvolutionEffect::DryGain, 0.0f },
        { ConvolutionEffect::WetGain, 0.0f },
        { ConvolutionEffect::Latency, 0.0f },
        { ConvolutionEffect::ImpulseLength, 1.0f },
        { ConvolutionEffect::ProcessInput, 0.0f },
        { ConvolutionEffect::UseBackgroundThread, 0.0f },
        { ConvolutionEffect::Predelay, 0.0f },
        { ConvolutionEffect::HiCut, 20000.0f },
        { ConvolutionEffect::Damping, 0.0f },
        { ConvolutionEffect::FFTType, 0.0f },
    };

    for (const auto& c : cases)
    {
        ConvolutionEffect source (&mc, "Reverb");
        auto state = source.exportState();
        // The state is complete but for one key, so each case tests the fallback of a single
        // attribute. For the dry gain the source's default is -100 dB and the target is moved to
        // -6 dB; reading 0 dB afterwards shows that the restore wrote the fallback, and neither
        // kept the old value nor used the default.
        state.removeProperty (source.getParameterId (c.index), nullptr);

        ConvolutionEffect fx (&mc, "Reverb");

        // Every attribute away from what the restore gives first, so that the restore must set it.
        const float changed[] = { -6.0f, -3.0f, 12.0f, 1.0f, 1.0f, 1.0f, 20.0f, 8000.0f, -12.0f, 2.0f };

        for (int j = 0; j < ConvolutionEffect::numParameters; ++j)
            fx.setAttribute (j, changed[j], noDispatch);

        fx.restoreState (state);

        EXPECT_EQ (fx.getAttribute (c.index), c.expected) << source.getParameterId (c.index).toString();
    }
}

TEST (ConvolutionEffect, AttributesReadBackAsTheEngineKeepsThem)
{
    TestMainController mc;
    ConvolutionEffect fx (&mc, "Reverb");

    struct Case { int index; float value, expected; };
    // The rows run in order on one effect, and the row with FFT type 5 relies on the 3 set just
    // before it. Gains and damping stop at -100 dB, a latency of 12.7 is cut to 12, and a switch
    // turns on from 0.5 upwards. An index past the last attribute reads as 1.
    const Case cases[] = {
        { ConvolutionEffect::DryGain, -120.0f, -100.0f },
        { ConvolutionEffect::WetGain, -6.0f, -6.0f },
        { ConvolutionEffect::Latency, 12.7f, 12.0f },
        { ConvolutionEffect::ImpulseLength, 0.3f, 1.0f },
        { ConvolutionEffect::ProcessInput, 0.4f, 0.0f },
        { ConvolutionEffect::ProcessInput, 0.5f, 1.0f },
        { ConvolutionEffect::Predelay, 35.0f, 35.0f },
        { ConvolutionEffect::HiCut, 5000.0f, 5000.0f },
        { ConvolutionEffect::Damping, -200.0f, -100.0f },
        { ConvolutionEffect::FFTType, 3.0f, 3.0f },
        { ConvolutionEffect::FFTType, 5.0f, 3.0f },   // 5 is ignored: the previous value stays
        { ConvolutionEffect::numParameters, 0.0f, 1.0f },

        // Beyond an int: limited before the truncation, which is undefined for them.
        { ConvolutionEffect::Latency, 1.0e20f, 1.0e9f },
        { ConvolutionEffect::Latency, -std::numeric_limits<float>::infinity(), -1.0e9f },
        { ConvolutionEffect::FFTType, std::numeric_limits<float>::infinity(), 1.0e9f },
    };

    for (const auto& c : cases)
    {
        fx.setAttribute (c.index, c.value, noDispatch);
        EXPECT_NEAR (fx.getAttribute (c.index), c.expected, 1.0e-4f) << "index " << c.index << ", set to " << c.value;
    }
}

TEST (ConvolutionEffect, UsesTheBackgroundThreadOnlyWhileRenderingInRealTime)
{
    TestMainController mc;
    ConvolutionEffect fx (&mc, "Reverb");
    auto provider = useTestImpulses (fx);
    fx.prepareToPlay (44100.0, 256);
    fx.getImpulseBufferBase().fromBase64String ("Room");

    fx.setAttribute (ConvolutionEffect::UseBackgroundThread, 1.0f, noDispatch);
    EXPECT_EQ (fx.getAttribute (ConvolutionEffect::UseBackgroundThread), 1.0f);

    // The attribute is not set again in this test: rendering offline makes it read 0, and going
    // back to real time must bring back the 1 chosen before.
    fx.nonRealtimeModeChanged (true);
    EXPECT_EQ (fx.getAttribute (ConvolutionEffect::UseBackgroundThread), 0.0f);

    fx.nonRealtimeModeChanged (false);
    EXPECT_EQ (fx.getAttribute (ConvolutionEffect::UseBackgroundThread), 1.0f);
}

TEST (ConvolutionEffect, ConvolvesTheRoutedChannelsFromTheStartSample)
{
    TestMainController mc;
    ConvolutionEffect fx (&mc, "Reverb");
    juce::ReferenceCountedObjectPtr<ImpulseTestProvider> provider (new ImpulseTestProvider());
    // The impulse is 1 at sample 0 and -1 at sample 50, so the wet signal is the input plus an
    // inverted echo 50 samples later. Each can be read at its own position.
    std::vector<float> impulse (100, 0.0f);
    impulse[0] = 1.0f;
    impulse[50] = -1.0f;
    provider->add ("Echo", makeImpulseBuffer (impulse), 44100.0);
    fx.getImpulseBufferBase().setProvider (provider.get());

    fx.prepareToPlay (44100.0, 512);
    fx.setAttribute (ConvolutionEffect::DryGain, 0.0f, noDispatch);
    fx.getImpulseBufferBase().fromBase64String ("Echo");

    juce::AudioSampleBuffer silence (2, 512);

    // Eight blocks, 4096 samples of silence, pass after the gain change and the load, so that the
    // measurement does not begin right on top of them.
    for (int i = 0; i < 8; ++i)
    {
        silence.clear();
        fx.applyEffect (silence, 0, 512);
    }

    // Empties what the effect still holds, so the output below comes from the single impulse in b.
    fx.clearEffectState();

    juce::AudioSampleBuffer b (2, 512);
    b.clear();
    b.setSample (0, 100, 1.0f);
    b.setSample (1, 100, 1.0f);
    // Starts at sample 100 and covers the remaining 412. The sample at 100 is 1 dry plus 0.5 * 1
    // wet = 1.5. At 150 there is no dry signal, and the echo gives 0.5 * -1 = -0.5. Sample 99 lies
    // before the start and must stay exactly 0.
    fx.applyEffect (b, 100, 412);

    EXPECT_NEAR (b.getSample (0, 100), 1.5f, 1.0e-5f) << "dry at 0 dB and half the wet";
    EXPECT_NEAR (b.getSample (1, 150), -0.5f, 1.0e-5f);
    EXPECT_EQ (b.getSample (0, 99), 0.0f);
}

// The impulse is the module's one audio-file data object, so editors, scripts and the pool
// reach it as they reach any audio-sample module's file.
TEST (ConvolutionEffect, TheImpulseIsTheModulesOneAudioFileDataObject)
{
    TestMainController mc;
    ConvolutionEffect fx (&mc, "Reverb");
    // Seen through the base class, as code that knows just a Processor would see it, so the casts
    // below find the interfaces at run time.
    Processor& p = fx;

    auto* sampleProcessor = dynamic_cast<AudioSampleProcessor*> (&p);
    ASSERT_NE (sampleProcessor, nullptr) << "not an audio-sample module";

    auto* data = dynamic_cast<ProcessorWithExternalData*> (&p);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->getNumDataObjects (ProcessorWithExternalData::DataType::AudioFile), 1);
    // Compares addresses: the audio file at index 0 must be the very buffer the convolution uses,
    // not a copy. Index 1 gives null, as there is no second file.
    EXPECT_EQ (sampleProcessor->getAudioFile (0), &fx.getImpulseBufferBase());
    EXPECT_EQ (sampleProcessor->getAudioFile (1), nullptr);
}

// A debug-logger clock that moves on at every reading, so every timed section looks slow.
class SlowClockEnvironment  : public testing::LoggerTestEnvironment
{
public:
    explicit SlowClockEnvironment (const juce::File& folder)
        : LoggerTestEnvironment (folder, unused)
    {
    }

    // Two readings are at least 100 ms apart whatever the real speed, so the warning does not
    // depend on the machine. The first reading is 1100.
    double getMillisecondCounterHiRes() const override  { return clock += 100.0; }

private:
    double unused = 0.0;
    // Mutable because the overridden clock function is const and still has to move the time on.
    mutable double clock = 1000.0;
};

TEST (ConvolutionEffect, ASlowBlockIsReportedAtTheConvolutionLocation)
{
    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    // Replaced before logging starts, so that the log goes to the test's folder and is timed by
    // the slow clock from the beginning.
    logger.setEnvironment (std::make_unique<SlowClockEnvironment> (mc.folder.getFile()));
    logger.startLogging();

    ConvolutionEffect fx (&mc, "Reverb");
    fx.prepareToPlay (testing::LoggerTestController::sampleRate, testing::LoggerTestController::blockSize);

    juce::AudioSampleBuffer b (2, testing::LoggerTestController::blockSize);
    b.clear();
    fx.applyEffect (b, 0, b.getNumSamples());
    // The file is read straight after this, so the pending messages must be written out first.
    logger.flush();

    juce::MemoryBlock mb;
    logger.getLogFile().loadFileAsData (mb);
    // Built with an explicit size, because the loaded block does not end in a null character.
    const std::string log (static_cast<const char*> (mb.getData()), mb.getSize());

    EXPECT_NE (log.find ("### PerformanceWarning"), std::string::npos);
    EXPECT_NE (log.find ("::ConvolutionRendering`"), std::string::npos) << log;

    // A new section of the reported location frees the report for the other tests.
    logger.stopLogging();
    DebugLogger::ScopedPerformanceCheck reset (&fx, DebugLogger::ConvolutionRendering);
}

} // namespace
} // namespace orvo
