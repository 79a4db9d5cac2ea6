#include "engine/sampler/stretch/timestretch_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvo::timestretch_engine_base;
using orvo::timestretch_holder;

namespace
{

/** What a fake engine saw, kept outside it so that tests can read it after the engine is gone. */
struct EngineLog
{
    std::atomic<int> numCreated { 0 }, numDeleted { 0 }, numResets { 0 }, numConfigures { 0 };
    std::atomic<int> lastNumChannels { 0 };
    std::atomic<double> lastSampleRate { 0.0 }, lastTranspose { 0.0 };
    std::atomic<int> callsOnDeletedEngines { 0 };
    std::vector<std::pair<int, int>> processCalls;      // numInput, numOutput
    std::vector<bool> outputEnabledInCalls;
    std::function<void()> onReset;
};

/** An engine that writes a ramp (its process call count × 1000 + index) and logs every call. */
struct FakeEngine : public timestretch_engine_base
{
    FakeEngine (EngineLog& l, juce::Identifier i) : log (l), id (i)    { ++log.numCreated; }
    ~FakeEngine() override                                              { alive = 0; ++log.numDeleted; }

    juce::Identifier getEngineId() const override                      { check(); return id; }

    void process (const float* const*, int numInput, float* const* output, int numOutput) override
    {
        check();
        log.processCalls.push_back ({ numInput, numOutput });
        log.outputEnabledInCalls.push_back (outputEnabled);

        for (int c = 0; c < 2; ++c)
            if (output[c] != nullptr)
                for (int i = 0; i < numOutput; ++i)
                    output[c][i] = (float) (c * 10000 + i);
    }

    void reset() override
    {
        check();
        ++log.numResets;

        if (log.onReset)
            log.onReset();
    }

    void configure (int numChannels, double sampleRate) override
    {
        ++log.numConfigures;
        log.lastNumChannels = numChannels;
        log.lastSampleRate = sampleRate;
    }

    void setBlockSizes (int, int) override {}

    void setTransposeSemitones (double semitones, double) override
    {
        // Long enough for a replacement on another thread to fall inside the call.
        for (int i = 0; i < 100; ++i)
            check();

        log.lastTranspose = semitones;
    }

    void setTransposeFactor (double factor, double) override           { check(); log.lastTranspose = factor; }
    void setOutputEnabled (bool shouldBeEnabled) override              { outputEnabled = shouldBeEnabled; }
    double getLatency (double ratio) const override                    { check(); return 2048.0 + 2048.0 * ratio; }

    void check() const
    {
        if (alive.load() != aliveMarker)
            ++log.callsOnDeletedEngines;
    }

    // Deleted engines keep their memory until the test ends, so that a call that reaches one
    // finds it marked dead instead of finding a new engine in its place.
    static void* operator new (size_t size)                            { return graveyard().emplace_back (::operator new (size)); }
    static void operator delete (void*) noexcept                       {}

    static std::vector<void*>& graveyard()
    {
        static std::vector<void*> memory;
        return memory;
    }

    static void freeGraveyard()
    {
        for (auto* p : graveyard())
            ::operator delete (p);

        graveyard().clear();
    }

    static constexpr int aliveMarker = 0x5157;

    EngineLog& log;
    juce::Identifier id;
    std::atomic<int> alive { aliveMarker };
    bool outputEnabled = true;
};

/** A holder whose factories make fake engines for "fake" and "other" before the default one. */
struct HolderWithFakeEngines
{
    HolderWithFakeEngines()
    {
        holder.addEngineFactory ([this] (const juce::Identifier& id) -> timestretch_engine_base*
        {
            if (id.toString() == "fake" || id.toString() == "other")
                return new FakeEngine (log, id);

            return nullptr;
        });
    }

    ~HolderWithFakeEngines()
    {
        holder.setEnabled (false);
        FakeEngine::freeGraveyard();
    }

    EngineLog log;
    timestretch_holder holder;
};

} // namespace

