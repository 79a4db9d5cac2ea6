#include "engine/foundation/variant/VariantBuffer.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A one-channel network whose gain halves every block at once (-6 dB, no smoothing). */
struct DspNetworkConcurrency  : public ::testing::Test
{
    static constexpr int blockSize = 64;

    DspNetworkConcurrency()
    {
        n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
        n->setChannelCount (1);
        n->prepareToPlay (44100.0, blockSize);
        n->findNodeById ("g")->getParameterFromName ("Smoothing")->setValueSync (0.0);
        n->findNodeById ("g")->getParameterFromName ("Gain")->setValueSync (-6.0);
    }

    /** Every sample processed once (halved) or left as it was (1). */
    bool isOnceOrUntouched (const float* d) const
    {
        for (int i = 0; i < blockSize; ++i)
            if (std::abs (d[i] - half) > 1.0e-4f && d[i] != 1.0f)
                return false;

        return true;
    }

    const float half = juce::Decibels::decibelsToGain (-6.0f);
    nettest::TestNetworkHolder holder;
    DspNetwork* n = nullptr;
};
}

// A script calling "processBlock" from its own thread while the audio thread processes the same
// network: each block, the audio one and the script's, is either processed once or left as it
// was, never processed twice nor swapped for the other thread's buffer. Once the audio path has
// processed a block and the script's block in flight has returned, the audio path keeps every
// block and the script processes none. The phases are handed over, not timed, so that a
// loaded machine can't turn the script's last block into many dry audio blocks.
TEST_F (DspNetworkConcurrency, ScriptBlocksOffTheAudioThreadNeverMixWithTheAudioBlocks)
{
    std::atomic<bool> stop { false }, audioClaimed { false }, scriptSawClaim { false };
    std::atomic<int> badScriptBlocks { 0 }, scriptBlocksBeforeClaim { 0 }, scriptBlocksAfterClaim { 0 };

    std::thread script ([&]
    {
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (blockSize));
        const juce::var list (juce::Array<juce::var> { juce::var (b.get()) });

        while (! stop.load())
        {
            // read before the call: a call made after this saw the claim must leave its block
            const auto claimed = audioClaimed.load();

            if (claimed)
                scriptSawClaim = true;

            *b << 1.0f;
            n->processScriptBuffers (list);

            const auto* d = b->buffer.getReadPointer (0);

            if (! isOnceOrUntouched (d))
                ++badScriptBlocks;
            else if (d[0] != 1.0f)
                ++(claimed ? scriptBlocksAfterClaim : scriptBlocksBeforeClaim);
        }
    });

    juce::AudioBuffer<float> audio (1, blockSize);
    int badAudioBlocks = 0;

    auto processAudioBlock = [&]
    {
        audio.clear();
        juce::FloatVectorOperations::fill (audio.getWritePointer (0), 1.0f, blockSize);
        n->process (audio, nullptr, 0);

        const auto* d = audio.getReadPointer (0);

        if (! isOnceOrUntouched (d))
            ++badAudioBlocks;

        return d[0] != 1.0f;
    };

    // the script processes on its own first, so that the audio path meets it running
    while (scriptBlocksBeforeClaim.load() < 1000 && badScriptBlocks.load() == 0)
        std::this_thread::yield();

    // the script's block in flight may take the first audio blocks; then the audio path has it
    bool audioProcessed = false;

    for (int block = 0; block < 1000000 && ! audioProcessed; ++block)
        audioProcessed = processAudioBlock();

    ASSERT_TRUE (audioProcessed);

    audioClaimed = true;

    while (! scriptSawClaim.load())
        std::this_thread::yield();

    int audioBlocksProcessed = 0;

    for (int block = 0; block < 200000; ++block)
        if (processAudioBlock())
            ++audioBlocksProcessed;

    stop = true;
    script.join();

    EXPECT_EQ (badAudioBlocks, 0);
    EXPECT_EQ (badScriptBlocks.load(), 0);
    EXPECT_GE (scriptBlocksBeforeClaim.load(), 1000);
    EXPECT_EQ (scriptBlocksAfterClaim.load(), 0);
    EXPECT_EQ (audioBlocksProcessed, 200000);
}

// Where the holder's audio path doesn't use the network, a script may process it from any
// thread, one block at a time: two script threads never process at once.
TEST_F (DspNetworkConcurrency, TwoScriptThreadsNeverProcessTheSameBlockTwice)
{
    std::atomic<int> bad { 0 }, processed { 0 };

    auto run = [&]
    {
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (blockSize));
        const juce::var list (juce::Array<juce::var> { juce::var (b.get()) });

        for (int block = 0; block < 50000; ++block)
        {
            *b << 1.0f;
            n->processScriptBuffers (list);
            const auto* d = b->buffer.getReadPointer (0);

            if (! isOnceOrUntouched (d))
                ++bad;

            if (d[0] != 1.0f)
                ++processed;
        }
    };

    std::thread first (run), second (run);
    first.join();
    second.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GT (processed.load(), 0);
}

/** What a module hands its network inside the holder's withAudioNetwork() reaches the
    network, also when another thread's edit begins meanwhile: the function's read count keeps
    the edit waiting, so the network's own checks must not turn the events, voice starts and
    blocks away (a dropped note-off leaves its voice playing for good).
*/
TEST (NetworkHolderConcurrency, WhatRunsInsideWithAudioNetworkIsNeverTurnedAwayByAnEditThatBegins)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    auto* recorder = nettest::addRecorder (*network, *dynamic_cast<NodeContainer*> (network->getRootNode()), "r");
    network->setChannelCount (1);
    network->prepareToPlay (44100.0, 16);

    constexpr int maxCalls = 400000;
    recorder->eventPositions.reserve ((size_t) maxCalls);
    recorder->blockLengths.reserve ((size_t) maxCalls);

    std::atomic<bool> stop { false };
    std::atomic<int> numEdits { 0 };

    std::thread editor ([&]
    {
        while (! stop.load())
        {
            orvo::SpinReadWriteLock::ScopedWriteLock edit (holder.getConnectionLock());
            ++numEdits;
        }
    });

    float samples[16] = {};
    float* channels[1] = { samples };
    int numUsed = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;

    for (int i = 0; i < maxCalls && juce::Time::getMillisecondCounterHiRes() < end; ++i)
    {
        const auto use = holder.withAudioNetwork ([&] (DspNetwork& n)
        {
            orvo::OrvoEvent e (orvo::OrvoEvent::Type::Controller, 1, 64, 1);
            n.handleOrvoEvent (e);

            BlockData d { channels, nullptr, 16, 0, 1 };
            n.process (d);
        });

        numUsed += use == NetworkHolder::AudioNetworkUse::used ? 1 : 0;
    }

    stop = true;
    editor.join();

    ASSERT_GT (numEdits.load(), 100) << "the edits overlapped the calls";
    ASSERT_GT (numUsed, 100);
    EXPECT_EQ ((int) recorder->eventPositions.size(), numUsed);
    EXPECT_EQ ((int) recorder->blockLengths.size(), numUsed);
}
