#include "lattix/core/nodes/GainNode.h"

#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{
namespace
{
struct GainNetwork
{
    explicit GainNetwork (bool poly)
        : holder (poly)
    {
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);
        gain = dynamic_cast<core::GainNode*> (network->findNodeById ("g"));
    }

    void setGainForVoice (int voice, double decibels)
    {
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        gain->setGain (decibels);
        network->getVoiceIndexHandler().setVoiceIndex (-1);
    }

    float gainOfVoice (int voice)
    {
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        const auto g = gain->getLinearGain();
        network->getVoiceIndexHandler().setVoiceIndex (-1);
        return g;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    core::GainNode* gain = nullptr;
};
}

TEST (GainNode, APolyphonicNetworkBuildsTheVariantWithAGainPerVoice)
{
    GainNetwork poly (true);
    ASSERT_NE (poly.gain, nullptr);
    EXPECT_TRUE (poly.gain->isPolyphonic());

    poly.gain->setGain (-6.0);
    poly.setGainForVoice (3, -20.0);

    EXPECT_NEAR (poly.gainOfVoice (3), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
    EXPECT_NEAR (poly.gainOfVoice (4), juce::Decibels::decibelsToGain (-6.0f), 1e-6) << "other voices keep theirs";
    EXPECT_NEAR (poly.gainOfVoice (-1), juce::Decibels::decibelsToGain (-6.0f), 1e-6);

    // a value set outside voice rendering reaches every voice
    poly.gain->setGain (-100.0);
    EXPECT_EQ (poly.gainOfVoice (3), 0.0f);
    EXPECT_EQ (poly.gainOfVoice (255), 0.0f);
}

TEST (GainNode, AMonophonicNetworkBuildsTheOneVoiceVariant)
{
    GainNetwork mono (false);
    ASSERT_NE (mono.gain, nullptr);
    EXPECT_FALSE (mono.gain->isPolyphonic());

    mono.setGainForVoice (3, -20.0);
    EXPECT_NEAR (mono.gainOfVoice (7), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
}

} // namespace lattix
