/*
 * Checks FilterBank from mode selection down to rendered samples. A mode picks a filter type and
 * sub mode, frequency, Q and gain are limited on their way to the filters, and rendering reaches
 * one filter per voice, a single shared filter or a spare. Many tests feed a constant into a slow
 * low-pass, because its output level then reveals whether filter state was kept or cleared. The
 * concurrency tests render on a second thread while the test thread changes modes or settings, and
 * they join that thread before judging the results.
 */
#include "engine/modules/filters/FilterBank.h"
#include "engine/foundation/threading/LockWaitCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{
using SvfFilter = MultiChannelFilter<StateVariableFilterSubType>;

/** Renders a 64-sample block of a constant through the bank's filter for the voice (or the
    mono filter) and returns the last sample.
*/
float renderBlock (FilterBank& bank, int voiceIndex, float value = 1.0f)
{
    // The buffer is new on each call, so whatever carries over from one call to the next lives in
    // the bank.
    juce::AudioSampleBuffer buffer (2, 64);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, 64);

    FilterRenderData r (buffer, voiceIndex, 0, 64);

    if (voiceIndex < 0)
        bank.renderMono (r);
    else
        bank.renderPoly (r);

    // The last sample shows how far the filter has charged by the end of the block.
    return buffer.getSample (0, 63);
}

TEST (FilterBank, ModesMapToTheirSubtypeAndSubMode)
{
    struct Case { int mode, filterType, subMode; };

    for (auto c : { Case { FilterBank::LowPass, 4, 0 }, Case { FilterBank::ResoLow, 4, 5 },
                    Case { FilterBank::StateVariableHP, 2, 1 }, Case { FilterBank::MoogLP, 0, 0 },
                    Case { FilterBank::OnePoleHighPass, 5, 1 }, Case { FilterBank::StateVariableNotch, 2, 3 },
                    Case { FilterBank::StateVariableBandPass, 2, 2 }, Case { FilterBank::Allpass, 6, 0 },
                    Case { FilterBank::LadderFourPoleLP, 1, 0 }, Case { FilterBank::RingMod, 7, 0 } })
    {
        // A new bank per case keeps the result independent of the mode tested before it.
        FilterBank bank (4);
        bank.setMode (c.mode);
        EXPECT_EQ (bank.getMode(), c.mode);
        EXPECT_EQ (bank.getFilterType(), c.filterType) << "mode " << c.mode;
        EXPECT_EQ (bank.getSubMode(), c.subMode) << "mode " << c.mode;
    }
}

// The requested mode is stored even when no filter follows it, so getMode and getFilterType can
// disagree. After StateVariableHP, a request for -1 reads back as mode -1, yet type 2 with sub
// mode 1 goes on running.
TEST (FilterBank, ModesWithoutAFilterOfTheirOwnKeepTheRunningOne)
{
    for (auto mode : { (int) FilterBank::StateVariablePeak, (int) FilterBank::LadderFourPoleHP, 18, -1 })
    {
        FilterBank bank (4);
        bank.setMode (FilterBank::StateVariableHP);
        bank.setMode (mode);

        EXPECT_EQ (bank.getMode(), mode);
        EXPECT_EQ (bank.getFilterType(), 2);
        EXPECT_EQ (bank.getSubMode(), 1) << "mode " << mode;
    }
}

TEST (FilterBank, TypesWithoutABankKeepTheCurrentBank)
{
    // The bank starts out with type 2, which is why the loop expects 2 without setting it. The
    // same bank serves the whole loop, so the rejected types also must not add up to a change.
    FilterBank bank (4);

    for (auto type : { 3, 8, 9, -1 })
    {
        bank.setType (type, 0);
        EXPECT_EQ (bank.getFilterType(), 2) << "type " << type;
        EXPECT_NE (renderBlock (bank, 0), 0.0f) << "the filter still renders";
    }
}

