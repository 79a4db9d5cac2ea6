/*
 * Tests the path from a send effect to a send container: the send adds a scaled copy of its block
 * to the container's internal buffer, and the container adds that buffer to its output and clears
 * it. The link is made by number through the SendIndex attribute, counted from 1. The fixture
 * keeps the send outside the instrument's tree, so it is prepared and called by hand. Two further
 * tests change the link while another thread sends or prepares; their threads must be joined
 * before the objects go away.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/SendEffect.h"
#include "engine/processors/synths/SendContainer.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <atomic>
#include <thread>

namespace orvo
{
namespace send_tests
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

// A constant signal makes each received sample equal to the gain at that point times the value.
juce::AudioSampleBuffer constantBlock (int numChannels, float value)
{
    juce::AudioSampleBuffer b (numChannels, blockSize);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, blockSize);

    return b;
}

/** An instrument whose main chain holds send containers, and a send effect outside the tree
    that feeds them.
*/
struct Send  : public ::testing::Test
{
    Send()
    {
        // The container joins the tree before the instrument is prepared, so it is prepared along
        // with it. The send is outside the tree and needs its own call.
        container = addContainer ("Sends");
        instrument.prepareToPlay (sampleRate, blockSize);
        send.prepareToPlay (sampleRate, blockSize);
    }

    // The send is still alive here and may still be connected, so containers are removed while the
    // send that refers to them exists.
    ~Send() override
    {
        instrument.getMainSynthChain()->getHandler()->clear();
    }

    SendContainer* addContainer (const char* id)
    {
        auto* chain = instrument.getMainSynthChain();
        auto created = chain->getFactoryType()->createFromType ("SendContainer", id);
        auto* c = dynamic_cast<SendContainer*> (created.release());
        // The factory's pointer has been released above, so from here on the chain holds the
        // container and the returned pointer is just for looking at it.
        chain->getHandler()->add (c, nullptr);
        return c;
    }

    void set (int index, float value)   { send.setAttribute (index, value, dispatch::DispatchType::ignore); }

    /** Sends one block of the value and answers what the container then holds (and clears it). */
    juce::AudioSampleBuffer sendBlock (float value, int numChannels = 2)
    {
        auto block = constantBlock (numChannels, value);
        // Called directly, without the bypass and silence handling that a chain would put around
        // it.
        send.applyEffect (block, 0, blockSize);

        // A send taps the signal: whatever the container receives, the block itself has to pass on
        // unchanged.
        for (int c = 0; c < numChannels; ++c)
            EXPECT_EQ (block.getSample (c, 17), value) << "the send changed its own signal";

        // auto drops the reference, so this is a copy and clearing the container's buffer does not
        // empty it. Without the clear the next block would be added on top of this one.
        auto received = container->getInternalBuffer();
        container->getInternalBuffer().clear();
        return received;
    }

    testing::TestInstrumentProcessor instrument;
    SendContainer* container = nullptr;
    // Declared after the instrument, whose address it takes, and so destroyed before it.
    SendEffect send { &instrument, "Send" };
};

TEST_F (Send, ANewSendSendsNothing)
{
    EXPECT_EQ (send.getAttribute (SendEffect::Gain), -100.0f);
    EXPECT_EQ (send.getConnectedContainer(), nullptr);

    set (SendEffect::SendIndex, 1.0f);
    // Being connected is not enough: the gain still stands at -100 dB, so nothing is sent until it
    // is raised.
    EXPECT_EQ (sendBlock (0.5f).getMagnitude (0, blockSize), 0.0f);
}

