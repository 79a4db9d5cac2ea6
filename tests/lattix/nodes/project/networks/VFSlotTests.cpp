// The radio and telephone slots: their linear dry/wet law, their wet path against the chain
// of its members run by hand (presence peak, the saturation patch on its core, the band
// filter) at every block size, the drive's 100 ms glide, the tone's jump, silence, the
// differences between the two, and their creation by id.
#include "lattix/nodes/project/networks/VFSlotRadio.h"
#include "lattix/nodes/project/networks/VFSlotTelephone.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace vfslot_network_tests
{
using Radio = VFSlotRadio_impl::instance<1>;
using Telephone = VFSlotTelephone_impl::instance<1>;
using Patch = RNBO::RnboTubeTapeSaturation;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::renderInPlace;

std::vector<float> tone (size_t n, float amplitude, float step)
{
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (std::sin ((float) i * step) + 0.3f * std::sin ((float) i * step * 7.3f));

    return x;
}

/** The wet path run from its members by hand: the presence peak, the patch on a core of its
    own set as the smoothers leave it after a reset, and the band filter.
*/
struct WetModel
{
    WetModel (double highpass, double drive, double lowpass, int blockSize)
    {
        presence.setFrequency (1800.0);
        presence.setQ (1.0);
        presence.setGain (6.0);
        presence.setSmoothing (0.01);
        presence.setMode (4.0);
        presence.setEnabled (1.0);
        presence.prepare (makeSpecs (blockSize));
        presence.reset();

        core.setPatcher (std::make_unique<Patch>());
        core.prepareToProcess ((double) (float) sampleRate, blockSize, true);
        core.setParameterValue (Patch::KnbDryWet, 100.0);
        core.setParameterValue (Patch::KnbDrive, drive);
        core.setParameterValue (Patch::KnbBlend, 45.0);

        band.setTarget (VFSlot_impl::BandFilter::Highpass, highpass);
        band.setTarget (VFSlot_impl::BandFilter::Lowpass, lowpass);
        band.setTarget (VFSlot_impl::BandFilter::Mix, 1.0);
        band.setTarget (VFSlot_impl::BandFilter::Resonance, 0.707);
        band.setTarget (VFSlot_impl::BandFilter::Gain, -6.0);
        band.prepare (makeSpecs (blockSize));
    }

    void process (std::vector<float>& l, std::vector<float>& r, int blockSize)
    {
        for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
        {
            float* ch[2] = { l.data() + pos, r.data() + pos };
            lattix::BlockData d { ch, nullptr, (int) std::min ((size_t) blockSize, l.size() - pos), 0, 2 };
            presence.process (d);
            core.process (ch, 2, ch, 2, d.numSamples);
            band.process (d);
        }
    }

    VFSlot_impl::Presence presence;
    RNBO::CoreObject core;
    VFSlot_impl::BandFilter band;
};

TEST (VFSlot, TheDryWetKnobIsALinearCrossfade)
{
    // 0 is the dry signal at unity, 50 both at half (-6.02 dB), 100 the wet path alone
    struct Case { double knob, dry, wet; };

    for (auto c : { Case { 0.0, 1.0, 0.0 }, Case { 50.0, 0.5, 0.5 }, Case { 25.0, 0.75, 0.25 }, Case { 100.0, 0.0, 1.0 } })
    {
        Radio n;
        n.setParameter (Radio::KnbDryWet, c.knob);
        EXPECT_NEAR (n.getDryGain().getTargetFactor(), c.dry, 1e-6) << c.knob;
        EXPECT_NEAR (n.getWetGain().getTargetFactor(), c.wet, 1e-6) << c.knob;
    }

    // by default the output is the input, exactly
    Radio n;
    n.prepare (makeSpecs (256));
    n.reset();
    auto l = tone (4096, 0.5f, 0.03f), r = tone (4096, 0.4f, 0.05f);
    const auto l0 = l, r0 = r;
    renderInPlace (n, l, r, 256);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

template <typename Network>
void expectWetPathLikeItsMembers (double highpass, double drive, double lowpass)
{
    for (int blockSize : { 1, 2, 3, 4, 64, 441, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Network n;
        n.setParameter (Network::KnbDryWet, 100.0);
        n.prepare (makeSpecs (blockSize));
        n.reset();

        WetModel model (highpass, drive, lowpass, blockSize);

        auto l = tone (12000, 0.8f, 0.02f), r = tone (12000, 0.6f, 0.045f);
        auto ml = l, mr = r;
        renderInPlace (n, l, r, blockSize);
        model.process (ml, mr, blockSize);

        // after the 20 ms fades of the two gains the output is the wet path alone
        for (size_t i = 1000; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], ml[i], 1e-5f) << i;
            ASSERT_NEAR (r[i], mr[i], 1e-5f) << i;
        }

        // and it is not the input: the slot colours it
        double diff = 0.0;
        const auto input = tone (12000, 0.8f, 0.02f);

        for (size_t i = 1000; i < l.size(); ++i)
            diff += std::abs (l[i] - input[i]);

        EXPECT_GT (diff / 11000.0, 0.05);
    }
}

TEST (VFSlot, TheRadioWetPathIsItsMembersChainAtEveryBlockSize)
{
    expectWetPathLikeItsMembers<Radio> (280.0, 22.0, 4500.0);
}

TEST (VFSlot, TheTelephoneWetPathIsItsMembersChainAtEveryBlockSize)
{
    expectWetPathLikeItsMembers<Telephone> (450.0, 12.0, 2800.0);
}

TEST (VFSlot, TheDriveGlidesOverOneHundredMillisecondsAndTheToneJumps)
{
    Radio n;
    n.prepare (makeSpecs (441));
    n.reset();

    auto drive = [&n] { return n.getSaturation().getCore().getParameterValue (Patch::KnbDrive); };
    std::vector<float> l (441), r (441);
    renderInPlace (n, l, r, 441);
    EXPECT_FLOAT_EQ ((float) drive(), 22.0f);

    // 100 blocks a second: ten steps to the new drive, each block reporting the value before
    // its step
    n.setParameter (Radio::KnbDrive, 82.0);
    std::vector<double> seen;

    for (int b = 0; b < 12; ++b)
    {
        renderInPlace (n, l, r, 441);
        seen.push_back (drive());
    }

    EXPECT_GT (seen[1], 22.0);
    EXPECT_LT (seen[1], 40.0);
    EXPECT_LT (seen[9], 82.0);
    EXPECT_FLOAT_EQ ((float) seen[11], 82.0f);

    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i], seen[i - 1]);

    n.setParameter (Radio::KnbTone, 3100.0);
    EXPECT_EQ (n.getBandFilter().getTarget (VFSlot_impl::BandFilter::Lowpass), 3100.0f);

    for (double bad : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        n.setParameter (Radio::KnbTone, bad);
        EXPECT_EQ (n.getBandFilter().getTarget (VFSlot_impl::BandFilter::Lowpass), 3100.0f);
    }
}

