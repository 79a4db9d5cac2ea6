#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orvo;

namespace
{

using Services = MultiChannelAudioBuffer::SharedServices;

/** Makes and drops buffers on several threads at once; each thread checks, while it holds a
    buffer, that the shared object is there and usable, and reports the one it saw.
*/
struct BufferChurn
{
    static constexpr int numThreads = 4;
    static constexpr int numRounds = 1500;

    void run()
    {
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([this]
            {
                for (int i = 0; i < numRounds; ++i)
                {
                    MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
                    auto* s = MultiChannelAudioBuffer::getSharedServices();

                    if (s == nullptr || s->getFormatManager().getNumKnownFormats() == 0)
                        numMissing.fetch_add (1);
                    else if (s != expected.load())
                        numOther.fetch_add (1);
                }
            });
        }

        for (auto& t : threads)
            t.join();
    }

    std::atomic<Services*> expected { nullptr };
    std::atomic<int> numMissing { 0 }, numOther { 0 };
};

} // namespace

TEST (MultiChannelAudioBuffer, OneSharedObjectLivesFromTheFirstBufferToTheLast)
{
    ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr) << "no buffer exists before";

    juce::ReferenceCountedArray<MultiChannelAudioBuffer> buffers;
    buffers.add (new MultiChannelAudioBuffer());

    auto* services = MultiChannelAudioBuffer::getSharedServices();
    ASSERT_NE (services, nullptr);
    EXPECT_GT (services->getFormatManager().getNumKnownFormats(), 0);

    EXPECT_EQ (buffers[0]->getBuffer().getNumChannels(), 0);
    EXPECT_EQ (buffers[0]->getBuffer().getNumSamples(), 0);
    EXPECT_TRUE (buffers[0]->toBase64String().isEmpty());

    for (int i = 1; i < 100; ++i)
    {
        buffers.add (new MultiChannelAudioBuffer());
        ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), services) << "buffer " << i;
    }

    // The first buffers go first, then from both ends: the object stays with the later ones.
    for (int i = 0; buffers.size() > 1; ++i)
    {
        buffers.remove (i < 30 || i % 2 == 0 ? 0 : buffers.size() - 1);
        ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), services) << buffers.size() << " buffers left";
    }

    buffers.clear();
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);

    // A buffer made after all others are gone starts the next shared object.
    MultiChannelAudioBuffer::Ptr next (new MultiChannelAudioBuffer());
    ASSERT_NE (MultiChannelAudioBuffer::getSharedServices(), nullptr);
    EXPECT_GT (MultiChannelAudioBuffer::getSharedServices()->getFormatManager().getNumKnownFormats(), 0);

    next = nullptr;
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);
}

TEST (MultiChannelAudioBufferConcurrency, BuffersMadeAndDroppedOnSeveralThreadsAlwaysFindTheSharedObject)
{
    ASSERT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);

    // With no other buffer the count falls to 0 and rises again over and over: the object
    // is created and deleted while other threads make and drop theirs.
    BufferChurn churn;
    churn.run();

    EXPECT_EQ (churn.numMissing.load(), 0) << "a thread holding a buffer found no usable shared object";
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr) << "the last buffer deletes it";
}

TEST (MultiChannelAudioBufferConcurrency, WhileOneBufferLivesEveryThreadSeesTheSameSharedObject)
{
    MultiChannelAudioBuffer::Ptr anchor (new MultiChannelAudioBuffer());
    auto* services = MultiChannelAudioBuffer::getSharedServices();
    ASSERT_NE (services, nullptr);

    BufferChurn churn;
    churn.expected = services;
    churn.run();

    EXPECT_EQ (churn.numMissing.load(), 0);
    EXPECT_EQ (churn.numOther.load(), 0) << "a second shared object was made";
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), services);

    anchor = nullptr;
    EXPECT_EQ (MultiChannelAudioBuffer::getSharedServices(), nullptr);
}