TEST_F (Send, FeedsTheContainerAtTheSetGainAndTheContainerAddsItToItsOutput)
{
    set (SendEffect::SendIndex, 1.0f);
    // Without smoothing the gain applies from the first sample, which the checks at sample 0 need.
    set (SendEffect::Smoothing, 0.0f);
    // -6.0206 dB is a factor of 0.5, so the input of 0.5 arrives as 0.25.
    set (SendEffect::Gain, -6.0206f);
    ASSERT_EQ (send.getConnectedContainer(), container);

    auto block = constantBlock (2, 0.5f);
    send.applyEffect (block, 0, blockSize);

    juce::AudioSampleBuffer output (2, blockSize);
    // The container adds to the output rather than replacing it, so the output has to start from
    // zero.
    output.clear();
    OrvoEventBuffer noEvents;
    container->renderSynthBlock (output, noEvents);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (output.getSample (c, 0), 0.25f, 1.0e-5f);
        EXPECT_NEAR (output.getSample (c, blockSize - 1), 0.25f, 1.0e-5f);
    }

    // The container cleared its buffer: the next block without a send adds nothing.
    output.clear();
    container->renderSynthBlock (output, noEvents);
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (Send, GainOfMinus100OrLessIsExactlySilence)
{
    set (SendEffect::SendIndex, 1.0f);
    set (SendEffect::Smoothing, 0.0f);

    // -150 is limited to -100. Converted by formula, -100 dB would still be a factor of 0.00001,
    // so the exact zero expected here shows that the lower end is treated as off.
    for (float db : { -100.0f, -150.0f })
    {
        set (SendEffect::Gain, db);
        EXPECT_EQ (send.getAttribute (SendEffect::Gain), -100.0f);
        EXPECT_EQ (sendBlock (1.0f).getMagnitude (0, blockSize), 0.0f);
    }
}

TEST_F (Send, WithSmoothingAGainChangeTakesEightyMillisecondsOfBlocks)
{
    set (SendEffect::SendIndex, 1.0f);
    // Smoothing is on in a new send, so this starts a ramp up from silence instead of a jump.
    set (SendEffect::Gain, 0.0f);

    // 0.08 * 44100 / 256 = 13.78, so the ramp takes 13 whole blocks.
    const auto numSteps = (int) std::floor (0.08 * sampleRate / blockSize);
    float last = 0.0f;

    for (int b = 0; b < numSteps; ++b)
    {
        const auto received = sendBlock (1.0f);
        // The first sample of each of the 13 blocks is still below full level, so the ramp does
        // not finish early.
        EXPECT_LT (received.getSample (0, 0), 1.0f) << b;
        last = received.getSample (0, blockSize - 1);
    }

    EXPECT_NEAR (last, 1.0f, 0.001f);
    // The block after the ramp is at the target from its first sample.
    EXPECT_NEAR (sendBlock (1.0f).getSample (0, 0), 1.0f, 1.0e-5f);
}

TEST_F (Send, IndexesThatNameNoContainerDisconnect)
{
    struct Case { float index; bool connected; };
    // One container exists, so 1 is the only index that connects. The last case returns to 1 to
    // show that a failed lookup does not block a later one.
    const Case cases[] = { { 1.0f, true }, { 2.0f, false }, { 0.0f, false }, { -1.0f, false }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        set (SendEffect::SendIndex, c.index);
        EXPECT_EQ (send.getConnectedContainer() != nullptr, c.connected) << c.index;
        // The attribute keeps the number as it was set, even when no container answers to it. The
        // connection is therefore read from getConnectedContainer, not from the index.
        EXPECT_EQ (send.getAttribute (SendEffect::SendIndex), c.index);
    }

    auto* second = addContainer ("Sends 2");
    // The instrument was prepared before this container was added, so the container has to be
    // prepared here.
    second->prepareToPlay (sampleRate, blockSize);
    set (SendEffect::SendIndex, 2.0f);
    // Containers are numbered in the order they were added to the chain.
    EXPECT_EQ (send.getConnectedContainer(), second);
}

TEST_F (Send, AnIndexOrOffsetThatIsNoNumberLeavesTheSendAsItWas)
{
    set (SendEffect::SendIndex, 1.0f);
    set (SendEffect::ChannelOffset, 2.0f);

    // NaN cannot be converted to an integer, so the value must be rejected before the cast. The
    // old index and the connection stay in place.
    set (SendEffect::SendIndex, std::nanf (""));
    set (SendEffect::ChannelOffset, std::nanf (""));

    EXPECT_NE (send.getConnectedContainer(), nullptr);
    EXPECT_EQ (send.getAttribute (SendEffect::SendIndex), 1.0f);
    EXPECT_EQ (send.getAttribute (SendEffect::ChannelOffset), 2.0f);

    // Past any container: disconnected, without an undefined cast.
    set (SendEffect::SendIndex, 1.0e20f);
    EXPECT_EQ (send.getConnectedContainer(), nullptr);
}