//==============================================================================
TEST (timestretch_holder, ChoosesEnginesByIdWithTheDefaultAsFallBack)
{
    HolderWithFakeEngines h;
    EXPECT_FALSE (h.holder.isEnabled());
    EXPECT_TRUE (h.holder.getEngineId().isNull());

    const struct { bool enabled; const char* requested; const char* expected; } steps[] =
    {
        { true,  "foo",         "signalsmith" },
        { true,  "fake",        "fake" },
        { true,  "other",       "other" },
        { true,  "",            "signalsmith" },
        { false, "fake",        "" },
        { true,  "fake",        "fake" },
    };

    for (const auto& s : steps)
    {
        h.holder.setEnabled (s.enabled, juce::String (s.requested).isEmpty() ? juce::Identifier() : juce::Identifier (s.requested));
        EXPECT_EQ (h.holder.isEnabled(), s.enabled) << s.requested;
        EXPECT_EQ (h.holder.getEngineId().toString(), juce::String (s.expected)) << s.requested;
    }

    // Every fake engine that was replaced or switched off is gone.
    EXPECT_EQ (h.log.numCreated.load(), 3);
    EXPECT_EQ (h.log.numDeleted.load(), 2);

    // Asking again for what is there changes nothing.
    h.holder.setEnabled (true, "fake");
    EXPECT_EQ (h.log.numCreated.load(), 3);
}

TEST (timestretch_holder, NewEnginesGetTheStoredConfigurationAndAreReset)
{
    HolderWithFakeEngines h;
    h.holder.configure (2, 48000.0);
    h.holder.setEnabled (true, "fake");

    EXPECT_EQ (h.log.lastNumChannels.load(), 2);
    EXPECT_EQ (h.log.lastSampleRate.load(), 48000.0);
    EXPECT_EQ (h.log.numResets.load(), 1);

    // An unchanged configuration leaves the engine alone; a new one configures and resets it.
    h.holder.configure (2, 48000.0);
    EXPECT_EQ (h.log.numConfigures.load(), 1);
    EXPECT_EQ (h.log.numResets.load(), 1);

    h.holder.configure (1, 48000.0);
    EXPECT_EQ (h.log.numConfigures.load(), 2);
    EXPECT_EQ (h.log.lastNumChannels.load(), 1);
    EXPECT_EQ (h.log.numResets.load(), 2);
}

TEST (timestretch_holder, SkippingTheLatencyFeedsItWithOutputOnOnlyForTheLastPart)
{
    const struct { double ratio; int numChunks; int outputPerChunk; int chunksWithOutput; } cases[] =
    {
        { 1.0, 8, 512, 5 },         // 4096 samples: output resumes after 1536
        { 0.5, 6, 1024, 3 },        // 3072 samples
    };

    for (const auto& c : cases)
    {
        HolderWithFakeEngines h;
        h.holder.configure (2, 44100.0);
        h.holder.setEnabled (true, "fake");

        std::vector<float> left (8192), right (8192);
        const float* input[] = { left.data(), right.data() };

        EXPECT_EQ (h.holder.skipLatency (input, c.ratio), (double) (c.numChunks * 512));
        ASSERT_EQ ((int) h.log.processCalls.size(), c.numChunks);

        for (int i = 0; i < c.numChunks; ++i)
        {
            EXPECT_EQ (h.log.processCalls[(size_t) i], std::make_pair (512, c.outputPerChunk)) << i;
            EXPECT_EQ (h.log.outputEnabledInCalls[(size_t) i], i >= c.numChunks - c.chunksWithOutput) << "ratio " << c.ratio << ", chunk " << i;
        }
    }
}

TEST (timestretch_holder, ProcessSkipsTheBlockWhileAConfigurationHoldsTheLock)
{
    HolderWithFakeEngines h;
    h.holder.setEnabled (true, "fake");
    h.holder.setResampleBuffer (1.0, nullptr, 0);

    juce::WaitableEvent resetEntered, processDone;
    h.log.onReset = [&] { resetEntered.signal(); processDone.wait (5000); };

    std::thread configuring ([&] { h.holder.reset(); });
    ASSERT_TRUE (resetEntered.wait (5000));

    std::vector<float> out (64, 7.0f);
    float* output[] = { out.data(), nullptr };
    const float* input[] = { out.data(), nullptr };
    h.holder.process (input, 64, output, 64);

    processDone.signal();
    configuring.join();

    EXPECT_TRUE (h.log.processCalls.empty());
    EXPECT_EQ (out, std::vector<float> (64, 7.0f));

    // Once the lock is free the block is processed.
    h.log.onReset = nullptr;
    h.holder.process (input, 64, output, 64);
    EXPECT_EQ (h.log.processCalls.size(), 1u);
}

TEST (timestretch_holder, ResamplesTheEnginesOutputLinearlyByTheRatio)
{
    HolderWithFakeEngines h;
    h.holder.configure (2, 44100.0);
    h.holder.setEnabled (true, "fake");

    std::vector<float> memory (2 * 256, -1.0f);
    h.holder.setResampleBuffer (0.5, memory.data(), (int) memory.size());

    std::vector<float> left (400, -5.0f), right (400, -5.0f);
    float* output[] = { left.data(), right.data() };
    h.holder.process (nullptr, 100, output, 100);

    // The engine wrote i and 10000 + i into the resample memory; the output reads it at half
    // steps, with the last sample's neighbour clamped to it.
    for (int i = 0; i < 200; ++i)
    {
        const auto expected = juce::jmin (99.0f, i * 0.5f);
        ASSERT_FLOAT_EQ (left[(size_t) i], expected) << i;
        ASSERT_FLOAT_EQ (right[(size_t) i], 10000.0f + expected) << i;
    }

    EXPECT_EQ (left[200], -5.0f);
}