TEST (VFSlot, TheTwoSlotsDifferOnlyInTheirCornerAndDefaults)
{
    Radio radio;
    Telephone phone;
    using F = VFSlot_impl::BandFilter;

    EXPECT_EQ (radio.getBandFilter().getTarget (F::Highpass), 280.0f);
    EXPECT_EQ (phone.getBandFilter().getTarget (F::Highpass), 450.0f);
    EXPECT_EQ (radio.getBandFilter().getTarget (F::Lowpass), 4500.0f);
    EXPECT_EQ (phone.getBandFilter().getTarget (F::Lowpass), 2800.0f);

    for (int i : { F::Mix, F::Resonance, F::Gain })
        EXPECT_EQ (radio.getBandFilter().getTarget (i), phone.getBandFilter().getTarget (i));

    lattix::parameter::data::List rp, tp;
    radio.describeParameters (rp);
    phone.describeParameters (tp);
    ASSERT_EQ (rp.size(), 3);
    ASSERT_EQ (tp.size(), 3);

    const char* names[] = { "KnbDryWet", "KnbDrive", "KnbTone" };
    const double radioDefaults[] = { 0.0, 22.0, 4500.0 }, phoneDefaults[] = { 0.0, 12.0, 2800.0 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rp.getReference (i).id, juce::String (names[i]));
        EXPECT_EQ (tp.getReference (i).id, juce::String (names[i]));
        EXPECT_EQ (rp.getReference (i).defaultValue, radioDefaults[i]);
        EXPECT_EQ (tp.getReference (i).defaultValue, phoneDefaults[i]);
    }

    EXPECT_EQ (rp.getReference (0).range.end, 100.0);
    EXPECT_EQ (rp.getReference (2).range.start, 2200.0);
    EXPECT_EQ (tp.getReference (2).range.end, 4200.0);
}

TEST (VFSlot, SilenceGivesSilenceAndAMinuteOfItAfterALoudSoundIsNoSlower)
{
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Telephone> ({ { Telephone::KnbDryWet, 100.0 }, { Telephone::KnbDrive, 100.0 } }, { 1e-10f, network_rig::LoudSound::noise (9), true });
}

TEST (VFSlot, FramesRunTheSaturationLikeBlocks)
{
    Radio blocks, frames;

    for (auto* n : { &blocks, &frames })
    {
        n->setParameter (Radio::KnbDryWet, 100.0);
        n->prepare (makeSpecs (1));
        n->reset();
    }

    auto l = tone (3000, 0.7f, 0.03f), r = tone (3000, 0.5f, 0.07f);
    auto fl = l, fr = r;
    renderInPlace (blocks, l, r, 1);

    for (size_t i = 0; i < fl.size(); ++i)
        frames.processStereoFrame (fl[i], fr[i]);

    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (fl[i], l[i], 1e-6f) << i;
}

TEST (VFSlot, TheRegistryCreatesEachByIdAndRefusesAVoice)
{
    for (const auto* id : { "VFSlotRadio", "VFSlotTelephone" })
    {
        SCOPED_TRACE (id);
        ASSERT_NO_FATAL_FAILURE (network_rig::expectTheRegistryCreatesItAndItRefusesAVoice (id, 3, false));
    }
}

} // namespace vfslot_network_tests