TEST_F (Send, AGainThatIsNoNumberOrInfiniteNeverFeedsTheContainerSo)
{
    set (SendEffect::SendIndex, 1.0f);

    // With and without smoothing the gain reaches the buffer in different ways, so the bad values
    // are tried with both.
    for (const auto smoothing : { 0.0f, 1.0f })
    {
        for (const auto db : { std::nanf (""), std::numeric_limits<float>::infinity() })
        {
            set (SendEffect::Smoothing, smoothing);
            set (SendEffect::Gain, -6.0f);
            // Puts a valid gain into effect first, so the bad value arrives in a send that is
            // already running.
            sendBlock (0.5f);
            set (SendEffect::Gain, db);

            // Several blocks, because a bad value caught in a ramp could also show up after the
            // first one.
            for (int b = 0; b < 4; ++b)
            {
                const auto received = sendBlock (0.5f);
                auto finite = true;

                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (received.getSample (0, i)) && std::isfinite (received.getSample (1, i));

                EXPECT_TRUE (finite) << db << " dB, smoothing " << smoothing << ", block " << b;
            }

            // The stored value has to stay finite as well, since it is what a saved state would
            // hold.
            EXPECT_TRUE (std::isfinite (send.getAttribute (SendEffect::Gain))) << db;
        }
    }
}

TEST_F (Send, ChannelOffsetChoosesTheFirstOfTwoChannelsWithinTheContainer)
{
    // The source channel count of the matrix sets the size of the internal buffer.
    container->getMatrix().setNumSourceChannels (4);
    ASSERT_EQ (container->getInternalBuffer().getNumChannels(), 4);

    set (SendEffect::SendIndex, 1.0f);
    set (SendEffect::Smoothing, 0.0f);
    set (SendEffect::Gain, 0.0f);

    struct Case { float offset; int numChannels; std::vector<int> receiving; };
    // The offset is limited so that the block still fits: with four channels and a stereo block
    // the highest is 2, so 6 becomes 2 and -3 becomes 0. A mono block writes to a single channel.
    const Case cases[] = {
        { 0.0f,  2, { 0, 1 } },
        { 1.0f,  2, { 1, 2 } },
        { 6.0f,  2, { 2, 3 } },
        { -3.0f, 2, { 0, 1 } },
        { 1.0f,  1, { 1 } },
    };

    for (const auto& c : cases)
    {
        set (SendEffect::ChannelOffset, c.offset);
        const auto received = sendBlock (0.5f, c.numChannels);

        for (int ch = 0; ch < 4; ++ch)
        {
            // Channels outside the pair must stay at zero, so the check goes over all four and not
            // just the receiving ones.
            const auto expected = std::find (c.receiving.begin(), c.receiving.end(), ch) != c.receiving.end() ? 0.5f : 0.0f;
            EXPECT_EQ (received.getSample (ch, 9), expected) << "offset " << c.offset << " channel " << ch;
        }
    }
}

TEST_F (Send, BypassRampsTheSendToZeroInOneBlockAndBackAfterwards)
{
    set (SendEffect::SendIndex, 1.0f);
    set (SendEffect::Smoothing, 0.0f);
    set (SendEffect::Gain, 0.0f);

    // Smoothing is off, so the ramp seen here belongs to the bypass and not to the gain.
    send.setFadedBypass (true, true);
    auto received = sendBlock (1.0f);
    EXPECT_NEAR (received.getSample (0, 0), 1.0f, 1.0e-5f);
    // The last sample may be one step short of the end: 1 / 256 is about 0.004, within the
    // tolerance.
    EXPECT_NEAR (received.getSample (0, blockSize - 1), 0.0f, 0.01f);
    // After the ramp it is exactly zero, not just very quiet.
    EXPECT_EQ (sendBlock (1.0f).getMagnitude (0, blockSize), 0.0f);

    send.setFadedBypass (false, true);
    received = sendBlock (1.0f);
    EXPECT_NEAR (received.getSample (0, 0), 0.0f, 1.0e-5f);
    EXPECT_NEAR (received.getSample (0, blockSize - 1), 1.0f, 0.01f);
}