TEST (FilterBank, ANewSubtypeStartsWithClearedFiltersAndTheStoredSettings)
{
    FilterBank bank (4);
    bank.setMode (FilterBank::LowPass);
    // Set once, before the mode changes. The last comparison holds only if this value is carried
    // over to the filter that LowPass gets on its return.
    bank.setFrequency (100.0);

    // A 100 Hz low-pass charges slowly on a constant: the state carries from block to block.
    const auto first = renderBlock (bank, 2);
    const auto second = renderBlock (bank, 2);
    // Proves that state does build up; without it, the final match with the first block would say
    // nothing about clearing.
    ASSERT_GT (second, first);

    bank.setMode (FilterBank::LowShelf);
    EXPECT_EQ (bank.getSubMode(), 2);

    bank.setMode (FilterBank::LowPass);
    EXPECT_NEAR (renderBlock (bank, 2), first, 1.0e-6f) << "a new bank starts from silence at the stored 100 Hz";
}

TEST (FilterBank, AParameterChangeKeepsTheFilterState)
{
    FilterBank bank (4);
    bank.setFrequency (100.0);
    renderBlock (bank, 0);
    const auto charged = renderBlock (bank, 0);

    // A cleared filter would fall back to the lower level of a first block. The factor 0.9 leaves
    // room for the small shift that the new Q itself causes.
    bank.setQ (1.1);
    EXPECT_GT (renderBlock (bank, 0), charged * 0.9f);
}

TEST (FilterBank, PolyBanksHoldAtMost256VoiceFiltersAndASpareThatKeepsItsSettings)
{
    struct Case { int requested, expected; };

    // A request is limited to the range 0 to 256: 300 becomes 256 and -5 becomes 0. With no
    // voices, index 0 is already out of range and yields the spare.
    for (auto c : { Case { 300, 256 }, Case { -5, 0 }, Case { 16, 16 } })
    {
        // Allocated on the heap, as a bank can hold up to 256 filters and need not burden the
        // stack.
        auto bank = std::make_unique<FilterBank::InternalPolyBank<StateVariableFilterSubType>> (c.requested);
        EXPECT_EQ (bank->getNumVoices(), c.expected);

        bank->setFrequency (500.0);

        for (int v = 0; v < c.expected; ++v)
            ASSERT_EQ (bank->getFilterForVoice (v).getFrequency(), 500.0) << "voice " << v;

        // Valid indices end at getNumVoices() - 1. One past the end and -1 both return a reference
        // to the spare, so callers get a usable filter for these too.
        EXPECT_EQ (&bank->getFilterForVoice (c.expected), &bank->getSpareFilter());
        EXPECT_EQ (&bank->getFilterForVoice (-1), &bank->getSpareFilter());
        EXPECT_EQ (bank->getSpareFilter().getFrequency(), 1000.0) << "the spare keeps its constructed settings";
    }
}

// Each value lies outside its range on one side: 10 Hz rises to 20, while Q 20 and gain 30 drop to
// 9.999 and 18.
TEST (FilterBank, BanksLimitTheValuesTheyForward)
{
    FilterBank::InternalMonoBank<MoogFilterSubType> mono;
    mono.setFrequency (10.0);
    mono.setQ (20.0);
    mono.setGain (30.0);

    EXPECT_EQ (mono.getFilter().getFrequency(), 20.0);
    EXPECT_EQ (mono.getFilter().getQ(), 9.999);
    EXPECT_EQ (mono.getFilter().getGain(), 18.0);
}

TEST (FilterBank, VoicesFilterIndependently)
{
    FilterBank bank (8);
    bank.setFrequency (100.0);

    renderBlock (bank, 3);
    const auto charged = renderBlock (bank, 3);
    // Voice 4 renders its first block here, against the second of voice 3. The value also serves
    // as the reference for voice 3 after its reset.
    const auto fresh = renderBlock (bank, 4);
    EXPECT_LT (fresh, charged);

    bank.resetVoice (3);
    EXPECT_NEAR (renderBlock (bank, 3), fresh, 1.0e-6f);
}

