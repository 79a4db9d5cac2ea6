#include "engine/modules/dsp/ConvolutionEffectBase.h"
#include "tests/engine/modules/dsp/ConvolutionTestImpulse.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

// A low rate keeps the 20 ms crossfade short, so that reloads follow each other quickly.
constexpr double convolutionRate = 8000.0;
constexpr int convolutionBlockSize = 64;

/** The engine with an impulse file that test impulses are loaded into by name. */
class RealtimeConvolutionEngine  : public ConvolutionEffectBase
{
public:
    RealtimeConvolutionEngine()
    {
        file->setProvider (provider.get());
    }

    MultiChannelAudioBuffer& getImpulseBufferBase() override                { return *file; }
    const MultiChannelAudioBuffer& getImpulseBufferBase() const override    { return *file; }

    void load (const juce::AudioSampleBuffer& impulse)
    {
        const auto name = "impulse" + juce::String (++numLoaded);
        provider->add (name, impulse, convolutionRate);
        file->fromBase64String (name);
        requestReload (ReloadType::synchronous);
    }

    juce::ReferenceCountedObjectPtr<testing::ImpulseTestProvider> provider { new testing::ImpulseTestProvider() };
    MultiChannelAudioBuffer::Ptr file { new MultiChannelAudioBuffer() };
    int numLoaded = 0;
};

juce::String describeRenderCallSites()
{
    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("processBlock");

    return places;
}

} // namespace

// With the thread switched off it still runs, but empties its list of convolvers to delete
// only every half second: quick reloads fill that list before it gets there.
TEST (ConvolutionRealtime, QuickReloadsAfterTheThreadIsSwitchedOffNeverFreeAConvolverOnTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RealtimeConvolutionEngine e;
    e.setUseBackgroundThread (true);
    e.prepareToPlay (convolutionRate, convolutionBlockSize);
    e.load (testing::makeImpulseBuffer (testing::makeRandomSamples (500, 0.05f, 11)));
    e.setUseBackgroundThread (false);

    std::vector<float> l ((size_t) convolutionBlockSize), r ((size_t) convolutionBlockSize);
    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    // The blocks render on this thread, so that nothing but the reloads sets the pace. Three
    // blocks outlast the 20 ms crossfade, so that every reload's outgoing pair is handed back
    // by the audio side.
    for (int i = 0; i < 100; ++i)
    {
        e.load (testing::makeImpulseBuffer (testing::makeRandomSamples (100, 0.05f, 20 + i)));

        const testing::RealtimeWatch watch;

        for (int b = 0; b < 3; ++b)
        {
            std::fill (l.begin(), l.end(), 0.25f);
            std::fill (r.begin(), r.end(), 0.25f);
            float* ch[2] = { l.data(), r.data() };
            e.processBlock (ch, 2, convolutionBlockSize);
        }

        counts += watch.getCounts();
        ASSERT_FALSE (e.isCrossfading());
    }

    EXPECT_EQ (counts.deallocations, 0) << describeRenderCallSites();
    EXPECT_TRUE (counts.isClean()) << counts.toString();
}

} // namespace orvo