TEST_F (Send, KeysMissingFromAStoredStateReadAsZeroAndOnlySmoothingAsOn)
{
    // Each value set here differs from the one that a missing key gives, so a key that is not
    // restored shows up below.
    set (SendEffect::Gain, -3.0f);
    set (SendEffect::ChannelOffset, 2.0f);
    set (SendEffect::SendIndex, 1.0f);
    set (SendEffect::Smoothing, 0.0f);

    const auto full = send.exportState();
    SendEffect copy (&instrument, "Copy");
    copy.restoreState (full);

    for (int i = 0; i < SendEffect::numParameters; ++i)
        EXPECT_EQ (copy.getAttribute (i), send.getAttribute (i)) << i;

    // A ValueTree is a reference to shared data. Without createCopy the removals below would
    // change full as well.
    auto bare = full.createCopy();

    for (auto key : { "Gain", "ChannelOffset", "SendIndex", "Smoothing" })
        bare.removeProperty (key, nullptr);

    // Restored into the copy that already holds the full state, so a missing key must overwrite
    // the old value and not just be skipped.
    copy.restoreState (bare);

    // No "Gain" is 0 dB, not the -100 dB of a new send.
    const float restored[] = { 0.0f, 0.0f, 0.0f, 1.0f };
    // Both arrays are indexed by parameter number. They differ in the first one, the gain, so a
    // restore must not fill gaps from getDefaultValue.
    const float defaults[] = { -100.0f, 0.0f, 0.0f, 1.0f };

    for (int i = 0; i < SendEffect::numParameters; ++i)
    {
        EXPECT_EQ (copy.getAttribute (i), restored[i]) << i;
        EXPECT_EQ (copy.getDefaultValue (i), defaults[i]) << i;
    }

    // The copy was connected through index 1 before; the index that now reads as 0 has to undo
    // that.
    EXPECT_EQ (copy.getConnectedContainer(), nullptr);

    // Connected, it sends at unity gain.
    copy.setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);
    auto block = constantBlock (2, 1.0f);
    copy.applyEffect (block, 0, blockSize);

    for (int c = 0; c < 2; ++c)
    {
        // Smoothing reads as on, yet the first sample is already at full level: the restored gain
        // does not fade in here.
        EXPECT_FLOAT_EQ (container->getInternalBuffer().getSample (c, 0), 1.0f) << c;
        EXPECT_FLOAT_EQ (container->getInternalBuffer().getSample (c, blockSize - 1), 1.0f) << c;
    }

    container->getInternalBuffer().clear();
}

TEST_F (Send, TheSendModulationChainIsTheOnlyChild)
{
    EXPECT_EQ (send.getNumChildProcessors(), 1);
    ASSERT_NE (send.getChildProcessor (0), nullptr);
    EXPECT_EQ (send.getChildProcessor (0)->getId(), "Send Modulation");
    // The index is not checked: 3 gives the same child as 0. Loops must use getNumChildProcessors
    // and cannot wait for a null.
    EXPECT_EQ (send.getChildProcessor (3), send.getChildProcessor (0));
}

TEST_F (Send, TheContainerHasOneVoiceNoAttributesAndRefusesEffectsThatNeedNotes)
{
    EXPECT_EQ (container->getName(), "Send Container");
    EXPECT_EQ (container->getDescription(), "A signal chain tool that allows to receive the signal from a Send FX");
    EXPECT_TRUE (container->isSendContainer());
    EXPECT_EQ (container->getNumVoices(), 0);
    // The two counts differ on purpose: the container holds no voice objects but still reports a
    // voice count of one.
    EXPECT_EQ (container->getVoiceCount(), 1);

    container->setAttribute (ModulatorSynth::Gain, 0.25f, dispatch::DispatchType::ignore);
    // The value written is dropped and reading gives a fixed 1.0, so a container's level cannot be
    // changed through this attribute.
    EXPECT_EQ (container->getAttribute (ModulatorSynth::Gain), 1.0f);

    auto* constrainer = container->getEffectChain()->getFactoryType()->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // Reached through the container's own effect chain, whose factory carries the rule about what
    // may be added.
    for (auto type : { "HarmonicFilter", "StereoFX", "PolyshapeFX" })
        EXPECT_FALSE (constrainer->isTypePermitted (type)) << type;

    EXPECT_TRUE (constrainer->isTypePermitted ("SimpleReverb"));
}

} // namespace send_tests
} // namespace orvo