//==============================================================================
/** The voice sets the pitch on the audio thread without the lock while the message thread
    switches stretching on and off: the audio thread must never reach a deleted engine.
*/
TEST (timestretch_holderConcurrency, TransposingWhileTheEngineIsExchangedNeverMeetsADeletedEngine)
{
    HolderWithFakeEngines h;
    h.holder.configure (2, 44100.0);
    h.holder.setEnabled (true, "fake");

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        std::vector<float> out (32);
        float* output[] = { out.data(), out.data() };
        int round = 0;

        while (running.load())
        {
            h.holder.setTransposeSemitones ((double) (round++ % 24 - 12), 0.0);
            h.holder.setTransposeFactor (1.5, 0.0);
            juce::ignoreUnused (h.holder.getLatency (1.0));
        }

        juce::ignoreUnused (output);
    });

    for (int i = 0; i < 2000; ++i)
    {
        h.holder.setEnabled (i % 2 == 0, i % 4 == 0 ? "fake" : "other");
        h.holder.setEnabled (true, "fake");
    }

    running = false;
    audio.join();

    EXPECT_EQ (h.log.callsOnDeletedEngines.load(), 0);
    EXPECT_GT (h.log.numDeleted.load(), 1000);
}

TEST (timestretch_holderConcurrency, TheLatencyIsReadWhileAnotherThreadChangesTheBlocks)
{
    // A voice asks for the latency on the audio thread while a node changes the block sizes.
    timestretch_holder holder (true);
    holder.configure (2, 44100.0);

    std::atomic<bool> running { true };
    std::atomic<int> numUnexpected { 0 };

    std::thread audio ([&]
    {
        while (running.load())
        {
            const auto latency = holder.getLatency (1.0);

            if (latency != 2048.0 && latency != 4096.0)
                ++numUnexpected;
        }
    });

    for (int i = 0; i < 200; ++i)
        holder.setBlockSizes (i % 2 == 0 ? 2048 : 4096, 256);

    running = false;
    audio.join();

    EXPECT_EQ (numUnexpected.load(), 0);
    EXPECT_EQ (holder.getLatency (1.0), 4096.0);
}

TEST (timestretch_holderConcurrency, TheDefaultEngineKeepsProcessingWhileItIsExchangedAndReconfigured)
{
    timestretch_holder holder (true);
    holder.configure (2, 44100.0);
    holder.setResampleBuffer (1.0, nullptr, 0);

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        std::vector<float> in (512, 0.1f), left (256), right (256);
        const float* input[] = { in.data(), in.data() };
        float* output[] = { left.data(), right.data() };

        for (int round = 0; running.load(); ++round)
        {
            holder.setTransposeSemitones ((double) (round % 24 - 12), 0.0);
            holder.process (input, 512, output, 256);
        }
    });

    std::vector<float> feed (8192, 0.2f);
    const float* input[] = { feed.data(), feed.data() };

    for (int i = 0; i < 12; ++i)
    {
        holder.setEnabled (i % 3 != 0);
        holder.setBlockSizes (i % 2 == 0 ? 2048 : 4096, 256);
        holder.configure (i % 2 + 1, 44100.0);
        juce::ignoreUnused (holder.skipLatency (input, 0.5));
    }

    running = false;
    audio.join();

    EXPECT_TRUE (holder.isEnabled());
}

TEST (timestretch_holderConcurrency, ConfigurationsFromTwoThreadsLeaveTheLastOneInPlace)
{
    // The message thread prepares the holder while the loading thread starts a voice on it.
    HolderWithFakeEngines h;
    h.holder.setEnabled (true, "fake");

    std::thread loading ([&]
    {
        for (int i = 0; i < 2000; ++i)
            h.holder.configure (1 + i % 2, 44100.0);
    });

    for (int i = 0; i < 2000; ++i)
        h.holder.configure (2, i % 2 == 0 ? 48000.0 : 44100.0);

    loading.join();

    h.holder.configure (2, 96000.0);
    EXPECT_EQ (h.log.lastNumChannels.load(), 2);
    EXPECT_EQ (h.log.lastSampleRate.load(), 96000.0);
}
