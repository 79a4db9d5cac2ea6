// What every generated effect class promises: clones initialise to the same output, a zero
// count touches nothing, the dated compute is the plain one, the sample rate is clamped for the
// arithmetic but reported as given, a cleared object is silent, and the metadata comes in key
// order.
#include "lattix/faust/_Compressor.h"
#include "lattix/faust/_FuzzTone.h"
#include "lattix/faust/_VarnoColorDiode.h"
#include "lattix/faust/_VarnoColorTube.h"
#include "lattix/faust/_VarnoLushJPVerb.h"
#include "lattix/faust/_CrossStereoDelay.h"
#include "lattix/faust/_cryBaby.h"
#include "lattix/faust/_mp3Reverb.h"
#include "lattix/faust/_granulator.h"
#include "lattix/faust/_pitchShifter48.h"
#include "lattix/faust/_reverbDattorro.h"
#include "lattix/faust/_wahWah.h"
#include "lattix/faust/_zitaRev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// A named namespace: a suite's sources may be compiled together, and their file-local names meet.
namespace faust_dsp_contract_tests
{
template <typename T>
struct FaustDspContract  : public ::testing::Test {};

using EffectClasses = ::testing::Types<project::_Compressor, project::_zitaRev, project::_FuzzTone, project::_cryBaby,
                                       project::_wahWah, project::_VarnoColorDiode, project::_VarnoColorTube,
                                       project::_reverbDattorro, project::_pitchShifter48, project::_CrossStereoDelay,
                                       project::_granulator, project::_mp3Reverb,
                                       project::_VarnoLushJPVerb>;
TYPED_TEST_SUITE (FaustDspContract, EffectClasses);

constexpr int length = 6000;

std::vector<std::vector<float>> renderNoise (::faust::dsp& d, bool dated = false)
{
    juce::Random rnd (9);
    std::vector<std::vector<float>> in (2, std::vector<float> (length)), out (2, std::vector<float> (length));

    for (auto& c : in)
        for (auto& x : c)
            x = rnd.nextFloat() - 0.5f;

    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };

    if (dated)
        d.compute (1234.5, length, ins, outs);
    else
        d.compute (length, ins, outs);

    return out;
}

/** Equal sample for sample, bit for bit (the reverb's arithmetic at a one-hertz rate gives NaN). */
bool sameBits (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        if (std::memcmp (a[c].data(), b[c].data(), sizeof (float) * a[c].size()) != 0)
            return false;

    return true;
}

struct Collector  : public ::faust::Meta
{
    void declare (const char* k, const char* v) override { keys.add (k); values.set (k, v); }
    juce::StringArray keys;
    juce::StringPairArray values;
};

TYPED_TEST (FaustDspContract, CloneInitialisesToTheSameOutput)
{
    auto original = std::make_unique<TypeParam>();
    original->init (48000);
    std::unique_ptr<::faust::dsp> copy (original->clone());
    copy->init (48000);
    EXPECT_EQ (renderNoise (*original), renderNoise (*copy));
}

TYPED_TEST (FaustDspContract, DatedComputeIsThePlainOne)
{
    auto a = std::make_unique<TypeParam>(), b = std::make_unique<TypeParam>();
    a->init (44100);
    b->init (44100);
    EXPECT_EQ (renderNoise (*a), renderNoise (*b, true));
}

TYPED_TEST (FaustDspContract, ZeroCountTouchesNothing)
{
    auto a = std::make_unique<TypeParam>(), b = std::make_unique<TypeParam>();
    a->init (44100);
    b->init (44100);

    std::vector<float> in (4, 1.0f), out (4, 7.0f);
    float* ins[2] = { in.data(), in.data() };
    float* outs[2] = { out.data(), out.data() };
    a->compute (0, ins, outs);
    EXPECT_EQ (out, std::vector<float> (4, 7.0f));
    EXPECT_EQ (renderNoise (*a), renderNoise (*b));
}

TYPED_TEST (FaustDspContract, SampleRateIsClampedButReportedAsGiven)
{
    struct Pair { int given, same; };

    for (auto [given, same] : { Pair { 300000, 192000 }, Pair { 0, 1 }, Pair { -5, 1 } })
    {
        auto a = std::make_unique<TypeParam>(), b = std::make_unique<TypeParam>();
        a->init (given);
        b->init (same);
        EXPECT_EQ (a->getSampleRate(), given);
        EXPECT_TRUE (sameBits (renderNoise (*a), renderNoise (*b))) << given;
    }
}

TYPED_TEST (FaustDspContract, ClearedObjectIsSilentOnSilence)
{
    auto d = std::make_unique<TypeParam>();
    d->init (48000);
    renderNoise (*d);
    d->instanceClear();

    std::vector<float> zeros (length, 0.0f), outL (length), outR (length);
    float* ins[2] = { zeros.data(), zeros.data() };
    float* outs[2] = { outL.data(), outR.data() };
    d->compute (length, ins, outs);

    for (int i = 0; i < length; ++i)
    {
        ASSERT_LT (std::abs (outL[(size_t) i]), 1e-15f) << i;
        ASSERT_LT (std::abs (outR[(size_t) i]), 1e-15f) << i;
    }
}

TYPED_TEST (FaustDspContract, MetadataComesInKeyOrder)
{
    auto d = std::make_unique<TypeParam>();
    Collector c;
    d->metadata (&c);

    auto sorted = c.keys;
    sorted.sort (false);
    EXPECT_EQ (c.keys, sorted);
    EXPECT_TRUE (c.values["filename"].endsWith (".dsp"));
    EXPECT_TRUE (c.values["compile_options"].contains ("-single"));
    EXPECT_TRUE (c.values["compile_options"].contains ("-scn ::faust::dsp"));
    EXPECT_EQ (d->getNumInputs(), 2);
    EXPECT_EQ (d->getNumOutputs(), 2);
}

TEST (FaustDspContract, EffectsCarryTheirNames)
{
    Collector z, c;
    project::_zitaRev().metadata (&z);
    project::_Compressor().metadata (&c);
    EXPECT_EQ (z.values["name"], "zitaRev");
    EXPECT_EQ (z.values["filename"], "zitaRev.dsp");
    EXPECT_EQ (z.values["version"], "0.0");
    EXPECT_EQ (c.values["name"], "compressor -- compressor/limiter unit");
    EXPECT_EQ (c.values["filename"], "Compressor.dsp");
    EXPECT_EQ (c.values["version"], "1.0");
}

TEST (FaustDspContract, TheClassesAreCompiledWithWrappingSignedIntegers)
{
    // Their sample counters and noise generators wrap; a class is compiled where it is included,
    // as this file includes them, so this file must wrap too (without it GCC folds the
    // comparison to true)
    volatile int largest = std::numeric_limits<int>::max();
    const int x = largest;
    EXPECT_FALSE (x + 1 > x);
    EXPECT_EQ (x + 1, std::numeric_limits<int>::min());
}

} // namespace faust_dsp_contract_tests