namespace orvo
{
namespace send_concurrency_tests
{

TEST (SendConcurrency, ReconnectingWhileTheAudioThreadSendsIsClean)
{
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto* container = dynamic_cast<SendContainer*> (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release());
    chain->getHandler()->add (container, nullptr);
    instrument.prepareToPlay (44100.0, 64);

    SendEffect send (&instrument, "Send");
    send.setAttribute (SendEffect::Smoothing, 0.0f, dispatch::DispatchType::ignore);
    // At 0 dB without smoothing, each block sent while connected leaves a clear signal in the
    // container.
    send.setAttribute (SendEffect::Gain, 0.0f, dispatch::DispatchType::ignore);
    // Prepared before the thread starts, so the first applyEffect call finds the send ready.
    send.prepareToPlay (44100.0, 64);

    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };

    // The lambda refers to locals of the test. A check that returns early between here and the
    // join would destroy a running std::thread, which ends the program.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 64);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 64);

            send.applyEffect (block, 0, 64);
            ++numBlocks;
        }
    });

    // Alternates between disconnected (0) and connected (1). The last i is 999, which is odd, so
    // the loop ends connected.
    for (int i = 0; i < 1000; ++i)
        send.setAttribute (SendEffect::SendIndex, (float) (i % 2), dispatch::DispatchType::ignore);

    // Counted from the last connection: on a loaded machine the first hundred blocks may all
    // have run while the toggling went on.
    const auto blocksAfterTheLastConnection = numBlocks.load() + 100;

    while (numBlocks.load() < blocksAfterTheLastConnection)
        std::this_thread::yield();

    running.store (false);
    // Joined before anything is checked: the buffer read below is the one the thread writes to.
    audio.join();

    // The last index set was 1.
    EXPECT_EQ (send.getConnectedContainer(), container);
    // No one clears the container's buffer here, so the blocks sent add up, and at least the last
    // ones ran with the connection in place.
    EXPECT_GT (container->getInternalBuffer().getMagnitude (0, 64), 0.0f);
    // Cleared after the join, since removing the container while the thread sends would be a
    // different test.
    chain->getHandler()->clear();
}

// ThreadSanitizer reported a race here while prepareToPlay read the connection without its lock.
TEST (SendConcurrency, PreparingWhileAnotherThreadConnectsReadsTheConnectionUnderItsLock)
{
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto* container = dynamic_cast<SendContainer*> (chain->getFactoryType()->createFromType ("SendContainer", "Sends").release());
    chain->getHandler()->add (container, nullptr);
    instrument.prepareToPlay (44100.0, 64);

    SendEffect send (&instrument, "Send");
    std::atomic<bool> running { true };

    // The prepare calls run here without pause while the main thread changes the link, so the two
    // overlap many times.
    std::thread preparing ([&]
    {
        while (running.load())
            send.prepareToPlay (44100.0, 64);
    });

    // The last i is 1999, again odd, so the final index is 1.
    for (int i = 0; i < 2000; ++i)
        send.setAttribute (SendEffect::SendIndex, (float) (i % 2), dispatch::DispatchType::ignore);

    running.store (false);
    // Only after the join is this thread the sole user of the send.
    preparing.join();

    // The last index set was 1; a prepare after it finds the container connected.
    send.prepareToPlay (44100.0, 64);
    EXPECT_EQ (send.getConnectedContainer(), container);
    chain->getHandler()->clear();
}

} // namespace send_concurrency_tests
} // namespace orvo
