#include "engine/modules/modulators/SimpleEnvelope.h"

#include "tests/engine/processors/support/ModchainTestModules.h"

#include <gtest/gtest.h>

#include <array>

namespace orvo
{
namespace
{

using testing::ModchainOwner;
using testing::ModchainTestController;
using testing::ModchainVoiceStart;
using testing::makeModchainNoteOn;

constexpr int voice = 3;
constexpr int maxBlockSize = 512;

/** A gain chain with a simple envelope and a voice-start modulator, rendered as a synth
    renders its voice chains.
*/
struct GainChain
{
    GainChain (bool passHeldValues, float startValue, float envelopeIntensity)
    {
        owner.slots.reserve (1);
        slot = &owner.addSlot ("Gain", Modulation::GainMode);
        slot->setPassHeldValuesAsConstant (passHeldValues);

        start = new ModchainVoiceStart (&mc, "Velocity", 8, Modulation::GainMode, startValue);
        slot->getChain()->getHandler()->add (start, nullptr);

        auto* envelope = new SimpleEnvelope (&mc, "Envelope", 8, Modulation::GainMode);
        envelope->setIntensity (envelopeIntensity);
        slot->getChain()->getHandler()->add (envelope, nullptr);

        slot->prepareToPlay (48000.0, maxBlockSize);
        slot->handleEvent (makeModchainNoteOn (1));
        slot->startVoice (voice);
    }

    /** The block's audio-rate values, the constant repeated where the chain passes one. */
    std::vector<float> render (int startSample, int numSamples)
    {
        slot->computeMonophonicValues (startSample, numSamples);
        slot->computeVoiceValues (voice, startSample, numSamples);
        slot->expandVoiceValues (voice, startSample, numSamples);

        const auto* values = slot->getModulationValues (0);
        std::vector<float> block;

        for (int i = startSample; i < startSample + numSamples; ++i)
            block.push_back (values != nullptr ? values[i] : slot->getConstantValue());

        return block;
    }

    ModchainTestController mc;
    ModchainOwner owner { &mc, 8 };
    ModulatorChain::ChainSlot* slot = nullptr;
    ModchainVoiceStart* start = nullptr;
};

TEST (SimpleEnvelopeChain, AHeldNotePassedOnAsAConstantGivesTheValuesOfTheComputedBlocks)
{
    struct Case { int blockSize; float startValue; float envelopeIntensity; bool changeStartWhileHeld; };

    const Case cases[] = { { 512, 1.0f, 1.0f, false },
                           { 64, 0.5f, 1.0f, false },
                           { 8, 0.5f, 0.25f, false },
                           { 512, 0.5f, 1.0f, true },
                           { 64, 0.3f, 0.75f, true } };

    for (const auto& c : cases)
    {
        GainChain passing (true, c.startValue, c.envelopeIntensity);
        GainChain computing (false, c.startValue, c.envelopeIntensity);
        const int numHeldBlocks = 4096 / c.blockSize;
        int numConstantBlocks = 0;

        // Held, then (optionally) a start value that ramps, then the release to silence.
        for (int block = 0; block < 3 * numHeldBlocks; ++block)
        {
            if (block == numHeldBlocks && c.changeStartWhileHeld)
                for (auto* chain : { &passing, &computing })
                    chain->start->setIntensity (0.5f);

            if (block == 2 * numHeldBlocks)
                for (auto* chain : { &passing, &computing })
                    chain->slot->stopVoice (voice);

            const int startSample = (block * c.blockSize) % maxBlockSize;
            ASSERT_EQ (passing.render (startSample, c.blockSize), computing.render (startSample, c.blockSize))
                << "block size " << c.blockSize << ", block " << block;

            numConstantBlocks += passing.slot->getModulationValues (0) == nullptr ? 1 : 0;
        }

        EXPECT_GT (numConstantBlocks, numHeldBlocks) << "block size " << c.blockSize;
    }
}

TEST (SimpleEnvelopeChain, AStartValueThatMovesBackToTheHeldValueRampsAsTheComputedBlock)
{
    // The start value leaves and comes back: the block that leaves ramps from the old value,
    // so the voice's last value is still the held one when the start value returns, while the
    // computed block ramps back from the value that was left for.
    struct Case { int blockSize; float awayIntensity; float backIntensity; };

    // Start values 0.5, then 0.75, then back: with one control value per block the ramp's last
    // value is its start 0.5; with two it is 0.625, the start value at an intensity of 0.75.
    const Case cases[] = { { 8, 0.5f, 1.0f },
                           { 16, 0.5f, 0.75f } };

    for (const auto& c : cases)
    {
        GainChain passing (true, 0.5f, 1.0f);
        GainChain computing (false, 0.5f, 1.0f);
        const float intensities[] = { 1.0f, 1.0f, 1.0f, c.awayIntensity, c.backIntensity, 1.0f, 1.0f };

        for (int block = 0; block < (int) std::size (intensities); ++block)
        {
            for (auto* chain : { &passing, &computing })
                chain->start->setIntensity (intensities[block]);

            const int startSample = block * c.blockSize;
            ASSERT_EQ (passing.render (startSample, c.blockSize), computing.render (startSample, c.blockSize))
                << "block size " << c.blockSize << ", block " << block;
        }
    }
}

TEST (SimpleEnvelopeChain, EveryEnvelopeOfTheChainMustHoldForTheConstant)
{
    // A second envelope releases while the first one holds.
    for (const int blockSize : { 64, 8, 512 })
    {
        GainChain passing (true, 0.5f, 1.0f);
        GainChain computing (false, 0.5f, 1.0f);
        std::array<SimpleEnvelope*, 2> second {};

        for (int i = 0; i < 2; ++i)
        {
            auto* chain = i == 0 ? &passing : &computing;
            second[(size_t) i] = new SimpleEnvelope (&chain->mc, "Second", 8, Modulation::GainMode);
            second[(size_t) i]->setIntensity (0.8f);
            chain->slot->getChain()->getHandler()->add (second[(size_t) i], nullptr);
            chain->slot->prepareToPlay (48000.0, maxBlockSize);
            second[(size_t) i]->startVoice (voice);
        }

        int numConstantBlocks = 0;

        for (int block = 0; block < 64; ++block)
        {
            if (block == 8)
                for (auto* e : second)
                    e->stopVoice (voice);

            const int startSample = (block * blockSize) % maxBlockSize;
            ASSERT_EQ (passing.render (startSample, blockSize), computing.render (startSample, blockSize))
                << "block size " << blockSize << ", block " << block;

            numConstantBlocks += block < 8 && passing.slot->getModulationValues (0) == nullptr ? 1 : 0;
        }

        EXPECT_GT (numConstantBlocks, 0) << "block size " << blockSize;
    }
}

} // namespace
} // namespace orvo
