/*
 * Checks how the envelope host runs a network per voice: attribute numbering, start values, the
 * list of active voices and the handler that ends them. Tests build an EnvelopeHost, pick a
 * network with setEffect, then start notes through it. Voices share one scratch buffer, so a test
 * selects the current voice before calculating its block.
 */
#include "lattix/core/hosts/HardcodedEnvelopeModulator.h"

#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
struct EnvelopeHost
{
    EnvelopeHost()
    {
        env.prepareToPlay (44100.0, 512);

        // the chain hands its scratch to the modulator; here the test owns it
        env.setValueBufferToRefer (scratch.data(), (int) scratch.size());
    }

    float startNote (int voice, int note)
    {
        OrvoEvent on (OrvoEvent::Type::NoteOn, note, 100, 1);
        // Offsetting by the voice number gives each started note its own event id, 1003 for voice
        // 3.
        on.setEventId ((std::uint16_t) (1000 + voice));
        env.handleEvent (on);
        return env.startVoice (voice);
    }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    // Members initialise in declaration order, so the factory is installed before env is
    // constructed; scratch, declared before env, also outlives it.
    bool installed = installFactory();
    std::vector<float> scratch = std::vector<float> (64);
    testing::TestMainController mc;
    HardcodedEnvelopeModulator env { &mc, "Network Envelope", 256, Modulation::GainMode };
};
}

TEST (HardcodedEnvelopeModulator, TheEnvelopesAttributesComeBeforeTheNetworks)
{
    EnvelopeHost h;
    h.env.setEffect ("mono_value", false);

    EXPECT_EQ (h.env.getParameterId (1).toString(), "Retrigger");
    EXPECT_EQ (h.env.getParameterId (2).toString(), "Value");
    EXPECT_EQ (h.env.getParameterOffset(), 2);

    // Attribute 2 minus the offset of 2 is network parameter 0, so both getters must return 0.25.
    h.env.setAttribute (2, 0.25f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (h.env.getAttribute (2), 0.25f);
    EXPECT_FLOAT_EQ (h.env.getHardcodedAttribute (0), 0.25f);

    h.env.setAttribute (1, 0.0f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (h.env.shouldRetrigger());
}

TEST (HardcodedEnvelopeModulator, AVoiceStartsWithTheNetworksFirstFrameForThatVoice)
{
    EnvelopeHost h;
    h.env.setEffect ("mono_value", false);

    // The expected start value is note / 128: 64 gives 0.5 and 32 gives 0.25.
    EXPECT_FLOAT_EQ (h.startNote (3, 64), 0.5f);
    EXPECT_FLOAT_EQ (h.startNote (4, 32), 0.25f);
    EXPECT_TRUE (h.env.isPlaying (3));
    EXPECT_EQ (h.env.getNumActiveVoices(), 2);

    // each voice's block comes from its own network state
    auto* values = h.env.getValueBuffer();
    // Voice 4 played note 32; a block from voice 3's state would hold 0.5 instead.
    h.env.setCurrentVoice (4);
    h.env.calculateBlock (0, 8);
    EXPECT_FLOAT_EQ (values[5], 0.25f);

    h.env.reset (3);
    EXPECT_FALSE (h.env.isPlaying (3));
}

TEST (HardcodedEnvelopeModulator, ANetworkOfTwoChannelsStartsEveryVoiceAtZero)
{
    EnvelopeHost h;
    h.env.setEffect ("stereo_gain", false);
    // With "mono_value" the same note would start at 0.5.
    EXPECT_FLOAT_EQ (h.startNote (0, 64), 0.0f);
    EXPECT_FALSE (h.env.isPlaying (0));
}

TEST (HardcodedEnvelopeModulator, The256thVoiceGetsAStartValueButIsNotListed)
{
    EnvelopeHost h;
    h.env.setEffect ("mono_value", false);

    for (int i = 0; i < 255; ++i)
        h.startNote (i, 64);

    // Voices 0 to 254 are already listed; this one still gets 96 / 128 = 0.75.
    EXPECT_FLOAT_EQ (h.startNote (255, 96), 0.75f);
    EXPECT_EQ (h.env.getNumActiveVoices(), 255);
    EXPECT_FALSE (h.env.isPlaying (255));
}

} // namespace orvo

namespace orvo
{
TEST (HardcodedEnvelopeModulator, TheNetworksVoiceIndexHandlerEndsVoicesThroughThisHost)
{
    EnvelopeHost h;
    EXPECT_EQ (h.env.getVoiceIndexHandler().getVoiceResetter(), static_cast<kurn::Types::VoiceResetter*> (&h.env));
}
} // namespace orvo