TEST (FilterBank, AOneVoiceBankIsMonophonic)
{
    FilterBank bank (1);
    bank.setFrequency (100.0);

    const auto first = renderBlock (bank, -1);
    // Voice 5 continues the charge that the mono render began, so both calls share one filter. In
    // a bank with several voices an index out of range would reach the spare instead.
    EXPECT_GT (renderBlock (bank, 5), first) << "every voice index reaches the one filter";
}

TEST (FilterBank, DisplayCoefficientsFollowTheMode)
{
    // Compares the five coefficients with a small tolerance, since equal settings may differ by
    // rounding.
    const auto same = [] (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
    {
        for (int i = 0; i < 5; ++i)
            if (std::abs (a.coefficients[i] - b.coefficients[i]) > 1.0e-6f)
                return false;

        return true;
    };

    using C = juce::IIRCoefficients;
    const auto sr = 48000.0;

    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (15, 1000.0, 2.0, 1.0, sr), C::makeLowPass (sr, 1000.0, 4.0)));
    // Q 2 becomes 4 above, but 10 stops at 16, short of both its double and its square, so the
    // resonance has an upper limit.
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (15, 1000.0, 10.0, 1.0, sr), C::makeLowPass (sr, 1000.0, 16.0)));
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (16, 1000.0, 2.0, 1.0, sr), C::makeHighPass (sr, 1000.0, 4.0)));
    // The Q of 5 has no effect in this mode: the result equals a low-pass made without a Q.
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (9, 1000.0, 5.0, 1.0, sr), C::makeLowPass (sr, 1000.0)));
    // A gain of 100 is limited to 32, while Q passes unchanged.
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (4, 1000.0, 2.0, 100.0, sr), C::makePeakFilter (sr, 1000.0, 2.0, 32.0f)));
    // A sample rate of 0 falls back to 44100, and 30000 Hz is then lowered to half of that, 22050,
    // the highest frequency JUCE accepts for the rate.
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (0, 30000.0, 1.0, 1.0, 0.0), C::makeLowPass (44100.0, 22050.0)));
    // Mode 18 has no curve and gives default-constructed coefficients, which are zero.
    EXPECT_TRUE (same (FilterBank::makeDisplayCoefficients (18, 1000.0, 1.0, 1.0, sr), C()));
}

} // namespace
} // namespace orvo

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
TEST (FilterBankConcurrency, ModeChangesWhileVoicesRenderExchangeTheBankCleanly)
{
    FilterBank bank (16);
    bank.setFrequency (800.0);

    std::atomic<bool> done { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        juce::Random r (3);

        while (! done.load())
        {
            for (int voice = 0; voice < 16; ++voice)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (c, i, r.nextFloat() - 0.5f);

                FilterRenderData data (buffer, voice, 0, 64);
                bank.renderPoly (data);

                // Resets come from the rendering thread, so they too overlap the exchange of
                // banks.
                if (voice == 0)
                    bank.resetVoice (voice);
            }

            // At this point the buffer holds the output of voice 15. The flag is only ever
            // lowered, so a single bad block is remembered until the end.
            if (! std::isfinite (buffer.getSample (0, 63)))
                finite = false;

            ++numBlocks;
        }
    });

    // The changes start once the audio thread renders, so they overlap its blocks.
    while (numBlocks.load() < 1)
        std::this_thread::yield();

    // Every mode, over and over: each change that needs another subtype builds a new bank.
    for (int i = 0; i < 1000; ++i)
        bank.setMode (i % FilterBank::numFilterModes);

    // The mode loop may finish early; waiting for ten rounds makes sure a minimum of rendering
    // took place.
    while (numBlocks.load() < 10)
        std::this_thread::yield();

    // The flag must be set before the join, as the thread leaves its loop on nothing else. The
    // join in turn must come before the locals it captured by reference go away.
    done = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    // The loop ends with i = 999, so this is the last mode requested.
    EXPECT_EQ (bank.getMode(), 999 % FilterBank::numFilterModes);
}

