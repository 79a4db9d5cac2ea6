// Every rate-scaled reverb and delay run at rates far from the ones its lengths were designed
// for, with every control at its range's ends and blocks of awkward sizes, on one object whose
// rate changes between initialisations: the scaled lengths must stay inside the rings the
// classes hold (the AddressSanitizer build catches a read past them) and the output finite.
#include "lattix/faust/_AllPassLoopReverb.h"
#include "lattix/faust/_CrossStereoDelay.h"
#include "lattix/faust/_VarnoLushJPVerb.h"
#include "lattix/faust/_granulator.h"
#include "lattix/faust/_mp3Reverb.h"
#include "lattix/faust/_reverbDattorro.h"
#include "lattix/faust/_zitaRev.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace reverb_extreme_rates_tests
{

/** The controls with their ranges. */
struct RangedControls  : public ::faust::UI
{
    struct Control { float* zone; float min, max; };

    explicit RangedControls (::faust::dsp& d) { d.buildUserInterface (this); }

    void setAll (bool toMax)
    {
        for (auto& c : controls)
            *c.zone = toMax ? c.max : c.min;
    }

    void openTabBox (const char*) override {}
    void openHorizontalBox (const char*) override {}
    void openVerticalBox (const char*) override {}
    void closeBox() override {}
    void addButton (const char*, float* z) override { controls.push_back ({ z, 0.0f, 1.0f }); }
    void addCheckButton (const char*, float* z) override { controls.push_back ({ z, 0.0f, 1.0f }); }
    void addVerticalSlider (const char*, float* z, float, float lo, float hi, float) override { controls.push_back ({ z, lo, hi }); }
    void addHorizontalSlider (const char*, float* z, float, float lo, float hi, float) override { controls.push_back ({ z, lo, hi }); }
    void addNumEntry (const char*, float* z, float, float lo, float hi, float) override { controls.push_back ({ z, lo, hi }); }
    void addHorizontalBargraph (const char*, float*, float, float) override {}
    void addVerticalBargraph (const char*, float*, float, float) override {}
    void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}

    std::vector<Control> controls;
};

struct Effect
{
    const char* name;
    std::function<std::unique_ptr<::faust::dsp>()> create;
};

const Effect effects[] = {
    { "AllPassLoopReverb", [] { return std::make_unique<project::_AllPassLoopReverb>(); } },
    { "mp3Reverb", [] { return std::make_unique<project::_mp3Reverb>(); } },
    { "VarnoLushJPVerb", [] { return std::make_unique<project::_VarnoLushJPVerb>(); } },
    { "zitaRev", [] { return std::make_unique<project::_zitaRev>(); } },
    { "reverbDattorro", [] { return std::make_unique<project::_reverbDattorro>(); } },
    { "CrossStereoDelay", [] { return std::make_unique<project::_CrossStereoDelay>(); } },
    { "granulator", [] { return std::make_unique<project::_granulator>(); } },
};

TEST (ReverbExtremeRates, EveryControlAtItsEndsStaysInsideTheRingsAtEveryRateAndBlockSize)
{
    // one object per effect, its rate changed between initialisations as a host may
    const int rates[] = { 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000, 8000 };
    const int blockSizes[] = { 1, 7, 4096 };

    for (const auto& e : effects)
    {
        auto d = e.create();
        int round = 0;

        for (auto rate : rates)
        {
            for (bool toMax : { true, false })
            {
                d->init (rate);
                RangedControls controls (*d);
                controls.setAll (toMax);

                // long enough for the slowest smoothed control to reach its end of the range
                // at 192 kHz, and to read from every scaled length at least once
                const auto length = juce::jmin (rate, 96000) / 2 + 9000;
                const auto blockSize = blockSizes[round++ % 3];
                std::vector<std::vector<float>> in ((size_t) d->getNumInputs(),
                                                    orvo::testing::noiseBursts (length, rate + (toMax ? 1 : 0), 0.5f));
                const auto out = orvo::testing::renderFaust (*d, in, blockSize);

                for (size_t c = 0; c < out.size(); ++c)
                    for (size_t i = 0; i < out[c].size(); ++i)
                        ASSERT_TRUE (std::isfinite (out[c][i])) << e.name << " at " << rate << " Hz, "
                                                                << (toMax ? "maxima" : "minima") << ", channel " << c << ", sample " << i;
            }
        }
    }
}

} // namespace reverb_extreme_rates_tests