TEST (FilterBankConcurrency, TheAudioThreadNeverWaitsForAModeChange)
{
    FilterBank bank (4);
    bank.setMode (FilterBank::LowPass);

    std::atomic<bool> done { false };
    std::atomic<int> numBlocks { 0 }, waits { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        // Read at the start and again at the end on the rendering thread; taking the difference
        // leaves out waits counted before.
        const auto before = LockWaitCounter::getNumWaits();

        while (! done.load())
        {
            // Automation and voice starts between the blocks, as a sampler's voices do.
            bank.setFrequency (500.0 + (numBlocks.load() % 100));
            bank.resetVoice (numBlocks.load() % 4);

            for (int voice = 0; voice < 4; ++voice)
            {
                buffer.clear();
                buffer.setSample (0, 0, 1.0f);
                FilterRenderData data (buffer, voice, 0, 64);
                bank.renderPoly (data);
            }

            ++numBlocks;
        }

        waits = LockWaitCounter::getNumWaits() - before;
    });

    while (numBlocks.load() < 1)
        std::this_thread::yield();

    // The two modes use different filter types, 0 and 4, and the bank starts in LowPass, so each
    // of the 20000 calls changes the type.
    for (int i = 0; i < 20000; ++i)
        bank.setMode (i % 2 == 0 ? FilterBank::MoogLP : FilterBank::LowPass);

    done = true;
    audio.join();

    // More than one round means rendering went on after the changes were released. Otherwise zero
    // waits could simply mean that nothing overlapped.
    EXPECT_GT (numBlocks.load(), 1);
    EXPECT_EQ (waits.load(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (FilterBank, EveryModeStaysFiniteAndBoundedAtTheEdgesOfItsSettings)
{
    // White noise for a second through every mode at the outermost frequencies, Q and gains
    // the wrapper lets through, at the common sample rates.
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    for (int mode = 0; mode < FilterBank::numFilterModes; ++mode)
    for (double frequency : { 20.0, 20000.0 })
    for (double q : { 0.3, 9.999 })
    for (double gain : { 0.0, 0.125, 8.0, 18.0, -18.0 })
    {
        FilterBank bank (1);
        bank.setMode (mode);
        bank.setFrequency (frequency);
        bank.setQ (q);
        bank.setGain (gain);
        // Comes after the other settings, so they also have to survive the change of sample rate.
        bank.setSampleRate (sr);

        juce::AudioSampleBuffer buffer (2, 64);
        // The same seed for each combination gives identical noise, so differences come from the
        // settings alone.
        juce::Random r (5);
        float peak = 0.0f;
        bool finite = true;

        // The cast applies to sr before the division: 44100 / 64 gives 689 blocks, slightly under
        // a second.
        for (int b = 0; b < (int) sr / 64; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

            FilterRenderData d (buffer, -1, 0, 64);
            bank.renderMono (d);

            for (int i = 0; i < 64; ++i)
            {
                // Tracked apart from the peak, because jmax keeps its first argument when the
                // second is NaN and the peak would hide it.
                finite = finite && std::isfinite (buffer.getSample (0, i));
                peak = juce::jmax (peak, std::abs (buffer.getSample (0, i)));
            }
        }

        ASSERT_TRUE (finite) << "mode " << mode << ", " << sr << " Hz, f " << frequency << ", q " << q << ", gain " << gain;
        // The input stays within -1 to 1, so the bound allows 200 times its peak, leaving room for
        // resonance and gain.
        EXPECT_LT (peak, 200.0f) << "mode " << mode << ", " << sr << " Hz, f " << frequency << ", q " << q << ", gain " << gain;
    }
}

TEST (FilterBank, TheSpareFilterFiltersWithItsConstructedSettings)
{
    // The spare serves voice indices outside the voices: it filters at the settings it was
    // built with (1 kHz) rather than silencing or passing the voice.
    FilterBank bank (4);
    // Sets the voices to 100 Hz so that a spare following them would be noticed: an ideal 100 Hz
    // low-pass at 44.1 kHz keeps about sqrt (100 / 22050) = 0.07 of the RMS, under the lower
    // bound. At 1 kHz it is about 0.21, between both bounds.
    bank.setFrequency (100.0);

    juce::AudioSampleBuffer buffer (2, 4410);
    juce::Random r (9);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    const auto inputRms = buffer.getRMSLevel (0, 0, buffer.getNumSamples());

    for (int start = 0; start < buffer.getNumSamples(); start += 441)
    {
        // Index 10 lies outside the four voices. Ten consecutive blocks of 441 samples run through
        // one buffer, so the spare must keep its state between them.
        FilterRenderData d (buffer, 10, start, 441);
        bank.renderPoly (d);
    }

    // Skips the first block, in which the filter is still settling.
    const auto outputRms = buffer.getRMSLevel (0, 441, buffer.getNumSamples() - 441);
    EXPECT_GT (outputRms, inputRms * 0.1f) << "a 1 kHz low-pass keeps a good share of white noise";
    EXPECT_LT (outputRms, inputRms * 0.5f) << "and takes most of it away";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (FilterBankConcurrency, FrequencyQAndGainSetWhileVoicesRenderReachTheFiltersWithoutARace)
{
    FilterBank bank (4);
    bank.setMode (FilterBank::StateVariableLP);

    std::atomic<bool> done { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        juce::Random r (4);

        while (! done.load())
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (c, i, r.nextFloat() - 0.5f);

                FilterRenderData data (buffer, voice, 0, 64);
                bank.renderPoly (data);
            }

            if (! std::isfinite (buffer.getSample (0, 63)))
                finite = false;

            ++numBlocks;
        }
    });

    while (numBlocks.load() < 1)
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        // Sweeps 200 to 5100 Hz in steps of 100, with Q from 0.5 to 6.5 and gain from 1 to 3.
        // Consecutive calls thus differ in each value.
        bank.setFrequency (200.0 + (double) (i % 50) * 100.0);
        bank.setQ (0.5 + (double) (i % 7));
        bank.setGain (1.0 + (double) (i % 3));
    }

    // The round under way may have begun before the last setter call. Waiting for four more makes
    // sure that whole rounds run with the final settings before the thread stops.
    const auto target = numBlocks.load() + 4;

    while (numBlocks.load() < target)
        std::this_thread::yield();

    done = true;
    audio.join();

    EXPECT_TRUE (finite.load());
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (FilterBankConcurrency, KnobChangesOnAnotherThreadNeverSilenceARender)
{
    // A low-pass far above DC passes a constant: a block that comes out silent was cleared
    // because the render found the bank's lock held by a setter.
    FilterBank bank (FilterBank::maxVoices);
    bank.setMode (FilterBank::StateVariableLP);
    bank.setFrequency (15000.0);

    // Lets the four voices settle on the constant for 20 blocks, 1280 samples each, so that an
    // output of exactly 0 can't come from a filter just starting up.
    for (int voice = 0; voice < 4; ++voice)
        for (int i = 0; i < 20; ++i)
            renderBlock (bank, voice);

    std::atomic<bool> done { false };
    std::atomic<int> numBlocks { 0 }, silentBlocks { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            for (int voice = 0; voice < 4; ++voice)
                if (renderBlock (bank, voice) == 0.0f)
                    ++silentBlocks;

            ++numBlocks;
        }
    });

    while (numBlocks.load() < 1)
        std::this_thread::yield();

    // The knobs of a user (or a script's timer) while notes play: values near the current ones.
    for (int i = 0; numBlocks.load() < 2000; ++i)
    {
        // Alternating by 1 Hz, and by 0.01 for Q, makes each call a real change while the sound
        // stays almost the same.
        bank.setFrequency (15000.0 + (double) (i % 2));
        bank.setQ (1.0 + 0.01 * (double) (i % 2));
        bank.setGain (1.0);
    }

    const auto target = numBlocks.load() + 4;

    while (numBlocks.load() < target)
        std::this_thread::yield();

    done = true;
    audio.join();

    EXPECT_EQ (silentBlocks.load(), 0) << "of " << numBlocks.load() * 4 << " voice blocks";
}

} // namespace
} // namespace orvo
